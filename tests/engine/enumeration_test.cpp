// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The tests' own reference enumeration, which the walks are checked against:
// a wrong reference would let a wrong scan pass, so it is held to its own
// rules here.
#include "enumeration.h"
#include "temptree.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <tuple>

namespace pairsweep {
namespace {

using namespace testing;

// The result is the low byte of the filter with bits 1 and 32 set. For 256 + 64 = 320, the low
// byte is 64, and 64 + 33 gives 97. 47 already holds both bits and comes back unchanged, and -1
// has all low bits set, so it gives 255.
TEST(PathHelpers, effectiveFilterAddsReadOnlyAndArchiveAndKeepsTheLowByte)
{
    EXPECT_EQ(effectiveFilter(47), 47);
    EXPECT_EQ(effectiveFilter(-1), 255);
    EXPECT_EQ(effectiveFilter(0), 33);
    EXPECT_EQ(effectiveFilter(16), 49);
    EXPECT_EQ(effectiveFilter(256 + 64), 97);
}

// The whole name has to match, byte by byte. "*" may stand for no bytes at all, so "*.jpg" takes
// ".jpg", while "?" needs exactly one. Brackets and the backslash are plain characters here,
// unlike in shell globbing: "[ab]" matches just its own text, and the backslash does not escape
// the star after it.
TEST(MaskMatch, comparesByteForByteWithQuestionMarkAndStar)
{
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"*.jpg", "IMG_0001.jpg", true},
        {"*.jpg", "IMG_0001.JPG", false},
        {"*.jpg", "IMG_0001.Jpg", false},
        {"*.jpg", ".jpg", true},
        {"*.jpg", "jpg", false},
        {"*.jpg", "x.jpg.bak", false},
        {"*.jpg", "a.jpg.jpg", true},
        {"*.jpg", "._IMG_0001.jpg", true},
        {"*", "", true},
        {"*", ".", true},
        {"*", "anything at all", true},
        {"?", "", false},
        {"?", "a", true},
        {"?", "ab", false},
        {"?", "\xc3\xa9", false},  // one character, two bytes
        {"??", "\xc3\xa9", true},
        {"*?", "", false},
        {"*?", "a", true},
        {"?*?", "ab", true},
        {"?*?", "a", false},
        {"**a", "bba", true},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"[ab]", "a", false},
        {"[ab]", "[ab]", true},
        {"\\*", "\\x", true},
        {"", "", true},
        {"", "a", false},
    };
    for (const auto& [mask, name, expected] : cases)
        EXPECT_EQ(maskMatches(mask, name), expected) << "mask '" << mask << "' name '" << name << "'";
}

// Everything one enumeration yields, by name.
std::map<std::string, Entry> enumerate(const std::string& searchPath, std::int32_t filter)
{
    // Keyed by name, so the order of the walk is lost, and a name yielded twice would show up
    // once. Tests about order read the enumeration directly instead.
    std::map<std::string, Entry> entries;
    Enumeration enumeration;
    // A successful start() already stands on the first match, so entry() is read before next() is
    // called. Calling next() first would skip that match.
    for (bool found = enumeration.start(searchPath, filter); found; found = enumeration.next())
        entries[enumeration.entry().name] = enumeration.entry();
    return entries;
}

class EnumerationTest : public ::testing::Test {
protected:
    // Each small file has its own size, so an entry mixed up with another shows in the comparison.
    // The three spellings of IMG_0001 are separate files, which needs a file system that tells
    // case apart. The 5 GiB file is 5368709120 bytes, above the 4294967295 that 32 bits can hold.
    void SetUp() override
    {
        tree.file("IMG_0001.jpg", 10);
        tree.file("IMG_0001.JPG", 11);
        tree.file("IMG_0001.Jpg", 12);
        tree.file(".jpg", 13);
        tree.file("._IMG_0001.jpg", 14);
        tree.file("readonly.jpg", 15);
        tree.chmod("readonly.jpg", 0444);
        tree.folder("holiday.jpg");
        tree.folder(".hidden");
        tree.sparseFile("big.raw", 5LL << 30);
        tree.link("big.raw", "big.jpg");
        tree.link("missing", "dangling.jpg");
        tree.link("holiday.jpg", "folderlink.jpg");
        tree.fifo("pipe.jpg");
    }
    TempTree tree;
};

