// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The calls that listing a tree by default needs, and no more, made one after
// another on one thread: each folder opened below its parent and read once,
// and the status of each *.jpg entry whose .NEF companion the reading shows
// beside it. Hidden folders are not entered. What the kernel takes for these
// calls is the least that any scan of the tree can take on one thread.
// Usage: leastwalk FOLDER   (prints the count and the total size)
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Totals {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
};

void walk(int folder, Totals& totals)
{
    DIR* reading = fdopendir(folder);
    if (!reading) {
        close(folder);
        return;
    }
    std::vector<std::string> jpegs;
    std::vector<std::string> subfolders;
    std::unordered_set<std::string> names;
    while (const dirent* entry = readdir(reading)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (entry->d_type == DT_DIR) {
            if (name[0] != '.')
                subfolders.push_back(name);
            continue;
        }
        if (name.size() > 4 && name.ends_with(".jpg"))
            jpegs.push_back(name);
        names.insert(name);
    }
    const int fd = dirfd(reading);
    for (const std::string& jpeg : jpegs) {
        if (!names.contains(jpeg.substr(0, jpeg.size() - 4) + ".NEF"))
            continue;
        struct stat status {};
        if (fstatat(fd, jpeg.c_str(), &status, 0) == 0 && S_ISREG(status.st_mode)) {
            ++totals.files;
            totals.bytes += static_cast<std::uint64_t>(status.st_size);
        }
    }
    for (const std::string& name : subfolders) {
        const int child = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0)
            walk(child, totals);
    }
    closedir(reading);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: leastwalk FOLDER\n");
        return 2;
    }
    const int root = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        std::perror(argv[1]);
        return 1;
    }
    Totals totals;
    walk(root, totals);
    std::printf("%llu files, %llu bytes\n", static_cast<unsigned long long>(totals.files),
                static_cast<unsigned long long>(totals.bytes));
    return 0;
}
