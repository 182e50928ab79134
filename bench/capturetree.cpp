// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Writes PAIRS JPEG and NEF pairs into FOLDER, each file with capture data
// as cameras write it (the tests' writer of photo files): a JPEG file of
// 200 KB and a TIFF RAW file of 1 MB, sized with ftruncate past their
// headers, so that they take next to no disk space.
// Usage: capturetree FOLDER PAIRS
#include "capturefiles.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

void write(const std::string& path, const std::string& bytes, off_t size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())
        || ftruncate(fd, size) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    close(fd);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER PAIRS\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const int pairs = std::atoi(argv[2]);
    for (int i = 0; i < pairs; ++i) {
        char time[20];
        std::snprintf(time, sizeof time, "2024:05:%02d %02d:%02d:%02d", 1 + i / 86400 % 28, i / 3600 % 24, i / 60 % 60,
                      i % 60);
        const pairsweep::testing::CaptureTags tags{time, "42", "NIKON CORPORATION", "NIKON D850", "3004567"};
        const std::string name = folder + "/DSC_" + std::to_string(i);
        write(name + ".jpg", pairsweep::testing::jpegWithCapture(tags), 200 * 1000);
        write(name + ".NEF", pairsweep::testing::tiffRawWithCapture(tags, 0), 1000 * 1000);
    }
    return 0;
}
