// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The deletion pass over a recording window.
#include "deletion.h"

#include "recordingwindow.h"
#include "scan.h"
#include "swappedfolder.h"
#include "temptree.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace pairsweep {
namespace {

using testing::RecordingWindow;
using testing::TempTree;

// A tree of pairs a, b, c (JPEG and NEF) listed in that order.
struct ThreePairs {
    // Only the JPEG paths go into the window, so a, b and c get indices 0, 1 and 2, and the NEF
    // files are there to show that the pass leaves companions alone.
    ThreePairs()
    {
        for (const char* name : {"a", "b", "c"}) {
            tree.file(std::string(name) + ".jpg", 10);
            tree.file(std::string(name) + ".NEF", 20);
            window.list(tree.path(std::string(name) + ".jpg"));
        }
    }
    // True while none of the three NEF files is gone. It looks at the disk and not at the list.
    bool companionsKept() const { return tree.exists("a.NEF") && tree.exists("b.NEF") && tree.exists("c.NEF"); }
    TempTree tree;
    RecordingWindow window;
};

TEST(DeletionPass, deletesEveryListedFileFromLastToFirstAndEmptiesTheList)
{
    ThreePairs pairs;
    DeleteListedFiles(pairs.window);
    EXPECT_TRUE(pairs.window.files.empty());
    EXPECT_EQ(pairs.window.lastStatus(), "3 JPEG file(s) deleted");
    EXPECT_FALSE(pairs.tree.exists("a.jpg") || pairs.tree.exists("b.jpg") || pairs.tree.exists("c.jpg"));
    EXPECT_TRUE(pairs.companionsKept());
    // The exact call log fixes the order. The count is asked for once, so the pass must walk
    // downwards: removing entry 2 leaves 0 and 1 where they were, whereas walking upwards would
    // shift the entries still to come.
    EXPECT_EQ(pairs.window.calls, (std::vector<std::string>{"count", "at:2", "remove:2", "at:1", "remove:1", "at:0",
                                                            "remove:0", "status:3 JPEG file(s) deleted"}));
}

// With a count of 0 no entry is fetched or removed, but the status is still set, so a message from
// an earlier run cannot remain.
TEST(DeletionPass, emptyListDeletesNothingAndSaysSo)
{
    RecordingWindow window;
    DeleteListedFiles(window);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"count", "status:0 JPEG file(s) deleted"}));
}

// An unlink that fails leaves its entry in the list and is not counted, and the pass goes on to
// the entries before it.
TEST(DeletionPass, keepsTheEntryOfAFileThatIsAlreadyGone)
{
    ThreePairs pairs;
    ASSERT_EQ(::unlink(pairs.tree.path("b.jpg").c_str()), 0);
    DeleteListedFiles(pairs.window);
    EXPECT_EQ(pairs.window.files, std::vector<std::string>{pairs.tree.path("b.jpg")});
    EXPECT_EQ(pairs.window.lastStatus(), "2 JPEG file(s) deleted");
    EXPECT_TRUE(pairs.companionsKept());
}

TEST(DeletionPass, deletesListedFilesWhateverHappenedToCompanionOrPermissions)
{
    ThreePairs pairs;
    // Removing a name needs write permission on the folder, not on the file, so a read-only JPEG
    // is deleted all the same.
    pairs.tree.chmod("a.jpg", 0444);
    // The companion disappears after listing. The pass does not look for it again: what was listed
    // is what gets deleted.
    ASSERT_EQ(::unlink(pairs.tree.path("b.NEF").c_str()), 0);
    DeleteListedFiles(pairs.window);
    EXPECT_TRUE(pairs.window.files.empty());
    EXPECT_FALSE(pairs.tree.exists("a.jpg"));
    EXPECT_FALSE(pairs.tree.exists("b.jpg"));
}

// The link and the folder both carry a .jpg name, so the name alone would let them through. What
// counts is what the removal does to each kind of entry.
TEST(DeletionPass, removesALinkItselfAndNeverAFolder)
{
    TempTree tree;
    tree.file("target.jpg", 5);
    tree.link("target.jpg", "link.jpg");
    tree.folder("folder.jpg");
    tree.file("folder.jpg/inside.jpg");
    RecordingWindow window;
    // The folder is listed first and so is handled last, after the link.
    window.list(tree.path("folder.jpg"));
    window.list(tree.path("link.jpg"));

    DeleteListedFiles(window);
    EXPECT_FALSE(tree.exists("link.jpg"));
    EXPECT_TRUE(tree.exists("target.jpg"));
    EXPECT_TRUE(tree.exists("folder.jpg/inside.jpg"));
    // The folder could not be removed as a file, so its entry stays and the count covers the link
    // alone.
    EXPECT_EQ(window.files, std::vector<std::string>{tree.path("folder.jpg")});
    EXPECT_EQ(window.lastStatus(), "1 JPEG file(s) deleted");
}

