// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The companion scan over a recording window.
#include "scan.h"

#include "changedroot.h"
#include "enumeration.h"
#include "fsrules.h"
#include "recordingwindow.h"
#include "sizetext.h"
#include "swappedfolder.h"
#include "temptree.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pairsweep {
namespace {

using testing::RecordingWindow;
using testing::TempTree;

// As both programs do before their first scan: where the limit allows, the
// scan then holds each folder's place for its subfolders to be opened below.
const std::size_t openFileLimit = raiseOpenFileLimit();

// Runs folder scans against temporary trees on disk and checks what reaches the window: listed
// paths, status texts, unreadable folders and the order of calls. Most tests build a tree, set the
// extension or the subfolder flag on a RecordingWindow, scan, and compare the recorded fields.
// Hooks on the window, run while events are processed or when the subfolder flag is read, let a
// test change settings, throw, swap a folder or start a second scan in the middle of a scan. Tests
// that need another user, another root folder or a low descriptor limit do their scan through
// helpers that report a result back.
struct Scanned {
    RecordingWindow window;
    // Must be 64 bits wide: the linked-file test expects 8 GiB here, which no 32-bit integer can
    // hold.
    std::int64_t totalSize = 0;
};

// Fills the caller's object in place instead of returning a new one. The exception test relies on
// this: when the scan throws, whatever the window recorded up to then can still be inspected in
// result.
void scan(Scanned& result, const std::string& folder)
{
    testing::scanInto(result.window, result.totalSize, folder);
}

// Three of the five JPEG files directly in the root are listed. IMG_0002.jpg has its companion one
// folder down, and IMG_0003.JPG is passed over because the capital spelling does not count as a
// JPEG name here, even with a companion beside it.
TEST(Scan, listsJpegOnlyWhenCompanionSitsBeside)
{
    TempTree tree;
    tree.file("IMG_0001.jpg", 100);
    tree.file("IMG_0001.NEF", 1000);
    tree.file("IMG_0002.jpg", 200);
    tree.file("IMG_0003.JPG", 300);
    tree.file("IMG_0003.NEF", 3000);
    tree.file("._IMG_0004.jpg", 40);
    tree.file("._IMG_0004.NEF", 4);
    tree.folder("IMG_0005.NEF");  // a folder is a companion too
    tree.file("IMG_0005.jpg", 50);
    tree.folder("other");
    tree.file("other/IMG_0002.NEF", 1);  // not beside: no pair

    Scanned nef;
    scan(nef, tree.root());
    // The scan lists in the order the directory yields its entries, which depends on the file
    // system, so a sorted copy is compared. "._IMG" sorts before "IMG" because '.' precedes
    // letters in ASCII.
    std::vector<std::string> listed = nef.window.files;
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{tree.path("._IMG_0004.jpg"), tree.path("IMG_0001.jpg"),
                                                tree.path("IMG_0005.jpg")}));
    // 40 + 100 + 50. Companion sizes such as the 1000 bytes of IMG_0001.NEF are not part of the
    // total.
    EXPECT_EQ(nef.totalSize, 190);
    EXPECT_EQ(nef.window.lastStatus(), "3 JPEG file(s) found. Total file size: 190 bytes");

    // With no CR2 file in the tree the scan still ends with a regular status text that shows zero,
    // not with silence or an error.
    Scanned cr2;
    cr2.window.extension = "CR2";
    scan(cr2, tree.root());
    EXPECT_TRUE(cr2.window.files.empty());
    EXPECT_EQ(cr2.totalSize, 0);
    EXPECT_EQ(cr2.window.lastStatus(), "0 JPEG file(s) found. Total file size: 0 bytes");
}

