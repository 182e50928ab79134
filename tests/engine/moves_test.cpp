// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Moves that never replace a file, where the kernel promises it in one call
// and on camera cards whose drivers refuse that; one pass per folder; and
// putting back what a stopped pass left aside.
#include "fatcard.h"
#include "moves.h"
#include "putback.h"
#include "recordingwindow.h"
#include "temptree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pairsweep {
namespace {

using testing::CardFormat;
using testing::FatCard;
using testing::RecordingWindow;
using testing::TempTree;

std::string bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write(const std::string& path, const std::string& bytes, long modified)
{
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    const timespec times[2] = {{modified, 0}, {modified, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

long modifiedAt(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? static_cast<long>(status.st_mtim.tv_sec) : -1;
}

// Where the moves are tried: a folder of the local file system, or a card.
struct Place {
    const char* name;
    std::optional<CardFormat> card;
};

class Moves : public ::testing::TestWithParam<Place> {
protected:
    void SetUp() override
    {
        if (GetParam().card) {
            card_ = std::make_unique<FatCard>(*GetParam().card);
            if (!card_->mounted())
                GTEST_SKIP() << card_->whyNot();
            card_->folder("from");
            card_->folder("to");
            root_ = card_->root();
        } else {
            local_.folder("from");
            local_.folder("to");
            root_ = local_.root();
        }
        from_ = ::open((root_ + "/from").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        to_ = ::open((root_ + "/to").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(from_, 0);
        ASSERT_GE(to_, 0);
    }
    void TearDown() override
    {
        if (from_ >= 0)
            ::close(from_);
        if (to_ >= 0)
            ::close(to_);
    }
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }

    TempTree local_;
    std::unique_ptr<FatCard> card_;
    std::string root_;
    int from_ = -1;
    int to_ = -1;
};

// Even seconds: a FAT card keeps no finer time.
constexpr long kShot = 1577836800;

TEST_P(Moves, backUnderAFreeNameArrivesWholeWithItsTime)
{
    const std::string photo(300000, 'p');
    write(path("from/x.jpg"), photo, kShot);
    EXPECT_EQ(moveBack(from_, "x.jpg", to_, "x.jpg"), 0);
    EXPECT_EQ(bytesOf(path("to/x.jpg")), photo);
    EXPECT_EQ(modifiedAt(path("to/x.jpg")), kShot);
    EXPECT_NE(::access(path("from/x.jpg").c_str(), F_OK), 0);
}

TEST_P(Moves, backUnderATakenNameMovesNothing)
{
    write(path("from/x.jpg"), "the listed photo", kShot);
    write(path("to/x.jpg"), "a new photo", kShot + 2);
    EXPECT_EQ(moveBack(from_, "x.jpg", to_, "x.jpg"), EEXIST);
    EXPECT_EQ(bytesOf(path("to/x.jpg")), "a new photo");
    EXPECT_EQ(bytesOf(path("from/x.jpg")), "the listed photo");
}

TEST_P(Moves, toAnOwnNameTakesOnlyAFreeOne)
{
    write(path("from/x.jpg"), "the listed photo", kShot);
    write(path("to/taken.jpg"), "another", kShot);
    EXPECT_EQ(moveToOwnName(from_, "x.jpg", to_, "taken.jpg"), EEXIST);
    EXPECT_EQ(bytesOf(path("to/taken.jpg")), "another");
    EXPECT_EQ(moveToOwnName(from_, "x.jpg", to_, "x.jpg"), 0);
    EXPECT_EQ(bytesOf(path("to/x.jpg")), "the listed photo");
    EXPECT_NE(::access(path("from/x.jpg").c_str(), F_OK), 0);
    // A folder goes the same way, never over another. fusefat will not
    // rename a folder over the folder that claims its name: there it stays
    // where it was, and no claim is left behind.
    ASSERT_EQ(::mkdir(path("from/aside").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(path("to/aside").c_str(), 0700), 0);
    EXPECT_EQ(moveToOwnName(from_, "aside", to_, "aside"), EEXIST);
    const int moved = moveToOwnName(from_, "aside", to_, "moved");
    if (GetParam().card != CardFormat::Fat) {
        EXPECT_EQ(moved, 0);
    }
    EXPECT_EQ(::access(path("to/moved").c_str(), F_OK) == 0, moved == 0);
    EXPECT_EQ(::access(path("from/aside").c_str(), F_OK) == 0, moved != 0);
}

TEST_P(Moves, intoAPrivateFolderTakesOnlyAFreeName)
{
    // A path listed twice is withdrawn once: the second never goes over the
    // first.
    write(path("from/x.jpg"), "the listed photo", kShot);
    write(path("to/x.jpg"), "withdrawn already", kShot);
    EXPECT_EQ(moveIntoPrivateFolder(from_, "x.jpg", to_, "x.jpg"), EEXIST);
    EXPECT_EQ(bytesOf(path("to/x.jpg")), "withdrawn already");
    EXPECT_EQ(bytesOf(path("from/x.jpg")), "the listed photo");
    ASSERT_EQ(::unlink(path("to/x.jpg").c_str()), 0);
    EXPECT_EQ(moveIntoPrivateFolder(from_, "x.jpg", to_, "x.jpg"), 0);
    EXPECT_EQ(bytesOf(path("to/x.jpg")), "the listed photo");
}

INSTANTIATE_TEST_SUITE_P(Places, Moves,
                         ::testing::Values(Place{"local", std::nullopt}, Place{"fatCard", CardFormat::Fat},
                                           Place{"exfatCard", CardFormat::Exfat}),
                         [](const ::testing::TestParamInfo<Place>& place) { return std::string(place.param.name); });

// A folder as a running pass holds it: by a descriptor of its own.
class Held {
public:
    explicit Held(const std::string& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    ~Held() { release(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    bool held() const { return held_; }
    void release()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    bool held_ = false;
};

// What a killed pass leaves: a file in its private folder.
void leftAside(const TempTree& tree, const std::string& folder)
{
    tree.folder(folder + "/.pairsweep-aside-0a1b2c3d");
    tree.file(folder + "/.pairsweep-aside-0a1b2c3d/a.jpg", 5);
    tree.file(folder + "/a.NEF", 50);
}

struct Holder {
    const char* name;
    const char* held;  // relative to the folder
};

class PutBackWhileHeld : public ::testing::TestWithParam<Holder> {};

TEST_P(PutBackWhileHeld, leavesTheFileAsideAndSaysThatAnotherPassIsAtWork)
{
    TempTree tree;
    tree.folder("p");
    leftAside(tree, "p");
    Held pass(tree.path(std::string("p/") + GetParam().held));
    ASSERT_TRUE(pass.held());

    RecordingWindow window;
    ScanFolder(tree.path("p"), window, window, window);
    EXPECT_TRUE(window.files.empty());
    EXPECT_EQ(window.aside, std::vector<std::string>{tree.path("p/.pairsweep-aside-0a1b2c3d/a.jpg: ") + kAnotherPass});
    EXPECT_TRUE(tree.exists("p/.pairsweep-aside-0a1b2c3d/a.jpg"));

    // Once that pass is over, the next scan puts it back and lists it.
    pass.release();
    RecordingWindow next;
    ScanFolder(tree.path("p"), next, next, next);
    EXPECT_EQ(next.aside, std::vector<std::string>{tree.path("p/a.jpg")});
    EXPECT_EQ(next.files, std::vector<std::string>{tree.path("p/a.jpg")});
    EXPECT_FALSE(tree.exists("p/.pairsweep-aside-0a1b2c3d"));
}

INSTANTIATE_TEST_SUITE_P(Holders, PutBackWhileHeld,
                         ::testing::Values(Holder{"theFolder", "."},
                                           Holder{"itsPrivateFolder", ".pairsweep-aside-0a1b2c3d"}),
                         [](const ::testing::TestParamInfo<Holder>& holder) { return std::string(holder.param.name); });

TEST(PutBack, touchesNoFolderThatTheScanDoesNotTake)
{
    // Folders below one the scan leaves may have been read ahead: what a
    // stopped pass left there stays, untold, until a scan takes them.
    TempTree tree;
    tree.folder("a");
    tree.folder("a/b");
    tree.folder("a/b/c");
    leftAside(tree, "a/b");
    leftAside(tree, "a/b/c");
    RecordingWindow window;
    window.subfolders = true;
    window.onSubfolders = [&] {
        // Into a, no further.
        if (std::count(window.calls.begin(), window.calls.end(), "subfolders") > 1)
            window.subfolders = false;
    };
    ScanFolder(tree.root(), window, window, window);
    EXPECT_TRUE(window.aside.empty());
    EXPECT_TRUE(tree.exists("a/b/.pairsweep-aside-0a1b2c3d/a.jpg"));
    EXPECT_TRUE(tree.exists("a/b/c/.pairsweep-aside-0a1b2c3d/a.jpg"));
}

TEST(PassHold, namesAnotherProgramThatHoldsTheFolderAsItIs)
{
    // A program that is no Pairsweep pass holds the folder, as flock(1)
    // does for a command: the line names it, by its name and process.
    TempTree tree;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t other = fork();
    if (other == 0) {
        const int fd = ::open(tree.root().c_str(), O_RDONLY | O_DIRECTORY);
        const char held = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        if (::write(ready[1], &held, 1) != 1)
            _exit(1);
        ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 'y');
    // Once the sleep runs in its place.
    std::string name;
    for (int attempt = 0; attempt < 200 && name != "sleep\n"; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream comm("/proc/" + std::to_string(other) + "/comm");
        name.assign(std::istreambuf_iterator<char>(comm), std::istreambuf_iterator<char>());
    }
    const Folder folder = Folder::open(tree.root());
    EXPECT_EQ(holdFolder(folder.fd()), EWOULDBLOCK);
    EXPECT_EQ(holderOf(folder.fd()), std::string(kAnotherProgram) + " (sleep, process " + std::to_string(other) + ")");
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);

    // This program's own hold is a pass's.
    Held own(tree.root());
    ASSERT_TRUE(own.held());
    EXPECT_EQ(holderOf(folder.fd()), kAnotherPass);
}

TEST(PassHold, isRefusedWhileAnotherHoldsTheFolder)
{
    TempTree tree;
    Held other(tree.root());
    ASSERT_TRUE(other.held());
    const Folder folder = Folder::open(tree.root());
    EXPECT_EQ(holdFolder(folder.fd()), EWOULDBLOCK);
    other.release();
    EXPECT_EQ(holdFolder(folder.fd()), 0);
}

}  // namespace
}  // namespace pairsweep
