// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The removal pass over a recording window: what it removes, from where, and
// what it leaves when the file system changed since the scan.
#include "removal.h"

#include "recordingwindow.h"
#include "scan.h"
#include "swappedfolder.h"
#include "temptree.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pairsweep {
namespace {

using testing::RecordingWindow;
using testing::TempTree;

// Runs the deletion pass and takes the removed entries out of the list.
void deleteListed(RecordingWindow& window)
{
    DeleteListedFiles(window.listed, window);
    window.dropRemoved();
}

// A tree of pairs a, b, c (JPEG and NEF), scanned.
struct ThreePairs {
    ThreePairs()
    {
        for (const char* name : {"a", "b", "c"}) {
            tree.file(std::string(name) + ".jpg", 10);
            tree.file(std::string(name) + ".NEF", 20);
        }
        testing::scanInto(window, tree.root());
    }
    bool companionsKept() const { return tree.exists("a.NEF") && tree.exists("b.NEF") && tree.exists("c.NEF"); }
    TempTree tree;
    RecordingWindow window;
};

TEST(RemovalPass, deletesEveryListedFileFromLastToFirstAndTellsOfEach)
{
    ThreePairs pairs;
    ASSERT_EQ(pairs.window.files.size(), 3u);
    DeleteListedFiles(pairs.window.listed, pairs.window);
    EXPECT_EQ(pairs.window.removedPositions, (std::vector<std::size_t>{2, 1, 0}));
    EXPECT_EQ(pairs.window.lastStatus(), "3 JPEG file(s) deleted");
    EXPECT_FALSE(pairs.tree.exists("a.jpg") || pairs.tree.exists("b.jpg") || pairs.tree.exists("c.jpg"));
    EXPECT_TRUE(pairs.companionsKept());
}

TEST(RemovalPass, emptyListDeletesNothingAndSaysSo)
{
    RecordingWindow window;
    DeleteListedFiles(window.listed, window);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"status:0 JPEG file(s) deleted"}));
}

TEST(RemovalPass, keepsTheEntryOfAFileThatIsAlreadyGone)
{
    ThreePairs pairs;
    ASSERT_EQ(::unlink(pairs.tree.path("b.jpg").c_str()), 0);
    deleteListed(pairs.window);
    EXPECT_EQ(pairs.window.files, std::vector<std::string>{pairs.tree.path("b.jpg")});
    EXPECT_EQ(pairs.window.failures,
              std::vector<std::string>{pairs.tree.path("b.jpg") + ": No such file or directory"});
    EXPECT_EQ(pairs.window.lastStatus(), "2 JPEG file(s) deleted");
    EXPECT_TRUE(pairs.companionsKept());
}

TEST(RemovalPass, aReadOnlyFileGoesAndALinkGoesItselfNeverItsTarget)
{
    TempTree tree;
    tree.file("a.jpg", 3);
    tree.file("a.NEF", 1);
    tree.chmod("a.jpg", 0444);
    tree.file("target.dat", 5);
    tree.link("target.dat", "link.jpg");
    tree.file("link.NEF", 1);
    RecordingWindow window;
    testing::scanInto(window, tree.root());
    ASSERT_EQ(window.files.size(), 2u);

    deleteListed(window);
    EXPECT_TRUE(window.files.empty());
    EXPECT_FALSE(tree.exists("a.jpg"));
    EXPECT_FALSE(tree.exists("link.jpg"));
    EXPECT_TRUE(tree.exists("target.dat"));
    EXPECT_EQ(window.lastStatus(), "2 JPEG file(s) deleted");
}

TEST(RemovalPass, aPathListedTwiceIsDeletedOnceAndItsEarlierEntryStays)
{
    ThreePairs pairs;
    // A second scan appended to the same list.
    const std::vector<std::string> once = pairs.window.files;
    testing::scanInto(pairs.window, pairs.tree.root());
    ASSERT_EQ(pairs.window.files.size(), 6u);
    deleteListed(pairs.window);
    EXPECT_EQ(pairs.window.files, once);
    EXPECT_EQ(pairs.window.lastStatus(), "3 JPEG file(s) deleted");
}