TEST_F(EnumerationTest, jpegEnumerationYieldsLowerCaseJpgNonFoldersFollowingLinks)
{
    const auto entries = enumerate(tree.root() + "/*.jpg", kJpegFilter);

    std::map<std::string, std::pair<std::int64_t, int>> expected = {
        {"IMG_0001.jpg", {10, Attribute::Archive}},
        {".jpg", {13, Attribute::Archive | Attribute::Hidden}},
        {"._IMG_0001.jpg", {14, Attribute::Archive | Attribute::Hidden}},
        {"readonly.jpg", {15, Attribute::Archive | Attribute::ReadOnly}},
        {"big.jpg", {5LL << 30, Attribute::Archive}},  // the target's full 64-bit size
        {"pipe.jpg", {0, Attribute::Archive | Attribute::SystemFile}},
    };
    // Equal counts, together with finding each expected name below, also rule out extra entries.
    ASSERT_EQ(entries.size(), expected.size());
    for (const auto& [name, sizeAndAttributes] : expected) {
        // Stops the test with the missing name before at() would throw for it.
        ASSERT_TRUE(entries.count(name)) << name;
        EXPECT_EQ(entries.at(name).size, sizeAndAttributes.first) << name;
        EXPECT_EQ(entries.at(name).attributes, sizeAndAttributes.second) << name;
    }
}

// With this filter a link is reported as a link and not as its target, so dangling.jpg is yielded
// here though the JPEG walk drops it. A link to a folder still carries the directory bit as well.
TEST_F(EnumerationTest, subfolderEnumerationYieldsEveryEntryWithLinkAndDirectoryBits)
{
    const auto entries = enumerate(tree.root() + "/*", kSubfolderFilter);

    // The walk yields "." and "..", which directoryOrder() leaves out, hence the 2.
    EXPECT_EQ(entries.size(), 2u + testing::directoryOrder(tree.root()).size());
    // Masked to one bit, so the check does not depend on what other attributes the temporary
    // folder and its parent have.
    EXPECT_EQ(entries.at(".").attributes & Attribute::Directory, Attribute::Directory);
    EXPECT_EQ(entries.at("..").attributes & Attribute::Directory, Attribute::Directory);
    // A leading dot marks a name as hidden, but ".." is excepted.
    EXPECT_EQ(entries.at("..").attributes & Attribute::Hidden, 0);
    EXPECT_EQ(entries.at("holiday.jpg").attributes, Attribute::Archive | Attribute::Directory);
    EXPECT_EQ(entries.at(".hidden").attributes, Attribute::Archive | Attribute::Directory | Attribute::Hidden);
    EXPECT_EQ(entries.at("folderlink.jpg").attributes,
              Attribute::Archive | Attribute::SymbolicLink | Attribute::Directory);
    EXPECT_EQ(entries.at("dangling.jpg").attributes, Attribute::Archive | Attribute::SymbolicLink);
    EXPECT_EQ(entries.at("big.jpg").attributes, Attribute::Archive | Attribute::SymbolicLink);
    EXPECT_EQ(entries.at("readonly.jpg").attributes, Attribute::Archive | Attribute::ReadOnly);
    EXPECT_EQ(entries.at("pipe.jpg").attributes, Attribute::Archive | Attribute::SystemFile);
    EXPECT_EQ(entries.at("big.raw").size, 5LL << 30);
}

// A filter of 0 still admits read-only and archive entries, the two bits that effectiveFilter()
// adds, so readonly.jpg stays. Folders, hidden and system entries each carry a bit outside those
// two and are dropped.
TEST_F(EnumerationTest, filterWithoutTheDirectoryBitDropsFolders)
{
    const auto entries = enumerate(tree.root() + "/*", 0);
    EXPECT_FALSE(entries.count("holiday.jpg"));
    EXPECT_FALSE(entries.count("."));
    EXPECT_FALSE(entries.count(".jpg"));      // hidden
    EXPECT_FALSE(entries.count("pipe.jpg"));  // system
    EXPECT_TRUE(entries.count("IMG_0001.JPG"));
    EXPECT_TRUE(entries.count("readonly.jpg"));
}

// The names are created out of alphabetical order, so a walk that sorted them would be likely to
// differ from the stream.
TEST(Enumeration, yieldsEntriesInDirectoryStreamOrder)
{
    TempTree tree;
    for (const char* name : {"b.jpg", "a.jpg", "zz.jpg", "m.jpg", "c.jpg", "other.txt", "k.jpg", "e.jpg"})
        tree.file(name);

    // The expected order is the raw directory listing reduced by maskMatches(), so this test leans
    // on the mask cases above. No file is added between the two readings, as that could change the
    // order.
    std::vector<std::string> streamOrder;
    for (const std::string& name : testing::directoryOrder(tree.root()))
        if (maskMatches("*.jpg", name))
            streamOrder.push_back(name);

    std::vector<std::string> yielded;
    Enumeration enumeration;
    // Collected in a vector, since the map of enumerate() would sort the names.
    for (bool found = enumeration.start(tree.root() + "/*.jpg", kJpegFilter); found; found = enumeration.next())
        yielded.push_back(enumeration.entry().name);
    EXPECT_EQ(yielded, streamOrder);
}

