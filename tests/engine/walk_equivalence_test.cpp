// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The scan, which reads each folder once and reads ahead on worker threads,
// against a plain sequential walk built on the generic enumeration: the same
// window calls in the same order, on trees with every kind of entry.
#include "scan.h"

#include "fsrules.h"
#include "recordingwindow.h"
#include "sizetext.h"
#include "temptree.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pairsweep {
namespace {

using testing::RecordingWindow;
using testing::TempTree;

// One enumeration for the JPEG files, one for the subfolders, an existence
// test per candidate: the walk as the rules describe it, without any speed.
void referenceScan(RecordingWindow& window, std::int64_t& totalSize, const std::string& folder)
{
    const std::string path = completeFolderPath(folder);
    window.setStatusText("Scanning " + path);
    {
        Enumeration jpegs;
        for (bool found = jpegs.start(path + "*.jpg", kJpegFilter); found; found = jpegs.next()) {
            const Entry& candidate = jpegs.entry();
            if (pathExists(companionPath(path + candidate.name, window.companionExtension()))) {
                window.appendFile({path + candidate.name, identityOfFolder(path)});
                totalSize = addSize(totalSize, candidate.size);
            }
        }
    }
    window.setStatusText(std::to_string(window.fileCount())
                         + " JPEG file(s) found. Total file size: " + FormatSize(totalSize));
    if (!window.includeSubfolders())
        return;
    std::vector<std::string> subfolders;
    {
        Enumeration all;
        for (bool found = all.start(path + "*", kSubfolderFilter); found; found = all.next()) {
            const Entry& entry = all.entry();
            if ((entry.attributes & Attribute::Directory) && !(entry.attributes & Attribute::SymbolicLink)
                && entry.name[0] != '.')
                subfolders.push_back(path + entry.name);
        }
    }
    for (const std::string& subfolder : subfolders) {
        window.setStatusText("Scanning " + subfolder + " ... ");
        window.processEvents();
        referenceScan(window, totalSize, subfolder);
    }
}

// A small deterministic generator, so that a failing tree can be rebuilt.
class TreeMaker {
public:
    TreeMaker(const TempTree& tree, std::uint64_t seed)
        : tree_(tree)
        , state_(seed)
    {
    }

    void fill(const std::string& folder, int depth)
    {
        const std::string at = folder.empty() ? "" : folder + "/";
        const int entries = 3 + static_cast<int>(next(6));
        for (int i = 0; i < entries; ++i) {
            const std::string stem = at + "IMG_" + std::to_string(serial_++);
            switch (next(14)) {
            case 0:
            case 1:
            case 2:  // a plain pair
                tree_.file(stem + ".jpg", static_cast<std::int64_t>(next(5000)));
                tree_.file(stem + ".NEF");
                break;
            case 3:  // a JPEG alone, and one whose case differs
                tree_.file(stem + ".jpg", 7);
                tree_.file(stem + "b.JPG", 7);
                tree_.file(stem + "b.NEF");
                break;
            case 4:  // a link to a JPEG file beside a RAW file
                tree_.file(stem + "t.dat", 11);
                tree_.link(stem.substr(at.size()) + "t.dat", stem + ".jpg");
                tree_.file(stem + ".NEF");
                break;
            case 5:  // a dangling JPEG link, and a JPEG whose companion is a dangling link
                tree_.link("nowhere", stem + ".jpg");
                tree_.file(stem + "c.jpg", 3);
                tree_.link("nowhere", stem + "c.NEF");
                break;
            case 6:  // a companion that is a link to a file: the file system answers
                tree_.file(stem + ".jpg", 5);
                tree_.file(stem + "r.raw");
                tree_.link(stem.substr(at.size()) + "r.raw", stem + ".NEF");
                break;
            case 7:  // a FIFO that looks like a JPEG file, and a folder that does
                tree_.fifo(stem + ".jpg");
                tree_.file(stem + ".NEF");
                tree_.folder(stem + "d.jpg");
                tree_.file(stem + "d.NEF");
                break;
            case 8:  // a folder as the companion; a name that is not UTF-8
                tree_.file(stem + ".jpg", 9);
                tree_.folder(stem + ".NEF");
                tree_.file(stem + "caf\xe9.jpg", 4);
                tree_.file(stem + "caf\xe9.NEF");
                break;
            case 9:  // hidden entries: a pair with a hidden name, a hidden folder with pairs
                tree_.file(at + "._" + std::to_string(serial_) + ".jpg", 2);
                tree_.file(at + "._" + std::to_string(serial_) + ".NEF");
                tree_.folder(at + ".hidden" + std::to_string(serial_));
                tree_.file(at + ".hidden" + std::to_string(serial_) + "/h.jpg");
                tree_.file(at + ".hidden" + std::to_string(serial_) + "/h.NEF");
                break;
            case 10:  // a link to a folder that holds pairs
                if (!folder.empty())
                    tree_.link("..", stem + "up");
                break;
            case 11:  // a folder that can be read but not searched, and one the other way round
                tree_.folder(stem + "ro");
                tree_.file(stem + "ro/p.jpg", 1);
                tree_.file(stem + "ro/p.NEF");
                tree_.chmod(stem + "ro", 0755 & ~0111);
                tree_.folder(stem + "xo");
                tree_.file(stem + "xo/q.jpg", 1);
                tree_.file(stem + "xo/q.NEF");
                tree_.chmod(stem + "xo", 0311);
                break;
            default:  // a subfolder
                if (depth < 3) {
                    tree_.folder(stem + "dir");
                    fill(stem + "dir", depth + 1);
                }
                break;
            }
        }
    }

private:
    std::uint64_t next(std::uint64_t below)
    {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return (state_ >> 33) % below;
    }