TEST(RemovalPass, keepsFilesAndEntriesInAFolderThatMayNotBeWritten)
{
    TempTree tree;
    tree.folder("mine");
    tree.file("mine/ok.jpg");
    tree.file("mine/ok.NEF", 1);
    tree.chmod("mine", 0777);
    tree.folder("theirs");
    tree.file("theirs/kept.jpg");
    tree.file("theirs/kept.NEF", 1);
    tree.chmod("theirs", 0555);

    // In the child, as an unprivileged user; the parent checks the files.
    const std::string kept = tree.path("theirs/kept.jpg");
    const std::string root = tree.root();
    EXPECT_TRUE(testing::runAsNobody([&] {
        RecordingWindow window;
        window.subfolders = true;
        testing::scanInto(window, root);
        if (window.files.size() != 2)
            return false;
        deleteListed(window);
        return window.files == std::vector<std::string>{kept} && window.lastStatus() == "1 JPEG file(s) deleted"
               && window.failures == std::vector<std::string>{kept + ": Permission denied"};
    }));
    EXPECT_TRUE(tree.exists("theirs/kept.jpg"));
    EXPECT_FALSE(tree.exists("mine/ok.jpg"));
}

TEST(RemovalPass, stopsBeforeTheNextFileWhenAskedAndLeavesTheRestAlone)
{
    ThreePairs pairs;
    pairs.window.stopBefore = 1;
    const RemovalResult result = DeleteListedFiles(pairs.window.listed, pairs.window);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.removed, 1u);
    EXPECT_FALSE(pairs.tree.exists("c.jpg"));
    EXPECT_TRUE(pairs.tree.exists("a.jpg") && pairs.tree.exists("b.jpg"));
    EXPECT_EQ(pairs.window.lastStatus(), "1 JPEG file(s) deleted");
}

