// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Times reading the capture data of every file in a folder as the removal
// pass reads it (open without touching the access time, fstat, the header
// read, close), ROUNDS times over, with the page cache warm: the header
// reader's own cost. Built against this engine's header reader, or against
// an engine that read with Exiv2 (its captureOf answered the capture data),
// so that two builds can be compared.
// Usage: header_bench FOLDER ROUNDS
#include "capture.h"
#if __has_include("header.h")
#include "header.h"
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Totals {
    std::size_t files = 0;
    std::size_t withTime = 0;
    std::size_t bytesRead = 0;
    std::size_t reads = 0;
};

#if __has_include("header.h")
pairsweep::HeaderRead readOf(int fd, std::int64_t size, pairsweep::FileKind kind)
{
    pairsweep::DescriptorSource source(fd, size);
    return pairsweep::readHeader(source, kind);
}
#else
pairsweep::Capture readOf(int fd, std::int64_t size, pairsweep::FileKind kind)
{
    return pairsweep::captureOf(fd, size, kind);
}
#endif

template <typename Read>
void count(const Read& read, Totals& totals)
{
    if constexpr (requires { read.capture; }) {
        totals.withTime += read.capture.time.empty() ? 0 : 1;
        totals.bytesRead += read.bytesRead;
        totals.reads += read.reads;
    } else {
        totals.withTime += read.time.empty() ? 0 : 1;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER ROUNDS\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const int rounds = std::atoi(argv[2]);
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        std::perror(folder.c_str());
        return 1;
    }
    while (const dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::vector<double> perFile;
    Totals totals;
    for (int round = 0; round < rounds; ++round) {
        Totals these;
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& name : names) {
            const bool jpeg = name.ends_with(".jpg") || name.ends_with(".JPG");
            const int fd = openat(folderFd, name.c_str(), O_RDONLY | O_NOATIME | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            struct stat status {};
            if (fd < 0 || fstat(fd, &status) != 0) {
                std::perror(name.c_str());
                return 1;
            }
            count(readOf(fd, status.st_size, jpeg ? pairsweep::FileKind::Jpeg : pairsweep::FileKind::Raw), these);
            ++these.files;
            close(fd);
        }
        const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
        perFile.push_back(took.count() / static_cast<double>(names.size()));
        totals = these;
    }
    close(folderFd);
    std::sort(perFile.begin(), perFile.end());
    std::printf(
        "%zu files, %zu with a capture time, %zu bytes in %zu reads per round; per file: median %.2f us, "
        "fastest %.2f us\n",
        totals.files, totals.withTime, totals.bytesRead, totals.reads, perFile[perFile.size() / 2], perFile.front());
    return 0;
}
