// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// What a move back under a file's own name costs, per file and per MB, in a
// folder: where the file system takes a no-replace rename that is one call;
// on a card whose driver refuses it, the file is written anew into a name
// claimed for it. Each file of SIZE bytes is made, moved into a folder of
// its own beside it, then timed as it moves back.
//   moveback_bench FOLDER SIZE COUNT
#include "moves.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: moveback_bench FOLDER SIZE COUNT\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::size_t size = std::strtoull(argv[2], nullptr, 10);
    const int count = std::atoi(argv[3]);
    const std::string asideName = ".moveback-bench-aside";
    const int top = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0 || ::mkdirat(top, asideName.c_str(), 0700) != 0) {
        std::perror(folder.c_str());
        return 1;
    }
    const int aside = ::openat(top, asideName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string bytes(size, 'p');
    double total = 0;
    for (int i = 0; i < count; ++i) {
        const std::string name = "photo" + std::to_string(i) + ".jpg";
        const int fd = ::openat(aside, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())
            || ::fsync(fd) != 0) {
            std::perror(name.c_str());
            return 1;
        }
        ::close(fd);
        const auto start = std::chrono::steady_clock::now();
        const int error = pairsweep::moveBack(aside, name, top, name);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (error != 0) {
            std::fprintf(stderr, "%s: move back failed: %d\n", name.c_str(), error);
            return 1;
        }
        ::unlinkat(top, name.c_str(), 0);
    }
    ::close(aside);
    ::unlinkat(top, asideName.c_str(), AT_REMOVEDIR);
    ::close(top);
    const double perFile = total / count * 1000;
    std::printf("%d moves back of %zu bytes: %.3f ms per file, %.2f ms per MB\n", count, size, perFile,
                perFile / (static_cast<double>(size) / (1 << 20)));
    return 0;
}
