// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The header reader's fuzz target: any bytes, read as a JPEG file and as a
// RAW file, must give an answer within the reader's limits, and one that
// holds together. libFuzzer calls it (scripts/fuzz); the test build runs it
// over the seed corpus.
#include "header.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool wellFormedTime(const std::string& time)
{
    if (time.empty())
        return true;
    if (time.size() != 19 || time.starts_with("0000"))
        return false;
    for (std::size_t i = 0; i < time.size(); ++i) {
        const bool separator = i == 4 || i == 7 || i == 10 || i == 13 || i == 16;
        if (separator ? std::string_view(":- T").find(time[i]) == std::string_view::npos
                      : (time[i] < '0' || time[i] > '9'))
            return false;
    }
    return true;
}

void check(const std::uint8_t* data, std::size_t size, pairsweep::FileKind kind)
{
    using Outcome = pairsweep::HeaderRead::Outcome;
    pairsweep::MemorySource source(data, size);
    const pairsweep::HeaderRead read = pairsweep::readHeader(source, kind);
    const bool holdsTogether =
        read.outcome != Outcome::Failed && read.error == 0 && read.bytesRead <= pairsweep::kHeaderReadLimit
        && (read.outcome == Outcome::Data || read.capture == pairsweep::Capture{}) && wellFormedTime(read.capture.time)
        && (size != 0 || (read.reads == 0 && read.outcome == Outcome::NotAPhoto));
    if (!holdsTogether)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    check(data, size, pairsweep::FileKind::Jpeg);
    check(data, size, pairsweep::FileKind::Raw);
    return 0;
}
