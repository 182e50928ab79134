// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The document opener: lookup along PATH, one unchanged argument, no shell,
// no waiting, no zombies, and its three errors.
#include "opener.h"

#include "fakeopener.h"
#include "scopedenvironment.h"
#include "temptree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <dirent.h>
#include <unistd.h>

namespace pairsweep {
namespace {

using testing::FakeOpener;
using testing::ScopedEnvironment;
using testing::TempTree;

// Goes through /proc and counts the processes in state Z whose parent is this test process, so
// zombies of other programs do not count.
int zombieChildren()
{
    int zombies = 0;
    DIR* proc = opendir("/proc");
    while (const dirent* item = readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + item->d_name + "/stat");
        std::string line;
        // Entries that are no process have no readable stat line and are passed over, as is a
        // process that went away after its name was read.
        if (!std::getline(stat, line))
            continue;
        // pid (comm) state ppid ...
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        // The command name may itself hold spaces and brackets, so the fields are counted from the
        // last bracket: "12 (a) b) Z 7" leaves "Z 7", state Z and parent 7.
        char state = 0;
        int ppid = 0;
        fields >> state >> ppid;
        zombies += state == 'Z' && ppid == getpid();
    }
    closedir(proc);
    return zombies;
}

TEST(Opener, findProgramTakesTheFirstFolderOfPathThatHoldsTheName)
{
    TempTree tree;
    tree.folder("a");
    tree.folder("b");
    tree.folder("c");
    tree.file("b/tool");
    tree.file("c/tool");
    EXPECT_EQ(findProgram("tool", tree.path("a") + ":" + tree.path("b") + ":" + tree.path("c")), tree.path("b/tool"));
    // The order of the list decides, not that of the names, and the slash that ends the folder is
    // not doubled in the result.
    EXPECT_EQ(findProgram("tool", tree.path("c/") + ":" + tree.path("b")), tree.path("c/tool"));
    EXPECT_EQ(findProgram("tool", tree.path("a")), "");
    EXPECT_EQ(findProgram("tool", ""), "");
}

TEST(Opener, passesThePathAsItsOneUnchangedArgument)
{
    TempTree tree;
    const FakeOpener opener(tree);
    // A shell would split this name at its spaces and act on the quotes, the semicolon, the $()
    // and the star.
    const std::string awkward = "it's a \"quoted\" name; $(rm -rf x) *.jpg";
    tree.folder("photos");
    tree.file("photos/" + awkward);
    ScopedEnvironment path("PATH", tree.path("missing-folder") + ":" + opener.searchPath());

    EXPECT_TRUE(openDocument(tree.path("photos/" + awkward)));
    // Each start logs two lines, a 1 and the path, and openDocument does not wait for the program,
    // so the test waits for the log to fill.
    EXPECT_EQ(opener.waitForLog(2), "1\n" + tree.path("photos/" + awkward) + "\n");
    EXPECT_TRUE(openDocument(tree.path("photos/")));
    // The log grows across starts, hence four lines after the second; the folder keeps its final
    // slash.
    EXPECT_EQ(opener.waitForLog(4), "1\n" + tree.path("photos/" + awkward) + "\n1\n" + tree.path("photos/") + "\n");
}

TEST(Opener, startsNothingForAPathThatDoesNotExist)
{
    TempTree tree;
    ScopedEnvironment path("PATH", tree.path("nowhere"));  // starting anything would throw
    EXPECT_FALSE(openDocument(tree.path("gone.jpg")));
}

TEST(Opener, reportsAMissingOrUnusableOpener)
{
    TempTree tree;
    tree.file("photo.jpg");
    tree.folder("plain");
    tree.file(std::string("plain/") + kDesktopOpener);  // not executable
    tree.folder("dir");
    tree.folder(std::string("dir/") + kDesktopOpener);
    // Only a name found nowhere counts as missing. A plain file or a folder of that name ends the
    // search and is reported with its full path.
    const std::pair<std::string, std::string> cases[] = {
        {tree.path("nothing-here"), std::string("program file not found ") + kDesktopOpener},
        {tree.path("plain"), "can not execute " + tree.path(std::string("plain/") + kDesktopOpener)},
        {tree.path("dir"), "can not execute " + tree.path(std::string("dir/") + kDesktopOpener)},
    };
    for (const auto& [searchPath, message] : cases) {
        ScopedEnvironment path("PATH", searchPath);
        try {
            openDocument(tree.path("photo.jpg"));
            // Reached only when nothing was thrown; the failure is recorded and the remaining
            // cases still run.
            ADD_FAILURE() << "no error for PATH=" << searchPath;
        } catch (const OpenerError& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
}

TEST(Opener, leavesNoZombieProcessesBehind)
{
    TempTree tree;
    const FakeOpener opener(tree);
    tree.file("photo.jpg");
    ScopedEnvironment path("PATH", opener.searchPath());
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(openDocument(tree.path("photo.jpg")));
    // Five starts of two lines each make ten, so every started program has run before the zombies
    // are counted.
    opener.waitForLog(10);
    EXPECT_EQ(zombieChildren(), 0);
}

}  // namespace
}  // namespace pairsweep