TEST(RemovalPass, tellsOfEachFileOnceWhenEveryOtherOneStays)
{
    // Every other file cannot go: its RAW file is removed.
    TempTree tree;
    for (int i = 0; i < 400; ++i) {
        tree.file(std::to_string(i) + ".jpg");
        tree.file(std::to_string(i) + ".NEF", 1);
    }
    RecordingWindow window;
    testing::scanInto(window, tree.root());
    ASSERT_EQ(window.files.size(), 400u);
    for (int i = 0; i < 400; i += 2)
        ASSERT_EQ(::unlink(tree.path(std::to_string(i) + ".NEF").c_str()), 0);
    deleteListed(window);
    std::vector<std::string> expected;
    for (int i = 0; i < 400; i += 2)
        expected.push_back(tree.path(std::to_string(i) + ".jpg"));
    std::sort(window.files.begin(), window.files.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(window.files, expected);
    EXPECT_EQ(window.failures.size(), 200u);
    EXPECT_EQ(window.lastStatus(), "200 JPEG file(s) deleted");
}

TEST(RemovalPass, reachesNamesThatAreNotUtf8ByTheirExactBytes)
{
    TempTree tree;
    const std::string name = "bad\xff\xfe name.jpg";
    tree.file(name, 3);
    tree.file("bad\xff\xfe name.NEF", 1);
    tree.file("bad\xef\xbf\xbd\xef\xbf\xbd name.jpg");  // what a lossy decoding would make of it

    RecordingWindow window;
    testing::scanInto(window, tree.root());
    ASSERT_EQ(window.files, std::vector<std::string>{tree.path(name)});
    deleteListed(window);
    EXPECT_FALSE(tree.exists(name));
    EXPECT_TRUE(tree.exists("bad\xff\xfe name.NEF"));
    EXPECT_TRUE(tree.exists("bad\xef\xbf\xbd\xef\xbf\xbd name.jpg"));
}

// What may happen to a listed file between the scan and the removal, and the
// reason it then stays for.
struct Change {
    const char* name;
    std::function<void(const TempTree&)> make;
    const char* reason;
};

class RemovalAfterAChange : public ::testing::TestWithParam<Change> {};

TEST_P(RemovalAfterAChange, leavesTheFileAndItsRawFileAndSaysWhy)
{
    TempTree tree;
    tree.file("keep.jpg", 4);
    tree.file("keep.NEF", 40);
    tree.file("x.jpg", 6);
    tree.file("x.NEF", 60);
    RecordingWindow window;
    testing::scanInto(window, tree.root());
    ASSERT_EQ(window.files.size(), 2u);

    GetParam().make(tree);
    deleteListed(window);

    EXPECT_EQ(window.files, std::vector<std::string>{tree.path("x.jpg")});
    EXPECT_EQ(window.failures, std::vector<std::string>{tree.path("x.jpg") + ": " + GetParam().reason});
    EXPECT_EQ(window.lastStatus(), "1 JPEG file(s) deleted");
    EXPECT_FALSE(tree.exists("keep.jpg"));
    EXPECT_TRUE(tree.exists("x.jpg"));
    EXPECT_TRUE(tree.exists("keep.NEF"));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, RemovalAfterAChange,
    ::testing::Values(
        Change{"rawFileRemoved", [](const TempTree& tree) { ASSERT_EQ(::unlink(tree.path("x.NEF").c_str()), 0); },
               kRawFileGone},
        Change{"rawFileMovedAway", [](const TempTree& tree) { tree.rename("x.NEF", "x.NEF.moved"); }, kRawFileGone},
        Change{"rawFileReplacedByALinkToTheJpegFile",
               [](const TempTree& tree) {
                   ASSERT_EQ(::unlink(tree.path("x.NEF").c_str()), 0);
                   tree.link("x.jpg", "x.NEF");
               },
               kRawFileGone},
        Change{"jpegFileRewritten",
               [](const TempTree& tree) {
                   ASSERT_EQ(::unlink(tree.path("x.jpg").c_str()), 0);
                   tree.file("x.jpg", 6);
               },
               kChangedSinceScan},
        Change{"jpegFileReplacedByACopyThatKeptItsSizeAndTimes",
               [](const TempTree& tree) {
                   // As cp -p or rsync -t leave it; the file system may even
                   // give the copy the freed inode number. A moment later than
                   // the scan, as a copy always is: the kernel stamps status
                   // changes with a clock of a few milliseconds' grain.
                   ::usleep(30000);
                   struct stat old {};
                   ASSERT_EQ(::stat(tree.path("x.jpg").c_str(), &old), 0);
                   ASSERT_EQ(::unlink(tree.path("x.jpg").c_str()), 0);
                   tree.file("x.jpg", 6);
                   const timespec times[2] = {old.st_atim, old.st_mtim};
                   ASSERT_EQ(::utimensat(AT_FDCWD, tree.path("x.jpg").c_str(), times, 0), 0);
               },
               kChangedSinceScan},
        Change{"jpegFileGrown",
               [](const TempTree& tree) {
                   const int fd = ::open(tree.path("x.jpg").c_str(), O_WRONLY | O_APPEND);
                   ASSERT_EQ(::write(fd, "!", 1), 1);
                   ::close(fd);
               },
               kChangedSinceScan},
        Change{"jpegFileReplacedByAFolder",
               [](const TempTree& tree) {
                   ASSERT_EQ(::unlink(tree.path("x.jpg").c_str()), 0);
                   tree.folder("x.jpg");
                   tree.file("x.jpg/inside.jpg");
               },
               kChangedSinceScan},
        Change{"jpegFileReplacedByALink",
               [](const TempTree& tree) {
                   tree.rename("x.jpg", "x.dat");
                   tree.link("x.dat", "x.jpg");
               },
               kChangedSinceScan}),
    [](const ::testing::TestParamInfo<Change>& change) { return std::string(change.param.name); });

TEST(RemovalPass, aStandInFolderOfTheSameIdentityLosesNothingWithoutItsRawFiles)
{
    // FUSE cards and shares number inodes by lookup order: another card at
    // the same place can show the very folder and file identities, sizes and
    // times the scan recorded. Forge exactly that: the list claims the new
    // folder's identity and its files' stamps. Only the reason for each
    // removal, checked again, can keep its JPEG-only files.
    TempTree tree;
    tree.folder("card");
    tree.file("card/a.jpg", 3);
    tree.file("card/a.NEF", 1);
    tree.folder("other");
    tree.file("other/a.jpg", 3);  // no RAW file beside it on this card
    tree.file("other/b.jpg", 5);
    tree.file("other/b.NEF", 1);

    const auto stampAt = [&](const std::string& relative) {
        struct stat status {};
        EXPECT_EQ(::lstat(tree.path(relative).c_str(), &status), 0);
        return stampOf(status);
    };
    const Folder other = Folder::open(tree.path("other"));
    ASSERT_TRUE(other.isOpen());
    const auto folder = std::make_shared<const ScannedFolder>(ScannedFolder{
        tree.path("card/"), other.identity(), std::make_shared<const MatchRule>(MatchRule::companion("NEF"))});
    RecordingWindow window;
    window.listed.append(folder, {"a.jpg", stampAt("other/a.jpg"), 3, false, {}});
    window.listed.append(folder, {"b.jpg", stampAt("other/b.jpg"), 5, false, {}});
    tree.rename("card", "card.away");
    tree.rename("other", "card");

    DeleteListedFiles(window.listed, window);
    EXPECT_TRUE(tree.exists("card/a.jpg"));
    EXPECT_FALSE(tree.exists("card/b.jpg"));
    EXPECT_EQ(window.failures, std::vector<std::string>{tree.path("card/a.jpg") + ": " + kRawFileGone});
    EXPECT_EQ(window.lastStatus(), "1 JPEG file(s) deleted");
}

// What another process may do to a listed file's folder between the scan and
// the confirmation. None of it may aim the pass at a file it never listed.
struct FolderSwap {
    const char* name;
    std::function<void(const testing::SwappedFolder&)> swap;
};

class RemovalAfterTheFolderChanged : public ::testing::TestWithParam<FolderSwap> {};

TEST_P(RemovalAfterTheFolderChanged, removesNothingButTheEntriesItListed)
{
    const testing::SwappedFolder swapped;
    const TempTree& tree = swapped.tree;
    tree.file("T/y.jpg", 7);
    tree.file("T/y.NEF", 1);

    RecordingWindow window;
    window.subfolders = true;
    testing::scanInto(window, tree.path("T"));
    ASSERT_EQ(window.files.size(), 2u);

    GetParam().swap(swapped);
    deleteListed(window);

    EXPECT_TRUE(tree.exists("OTHER/x.jpg"));
    EXPECT_FALSE(tree.exists("T/y.jpg"));
    EXPECT_EQ(window.files, std::vector<std::string>{tree.path("T/sub/x.jpg")});
    EXPECT_EQ(window.failures, std::vector<std::string>{tree.path("T/sub/x.jpg") + ": " + kFolderChanged});
    EXPECT_EQ(window.lastStatus(), "1 JPEG file(s) deleted");
}

INSTANTIATE_TEST_SUITE_P(
    Swaps, RemovalAfterTheFolderChanged,
    ::testing::Values(
        FolderSwap{"folderReplacedByLink", [](const testing::SwappedFolder& swapped) { swapped.replaceSubByLink(); }},
        FolderSwap{"folderReplacedByAnotherFolder",
                   [](const testing::SwappedFolder& swapped) {
                       const TempTree& tree = swapped.tree;
                       ASSERT_EQ(std::rename(tree.path("T/sub").c_str(), tree.path("T/sub.orig").c_str()), 0);
                       ASSERT_EQ(std::rename(tree.path("OTHER").c_str(), tree.path("T/sub").c_str()), 0);
                       tree.link("T/sub", "OTHER");
                   }},
        FolderSwap{"parentReplacedByLinkToACopy",
                   [](const testing::SwappedFolder& swapped) {
                       const TempTree& tree = swapped.tree;
                       ASSERT_EQ(std::rename(tree.path("T/sub").c_str(), tree.path("T/sub.orig").c_str()), 0);
                       tree.folder("COPY");
                       tree.link("../OTHER", "COPY/sub");
                       tree.link("../COPY/sub", "T/sub");
                   }}),
    [](const ::testing::TestParamInfo<FolderSwap>& swap) { return std::string(swap.param.name); });

TEST(RemovalAfterTheFolderChanged, refusesALinkSwappedInAtAnyDepth)
{
    // A pair four folders down, and a copy of its branch elsewhere with a
    // photo of the same name: whichever folder on the way is swapped for a
    // link into the copy after the scan, the pass reaches no file of it.
    const std::vector<std::string> depths = {"a", "a/b", "a/b/c", "a/b/c/d"};
    for (std::size_t swappedAt = 0; swappedAt < depths.size(); ++swappedAt) {
        TempTree tree;
        tree.folder("T");
        tree.folder("COPY");
        for (const std::string& folder : depths) {
            tree.folder("T/" + folder);
            tree.folder("COPY/" + folder);
        }
        tree.file("T/a/b/c/d/x.jpg", 6);
        tree.file("T/a/b/c/d/x.NEF", 1);
        tree.file("COPY/a/b/c/d/x.jpg", 6);
        tree.file("COPY/a/b/c/d/x.NEF", 1);

        RecordingWindow window;
        window.subfolders = true;
        testing::scanInto(window, tree.path("T"));
        ASSERT_EQ(window.files, std::vector<std::string>{tree.path("T/a/b/c/d/x.jpg")}) << swappedAt;

        const std::string& swapped = depths[swappedAt];
        tree.rename("T/" + swapped, "T/" + swapped + ".orig");
        tree.link(tree.path("COPY/" + swapped), "T/" + swapped);
        deleteListed(window);

        EXPECT_TRUE(tree.exists("COPY/a/b/c/d/x.jpg")) << swapped;
        EXPECT_EQ(window.failures, std::vector<std::string>{tree.path("T/a/b/c/d/x.jpg") + ": " + kFolderChanged})
            << swapped;
        EXPECT_EQ(window.lastStatus(), "0 JPEG file(s) deleted") << swapped;
    }
}

// The private folders of the delete act found in a folder.
std::vector<std::string> asideFolders(const std::string& folder)
{
    std::vector<std::string> found;
    for (const std::string& entry : testing::directoryOrder(folder))
        if (entry.starts_with(kAsidePrefix))
            found.push_back(entry);
    return found;
}

TEST(DeleteAct, takesItsEmptyFolderAlongAndLeavesOneThatHoldsAFileWhereTheNextScanFindsIt)
{
    TempTree tree;
    for (const char* folder : {"a", "b", "c"}) {
        tree.folder(folder);
        tree.file(std::string(folder) + "/p.jpg", 5);
        tree.file(std::string(folder) + "/p.NEF", 50);
    }
    RecordingWindow window;
    window.subfolders = true;
    testing::scanInto(window, tree.root());
    ASSERT_EQ(window.files.size(), 3u);
    const auto positionOf = [&](const char* folder) {
        const auto at = std::find(window.files.begin(), window.files.end(), tree.path(std::string(folder) + "/p.jpg"));
        return static_cast<std::size_t>(at - window.files.begin());
    };

    DeleteAct act;
    std::string firstAside;
    // In a: the file goes; in b: it cannot come back, as another file took
    // its name; in c: the file goes.
    for (const char* name : {"a", "b", "c"}) {
        const ListedFiles::File file = window.listed.at(positionOf(name));
        const Folder folder = Folder::open(file.folder.systemPath);
        ASSERT_TRUE(folder.isOpen());
        const JustifiedFile justified{folder, file};
        Withdrawn where;
        ASSERT_FALSE(act.withdraw(justified, where)) << name;
        const std::vector<std::string> here = asideFolders(tree.path(name));
        ASSERT_EQ(here.size(), 1u) << name;
        if (std::string(name) == "a")
            firstAside = here.front();
        if (std::string(name) == "b") {
            // Carried along from a, which is left without one.
            EXPECT_EQ(here.front(), firstAside);
            EXPECT_TRUE(asideFolders(tree.path("a")).empty());
            tree.file("b/p.jpg", 7);
            const std::optional<Doubt> back = act.putBack(justified, where);
            ASSERT_TRUE(back);
            EXPECT_EQ(back->reason,
                      "another file has taken its name; it is at " + tree.path("b/" + here.front() + "/p.jpg"));
        } else {
            EXPECT_FALSE(act.commit(justified, where)) << name;
        }
        act.leave(folder);
    }
    // A new one came to c, and went with the pass; b's holds its file.
    const std::vector<std::string> inC = asideFolders(tree.path("c"));
    ASSERT_EQ(inC.size(), 1u);
    EXPECT_NE(inC.front(), firstAside);
    act.finish();
    EXPECT_TRUE(asideFolders(tree.path("a")).empty());
    EXPECT_TRUE(asideFolders(tree.path("c")).empty());
    EXPECT_EQ(asideFolders(tree.path("b")), std::vector<std::string>{firstAside});
    EXPECT_FALSE(tree.exists("a/p.jpg") || tree.exists("c/p.jpg"));

    // Once the name is free, the next scan puts the file back.
    ASSERT_EQ(::unlink(tree.path("b/p.jpg").c_str()), 0);
    RecordingWindow next;
    next.subfolders = true;
    testing::scanInto(next, tree.root());
    EXPECT_EQ(next.files, std::vector<std::string>{tree.path("b/p.jpg")});
    struct stat back {};
    ASSERT_EQ(::stat(tree.path("b/p.jpg").c_str(), &back), 0);
    EXPECT_EQ(back.st_size, 5);
    EXPECT_TRUE(asideFolders(tree.path("b")).empty());
}

TEST(RemovalPass, deletesAFileListedJustBelowThePathLimitAndListsNothingAbove)
{
    // Nested folders of long names, so that the full paths reach PATH_MAX
    // while every single name stays short enough.
    TempTree tree;
    std::string relative = "d";
    tree.folder(relative);
    const std::string longName(200, 'n');
    while (tree.path(relative).size() + 1 + longName.size() + 1 + 40 < PATH_MAX) {
        relative += "/" + longName;
        tree.folder(relative);
    }
    // Names that bring the full path to PATH_MAX - 1 and to PATH_MAX bytes.
    const std::size_t folderLength = tree.path(relative).size() + 1;
    const std::string fits = std::string(PATH_MAX - 1 - folderLength - 4, 'f') + ".jpg";
    const std::string over = std::string(PATH_MAX - folderLength - 4, 'o') + ".jpg";
    ASSERT_LE(over.size(), 255u);
    // The tree's own clean-up goes by full paths, which cannot reach the
    // longer names: remove those relative to their folder.
    struct RemoveOverlong {
        std::string folder, names[2];
        ~RemoveOverlong()
        {
            const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
            for (const std::string& name : names)
                ::unlinkat(fd, name.c_str(), 0);
            ::close(fd);
        }
    } removeOverlong{tree.path(relative), {over, over.substr(0, over.size() - 4) + ".NEF"}};
    for (const std::string& name : {fits, over}) {
        const int folder = ::open(tree.path(relative).c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(folder, 0);
        for (const std::string& file : {name, name.substr(0, name.size() - 4) + ".NEF"}) {
            const int fd = ::openat(folder, file.c_str(), O_WRONLY | O_CREAT, 0644);
            ASSERT_GE(fd, 0) << file.size();
            ASSERT_EQ(::write(fd, "x", 1), 1);
            ::close(fd);
        }
        ::close(folder);
    }

    RecordingWindow window;
    window.subfolders = true;
    testing::scanInto(window, tree.path("d"));
    ASSERT_EQ(window.files, std::vector<std::string>{tree.path(relative) + "/" + fits});
    EXPECT_EQ(window.unreadable, std::vector<std::string>{tree.path(relative) + "/: File name too long"});
    deleteListed(window);
    EXPECT_TRUE(window.files.empty());
    EXPECT_EQ(window.lastStatus(), "1 JPEG file(s) deleted");
}

}  // namespace
}  // namespace pairsweep