// Names that are JPEG by another spelling are tallied apart from the listed files, whether or not
// they have a companion: DSC_0001.JPG has one, DSC_0002.Jpg has none, and both count.
TEST(Scan, countsTheJpegNamesOfOtherSpellingsItPassesOver)
{
    TempTree tree;
    tree.file("DSC_0001.JPG");
    tree.file("DSC_0001.NEF", 1);
    tree.file("DSC_0002.Jpg");
    tree.file("DSC_0003.jpeg");
    tree.file("DSC_0004.jpg");
    tree.file("DSC_0004.NEF", 1);
    tree.folder("DSC_0005.JPG");  // a folder is no file of that name
    tree.folder("sub");
    tree.file("sub/DSC_0006.JPEG");

    for (const bool subfolders : {false, true}) {
        RecordingWindow window;
        window.subfolders = subfolders;
        const ScanResult result = ScanFolder(tree.root(), window, window, window);
        EXPECT_EQ(result.count, 1u);
        // In the root these are DSC_0001.JPG, DSC_0002.Jpg and DSC_0003.jpeg. Entering "sub" adds
        // DSC_0006.JPEG as the fourth, so the tally runs over the whole scan and not just its
        // first folder.
        EXPECT_EQ(result.otherJpegNames, subfolders ? 4u : 3u);
    }
}

TEST(Scan, usesTheExtensionExactlyAsTyped)
{
    TempTree tree;
    tree.file("a.jpg");
    tree.file("a.");
    tree.file("b.jpg");
    tree.file("b..nef", 1);
    tree.file("c.jpg");
    tree.file("c.nef", 1);
    // The typed text goes after the stem and a dot, with no trimming. An empty extension therefore
    // looks for "a.", ".nef" for "b..nef" with two dots, and "nef" for "c.nef". Each case must
    // list its own JPEG and neither of the others.
    const std::pair<const char*, const char*> cases[] = {{"", "a.jpg"}, {".nef", "b.jpg"}, {"nef", "c.jpg"}};
    for (const auto& [extension, listed] : cases) {
        Scanned result;
        result.window.extension = extension;
        scan(result, tree.root());
        EXPECT_EQ(result.window.files, std::vector<std::string>{tree.path(listed)}) << "'" << extension << "'";
    }
}

// Compares the complete sequence of calls, so an added, dropped or reordered call fails. Within a
// folder the status comes first, then the rule, the entries, the count with its summary, and last
// the subfolder flag. Events run after a subfolder is announced with " ... " and before it is
// read, which is the gap other tests use to interfere.
TEST(Scan, callsTheWindowInTheDocumentedOrder)
{
    TempTree tree;
    tree.file("a.jpg", 5);
    tree.file("a.NEF", 1);
    tree.file("lone.jpg");
    tree.folder("sub");
    tree.file("sub/b.jpg", 7);
    tree.file("sub/b.NEF", 1);

    Scanned result;
    result.window.subfolders = true;
    scan(result, tree.root());

    const std::string top = tree.root() + "/";
    // The rule is asked once per folder, before its files are listed.
    const std::vector<std::string> expected = {"status:Scanning " + top,
                                               "rule",
                                               "append:" + top + "a.jpg",
                                               "count",
                                               "status:1 JPEG file(s) found. Total file size: 5 bytes",
                                               "subfolders",
                                               "status:Scanning " + top + "sub ... ",
                                               "events",
                                               "status:Scanning " + top + "sub/",
                                               "rule",
                                               "append:" + top + "sub/b.jpg",
                                               "count",
                                               "status:2 JPEG file(s) found. Total file size: 12 bytes",
                                               "subfolders"};
    // The flag is asked again after "sub" although nothing lies below it. The second summary shows
    // 12 bytes, 5 from the top folder and 7 from "sub", because the total is not reset between
    // folders. lone.jpg has no companion and leaves no trace in the calls.
    EXPECT_EQ(result.window.calls, expected);
}

