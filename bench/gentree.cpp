// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Builds the benchmark tree: nested folders of RAW+JPEG pairs with unpaired
// JPEG files, lone RAW files, other files, hidden folders and a few links.
// The same arguments always give the same tree. Sizes are set with
// ftruncate, so the files take next to no disk space.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::uint64_t state;

std::uint64_t random(std::uint64_t below)
{
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state >> 33) % below;
}

long long created = 0;

void makeFile(const std::string& path, std::int64_t size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ftruncate(fd, size) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    close(fd);
    ++created;
}

void makeFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0755) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

// One folder of about `files` files, then its subfolders.
void fill(const std::string& folder, int depth, long long& budget, int& serial)
{
    const int files = 60 + static_cast<int>(random(60));
    for (int i = 0; i < files && budget > 0; ++serial) {
        char base[32];
        std::snprintf(base, sizeof base, "IMG_%06d", serial);
        const std::string stem = folder + "/" + base;
        const std::uint64_t kind = random(100);
        if (kind < 88) {  // a pair
            makeFile(stem + ".jpg", 1000000 + static_cast<std::int64_t>(random(9000000)));
            makeFile(stem + ".NEF", 20000000 + static_cast<std::int64_t>(random(10000000)));
            budget -= 2, i += 2;
        } else if (kind < 92) {  // unpaired JPEG, or one whose case differs
            makeFile(stem + (kind < 90 ? ".jpg" : ".JPG"), 2000000);
            if (kind >= 90)
                makeFile(stem + ".NEF", 20000000);
            budget -= kind < 90 ? 1 : 2, i += kind < 90 ? 1 : 2;
        } else if (kind < 96) {  // lone RAW
            makeFile(stem + ".NEF", 20000000);
            --budget, ++i;
        } else {  // sidecars and notes
            makeFile(stem + (kind < 98 ? ".xmp" : ".txt"), 4000);
            --budget, ++i;
        }
    }
    if (depth == 0 || budget <= 0)
        return;
    if (random(8) == 0) {
        makeFolder(folder + "/.thumbnails");
        makeFile(folder + "/.thumbnails/t.jpg", 5000);
        makeFile(folder + "/.thumbnails/t.NEF", 5000);
        budget -= 2;
    }
    if (random(16) == 0) {
        if (symlink(".", (folder + "/loop").c_str()) != 0 || symlink("../x.jpg", (folder + "/link.jpg").c_str()) != 0) {
            std::perror("symlink");
            std::exit(1);
        }
    }
    const int subfolders = 2 + static_cast<int>(random(4));
    for (int i = 0; i < subfolders && budget > 0; ++i) {
        const std::string sub = folder + "/" + std::to_string(2000 + i * 7 + depth);
        makeFolder(sub);
        fill(sub, depth - 1, budget, serial);
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: gentree FOLDER FILES [SEED]\n");
        return 2;
    }
    const std::string root = argv[1];
    long long budget = std::atoll(argv[2]);
    state = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 42;
    makeFolder(root);
    int serial = 0;
    while (budget > 0) {
        const std::string top = root + "/batch" + std::to_string(serial);
        makeFolder(top);
        fill(top, 5, budget, serial);
    }
    std::printf("%lld files\n", created);
    return 0;
}
