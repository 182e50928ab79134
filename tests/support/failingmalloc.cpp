// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Loaded with LD_PRELOAD into a program under test: memory runs out for every
// request of at least PAIRSWEEP_FAIL_MALLOC_FROM bytes. Takes the place of the
// C library's malloc(), so it cannot go with AddressSanitizer's.
#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" {

void* __libc_malloc(std::size_t size);

void* malloc(std::size_t size)
{
    static const char* from = std::getenv("PAIRSWEEP_FAIL_MALLOC_FROM");
    if (from && size >= static_cast<std::size_t>(std::atol(from))) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}
}