TEST(Scan, entersRealFoldersOnlyDepthFirstInDirectoryOrder)
{
    TempTree tree;
    tree.folder("top");
    // "x.jpg" is a folder with a JPEG name: it must be entered like any other and never listed
    // itself. Every folder here gets a pair, so wrongly entering ".hidden" or reaching "elsewhere"
    // through a link would show up as an extra entry.
    for (const char* folder : {"top/b", "top/a", "top/c", "top/a/deep", "top/.hidden", "top/x.jpg", "elsewhere"}) {
        tree.folder(folder);
        const std::string name = std::string(folder) + "/p.jpg";
        tree.file(name);
        tree.file(std::string(folder) + "/p.NEF", 1);
    }
    // One relative and one absolute link to the same folder, so that neither form of target is
    // followed. The relative target is resolved from "top", where the link lies.
    tree.link("../elsewhere", "top/link");
    tree.link(tree.path("elsewhere"), "top/abslink");
    tree.file("top/plain");

    Scanned result;
    result.window.subfolders = true;
    scan(result, tree.path("top"));

    // Pre-order, each folder's subfolders in the stream's order.
    std::vector<std::string> expected;
    // Declared as std::function and captured by reference so that it can call itself. It adds a
    // folder's own pair before descending, which gives the pre-order the scan has to match. The
    // name filter drops entries such as p.jpg and p.NEF, which are not folders.
    std::function<void(const std::string&)> visit = [&](const std::string& folder) {
        expected.push_back(tree.path(folder + "/p.jpg"));
        for (const std::string& name : testing::directoryOrder(tree.path(folder)))
            if (name == "a" || name == "b" || name == "c" || name == "deep" || name == "x.jpg")
                visit(folder + "/" + name);
    };
    for (const std::string& name : testing::directoryOrder(tree.path("top")))
        if (name == "a" || name == "b" || name == "c" || name == "x.jpg")
            visit("top/" + name);

    // top/ itself holds no pair; everything listed came from the visited folders.
    EXPECT_EQ(result.window.files, expected);
    // The five are b, a, a/deep, c and x.jpg. The files were created without a size and are empty,
    // hence 0 bytes.
    EXPECT_EQ(result.window.lastStatus(), "5 JPEG file(s) found. Total file size: 0 bytes");
}

TEST(Scan, countAndTotalRunOverTheWholeScan)
{
    TempTree tree;
    for (const char* name : {"a", "b", "c"}) {
        tree.file(std::string(name) + ".jpg", 1024 * 1024);
        tree.file(std::string(name) + ".NEF", 1);
    }
    tree.folder("sub");
    for (const char* name : {"d", "e"}) {
        tree.file(std::string("sub/") + name + ".jpg", 1024 * 1024);
        tree.file(std::string("sub/") + name + ".NEF");
    }

    Scanned result;
    result.window.subfolders = true;
    scan(result, tree.root());
    EXPECT_EQ(result.window.files.size(), 5u);
    // Index 0 is the "Scanning" text of the root and index 1 its summary: three files of 1024 *
    // 1024 bytes make 3.00 MB. The two files in "sub" bring the last summary to 5.00 MB, so MB
    // counts in steps of 1024.
    EXPECT_EQ(result.window.statusTexts.at(1), "3 JPEG file(s) found. Total file size: 3.00 MB");
    EXPECT_EQ(result.window.lastStatus(), "5 JPEG file(s) found. Total file size: 5.00 MB");

    Scanned flat;
    scan(flat, tree.root());
    EXPECT_EQ(flat.window.files.size(), 3u);
    // One "Scanning" text and one summary. With the flag off "sub" is not even announced, and no
    // events are processed.
    EXPECT_EQ(flat.window.statusTexts.size(), 2u);
    EXPECT_EQ(std::count(flat.window.calls.begin(), flat.window.calls.end(), "events"), 0);
}

// A link to a file counts as that file, with the size of its target and not of the link. A link
// that leads nowhere or to a folder is passed over, even with a companion beside it. Sparse files
// give the large sizes without filling the disk.
TEST(Scan, followsLinkedJpegFilesAndAddsTheTargetsFullSize)
{
    TempTree tree;
    tree.folder("store");
    tree.sparseFile("store/huge.data", 5LL << 30);
    tree.link("store/huge.data", "linked.jpg");
    tree.file("linked.NEF", 1);
    tree.sparseFile("big.jpg", 3LL << 30);
    tree.file("big.NEF", 1);
    tree.link("nowhere", "dangling.jpg");
    tree.file("dangling.NEF", 1);
    tree.link("store", "folder.jpg");
    tree.file("folder.NEF", 1);

    Scanned result;
    scan(result, tree.root());
    std::vector<std::string> listed = result.window.files;
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{tree.path("big.jpg"), tree.path("linked.jpg")}));
    // 5 GiB behind the link plus 3 GiB in big.jpg. Either size alone exceeds a signed 32-bit
    // integer, so a narrower type anywhere along the way would change the sum.
    EXPECT_EQ(result.totalSize, 8LL << 30);
    EXPECT_EQ(result.window.lastStatus(), "2 JPEG file(s) found. Total file size: 8.00 GB");
}

