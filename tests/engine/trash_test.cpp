// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Moving listed files to the trash: where the trash is, which of its folders
// may be used, the names files take there and the records that let a file
// manager restore them.
#include "loopdisk.h"
#include "recordingwindow.h"
#include "scopedenvironment.h"
#include "temptree.h"
#include "trash.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace pairsweep {
namespace {

using testing::RecordingWindow;
using testing::ScopedEnvironment;
using testing::TempTree;

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
}

std::string percentDecoded(const std::string& text)
{
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// The Path= of a record, decoded; empty when the record is not whole.
std::string recordedPath(const std::string& record)
{
    static const std::regex whole(
        "\\[Trash Info\\]\nPath=([^\n]+)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
    std::smatch match;
    const std::string text = readAll(record);
    return std::regex_match(text, match, whole) ? percentDecoded(match[1]) : std::string();
}

std::string realPath(const std::string& path)
{
    char* real = realpath(path.c_str(), nullptr);
    std::string result = real ? real : "";
    std::free(real);
    return result;
}

// A home with its own data folder, for the length of a test.
struct Home {
    TempTree tree;
    ScopedEnvironment home{"HOME", tree.root()};
    ScopedEnvironment data{"XDG_DATA_HOME", tree.path("data")};
    std::string trash(const std::string& relative) const { return tree.path("data/Trash/" + relative); }
};

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

void scanInto(RecordingWindow& window, const std::string& folder)
{
    std::int64_t totalSize = 0;
    testing::scanInto(window, totalSize, folder);
}

// Scans the folder and moves what it lists to the trash.
RemovalResult trashListed(RecordingWindow& window, const std::string& folder, TrashAct& act)
{
    scanInto(window, folder);
    return RemoveListedFiles(window.listed, window, act, "JPEG", Removal::Trash);
}

RemovalResult trashListed(RecordingWindow& window, const std::string& folder)
{
    TrashAct act;
    return trashListed(window, folder, act);
}

TEST(Trash, recordsTheExactBytesOfEachPathSoThatItCanBeRestored)
{
    const Home home;
    TempTree tree;
    const std::vector<std::string> names{"plain.jpg",   "with space.jpg", "100%.jpg",  "new\nline.jpg",
                                         "caf\xe9.jpg", "\xc3\xbc.jpg",   "a#?&=+.jpg"};
    for (const std::string& name : names) {
        tree.file(name, 7);
        tree.file(name.substr(0, name.size() - 4) + ".NEF", 1);
    }
    RecordingWindow window;
    const RemovalResult result = trashListed(window, tree.root());
    EXPECT_EQ(result.removed, names.size()) << joined(window.failures);
    for (const std::string& name : names) {
        EXPECT_FALSE(tree.exists(name)) << name;
        EXPECT_EQ(readAll(home.trash("files/" + name)).size(), 7u) << name;
        // Restored by the path its record names, it is where it was.
        EXPECT_EQ(recordedPath(home.trash("info/" + name + ".trashinfo")), realPath(tree.root()) + "/" + name) << name;
        const std::string raw = readAll(home.trash("info/" + name + ".trashinfo"));
        EXPECT_EQ(raw.find_first_of("\n", raw.find("Path=")), raw.find("\nDeletionDate")) << "one line: " << name;
    }
}

TEST(Trash, takesTheNextFreeNameAndLeavesWhatIsThereAlone)
{
    const Home home;
    TempTree tree;
    for (const char* folder : {"one", "two"}) {
        tree.folder(folder);
        tree.file(std::string(folder) + "/IMG.x.jpg", 3);
        tree.file(std::string(folder) + "/IMG.x.NEF", 1);
    }
    tree.folder("three");
    for (const char* name : {"three/c.jpg", "three/c.NEF", "three/d.jpg", "three/d.NEF"})
        tree.file(name, 3);
    // A record without its file, and a file without its record: both
    // somebody else's.
    for (const char* folder : {"data", "data/Trash", "data/Trash/files", "data/Trash/info"})
        home.tree.folder(folder, 0700);
    home.tree.file("data/Trash/info/c.jpg.trashinfo", 5);
    home.tree.file("data/Trash/files/d.jpg", 9);

    for (const char* folder : {"one", "two", "three"}) {
        RecordingWindow window;
        trashListed(window, tree.path(folder));
        EXPECT_TRUE(window.failures.empty()) << folder << ": " << joined(window.failures);
    }
    EXPECT_EQ(recordedPath(home.trash("info/IMG.x.jpg.trashinfo")), realPath(tree.path("one")) + "/IMG.x.jpg");
    EXPECT_EQ(recordedPath(home.trash("info/IMG.2.x.jpg.trashinfo")), realPath(tree.path("two")) + "/IMG.x.jpg");
    EXPECT_EQ(recordedPath(home.trash("info/c.2.jpg.trashinfo")), realPath(tree.path("three")) + "/c.jpg");
    EXPECT_EQ(recordedPath(home.trash("info/d.2.jpg.trashinfo")), realPath(tree.path("three")) + "/d.jpg");
    EXPECT_EQ(readAll(home.trash("info/c.jpg.trashinfo")).size(), 5u);
    EXPECT_EQ(readAll(home.trash("files/d.jpg")).size(), 9u);
    EXPECT_FALSE(home.tree.exists("data/Trash/info/d.jpg.trashinfo"));
}

TEST(Trash, aFileThatStaysLeavesNoRecordBehind)
{
    const Home home;
    TempTree tree;
    tree.file("a.jpg");
    tree.file("a.NEF", 1);
    tree.file("b.jpg");
    tree.file("b.NEF", 1);
    RecordingWindow window;
    scanInto(window, tree.root());
    ASSERT_EQ(::unlink(tree.path("b.NEF").c_str()), 0);
    TrashAct act;
    RemoveListedFiles(window.listed, window, act, "JPEG", Removal::Trash);
    EXPECT_EQ(window.failures, std::vector<std::string>{tree.path("b.jpg") + ": its RAW file is gone"});
    EXPECT_EQ(testing::directoryOrder(home.trash("files")), std::vector<std::string>{"a.jpg"});
    EXPECT_EQ(testing::directoryOrder(home.trash("info")), std::vector<std::string>{"a.jpg.trashinfo"});
    EXPECT_TRUE(act.otherMountTrashes().empty());
}

TEST(Trash, aHomeTrashThatIsALinkIsNeverFollowed)
{
    const Home home;
    home.tree.folder("data");
    home.tree.folder("elsewhere");
    home.tree.link(home.tree.path("elsewhere"), "data/Trash");
    TempTree tree;
    tree.file("a.jpg");
    tree.file("a.NEF", 1);
    RecordingWindow window;
    trashListed(window, tree.root());
    EXPECT_TRUE(tree.exists("a.jpg"));
    ASSERT_EQ(window.failures.size(), 1u);
    EXPECT_EQ(window.failures[0].rfind(tree.path("a.jpg") + ": Unable to create trash directory", 0), 0u)
        << window.failures[0];
    EXPECT_TRUE(testing::directoryOrder(home.tree.path("elsewhere")).empty());
}

// Which trash folder at the top of another mount takes a file, by what stands
// there already.
struct TopOfMount {
    const char* name;
    std::function<void(const std::string& top)> make;
    const char* trash;  // relative to the top; empty: none may be used
};

class MountTrash : public ::testing::TestWithParam<TopOfMount> {};

TEST_P(MountTrash, usesOnlyARealFolderOfTheUsersOwn)
{
    const testing::LoopDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot();
    const Home home;
    const std::string top = disk.root();
    ASSERT_EQ(::mkdir((top + "/photos").c_str(), 0755), 0);
    for (const char* name : {"/photos/a.jpg", "/photos/a.NEF"})
        std::ofstream(top + name) << "photo";
    ASSERT_EQ(::mkdir((top + "/decoy").c_str(), 01777), 0);
    GetParam().make(top);

    RecordingWindow window;
    TrashAct act;
    trashListed(window, top + "/photos", act);
    const std::string trash = GetParam().trash;
    if (trash.empty()) {
        EXPECT_TRUE(std::ifstream(top + "/photos/a.jpg").good());
        EXPECT_EQ(window.failures,
                  std::vector<std::string>{top + "/photos/a.jpg: Unable to find or create trash directory"});
        EXPECT_TRUE(act.otherMountTrashes().empty());
    } else {
        EXPECT_TRUE(window.failures.empty()) << joined(window.failures);
        EXPECT_EQ(readAll(top + "/" + trash + "/files/a.jpg"), "photo");
        // Recorded from the top of the mount, so that the disk may be found
        // elsewhere and its files still restored.
        EXPECT_EQ(recordedPath(top + "/" + trash + "/info/a.jpg.trashinfo"), "photos/a.jpg");
        struct stat status {};
        ASSERT_EQ(::stat((top + "/" + trash).c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0700u);
        EXPECT_EQ(act.otherMountTrashes(), std::vector<std::string>{realPath(top) + "/" + trash});
    }
    EXPECT_TRUE(testing::directoryOrder(top + "/decoy").empty()) << "a file went where a link pointed";
}

INSTANTIATE_TEST_SUITE_P(
    WhatStandsThere, MountTrash,
    ::testing::Values(
        TopOfMount{"nothing", [](const std::string&) {}, ".Trash-0"},
        TopOfMount{"sharedStickyFolder",
                   [](const std::string& top) { ASSERT_EQ(::mkdir((top + "/.Trash").c_str(), 01777), 0); }, ".Trash/0"},
        TopOfMount{"sharedFolderWithoutStickyBit",
                   [](const std::string& top) {
                       ASSERT_EQ(::mkdir((top + "/.Trash").c_str(), 0777), 0);
                       ASSERT_EQ(::chmod((top + "/.Trash").c_str(), 0777), 0);
                   },
                   ".Trash-0"},
        TopOfMount{"sharedLinkToAStickyFolder",
                   [](const std::string& top) { ASSERT_EQ(::symlink("decoy", (top + "/.Trash").c_str()), 0); },
                   ".Trash-0"},
        TopOfMount{"usersFolderALink",
                   [](const std::string& top) { ASSERT_EQ(::symlink("decoy", (top + "/.Trash-0").c_str()), 0); }, ""},
        TopOfMount{"usersFolderAnothersOwn",
                   [](const std::string& top) {
                       ASSERT_EQ(::mkdir((top + "/.Trash-0").c_str(), 0700), 0);
                       ASSERT_EQ(::chown((top + "/.Trash-0").c_str(), 4321, 4321), 0);
                   },
                   ""}),
    [](const ::testing::TestParamInfo<TopOfMount>& top) { return std::string(top.param.name); });

TEST(Trash, refusesASystemMountWhereNoFileManagerWouldShowIt)
{
    const Home home;
    char pattern[] = "/dev/shm/pairsweep-test-XXXXXX";
    if (::access("/dev/shm", W_OK) != 0 || !::mkdtemp(pattern))
        GTEST_SKIP() << "no writable /dev/shm";
    const std::string folder = pattern;
    for (const char* name : {"/a.jpg", "/a.NEF"})
        std::ofstream(folder + name) << "x";
    RecordingWindow window;
    trashListed(window, folder);
    const bool stayed = ::access((folder + "/a.jpg").c_str(), F_OK) == 0;
    const bool trashMade = ::access("/dev/shm/.Trash-0", F_OK) == 0;
    for (const char* name : {"/a.jpg", "/a.NEF"})
        std::remove((folder + name).c_str());
    ::rmdir(folder.c_str());
    EXPECT_TRUE(stayed);
    EXPECT_FALSE(trashMade);
    EXPECT_EQ(window.failures,
              std::vector<std::string>{folder + "/a.jpg: Trashing on system internal mounts is not supported"});
}

}  // namespace
}  // namespace pairsweep
