// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// What the list a removal works from costs: a tree scanned into the store the
// command line and the window keep, with the heap in use before and after.
// Usage: listcost TREE [pairsweep-cli options: -i, -e EXT, --any-raw, --orphans]
#include "listedfiles.h"
#include "rawextensions.h"
#include "scan.h"

#include <cstdio>
#include <string>
#include <vector>

#include <malloc.h>

namespace {

struct Store : pairsweep::ScanRequest, pairsweep::FileSink, pairsweep::ScanProgress {
    pairsweep::MatchRule request;
    pairsweep::ListedFiles files;
    std::size_t folders = 0;
    std::size_t nameBytes = 0;
    const pairsweep::ScannedFolder* last = nullptr;

    pairsweep::MatchRule rule() override { return request; }
    bool includeSubfolders() override { return true; }
    void append(const std::shared_ptr<const pairsweep::ScannedFolder>& folder,
                const pairsweep::FoundFile& file) override
    {
        folders += folder.get() != last;
        last = folder.get();
        nameBytes += file.systemName.size();
        files.append(folder, file);
    }
    std::size_t count() const override { return files.size(); }
    void setStatusText(const std::string&) override {}
    bool keepGoing() override { return true; }
};

}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: listcost TREE [-i] [-e EXT]... [--any-raw] [--orphans]\n");
        return 2;
    }
    Store store;
    std::vector<std::string> extensions;
    bool orphans = false;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "-i")
            store.request.ignoreCase = true;
        else if (option == "--orphans")
            orphans = true;
        else if (option == "--any-raw")
            extensions.insert(extensions.end(), {PAIRSWEEP_RAW_EXTENSIONS});
        else if (option == "-e" && i + 1 < argc)
            extensions.emplace_back(argv[++i]);
    }
    if (extensions.empty())
        extensions.emplace_back("NEF");
    const bool ignoreCase = store.request.ignoreCase;
    store.request = orphans                                ? pairsweep::MatchRule::orphans(extensions, ignoreCase)
                    : ignoreCase || extensions.size() != 1 ? pairsweep::MatchRule::pairs(extensions, ignoreCase)
                                                           : pairsweep::MatchRule::companion(extensions.front());

    // The scan's own buffers come and go; what stays is the list.
    const auto heapInUse = [] {
        const struct mallinfo2 heap = mallinfo2();
        return heap.uordblks + heap.hblkhd;
    };
    pairsweep::ScanFolder(argv[1], store, store, store);
    store.last = nullptr;
    const std::size_t withList = heapInUse();
    const std::size_t files = store.files.size();
    store.files.clear();
    const std::size_t listCost = withList - heapInUse();
    if (files == 0) {
        std::printf("nothing listed\n");
        return 0;
    }
    // The folders' records with their paths, apart from the files.
    std::printf("listed files: %zu in %zu folders; names average %.1f bytes\n", files, store.folders,
                static_cast<double>(store.nameBytes) / static_cast<double>(files));
    std::printf("the list: %zu bytes in all, %.1f bytes per listed file\n", listCost,
                static_cast<double>(listCost) / static_cast<double>(files));
    // Each file's own share: its entry (the removal's checks, its folder and
    // where its name is) and its name with a length byte; the rest is the
    // folders' records with their paths, and the last blocks' unused room.
    const double perFile = 40.0 + 1.0 + static_cast<double>(store.nameBytes) / static_cast<double>(files);
    std::printf("per listed file: %.1f bytes (40 entry + 1 length + %.1f name); per folder: %.0f bytes\n", perFile,
                static_cast<double>(store.nameBytes) / static_cast<double>(files),
                (static_cast<double>(listCost) - perFile * static_cast<double>(files))
                    / static_cast<double>(store.folders));
    return 0;
}