TEST(Scan, completesTheFolderPathAndReportsMissingFolders)
{
    TempTree tree;
    tree.file("a.jpg", 3);
    tree.file("a.NEF", 1);

    // A path given with its slash must not gain a second one. The missing folder below is given
    // without one and is reported with it.
    Scanned slash;
    scan(slash, tree.root() + "/");
    EXPECT_EQ(slash.window.statusTexts.front(), "Scanning " + tree.root() + "/");
    EXPECT_EQ(slash.window.files, std::vector<std::string>{tree.path("a.jpg")});

    Scanned missing;
    missing.window.subfolders = true;
    // An entry already in the list before the scan starts. The status for the missing folder says
    // 1 file but 0 bytes: the number shown is that of the window's list, while the size covers
    // just what this scan added.
    missing.window.files = {"/earlier/entry.jpg"};
    scan(missing, tree.path("absent"));
    EXPECT_EQ(missing.window.statusTexts, (std::vector<std::string>{"Scanning " + tree.path("absent/"),
                                                                    "1 JPEG file(s) found. Total file size: 0 bytes"}));
    EXPECT_EQ(missing.window.unreadable,
              std::vector<std::string>{tree.path("absent/") + ": No such file or directory"});

    // An empty path is completed to "/", so this reads the root folder of the machine. Its content
    // is unknown, so just the first status text is checked.
    Scanned root;
    scan(root, "");
    EXPECT_EQ(root.window.statusTexts.front(), "Scanning /");
}

// What a scan of "/" lists, each path on a line and marked " in /" when its
// folder part is "/", then the last status text.
std::string rootScan(bool subfolders)
{
    Scanned result;
    result.window.subfolders = subfolders;
    scan(result, "");
    std::string text;
    for (const std::string& listed : result.window.files)
        text += listed + (folderPart(listed) == "/" ? " in /" : "") + "\n";
    return text + result.window.lastStatus();
}

TEST(Scan, anEmptyFolderPathScansTheRootFolder)
{
    const testing::RootFolderTree root;
    const TempTree& tree = root.tree;

    // An empty optional means no result came back. For an ordinary user that skips the test; for
    // root it goes on to the comparison below, which then fails.
    const std::optional<std::string> flat = testing::runWithRootAt(tree.root(), [] { return rootScan(false); });
    if (!flat && geteuid() != 0)
        GTEST_SKIP() << "an ordinary user without user namespaces cannot give a scan another root folder";
    EXPECT_EQ(flat, "/a.jpg in /\n1 JPEG file(s) found. Total file size: 3 bytes");
    // The flat scan saw 3 bytes, so /sub/b.jpg accounts for the other 4. Its path starts with a
    // single slash, which shows that joining below "/" does not double it.
    EXPECT_EQ(testing::runWithRootAt(tree.root(), [] { return rootScan(true); }),
              "/a.jpg in /\n/sub/b.jpg\n2 JPEG file(s) found. Total file size: 7 bytes");
}