    const TempTree& tree_;
    std::uint64_t state_;
    int serial_ = 0;
};

struct Walks {
    RecordingWindow scanned;
    RecordingWindow reference;
    std::int64_t scannedTotal = 0;
    std::int64_t referenceTotal = 0;

    Walks(const std::string& folder, bool subfolders)
    {
        scanned.subfolders = reference.subfolders = subfolders;
        ScanFolder(scanned, scannedTotal, folder);
        referenceScan(reference, referenceTotal, folder);
    }
    bool same() const
    {
        return scanned.calls == reference.calls && scanned.folders == reference.folders
               && scannedTotal == referenceTotal;
    }
};

TEST(WalkEquivalence, makesTheSameCallsAsASequentialWalkOnGeneratedTrees)
{
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        TempTree tree;
        TreeMaker(tree, seed).fill("", 0);
        for (const bool subfolders : {true, false}) {
            const Walks asRoot(tree.root(), subfolders);
            EXPECT_TRUE(asRoot.same()) << "seed " << seed << ", subfolders " << subfolders;
            EXPECT_FALSE(asRoot.scanned.files.empty()) << "seed " << seed;
            // Permissions only hold for an ordinary user.
            EXPECT_TRUE(testing::runAsNobody([&] { return Walks(tree.root(), subfolders).same(); }))
                << "seed " << seed << ", subfolders " << subfolders;
        }
    }
}

TEST(WalkEquivalence, aScanThatCanStartNoWorkerThreadReadsEveryFolderItself)
{
    TempTree tree;
    TreeMaker(tree, 5).fill("", 0);
    EXPECT_TRUE(testing::runAsNobody([&] {
        // This user may run no more tasks than it does: no thread can start.
        const rlimit noMoreTasks{1, 1};
        if (setrlimit(RLIMIT_NPROC, &noMoreTasks) != 0)
            return false;
        try {
            std::thread([] {}).join();
            return false;
        } catch (const std::system_error&) {
        }
        const Walks walks(tree.root(), true);
        return walks.same() && !walks.scanned.files.empty();
    }));
}

TEST(WalkEquivalence, aTreeThatChangesWhileItIsReadListsNoFileTwice)
{
    TempTree tree;
    TreeMaker(tree, 99).fill("", 0);
    tree.folder("busy");

    std::atomic<bool> done{false};
    std::thread changer([&] {
        for (int round = 0; !done; ++round) {
            const std::string folder = "busy/f" + std::to_string(round % 8);
            ::mkdir(tree.path(folder).c_str(), 0755);
            for (int i = 0; i < 20; ++i) {
                const std::string stem = folder + "/" + std::to_string(i);
                ::close(::open(tree.path(stem + ".jpg").c_str(), O_WRONLY | O_CREAT, 0644));
                ::close(::open(tree.path(stem + ".NEF").c_str(), O_WRONLY | O_CREAT, 0644));
            }
            const std::string moved = "busy/m" + std::to_string(round % 8);
            ::rename(tree.path(folder).c_str(), tree.path(moved).c_str());
            for (int i = 0; i < 20; i += 2)
                ::unlink(tree.path(moved + "/" + std::to_string(i) + ".jpg").c_str());
            ::rename(tree.path(moved).c_str(), tree.path(folder + "x").c_str());
        }
    });
    for (int run = 0; run < 30; ++run) {
        RecordingWindow window;
        window.subfolders = true;
        std::int64_t totalSize = 0;
        ScanFolder(window, totalSize, tree.root());
        const std::set<std::string> distinct(window.files.begin(), window.files.end());
        EXPECT_EQ(distinct.size(), window.files.size()) << "run " << run;
    }
    done = true;
    changer.join();
}

}  // namespace
}  // namespace pairsweep
