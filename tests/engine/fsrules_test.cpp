// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The file-system rules: path helpers, the existence test and the folder
// test, and the locale rule of path encoding.
#include "fsrules.h"

#include "pathencoding.h"
#include "temptree.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <tuple>

namespace pairsweep {
namespace {

using namespace testing;

// Just the end of the path is looked at: a slash is added if the last character is not one, and
// doubled slashes are left alone. An empty path becomes "/", the root folder, so a caller that
// means "no folder" has to test for that first.
TEST(PathHelpers, completeFolderPathAddsOneSlashWhereMissing)
{
    EXPECT_EQ(completeFolderPath(""), "/");
    EXPECT_EQ(completeFolderPath("/"), "/");
    EXPECT_EQ(completeFolderPath("/photos"), "/photos/");
    EXPECT_EQ(completeFolderPath("/photos/"), "/photos/");
    EXPECT_EQ(completeFolderPath("/photos//"), "/photos//");
    EXPECT_EQ(completeFolderPath("relative"), "relative/");
    // A backslash is an ordinary character in POSIX names.
    EXPECT_EQ(completeFolderPath("/odd\\"), "/odd\\/");
}

// The result is the text up to and including the last slash. Without a slash it is empty, not "/",
// and a path that ends in a slash comes back whole.
TEST(PathHelpers, folderPartKeepsTheLastSlash)
{
    EXPECT_EQ(folderPart("/photos/2019/IMG_0001.jpg"), "/photos/2019/");
    EXPECT_EQ(folderPart("/IMG_0001.jpg"), "/");
    EXPECT_EQ(folderPart("IMG_0001.jpg"), "");
    EXPECT_EQ(folderPart("/photos/"), "/photos/");
    EXPECT_EQ(folderPart(""), "");
    EXPECT_EQ(folderPart("/"), "/");
}

// A final ".jpg" is cut off, then a dot and the extension are appended untouched. So "NEF" turns
// "/p/IMG_0042.jpg" into "/p/IMG_0042.NEF", while ".nef" gives two dots and an empty extension
// leaves one at the end. Where nothing is cut, the extension is added to the full name.
TEST(PathHelpers, companionPathReplacesTheFinalJpgWithTheExtensionAsGiven)
{
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/p/IMG_0042.jpg", "NEF", "/p/IMG_0042.NEF"},
        {"/p/a.b.jpg", "NEF", "/p/a.b.NEF"},
        {"/p/a.jpg.jpg", "CR2", "/p/a.jpg.CR2"},
        {"/p/IMG.jpg", "", "/p/IMG."},
        {"/p/IMG.jpg", ".nef", "/p/IMG..nef"},
        {"/p/IMG.jpg", " raf ", "/p/IMG. raf "},
        {"/p/.jpg", "NEF", "/p/.NEF"},
        // Only a final ".jpg" in lower case is replaced.
        {"/p/IMG.JPG", "NEF", "/p/IMG.JPG.NEF"},
        {"/p/IMG.jpg.bak", "NEF", "/p/IMG.jpg.bak.NEF"},
    };
    for (const auto& [jpeg, extension, companion] : cases)
        EXPECT_EQ(companionPath(jpeg, extension), companion) << jpeg << " + " << extension;
}

// A link counts by its target, so DANGLING.NEF does not exist although the folder has an entry of
// that name.
TEST(ExistenceTest, answersForAnyKindOfEntryAndFollowsLinks)
{
    TempTree tree;
    tree.file("IMG.NEF", 1);
    tree.folder("DIR.NEF");
    tree.link("IMG.NEF", "LINK.NEF");
    tree.link("nowhere", "DANGLING.NEF");
    tree.fifo("PIPE.NEF");

    EXPECT_TRUE(pathExists(tree.path("IMG.NEF")));
    EXPECT_TRUE(pathExists(tree.path("DIR.NEF")));
    EXPECT_TRUE(pathExists(tree.path("LINK.NEF")));
    EXPECT_TRUE(pathExists(tree.path("PIPE.NEF")));
    EXPECT_FALSE(pathExists(tree.path("DANGLING.NEF")));
    EXPECT_FALSE(pathExists(tree.path("ABSENT.NEF")));
    EXPECT_FALSE(pathExists(""));

    // Below a file, and through a link to a folder.
    EXPECT_FALSE(pathExists(tree.path("IMG.NEF/")));
    // A path that goes on below a regular file cannot be resolved, and that counts as absent.
    EXPECT_FALSE(pathExists(tree.path("IMG.NEF/x")));
    tree.link("DIR.NEF", "DIRLINK");
    tree.file("DIR.NEF/inside.NEF");
    EXPECT_TRUE(pathExists(tree.path("DIRLINK/inside.NEF")));
    EXPECT_TRUE(pathExists(tree.path("DIR.NEF/..")));
}

// For the unprivileged user the last octal digit of the mode decides: 4 lets it list the names but
// not reach them, 1 the reverse.
TEST(ExistenceTest, answersFalseBelowAFolderThatMayNotBeSearched)
{
    TempTree tree;
    tree.folder("locked");
    tree.file("locked/IMG.jpg");
    tree.file("locked/IMG.NEF", 1);
    tree.chmod("locked", 0644);  // readable, not searchable
    const std::string locked = tree.path("locked/");

    // The locked folder itself is still recognised, since reading its status needs search
    // permission on its parents and not on itself.
    EXPECT_TRUE(testing::runAsNobody([&] { return !pathExists(locked + "IMG.NEF") && isFolder(locked); }));
    // Searchable without being readable: the name is enough.
    tree.chmod("locked", 0711);
    EXPECT_TRUE(testing::runAsNobody([&] { return pathExists(locked + "IMG.NEF") && isFolder(locked); }));
}

// Links are followed through more than one step, and a trailing slash makes no difference. A
// missing path, a dangling link and an empty string all answer false, the same as a file does.
TEST(FolderTest, followsLinksAndAnswersFalseForAnythingButAFolder)
{
    TempTree tree;
    tree.folder("real");
    tree.file("file");
    tree.link("real", "link");
    tree.link("nowhere", "dangling");

    EXPECT_TRUE(isFolder(tree.path("real")));
    EXPECT_TRUE(isFolder(tree.path("real/")));
    EXPECT_TRUE(isFolder(tree.path("link")));
    tree.link("link", "linkToLink");
    EXPECT_TRUE(isFolder(tree.path("linkToLink")));
    EXPECT_FALSE(isFolder(tree.path("file")));
    EXPECT_FALSE(isFolder(tree.path("dangling")));
    EXPECT_FALSE(isFolder(tree.path("absent")));
    EXPECT_FALSE(isFolder(""));
}

// The text after the first dot is compared with UTF-8, ignoring case and allowing the hyphen to be
// left out. A value without a dot names no encoding and gives false. "x.y.UTF-8" gives "y.UTF-8",
// which is not UTF-8, so it counts as another encoding.
TEST(PathEncoding, localeValueDecidesWhetherPathsAreConverted)
{
    const std::tuple<const char*, bool> cases[] = {
        {"", false},
        {"C", false},
        {"POSIX", false},
        {"en_US.UTF-8", false},
        {"en_US.utf8", false},
        {"de_DE.Utf-8", false},
        {"C.UTF-8", false},
        {"de_DE.ISO-8859-1", true},
        {"de_DE.ISO-8859-15@euro", true},
        {"ja_JP.eucJP", true},
        {"en_US.UTF-16", true},
        {"x.y.UTF-8", true},  // the text after the first "."
    };
    for (const auto& [value, differs] : cases)
        EXPECT_EQ(localeNamesOtherEncoding(value), differs) << value;
}

}  // namespace
}  // namespace pairsweep
