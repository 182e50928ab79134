// The document opener: lookup along PATH, one unchanged argument, no shell,
// no waiting, no zombies, and its three errors.
#include "opener.h"

#include "temptree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <dirent.h>
#include <unistd.h>

namespace pairsweep {
namespace {

using testing::TempTree;

// Sets PATH for one test and puts the old one back.
class PathGuard {
public:
    explicit PathGuard(const std::string& value)
    {
        if (const char* old = std::getenv("PATH"))
            old_ = old;
        setenv("PATH", value.c_str(), 1);
    }
    ~PathGuard() { setenv("PATH", old_.c_str(), 1); }

private:
    std::string old_;
};

// A stand-in opener that appends its argument count and arguments to a log.
void fakeOpener(const TempTree& tree, const std::string& folder, const std::string& name = kDesktopOpener)
{
    tree.folder(folder);
    std::ofstream(tree.path(folder + "/" + name))
        << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } >> '" << tree.path("log")
        << "'\n";
    tree.chmod(folder + "/" + name, 0755);
}

std::string waitForLog(const TempTree& tree, std::size_t lines)
{
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(tree.path("log"));
        std::stringstream text;
        text << in.rdbuf();
        const std::string log = text.str();
        if (std::size_t(std::count(log.begin(), log.end(), '\n')) >= lines)
            return log;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "(no log)";
}

int zombieChildren()
{
    int zombies = 0;
    DIR* proc = opendir("/proc");
    while (const dirent* item = readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + item->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (comm) state ppid ...
        std::istringstream fields(line.substr(line.rfind(')') + 2));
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
    EXPECT_EQ(findProgram("tool", tree.path("c/") + ":" + tree.path("b")), tree.path("c/tool"));
    EXPECT_EQ(findProgram("tool", tree.path("a")), "");
    EXPECT_EQ(findProgram("tool", ""), "");
}

TEST(Opener, passesThePathAsItsOneUnchangedArgument)
{
    TempTree tree;
    fakeOpener(tree, "bin");
    const std::string awkward = "it's a \"quoted\" name; $(rm -rf x) *.jpg";
    tree.folder("photos");
    tree.file("photos/" + awkward);
    PathGuard path(tree.path("missing-folder") + ":" + tree.path("bin") + ":/usr/bin:/bin");

    EXPECT_TRUE(openDocument(tree.path("photos/" + awkward)));
    EXPECT_EQ(waitForLog(tree, 2), "1\n" + tree.path("photos/" + awkward) + "\n");
    EXPECT_TRUE(openDocument(tree.path("photos/")));
    EXPECT_EQ(waitForLog(tree, 4), "1\n" + tree.path("photos/" + awkward) + "\n1\n" + tree.path("photos/") + "\n");
}

TEST(Opener, startsNothingForAPathThatDoesNotExist)
{
    TempTree tree;
    PathGuard path(tree.path("nowhere"));  // starting anything would throw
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
    const std::pair<std::string, std::string> cases[] = {
        {tree.path("nothing-here"), std::string("program file not found ") + kDesktopOpener},
        {tree.path("plain"), "can not execute " + tree.path(std::string("plain/") + kDesktopOpener)},
        {tree.path("dir"), "can not execute " + tree.path(std::string("dir/") + kDesktopOpener)},
    };
    for (const auto& [searchPath, message] : cases) {
        PathGuard path(searchPath);
        try {
            openDocument(tree.path("photo.jpg"));
            ADD_FAILURE() << "no error for PATH=" << searchPath;
        } catch (const OpenerError& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
}

TEST(Opener, leavesNoZombieProcessesBehind)
{
    TempTree tree;
    fakeOpener(tree, "bin");
    tree.file("photo.jpg");
    PathGuard path(tree.path("bin") + ":/usr/bin:/bin");
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(openDocument(tree.path("photo.jpg")));
    waitForLog(tree, 10);
    EXPECT_EQ(zombieChildren(), 0);
}

}  // namespace
}  // namespace pairsweep