// The list is a, b, c, a. Going from the last entry, index 3 deletes a.jpg, then c and b follow,
// and index 0 finds the file gone. So three deletions are counted and the first entry remains.
TEST(DeletionPass, aPathListedTwiceIsDeletedOnceAndItsEarlierEntryStays)
{
    ThreePairs pairs;
    pairs.window.list(pairs.tree.path("a.jpg"));
    DeleteListedFiles(pairs.window);
    EXPECT_EQ(pairs.window.files, std::vector<std::string>{pairs.tree.path("a.jpg")});
    EXPECT_EQ(pairs.window.lastStatus(), "3 JPEG file(s) deleted");
}

TEST(DeletionPass, keepsFilesAndEntriesInAFolderThatMayNotBeWritten)
{
    TempTree tree;
    tree.folder("mine");
    tree.file("mine/ok.jpg");
    // Open to everyone, so that the unprivileged user of the child can delete in it.
    tree.chmod("mine", 0777);
    tree.folder("theirs");
    tree.file("theirs/kept.jpg");
    // Nobody may write here, which stops the deletion for an ordinary user but not for root; hence
    // the child process below.
    tree.chmod("theirs", 0555);

    // In the child, as an unprivileged user; the parent checks the files.
    const std::string kept = tree.path("theirs/kept.jpg");
    const std::string ok = tree.path("mine/ok.jpg");
    // The window is built and checked inside the callback, because changes to memory in a child
    // process do not reach the parent. One boolean carries the verdict back.
    EXPECT_TRUE(testing::runAsNobody([&] {
        RecordingWindow window;
        window.list(kept);
        window.list(ok);
        DeleteListedFiles(window);
        return window.files == std::vector<std::string>{kept} && window.lastStatus() == "1 JPEG file(s) deleted";
    }));
    EXPECT_TRUE(tree.exists("theirs/kept.jpg"));
    EXPECT_FALSE(tree.exists("mine/ok.jpg"));
}

TEST(DeletionPass, reachesNamesThatAreNotUtf8ByTheirExactBytes)
{
    TempTree tree;
    // 0xFF and 0xFE occur nowhere in valid UTF-8, so converting the name to text and back would
    // not return these bytes.
    const std::string name = "bad\xff\xfe name.jpg";
    tree.file(name, 3);
    tree.file("bad\xff\xfe name.NEF");
    tree.file("bad\xef\xbf\xbd\xef\xbf\xbd name.jpg");  // what a lossy decoding would make of it

    RecordingWindow window;
    std::int64_t totalSize = 0;
    // The list is filled by a real scan and not by hand, so the bytes have to survive both the
    // scan and the deletion.
    ScanFolder(window, totalSize, tree.root());
    // The look-alike JPEG has no NEF beside it and is not listed. If the name had been converted
    // on the way, the pass would delete that file instead.
    ASSERT_EQ(window.files, std::vector<std::string>{tree.path(name)});
    DeleteListedFiles(window);
    EXPECT_FALSE(tree.exists(name));
    EXPECT_TRUE(tree.exists("bad\xff\xfe name.NEF"));
    EXPECT_TRUE(tree.exists("bad\xef\xbf\xbd\xef\xbf\xbd name.jpg"));
}

// What another process may do to a listed file's folder between the scan and
// the confirmation. None of it may aim the pass at a file it never listed.
struct FolderSwap {
    const char* name;
    std::function<void(const testing::SwappedFolder&)> swap;
};

class DeletionAfterTheTreeChanged : public ::testing::TestWithParam<FolderSwap> {};

// Each swap leaves a file at the listed path T/sub/x.jpg, but in another folder than the scan saw,
// so deleting by path alone would hit the wrong file.
TEST_P(DeletionAfterTheTreeChanged, removesNothingButTheEntriesItListed)
{
    const testing::SwappedFolder swapped;
    const TempTree& tree = swapped.tree;
    // A pair outside the swapped folder. It shows that a refused entry does not stop the rest of
    // the pass.
    tree.file("T/y.jpg", 7);
    tree.file("T/y.NEF");

    RecordingWindow window;
    window.subfolders = true;
    std::int64_t totalSize = 0;
    ScanFolder(window, totalSize, tree.path("T"));
    // The two are T/sub/x.jpg and T/y.jpg. The check comes before the swap, so the scan is known
    // to have seen the original tree.
    ASSERT_EQ(window.files.size(), 2u);

    GetParam().swap(swapped);
    DeleteListedFiles(window);

    // This is the file the listed path leads to after the swap.
    EXPECT_TRUE(tree.exists("OTHER/x.jpg"));
    EXPECT_FALSE(tree.exists("T/y.jpg"));
    EXPECT_EQ(window.files, std::vector<std::string>{tree.path("T/sub/x.jpg")});
    // The refusal is reported with the path and the reason, and the entry stays in the list.
    EXPECT_EQ(window.failures, std::vector<std::string>{tree.path("T/sub/x.jpg") + ": " + kFolderChanged});
    EXPECT_EQ(window.lastStatus(), "1 JPEG file(s) deleted");
}

