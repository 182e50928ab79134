// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Runs the fuzz target over every file of the folders named, and over every
// truncation of each file as an interrupted copy leaves it (not with
// --whole), so that a build without libFuzzer, with the sanitizers on, runs
// the corpus.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv)
{
    bool truncations = true;
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--whole") {
            truncations = false;
            continue;
        }
        std::error_code error;
        if (std::filesystem::is_directory(argument, error)) {
            for (const auto& entry : std::filesystem::directory_iterator(argument))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        } else {
            files.emplace_back(argument);
        }
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "usage: %s [--whole] FOLDER_OR_FILE...\n", argv[0]);
        return 2;
    }
    std::size_t runs = 0;
    for (const auto& path : files) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        std::vector<unsigned char> bytes(error ? 0 : size);
        std::ifstream in(path, std::ios::binary);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (error || !in) {
            std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
            return 1;
        }
        // A copy of exactly the bytes run, so that the sanitizer sees any
        // read beyond them.
        for (std::size_t length = truncations ? 0 : bytes.size(); length <= bytes.size(); ++length) {
            const std::vector<unsigned char> input(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
            LLVMFuzzerTestOneInput(input.data(), input.size());
            ++runs;
        }
    }
    std::printf("%zu files, %zu inputs run\n", files.size(), runs);
    return 0;
}