// Four ways to fail: an empty path, a folder that is absent, a file used as a folder, and a folder
// that can be read but holds no match. In the last case the failure comes after the folder was
// found, so a stream may have been opened by then.
TEST(Enumeration, failedStartLeavesNothingOpenAndCloseIsHarmless)
{
    const int before = testing::openDescriptorCount();
    TempTree tree;
    tree.file("plain.jpg");
    tree.file("no-match.txt");
    for (const std::string& searchPath :
         {std::string(), tree.path("missing/*.jpg"), tree.path("plain.jpg/*"), tree.root() + "/*.jpg.none"}) {
        // A new object for each path, so no state carries over from the failure before. After a
        // failed start, close() may be called repeatedly, and next() answers false.
        Enumeration enumeration;
        EXPECT_FALSE(enumeration.start(searchPath, kJpegFilter)) << searchPath;
        enumeration.close();
        enumeration.close();
        EXPECT_FALSE(enumeration.next());
    }
    // The first count was taken before the tree was made, so the tree may not keep a descriptor
    // open either.
    EXPECT_EQ(testing::openDescriptorCount(), before);
}

// The enumeration is never closed by hand here: unwinding destroys it, and its destructor has to
// give the stream back. Two files match, so the walk is not yet at its end when the exception is
// thrown. The check for a higher count inside the block proves that an open stream is counted at
// all; without it, the final comparison could pass for nothing.
TEST(Enumeration, releasesItsStreamWhenAnExceptionPasses)
{
    TempTree tree;
    tree.file("a.jpg");
    tree.file("b.jpg");
    const int before = testing::openDescriptorCount();
    EXPECT_THROW(
        {
            Enumeration enumeration;
            ASSERT_TRUE(enumeration.start(tree.root() + "/*.jpg", kJpegFilter));
            EXPECT_GT(testing::openDescriptorCount(), before);
            throw std::runtime_error("out of memory");
        },
        std::runtime_error);
    EXPECT_EQ(testing::openDescriptorCount(), before);
}

// Names are resolved against the folder that start() opened, so a successful start() has to come
// first. IMG.jpg is there to give it a match. Links are followed, so a dangling one does not
// exist, and a folder counts as well as a file.
TEST(Enumeration, tellsWhatExistsRelativeToItsOpenFolder)
{
    TempTree tree;
    tree.file("IMG.NEF", 1);
    tree.folder("DIR.NEF");
    tree.link("IMG.NEF", "LINK.NEF");
    tree.link("nowhere", "DANGLING.NEF");
    tree.file("IMG.jpg");

    Enumeration open;
    ASSERT_TRUE(open.start(tree.root() + "/*.jpg", kJpegFilter));
    EXPECT_TRUE(open.existsInFolder("DIR.NEF"));
    EXPECT_TRUE(open.existsInFolder("LINK.NEF"));
    EXPECT_FALSE(open.existsInFolder("DANGLING.NEF"));
    EXPECT_FALSE(open.existsInFolder("ABSENT.NEF"));
    // A relative path with more than one part works too: this one leads back to the open folder.
    EXPECT_TRUE(open.existsInFolder("DIR.NEF/.."));
}

// Root passes permission checks, so the walk has to run as an unprivileged user for the mode to
// matter.
TEST(Enumeration, yieldsNothingInAFolderThatMayNotBeSearched)
{
    TempTree tree;
    tree.folder("locked");
    tree.file("locked/IMG.jpg");
    tree.file("locked/IMG.NEF", 1);
    // Set after the files are made, because creating an entry in a folder needs the search
    // permission taken away here.
    tree.chmod("locked", 0644);  // readable, not searchable
    const std::string locked = tree.path("locked/");

    EXPECT_TRUE(testing::runAsNobody([&] {
        Enumeration enumeration;
        // The names can be read, but no status: nothing is yielded.
        return !enumeration.start(locked + "*", kSubfolderFilter);
    }));
}

}  // namespace
}  // namespace pairsweep
