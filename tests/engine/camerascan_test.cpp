// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The camera scan over a recording window: its name rules and its walk.
#include "camerascan.h"

#include "recordingwindow.h"
#include "temptree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pairsweep {
namespace {

using testing::RecordingWindow;
using testing::TempTree;

// An absent stem and an empty one are different results: ".jpg" has the ending and nothing before
// it, so it yields "", while "jpg" has no dot and yields nullopt. The .jpeg ending counts only
// when case is ignored, and only the last ending is cut, so "a.b.jpeg" gives "a.b".
TEST(CameraNames, jpegStemFollowsTheCaseRule)
{
    struct Case {
        const char* name;
        bool ignoreCase;
        std::optional<std::string_view> stem;
    };
    const Case cases[] = {
        {"a.jpg", false, "a"},
        {"a.JPG", false, std::nullopt},
        {"a.jpeg", false, std::nullopt},
        {"a.JPG", true, "a"},
        {"a.Jpeg", true, "a"},
        {"a.b.jpeg", true, "a.b"},
        {".jpg", false, ""},
        {"jpg", true, std::nullopt},
        {"a.jpgx", true, std::nullopt},
        {"a.JPEG.NEF", true, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jpegStem(c.name, c.ignoreCase), c.stem) << c.name << " ignoreCase=" << c.ignoreCase;
}

TEST(CameraNames, rawStemNeedsTheDotAndOneOfTheExtensions)
{
    // Extensions are given without their dot, yet the name must have it: "aNEF" ends in the right
    // letters and still has no stem.
    const std::vector<std::string> extensions{"NEF", "CR3"};
    struct Case {
        const char* name;
        bool ignoreCase;
        std::optional<std::string_view> stem;
    };
    const Case cases[] = {
        {"a.NEF", false, "a"}, {"a.nef", false, std::nullopt}, {"a.nef", true, "a"},
        {"a.Cr3", true, "a"},  {"aNEF", true, std::nullopt},   {"NEF", false, std::nullopt},
        {".NEF", false, ""},   {"a.CR2", true, std::nullopt},  {"a.b.NEF", false, "a.b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rawStem(c.name, extensions, c.ignoreCase), c.stem) << c.name << " ignoreCase=" << c.ignoreCase;
}

// Device and inode number together identify a folder whatever path led to it. stat follows links,
// so a link's path would give its target's identity.
FolderIdentity identityOf(const std::string& path)
{
    struct stat status {};
    stat(path.c_str(), &status);
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// The order in which a directory lists its entries is not fixed, so both sides are sorted before
// comparing. The argument is a copy, which leaves the caller's list in its own order.
std::vector<std::string> sorted(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(CameraScan, recordsEachFilesFolderAndEntersNoLinkNoHiddenFolderAndNothingButFolders)
{
    TempTree tree;
    tree.folder("in");
    tree.file("in/A.JPG", 3);
    tree.file("in/A.NEF");
    tree.folder(".hidden");
    tree.file(".hidden/B.JPG");
    tree.file(".hidden/B.NEF");
    // Were this link entered, the pair in "in" would be listed a second time under link/.
    tree.link(tree.path("in"), "link");
    tree.file("C.jpg", 4);
    tree.link(tree.path("C.NEF.target"), "C.NEF");  // dangling: no RAW file
    tree.file("D.jpg", 5);
    tree.folder("D.NEF");  // a folder is no RAW file
    tree.file("E.jpg", 6);
    tree.file("E.target", 1);
    tree.link(tree.path("E.target"), "E.NEF");  // a link to a file is one

    RecordingWindow window;
    window.subfolders = true;
    std::int64_t total = 0;
    ScanCameraFolder(window, total, tree.root(), {{"NEF"}, true, false});
    EXPECT_EQ(sorted(window.files), sorted({tree.path("E.jpg"), tree.path("in/A.JPG")}));
    // The sizes differ so that the sum tells which files counted: 3 for in/A.JPG and 6 for E.jpg.
    // Counting C.jpg as well would make it 13, D.jpg 14.
    EXPECT_EQ(total, 9);
    // Entry i of folders belongs to entry i of files, so this loop needs the unsorted list.
    // Cutting at the last slash leaves the file's folder.
    for (std::size_t i = 0; i < window.files.size(); ++i)
        EXPECT_EQ(window.folders[i], identityOf(window.files[i].substr(0, window.files[i].rfind('/'))))
            << window.files[i];
    EXPECT_EQ(window.lastStatus(), "2 JPEG file(s) found. Total file size: 9 bytes");
}

TEST(CameraScan, aSubfolderSwappedForALinkBeforeItIsEnteredIsNotEntered)
{
    TempTree tree;
    tree.folder("sub");
    tree.folder("elsewhere");
    tree.file("elsewhere/x.jpg");
    tree.file("elsewhere/x.NEF");
    RecordingWindow window;
    window.subfolders = true;
    // The swap happens from inside the running scan, after "sub" was made as a real folder. The
    // renamed folder is empty, so it adds no files of its own.
    window.onProcessEvents = [&] {
        std::rename(tree.path("sub").c_str(), tree.path("sub.orig").c_str());
        tree.link(tree.path("elsewhere"), "sub");
    };
    std::int64_t total = 0;
    // Only "sub" is a folder at the start, if the directory lists it first;
    // "elsewhere" is entered on its own either way, under its own name.
    ScanCameraFolder(window, total, tree.root(), {{"NEF", "CR2"}, false, false});
    // Files reached through the swapped link would carry "/sub/" in their path; "/sub.orig/" does
    // not match that text.
    for (const std::string& file : window.files)
        EXPECT_EQ(file.find("/sub/"), std::string::npos) << file;
}

TEST(CameraScan, listsNothingWhosePathTheSystemWouldRefuse)
{
    TempTree tree;
    // Nested folders whose own path stays 100 bytes below the limit.
    std::string folder;
    while (tree.root().size() + 1 + folder.size() + 400 < PATH_MAX) {
        folder += std::string(200, 'd') + "/";
        tree.folder(folder);
    }
    // Fills the path up to exactly PATH_MAX - 100, the last 1 being the closing slash. With a
    // PATH_MAX of 4096 and 3800 bytes so far, that is 195 letters and a slash, 3996 in all.
    folder += std::string(PATH_MAX - 100 - (tree.root().size() + 1 + folder.size()) - 1, 'e') + "/";
    tree.folder(folder);
    ASSERT_EQ(tree.path(folder).size(), std::size_t(PATH_MAX - 100));
    // The long pair only fits relative to the open folder.
    const int fd = open(tree.path(folder).c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    // With a PATH_MAX of 4096, s.JPG makes a path of 3996 + 5 = 4001 bytes, which fits, while the
    // long name makes 3996 + 124 = 4120, which does not. openat sees only the name, so both can be
    // created.
    for (const std::string& name :
         {std::string("s.JPG"), std::string("s.NEF"), std::string(120, 'l') + ".JPG", std::string(120, 'l') + ".NEF"})
        close(openat(fd, name.c_str(), O_WRONLY | O_CREAT, 0644));
    close(fd);

    RecordingWindow window;
    window.subfolders = true;
    std::int64_t total = 0;
    ScanCameraFolder(window, total, tree.root(), {{"NEF"}, true, false});
    EXPECT_EQ(window.files, (std::vector<std::string>{tree.path(folder + "s.JPG")}));

    // The tree's own clean-up goes by full paths, which these exceed.
    const int again = open(tree.path(folder).c_str(), O_RDONLY | O_DIRECTORY);
    // The short pair is left to the tree, as its full paths are within the limit.
    for (const char* extension : {".JPG", ".NEF"})
        unlinkat(again, (std::string(120, 'l') + extension).c_str(), 0);
    close(again);
}

}  // namespace
}  // namespace pairsweep
