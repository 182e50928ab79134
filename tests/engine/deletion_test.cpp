// The deletion pass over a recording window.
#include "deletion.h"

#include "recordingwindow.h"
#include "scan.h"
#include "temptree.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace pairsweep {
namespace {

using testing::RecordingWindow;
using testing::TempTree;

// A tree of pairs a, b, c (JPEG and NEF) listed in that order.
struct ThreePairs {
    ThreePairs()
    {
        for (const char* name : {"a", "b", "c"}) {
            tree.file(std::string(name) + ".jpg", 10);
            tree.file(std::string(name) + ".NEF", 20);
            window.list(tree.path(std::string(name) + ".jpg"));
        }
    }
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
    EXPECT_EQ(pairs.window.calls,
              (std::vector<std::string>{"count", "at:2", "remove:2", "at:1", "remove:1", "at:0", "remove:0",
                                        "status:3 JPEG file(s) deleted"}));
}

TEST(DeletionPass, emptyListDeletesNothingAndSaysSo)
{
    RecordingWindow window;
    DeleteListedFiles(window);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"count", "status:0 JPEG file(s) deleted"}));
}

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
    pairs.tree.chmod("a.jpg", 0444);
    ASSERT_EQ(::unlink(pairs.tree.path("b.NEF").c_str()), 0);
    DeleteListedFiles(pairs.window);
    EXPECT_TRUE(pairs.window.files.empty());
    EXPECT_FALSE(pairs.tree.exists("a.jpg"));
    EXPECT_FALSE(pairs.tree.exists("b.jpg"));
}

TEST(DeletionPass, removesALinkItselfAndNeverAFolder)
{
    TempTree tree;
    tree.file("target.jpg", 5);
    tree.link("target.jpg", "link.jpg");
    tree.folder("folder.jpg");
    tree.file("folder.jpg/inside.jpg");
    RecordingWindow window;
    window.list(tree.path("folder.jpg"));
    window.list(tree.path("link.jpg"));

    DeleteListedFiles(window);
    EXPECT_FALSE(tree.exists("link.jpg"));
    EXPECT_TRUE(tree.exists("target.jpg"));
    EXPECT_TRUE(tree.exists("folder.jpg/inside.jpg"));
    EXPECT_EQ(window.files, std::vector<std::string>{tree.path("folder.jpg")});
    EXPECT_EQ(window.lastStatus(), "1 JPEG file(s) deleted");
}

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
    tree.chmod("mine", 0777);
    tree.folder("theirs");
    tree.file("theirs/kept.jpg");
    tree.chmod("theirs", 0555);

    // In the child, as an unprivileged user; the parent checks the files.
    const std::string kept = tree.path("theirs/kept.jpg");
    const std::string ok = tree.path("mine/ok.jpg");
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
    const std::string name = "bad\xff\xfe name.jpg";
    tree.file(name, 3);
    tree.file("bad\xff\xfe name.NEF");
    tree.file("bad\xef\xbf\xbd\xef\xbf\xbd name.jpg");  // what a lossy decoding would make of it

    RecordingWindow window;
    std::int64_t totalSize = 0;
    ScanFolder(window, totalSize, tree.root());
    ASSERT_EQ(window.files, std::vector<std::string>{tree.path(name)});
    DeleteListedFiles(window);
    EXPECT_FALSE(tree.exists(name));
    EXPECT_TRUE(tree.exists("bad\xff\xfe name.NEF"));
    EXPECT_TRUE(tree.exists("bad\xef\xbf\xbd\xef\xbf\xbd name.jpg"));
}

}  // namespace
}  // namespace pairsweep