INSTANTIATE_TEST_SUITE_P(
    Swaps, DeletionAfterTheTreeChanged,
    ::testing::Values(
        FolderSwap{"folderReplacedByLink", [](const testing::SwappedFolder& swapped) { swapped.replaceSubByLink(); }},
        FolderSwap{"folderReplacedByAnotherFolder",
                   [](const testing::SwappedFolder& swapped) {
                       const TempTree& tree = swapped.tree;
                       ASSERT_EQ(std::rename(tree.path("T/sub").c_str(), tree.path("T/sub.orig").c_str()), 0);
                       ASSERT_EQ(std::rename(tree.path("OTHER").c_str(), tree.path("T/sub").c_str()), 0);
                       // OTHER now stands in T/sub, so this link lets the check of OTHER/x.jpg
                       // find the moved file under its old name.
                       tree.link("T/sub", "OTHER");
                   }},
        FolderSwap{"parentReplacedByLinkToACopy",
                   [](const testing::SwappedFolder& swapped) {
                       const TempTree& tree = swapped.tree;
                       ASSERT_EQ(std::rename(tree.path("T/sub").c_str(), tree.path("T/sub.orig").c_str()), 0);
                       tree.folder("COPY");
                       // Link targets are resolved from the folder that holds the link. T/sub
                       // leads to COPY/sub, and that leads on to OTHER, so the listed path passes
                       // through two links.
                       tree.link("../OTHER", "COPY/sub");
                       tree.link("../COPY/sub", "T/sub");
                   }}),
    [](const ::testing::TestParamInfo<FolderSwap>& swap) { return std::string(swap.param.name); });

TEST(DeletionPass, deletesAFileListedJustBelowThePathLimitAndListsNothingAbove)
{
    // Nested folders of long names, so that the full paths reach PATH_MAX
    // while every single name stays short enough.
    TempTree tree;
    std::string relative = "d";
    tree.folder(relative);
    const std::string longName(200, 'n');
    // Another level is added only while it leaves more than 40 bytes for a file name. When the
    // loop stops, at most 241 bytes are left, so the names built below stay under the usual limit
    // of 255 for a single name.
    while (tree.path(relative).size() + 1 + longName.size() + 1 + 40 < PATH_MAX) {
        relative += "/" + longName;
        tree.folder(relative);
    }
    // Names that bring the full path to PATH_MAX - 1 and to PATH_MAX bytes.
    const std::size_t folderLength = tree.path(relative).size() + 1;
    // PATH_MAX counts the terminating zero, so the longest path a system call takes has PATH_MAX -
    // 1 bytes. The 4 is the length of ".jpg".
    const std::string fits = std::string(PATH_MAX - 1 - folderLength - 4, 'f') + ".jpg";
    const std::string over = std::string(PATH_MAX - folderLength - 4, 'o') + ".jpg";
    ASSERT_LE(over.size(), 255u);
    // The tree's own clean-up goes by full paths, which cannot reach the
    // longer names: remove those relative to their folder.
    struct RemoveOverlong {
        std::string folder, names[2];
        ~RemoveOverlong()
        {
            // Runs before the tree's own clean-up, as locals are destroyed in reverse order, and
            // also when an assertion leaves the test early.
            const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
            for (const std::string& name : names)
                ::unlinkat(fd, name.c_str(), 0);
            ::close(fd);
        }
    } removeOverlong{tree.path(relative), {over, over.substr(0, over.size() - 4) + ".NEF"}};
    for (const std::string& name : {fits, over}) {
        const int folder = ::open(tree.path(relative).c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(folder, 0);
        // Both JPEG files get a companion, so the longer one cannot be left out of the list for
        // want of a NEF.
        for (const std::string& file : {name, name.substr(0, name.size() - 4) + ".NEF"}) {
            // Created relative to the open folder, because a full path of PATH_MAX bytes would be
            // refused.
            const int fd = ::openat(folder, file.c_str(), O_WRONLY | O_CREAT, 0644);
            ASSERT_GE(fd, 0) << file.size();
            ::close(fd);
        }
        ::close(folder);
    }

    RecordingWindow window;
    window.subfolders = true;
    std::int64_t totalSize = 0;
    ScanFolder(window, totalSize, tree.path("d"));
    // The longer file is passed over by the scan: an entry for it could not be deleted by its full
    // path later.
    ASSERT_EQ(window.files, std::vector<std::string>{tree.path(relative) + "/" + fits});
    DeleteListedFiles(window);
    EXPECT_TRUE(window.files.empty());
    EXPECT_EQ(window.lastStatus(), "1 JPEG file(s) deleted");
}

}  // namespace
}  // namespace pairsweep
