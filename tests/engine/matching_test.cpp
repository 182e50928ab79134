// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Which files each rule lists, and what each rule says again right before a
// removal.
#include "matching.h"
#include "rules/names.h"

#include "fatcard.h"
#include "recordingwindow.h"
#include "removal.h"
#include "temptree.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pairsweep {
namespace {

using testing::RecordingWindow;
using testing::TempTree;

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

FolderIdentity identityAt(const std::string& path)
{
    return Folder::open(path).identity();
}

std::vector<std::string> sorted(std::vector<std::string> lines)
{
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The names the rule lists in the folder (not its subfolders), sorted.
std::vector<std::string> listedNames(const std::string& folder, const MatchRule& rule)
{
    RecordingWindow window;
    window.otherRule = rule;
    std::int64_t total = 0;
    testing::scanInto(window, total, folder);
    std::vector<std::string> names;
    for (const std::string& path : window.files)
        names.push_back(path.substr(path.rfind('/') + 1));
    return sorted(names);
}

TEST(CameraRules, recordsEachFilesFolderAndEntersNoLinkNoHiddenFolderAndNothingButFolders)
{
    TempTree tree;
    tree.folder("in");
    tree.file("in/A.JPG", 3);
    tree.file("in/A.NEF", 1);
    tree.folder(".hidden");
    tree.file(".hidden/B.JPG");
    tree.file(".hidden/B.NEF", 1);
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
    window.otherRule = MatchRule::pairs({"NEF"}, true);
    std::int64_t total = 0;
    testing::scanInto(window, total, tree.root());
    EXPECT_EQ(sorted(window.files), sorted({tree.path("E.jpg"), tree.path("in/A.JPG")}));
    EXPECT_EQ(total, 9);
    for (std::size_t i = 0; i < window.files.size(); ++i)
        EXPECT_EQ(window.folders[i], identityAt(window.files[i].substr(0, window.files[i].rfind('/'))))
            << window.files[i];
    EXPECT_EQ(window.lastStatus(), "2 JPEG file(s) found. Total file size: 9 bytes");
}

TEST(CameraRules, aSubfolderSwappedForALinkBeforeItIsEnteredIsNotEntered)
{
    TempTree tree;
    tree.folder("sub");
    tree.folder("elsewhere");
    tree.file("elsewhere/x.jpg");
    tree.file("elsewhere/x.NEF", 1);
    RecordingWindow window;
    window.subfolders = true;
    // When the flag is first read the top folder has been read and names
    // "sub" as a folder, and nothing below it has been opened yet.
    bool swapped = false;
    window.onSubfolders = [&] {
        if (std::exchange(swapped, true))
            return;
        tree.rename("sub", "sub.orig");
        tree.link(tree.path("elsewhere"), "sub");
    };
    window.otherRule = MatchRule::pairs({"NEF", "CR2"}, false);
    std::int64_t total = 0;
    // "elsewhere" is entered on its own, under its own name.
    testing::scanInto(window, total, tree.root());
    EXPECT_TRUE(swapped);
    EXPECT_EQ(window.files, std::vector<std::string>{tree.path("elsewhere/x.jpg")});
    // A link is passed over as links always are.
    EXPECT_TRUE(window.unreadable.empty());
}

TEST(CameraRules, listsAndEntersNothingWhosePathTheSystemWouldRefuseAndSaysSo)
{
    TempTree tree;
    // Nested folders whose own path stays 100 bytes below the limit.
    std::string folder;
    while (tree.root().size() + 1 + folder.size() + 400 < PATH_MAX) {
        folder += std::string(200, 'd') + "/";
        tree.folder(folder);
    }
    folder += std::string(PATH_MAX - 100 - (tree.root().size() + 1 + folder.size()) - 1, 'e') + "/";
    tree.folder(folder);
    ASSERT_EQ(tree.path(folder).size(), std::size_t(PATH_MAX - 100));
    // The long pair only fits relative to the open folder.
    const int fd = open(tree.path(folder).c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (const std::string& name :
         {std::string("s.JPG"), std::string("s.NEF"), std::string(120, 'l') + ".JPG", std::string(120, 'l') + ".NEF"})
        close(openat(fd, name.c_str(), O_WRONLY | O_CREAT, 0644));
    const std::string deeper(120, 'f');
    ASSERT_EQ(mkdirat(fd, deeper.c_str(), 0755), 0);
    close(fd);

    RecordingWindow window;
    window.subfolders = true;
    window.otherRule = MatchRule::pairs({"NEF"}, true);
    std::int64_t total = 0;
    testing::scanInto(window, total, tree.root());
    EXPECT_EQ(window.files, (std::vector<std::string>{tree.path(folder + "s.JPG")}));
    // What was left out is said to be: the pair (its folder was not handled
    // whole) and the subfolder that could not be entered.
    EXPECT_EQ(window.unreadable, (std::vector<std::string>{tree.path(folder) + ": File name too long",
                                                           tree.path(folder + deeper) + "/: File name too long"}));

    // The tree's own clean-up goes by full paths, which these exceed.
    const int again = open(tree.path(folder).c_str(), O_RDONLY | O_DIRECTORY);
    for (const char* extension : {".JPG", ".NEF"})
        unlinkat(again, (std::string(120, 'l') + extension).c_str(), 0);
    unlinkat(again, deeper.c_str(), AT_REMOVEDIR);
    close(again);
}

TEST(Companions, aFileIsNeverItsOwnCompanionNorTheSameFileUnderAnotherName)
{
    TempTree tree;
    tree.file("lone.jpg");
    tree.file("own.jpg");
    tree.file("pair.jpg", 2);
    tree.file("pair.NEF", 1);
    tree.file("linked.jpg");
    tree.link("linked.jpg", "linked.NEF");  // the RAW name leads to the JPEG file
    tree.file("hard.jpg");
    ASSERT_EQ(::link(tree.path("hard.jpg").c_str(), tree.path("hard.NEF").c_str()), 0);
    tree.file("raw.NEF", 1);
    tree.link("raw.NEF", "raw.jpg");  // the JPEG name leads to the RAW file

    struct Case {
        const char* extension;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {"NEF", {"pair.jpg"}},
        // Typed into the window: every JPEG file would be its own companion.
        {"jpg", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(listedNames(tree.root(), MatchRule::companion(c.extension)), c.listed) << c.extension;

    // The camera rules: a RAW name that leads to the JPEG file is none.
    EXPECT_EQ(listedNames(tree.root(), MatchRule::pairs({"NEF", "CR2"}, true)), std::vector<std::string>{"pair.jpg"});
}

TEST(Orphans, aJpegFileBesideKeepsTheRawFileInAnyCaseAndAnyDoubtToo)
{
    TempTree tree;
    tree.file("V.JPG");
    tree.file("v.NEF", 1);  // as a FAT card shows short names
    tree.file("Mixed.jpg");
    tree.file("MIXED.NEF", 1);
    tree.file("img.Jpeg");
    tree.file("IMG.nef", 1);
    tree.file("lone.NEF", 9);
    tree.file("other.CR2", 1);
    tree.folder("dir.jpg");
    tree.file("dir.NEF", 1);  // a folder named like a JPEG file: in doubt, kept
    tree.file("dangling.NEF", 1);
    tree.link("nowhere", "dangling.jpg");
    tree.file("self.NEF", 1);
    tree.link("self.NEF", "self.jpg");

    EXPECT_EQ(listedNames(tree.root(), MatchRule::orphans({"NEF"}, false)), std::vector<std::string>{"lone.NEF"});
    EXPECT_EQ(listedNames(tree.root(), MatchRule::orphans({"nef", "CR2"}, true)),
              (std::vector<std::string>{"lone.NEF", "other.CR2"}));

    // A folder shot in RAW only offers nothing.
    TempTree rawOnly;
    rawOnly.file("a.NEF", 1);
    rawOnly.folder("b.jpg");
    EXPECT_TRUE(listedNames(rawOnly.root(), MatchRule::orphans({"NEF"}, false)).empty());
}

TEST(Orphans, aFolderNotReadWholeOffersNone)
{
    // Its entries can be read but their status cannot: whatever could not
    // be seen might be the JPEG file beside a RAW file.
    TempTree tree;
    tree.folder("dim");
    tree.file("dim/a.jpg");
    tree.file("dim/lone.NEF", 1);
    tree.chmod("dim", 0444);
    const std::string folder = tree.path("dim");
    EXPECT_TRUE(testing::runAsNobody([&] {
        RecordingWindow window;
        window.otherRule = MatchRule::orphans({"NEF"}, false);
        std::int64_t total = 0;
        testing::scanInto(window, total, folder);
        return window.files.empty() && window.unreadable == std::vector<std::string>{folder + "/: Permission denied"};
    }));
}

TEST(Orphans, aRemovalChecksAgainThatNoJpegFileHasComeBeside)
{
    TempTree tree;
    tree.file("keep.jpg");
    tree.file("a.NEF", 1);
    tree.file("b.NEF", 1);
    tree.file("c.NEF", 1);
    RecordingWindow window;
    window.otherRule = MatchRule::orphans({"NEF"}, false);
    std::int64_t total = 0;
    testing::scanInto(window, total, tree.root());
    ASSERT_EQ(window.files.size(), 3u);

    tree.file("A.JPG");  // another spelling, after the scan
    tree.file("b.jpeg");
    DeleteListedFiles(window.listed, window);
    EXPECT_TRUE(tree.exists("a.NEF"));
    EXPECT_TRUE(tree.exists("b.NEF"));
    EXPECT_FALSE(tree.exists("c.NEF"));
    EXPECT_EQ(sorted(window.failures),
              sorted({tree.path("a.NEF") + ": " + kJpegFileBeside, tree.path("b.NEF") + ": " + kJpegFileBeside}));
}

TEST(CaseInsensitiveCard, findsCompanionsOfAnotherCaseButNeverTheJpegFileItself)
{
    const testing::FatCard card;
    if (!card.mounted())
        GTEST_SKIP() << card.whyNot();
    card.file("IMG_1.jpg");
    card.file("IMG_1.NEF", 1);
    card.file("IMG_2.jpg");  // no RAW file
    card.file("V.JPG");
    card.file("v.NEF", 1);
    card.file("lone.NEF", 1);

    struct Case {
        const char* extension;
        std::vector<std::string> listed;
    };
    // The card answers any case of a name: "IMG_1.nef" finds IMG_1.NEF, and
    // "IMG_2.JPG" finds IMG_2.jpg itself, under an inode number of its own.
    const Case cases[] = {{"NEF", {"IMG_1.jpg"}}, {"nef", {"IMG_1.jpg"}}, {"JPG", {}}, {"Jpg", {}}};
    for (const Case& c : cases)
        EXPECT_EQ(listedNames(card.root(), MatchRule::companion(c.extension)), c.listed) << c.extension;

    // Orphans: V.JPG keeps v.NEF, whatever the card did to the case of names.
    EXPECT_EQ(listedNames(card.root(), MatchRule::orphans({"NEF"}, true)), std::vector<std::string>{"lone.NEF"});
}

}  // namespace
}  // namespace pairsweep