TEST(Scan, namesEachFolderItCouldNotReadAndGoesOn)
{
    TempTree tree;
    tree.folder("locked");
    tree.file("locked/a.jpg");
    tree.file("locked/a.NEF", 1);
    tree.folder("open");
    tree.file("open/b.jpg");
    tree.file("open/b.NEF", 1);
    tree.chmod("locked", 0);
    const std::string root = tree.root();

    // Permission bits do not hold back root, who could read "locked" despite mode 0, so the scan
    // runs as an unprivileged user. The checks are folded into one bool, the value the helper
    // hands back.
    EXPECT_TRUE(testing::runAsNobody([&] {
        Scanned result;
        result.window.subfolders = true;
        scan(result, root);
        const auto& texts = result.window.statusTexts;
        return result.window.files == std::vector<std::string>{root + "/open/b.jpg"}
               && std::find(texts.begin(), texts.end(), "Scanning " + root + "/locked/") != texts.end()
               && result.window.unreadable == std::vector<std::string>{root + "/locked/: Permission denied"};
    }));

    // Not a folder at all.
    tree.file("plain");
    Scanned file;
    scan(file, tree.path("plain"));
    EXPECT_EQ(file.window.unreadable, std::vector<std::string>{tree.path("plain/") + ": Not a directory"});
}

// How many folders a scan could not read, and the error of the first: the
// front ends tell a missing folder from one they may not read.
std::pair<std::size_t, int> unreadableCount(const std::string& folder, bool subfolders)
{
    RecordingWindow window;
    window.subfolders = subfolders;
    const ScanResult result = ScanFolder(folder, window, window, window);
    return {result.unreadableFolders, result.firstUnreadableError};
}

TEST(Scan, countsTheFoldersItCouldNotReadAndKeepsTheFirstError)
{
    TempTree tree;
    tree.file("plain");
    tree.folder("open");
    tree.file("open/a.jpg");
    tree.file("open/a.NEF", 1);
    tree.folder("top");
    for (const char* locked : {"top/one", "top/two"}) {
        tree.folder(locked);
        tree.chmod(locked, 0);
    }

    EXPECT_EQ(unreadableCount(tree.path("absent"), true), std::make_pair(std::size_t{1}, ENOENT));
    EXPECT_EQ(unreadableCount(tree.path("plain"), false), std::make_pair(std::size_t{1}, ENOTDIR));
    EXPECT_EQ(unreadableCount(tree.path("open"), true), std::make_pair(std::size_t{0}, 0));
    const std::string top = tree.path("top");
    EXPECT_TRUE(testing::runAsNobody([&] {
        return unreadableCount(top, true) == std::make_pair(std::size_t{2}, EACCES)
               && unreadableCount(top + "/one", true) == std::make_pair(std::size_t{1}, EACCES)
               && unreadableCount(top, false) == std::make_pair(std::size_t{0}, 0);
    }));
}

TEST(Scan, holdsAFewFoldersOpenHoweverDeepAndReleasesAll)
{
    // A chain of folders, each holding a pair: a folder is read, matched and
    // closed before the scan goes on, and its place is held only until its
    // subfolder is opened below it, so while the scan waits before a
    // subfolder at most the folder being read ahead, its place and its
    // parent's are open, however deep the chain.
    TempTree tree;
    std::string folder;
    for (int level = 0; level < 60; ++level) {
        folder += (folder.empty() ? "" : "/") + std::string("d");
        tree.folder(folder);
        tree.file(folder + "/p.jpg");
        tree.file(folder + "/p.NEF", 1);
    }
    const int before = testing::openDescriptorCount();
    int most = 0;
    Scanned result;
    result.window.subfolders = true;
    result.window.onProcessEvents = [&] { most = std::max(most, testing::openDescriptorCount()); };
    scan(result, tree.root());
    EXPECT_EQ(result.window.files.size(), 60u);
    EXPECT_LE(most, before + 3);
    EXPECT_EQ(testing::openDescriptorCount(), before);
}

// What a scan of the folder lists in a child whose limit of open files is the
// one given, hard limit included so that raising it cannot help, and in which
// all but spare descriptors are taken before the scan starts: the count and
// every folder it could not read, or "failed".
std::string listedUnderDescriptorLimit(const std::string& folder, rlim_t limit, int spare = -1)
{
    // Created before the fork so that both processes share it. The limit is lowered in the child
    // alone, since a lowered hard limit cannot be raised again without privilege and would hamper
    // the tests that follow.
    int channel[2];
    if (pipe(channel) != 0)
        return "failed";
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const rlimit low{limit, limit};
        std::string report = "failed";
        if (setrlimit(RLIMIT_NOFILE, &low) == 0) {
            if (spare >= 0) {
                // The descriptors are plain ints, so they stay open when the vector goes out of
                // scope, and the scan runs with them still taken. Opening goes on until the limit
                // refuses; then exactly spare of them are closed again. A negative spare skips all
                // this and leaves whatever the limit allows.
                std::vector<int> taken;
                for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;)
                    taken.push_back(fd);
                for (int i = 0; i < spare && !taken.empty(); ++i) {
                    ::close(taken.back());
                    taken.pop_back();
                }
            }
            Scanned result;
            result.window.subfolders = true;
            scan(result, folder);
            report = std::to_string(result.window.files.size()) + " listed";
            for (const std::string& unread : result.window.unreadable)
                report += "; " + unread;
        }
        const ssize_t written = write(channel[1], report.data(), report.size());
        // Ends the child without running the exit handlers or flushing the output buffers it
        // inherited from the test program. Status 0 tells the parent that the whole report was
        // written.
        _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    // The parent must give up its own writing end, or the loop below would never see the end of
    // the data and would wait forever. If the fork failed, this closes the last writing end, the
    // loop ends at once and the check on child returns "failed".
    close(channel[1]);
    std::string report;
    char buffer[4096];
    // Drained before waitpid: a child whose report exceeds the pipe's capacity blocks in write
    // until someone reads, and waiting for it first would lock up both processes.
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(got));
    close(channel[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "failed";
    return report;
}

TEST(Scan, leavesNoFolderOutForWantOfDescriptors)
{
    // Wide: 200 folders of 2 subfolders each, every leaf with a pair.
    TempTree wide;
    for (int i = 0; i < 200; ++i) {
        wide.folder(std::to_string(i));
        for (int j = 0; j < 2; ++j) {
            const std::string leaf = std::to_string(i) + "/" + std::to_string(j);
            wide.folder(leaf);
            wide.file(leaf + "/p.jpg");
            wide.file(leaf + "/p.NEF", 1);
        }
    }
    // 200 * 2 leaves with one pair each. The text is compared whole, so a folder that could not be
    // read would show as an added "; ..." and fail the test even if the number were right.
    EXPECT_EQ(listedUnderDescriptorLimit(wide.root(), 24), "400 listed");
    // Workers enough for the limit, but only one or two descriptors left
    // for all of them: they take turns. The sanitizers' runtime needs
    // descriptors of its own to check memory, and takes a process without
    // them for a broken one: there this part cannot run.
#if !defined(__SANITIZE_ADDRESS__)
    for (int run = 0; run < 3; ++run) {
        EXPECT_EQ(listedUnderDescriptorLimit(wide.root(), 40, 2), "400 listed") << run;
        EXPECT_EQ(listedUnderDescriptorLimit(wide.root(), 40, 1), "400 listed") << run;
    }
#endif

    // Deep: 1,500 levels, far beyond the limit, with a pair every 15 levels
    // and at the bottom.
    TempTree deep;
    std::string folder;
    // The path grows to 1,500 names and 1,499 slashes, 2,999 characters below the root. Pairs at
    // levels 15, 30 and so on up to 1500 make 1500 / 15 = 100, the last one at the very bottom.
    for (int level = 1; level <= 1500; ++level) {
        folder += (folder.empty() ? "" : "/") + std::string("d");
        deep.folder(folder);
        if (level % 15 == 0) {
            deep.file(folder + "/p.jpg");
            deep.file(folder + "/p.NEF", 1);
        }
    }
    EXPECT_EQ(listedUnderDescriptorLimit(deep.root(), 64), "100 listed");
}

TEST(Scan, anExceptionFromTheWindowLeavesEveryLevelAndKeepsWhatWasGathered)
{
    TempTree tree;
    tree.file("a.jpg", 4);
    tree.file("a.NEF", 1);
    tree.folder("s");
    tree.file("s/b.jpg");
    tree.file("s/b.NEF", 1);
    tree.folder("s/t");

    const int before = testing::openDescriptorCount();
    Scanned result;
    result.window.subfolders = true;
    int events = 0;
    // The first call comes before "s" is entered and the second before "s/t". By then the root and
    // "s" have been read and listed, so both JPEG files must survive the exception.
    result.window.onProcessEvents = [&] {
        if (++events == 2)
            throw std::bad_alloc();
    };
    EXPECT_THROW(scan(result, tree.root()), std::bad_alloc);
    EXPECT_EQ(result.window.files, (std::vector<std::string>{tree.path("a.jpg"), tree.path("s/b.jpg")}));
    // The total gathered was last shown before the subfolder was entered.
    const std::vector<std::string>& texts = result.window.statusTexts;
    ASSERT_GE(texts.size(), 2u);
    // The second to last text is the summary of "s": s/b.jpg is empty, so the total stays at the 4
    // bytes of a.jpg. The announcement of "s/t" follows because it precedes the events that throw.
    EXPECT_EQ(texts[texts.size() - 2], "2 JPEG file(s) found. Total file size: 4 bytes");
    EXPECT_EQ(texts.back(), "Scanning " + tree.path("s/t") + " ... ");
    EXPECT_EQ(testing::openDescriptorCount(), before);
}

TEST(Scan, changesMadeWhileEventsRunTakeEffectForLaterFolders)
{
    TempTree tree;
    tree.folder("one");
    tree.file("one/a.jpg");
    tree.file("one/a.NEF", 1);
    tree.file("one/a.CR2", 1);
    tree.folder("one/deeper");
    tree.file("one/deeper/b.jpg");
    tree.file("one/deeper/b.NEF", 1);

    // Switched to CR2 and the flag cleared before "one" is entered: its pair
    // is found by the new extension, and "deeper" is never entered.
    Scanned result;
    result.window.subfolders = true;
    // Clearing the flag does not stop "one" itself, because the flag was already read for the root
    // before the events ran. It is read again after "one" has been listed, and that keeps "deeper"
    // out.
    result.window.onProcessEvents = [&] {
        result.window.extension = "CR2";
        result.window.subfolders = false;
    };
    scan(result, tree.root());
    EXPECT_EQ(result.window.files, std::vector<std::string>{tree.path("one/a.jpg")});
}

TEST(Scan, aScanStartedWhileEventsRunResetsTheSharedListAndTheOuterCarriesOn)
{
    TempTree tree;
    tree.file("top.jpg", 1);
    tree.file("top.NEF", 1);
    tree.folder("s1");
    tree.file("s1/a.jpg", 10);
    tree.file("s1/a.NEF", 1);
    tree.folder("s2");
    tree.file("s2/b.jpg", 100);
    tree.file("s2/b.NEF", 1);
    const auto order = testing::directoryOrder(tree.root());
    // Which of the two folders is visited first depends on the directory, so the roles are taken
    // from its real order and the expectations below are built from them.
    const bool s1First = std::find(order.begin(), order.end(), "s1") < std::find(order.begin(), order.end(), "s2");
    const std::string first = s1First ? "s1" : "s2";
    const std::string second = s1First ? "s2" : "s1";

    RecordingWindow window;
    window.subfolders = true;
    std::optional<pairsweep::ScanResult> inner;
    window.onProcessEvents = [&] {
        // inner is set once the second scan has returned, so the events before the outer scan's
        // second folder do nothing. The inner scan cannot come back here, since s1 and s2 have no
        // subfolders and events run only ahead of one.
        if (inner)
            return;
        // A scan started on the same list: clear it, scan another folder.
        window.clear();
        inner = ScanFolder(tree.path(second), window, window, window);
    };
    // One window fills all three roles of the call, and the inner scan shares it, so both scans
    // write to the same list.
    const pairsweep::ScanResult outer = ScanFolder(tree.root(), window, window, window);

    const std::string firstJpeg = tree.path(first + (first == "s1" ? "/a.jpg" : "/b.jpg"));
    const std::string secondJpeg = tree.path(second + (second == "s1" ? "/a.jpg" : "/b.jpg"));
    // The inner scan's entry, then the outer one's remaining folders, the
    // second folder a second time.
    EXPECT_EQ(window.files, (std::vector<std::string>{secondJpeg, firstJpeg, secondJpeg}));
    // Each scan answers for what it listed itself.
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->count, 1u);
    EXPECT_EQ(inner->totalSize, second == "s1" ? 10 : 100);
    EXPECT_TRUE(outer.completed);
    // The outer scan still counts top.jpg, although clearing the list removed it from view: top,
    // first and second folder make 3 files and 1 + 10 + 100 = 111 bytes. The inner scan's find is
    // not added on top.
    EXPECT_EQ(outer.count, 3u);
    EXPECT_EQ(outer.totalSize, 111);
}

// Two ways of reading a folder must agree on what may be entered, including the order, as neither
// list is sorted before the comparison.
TEST(Subfolders, matchTheSubfolderEnumerationFilteredForEntering)
{
    TempTree tree;
    tree.folder("real");
    tree.folder(".hidden");
    tree.folder("x.jpg");
    tree.folder("locked", 0);
    tree.file("file");
    tree.fifo("pipe");
    tree.link("real", "link");
    tree.link("nowhere", "dangling");
    const std::string top = tree.root() + "/";

    using namespace testing;
    std::vector<std::string> fromEnumeration;
    Enumeration enumeration;
    for (bool found = enumeration.start(top + "*", kSubfolderFilter); found; found = enumeration.next()) {
        const Entry& entry = enumeration.entry();
        if ((entry.attributes & Attribute::Directory) && entry.name[0] != '.'
            && !(entry.attributes & Attribute::SymbolicLink))
            fromEnumeration.push_back(top + entry.name);
    }
    // "real", "x.jpg" and "locked". A folder with mode 0 is still named by its parent; being
    // unreadable matters when it is opened. This count keeps the comparison below from passing on
    // two empty lists.
    EXPECT_EQ(fromEnumeration.size(), 3u);
    const auto rule = std::make_shared<const MatchRule>(MatchRule::companion("NEF"));
    std::vector<std::string> fromListing;
    // The loop binds to a member of the returned listing, which keeps the whole temporary alive
    // until the loop ends.
    for (const Subfolder& subfolder : listFolder(Folder::open(top), top, rule).subfolders)
        fromListing.push_back(top + subfolder.systemName);
    EXPECT_EQ(fromListing, fromEnumeration);
    // A folder that failed to open can still be passed on: the listing comes back without
    // subfolders and carries the reason in error.
    const FolderListing absent = listFolder(Folder::open(tree.path("absent/")), tree.path("absent/"), rule);
    EXPECT_TRUE(absent.subfolders.empty());
    EXPECT_EQ(absent.error, ENOENT);
}

TEST(Scan, neverEntersASubfolderSwappedForALinkWhileTheScanRuns)
{
    const testing::SwappedFolder swapped;
    const TempTree& tree = swapped.tree;

    Scanned result;
    result.window.subfolders = true;
    // When the flag is first read, "T" has been read and names "sub" as a
    // folder, and nothing below "T" has been opened yet.
    bool replaced = false;
    result.window.onSubfolders = [&] {
        // The hook runs at each reading of the flag, but the swap must happen once; exchange sets
        // the marker and returns its earlier value in one step.
        if (!std::exchange(replaced, true))
            swapped.replaceSubByLink();
    };
    scan(result, tree.path("T"));
    // Confirms that the hook ran. Without it, an empty list would say nothing about how the scan
    // treats the link.
    EXPECT_TRUE(replaced);
    EXPECT_TRUE(result.window.files.empty());
    EXPECT_EQ(result.window.lastStatus(), "0 JPEG file(s) found. Total file size: 0 bytes");
    // A link is passed over as links always are: nothing went unread.
    EXPECT_TRUE(result.window.unreadable.empty());
}

}  // namespace
}  // namespace pairsweep
