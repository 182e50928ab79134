// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Moving listed files to the trash: where the trash is, which of its folders
// may be used, the names files take there and the records that let a file
// manager restore them.
#include "fatcard.h"
#include "loopdisk.h"
#include "recordingwindow.h"
#include "scopedenvironment.h"
#include "temptree.h"
#include "trash.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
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
        "\\[Trash Info\\]\nPath=([^\n]+)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n"
        "([A-Za-z-]+=[^\n]*\n)*");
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

// Scans the folder and moves what it lists to the trash.
RemovalResult trashListed(RecordingWindow& window, const std::string& folder, TrashAct& act)
{
    testing::scanInto(window, folder);
    return RemoveListedFiles(window.listed, window, act);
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

TEST(Trash, shortensANameTooLongForItsRecordAndKeepsItsExtension)
{
    // A name the file system takes, but not with ".trashinfo" after it:
    // ASCII, and one whose cut would fall inside a character of UTF-8.
    const Home home;
    TempTree tree;
    const std::string plain = std::string(246, 'a') + ".jpg";
    std::string accented;
    while (accented.size() < 243)
        accented += "\xc3\xa9";  // é
    accented += ".jpg";
    for (const std::string& name : {plain, accented}) {
        tree.file(name, 3);
        tree.file(name.substr(0, name.size() - 4) + ".NEF", 1);
    }
    RecordingWindow window;
    trashListed(window, tree.root());
    EXPECT_TRUE(window.failures.empty()) << joined(window.failures);
    const std::vector<std::string> files = testing::directoryOrder(home.trash("files"));
    ASSERT_EQ(files.size(), 2u);
    for (const std::string& file : files) {
        EXPECT_LE(file.size() + std::string(".trashinfo").size(), 255u) << file;
        EXPECT_TRUE(file.ends_with(".jpg")) << file;
        // Whole characters only: no lead byte of UTF-8 without its follower.
        const std::size_t stem = file.size() - 4;
        EXPECT_FALSE(stem > 0 && (static_cast<unsigned char>(file[stem - 1]) & 0xC0) == 0xC0) << file;
        const std::string recorded = recordedPath(home.trash("info/" + file + ".trashinfo"));
        EXPECT_TRUE(recorded == realPath(tree.root()) + "/" + plain
                    || recorded == realPath(tree.root()) + "/" + accented)
            << recorded;
    }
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
    testing::scanInto(window, tree.root());
    ASSERT_EQ(::unlink(tree.path("b.NEF").c_str()), 0);
    TrashAct act;
    RemoveListedFiles(window.listed, window, act);
    EXPECT_EQ(window.failures, std::vector<std::string>{tree.path("b.jpg") + ": its RAW file is gone"});
    EXPECT_EQ(testing::directoryOrder(home.trash("files")), std::vector<std::string>{"a.jpg"});
    EXPECT_EQ(testing::directoryOrder(home.trash("info")), std::vector<std::string>{"a.jpg.trashinfo"});
    EXPECT_TRUE(act.stillTakingRoom().empty());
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
    int error = 0;      // when none may be used: the system's reason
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
                  std::vector<std::string>{
                      top + "/photos/a.jpg: Unable to find or create trash directory: " + errorText(GetParam().error)});
        EXPECT_TRUE(act.stillTakingRoom().empty());
    } else {
        EXPECT_TRUE(window.failures.empty()) << joined(window.failures);
        EXPECT_EQ(readAll(top + "/" + trash + "/files/a.jpg"), "photo");
        // Recorded from the top of the mount, so that the disk may be found
        // elsewhere and its files still restored.
        EXPECT_EQ(recordedPath(top + "/" + trash + "/info/a.jpg.trashinfo"), "photos/a.jpg");
        struct stat status {};
        ASSERT_EQ(::stat((top + "/" + trash).c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0700u);
        EXPECT_EQ(act.stillTakingRoom(), std::vector<std::string>{realPath(top) + "/" + trash});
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
                   [](const std::string& top) { ASSERT_EQ(::symlink("decoy", (top + "/.Trash-0").c_str()), 0); }, "",
                   ENOTDIR},
        TopOfMount{"usersFolderAnothersOwn",
                   [](const std::string& top) {
                       ASSERT_EQ(::mkdir((top + "/.Trash-0").c_str(), 0700), 0);
                       ASSERT_EQ(::chown((top + "/.Trash-0").c_str(), 4321, 4321), 0);
                   },
                   "", EPERM}),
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

// Photos on a disk of their own, as a user's camera card or external disk.
void putPhoto(const std::string& folder, const std::string& stem = "a")
{
    for (const char* ending : {".jpg", ".NEF"})
        std::ofstream(folder + "/" + stem + ending) << "photo";
}

TEST(Trash, climbsPastAFolderItMayPassThroughButNotListToTheTopOfTheMount)
{
    const testing::LoopDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot();
    const Home home;
    // The user's own disk, with a folder of the administrator's on the way
    // to the photos that others may pass through but not list.
    const std::string top = disk.root();
    constexpr uid_t kUser = 65534;
    ASSERT_EQ(::chown(top.c_str(), kUser, kUser), 0);
    ASSERT_EQ(::mkdir((top + "/shared").c_str(), 0711), 0);
    ASSERT_EQ(::mkdir((top + "/shared/photos").c_str(), 0755), 0);
    putPhoto(top + "/shared/photos");
    for (const char* path : {"/shared/photos", "/shared/photos/a.jpg", "/shared/photos/a.NEF"})
        ASSERT_EQ(::chown((top + path).c_str(), kUser, kUser), 0);

    const bool trashed = testing::runAsNobody([&] {
        RecordingWindow window;
        trashListed(window, top + "/shared/photos");
        return window.failures.empty();
    });
    EXPECT_TRUE(trashed);
    EXPECT_EQ(readAll(top + "/.Trash-65534/files/a.jpg"), "photo");
    EXPECT_EQ(recordedPath(top + "/.Trash-65534/info/a.jpg.trashinfo"), "shared/photos/a.jpg");
    EXPECT_FALSE(std::ifstream(top + "/shared/photos/.Trash-65534").good()) << "a trash in the middle of the mount";
}

TEST(Trash, takesTheHomeTrashOnlyForFilesOnTheMountItIsOn)
{
    const testing::LoopDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot();
    // The home trash on the disk, and the disk's photos seen a second time
    // through a bind mount: the same device, another mount.
    const std::string top = disk.root();
    const ScopedEnvironment data("XDG_DATA_HOME", top + "/data");
    for (const char* folder : {"/photos", "/photos/one", "/photos/two"})
        ASSERT_EQ(::mkdir((top + folder).c_str(), 0755), 0);
    putPhoto(top + "/photos/one", "a");
    putPhoto(top + "/photos/two", "b");
    const testing::BindMount bound(top + "/photos");
    if (!bound.mounted())
        GTEST_SKIP() << bound.whyNot();

    TrashAct act;
    RecordingWindow sameMount;
    trashListed(sameMount, top + "/photos/one", act);
    EXPECT_TRUE(sameMount.failures.empty()) << joined(sameMount.failures);
    EXPECT_EQ(readAll(top + "/data/Trash/files/a.jpg"), "photo");
    EXPECT_EQ(recordedPath(top + "/data/Trash/info/a.jpg.trashinfo"), realPath(top) + "/photos/one/a.jpg");

    RecordingWindow bindMount;
    trashListed(bindMount, bound.root() + "/two", act);
    EXPECT_TRUE(bindMount.failures.empty()) << joined(bindMount.failures);
    EXPECT_EQ(readAll(bound.root() + "/.Trash-0/files/b.jpg"), "photo");
    EXPECT_EQ(recordedPath(bound.root() + "/.Trash-0/info/b.jpg.trashinfo"), "two/b.jpg");
    EXPECT_EQ(testing::directoryOrder(top + "/data/Trash/files"), std::vector<std::string>{"a.jpg"});
    EXPECT_EQ(act.stillTakingRoom(), std::vector<std::string>{realPath(bound.root()) + "/.Trash-0"});
}

TEST(Trash, leavesFilesToTheirOwnMountsTrashWhenTheHomeTrashIsOnAnotherFileSystem)
{
    const testing::LoopDisk photos;
    const testing::LoopDisk dataDisk;
    if (!photos.mounted() || !dataDisk.mounted())
        GTEST_SKIP() << photos.whyNot() << dataDisk.whyNot();
    const Home home;
    const ScopedEnvironment data("XDG_DATA_HOME", dataDisk.root() + "/data");
    putPhoto(photos.root(), "a");
    putPhoto(dataDisk.root(), "b");

    TrashAct act;
    for (const std::string& folder : {photos.root(), dataDisk.root()}) {
        RecordingWindow window;
        trashListed(window, folder, act);
        EXPECT_TRUE(window.failures.empty()) << joined(window.failures);
    }
    EXPECT_EQ(readAll(photos.root() + "/.Trash-0/files/a.jpg"), "photo");
    EXPECT_EQ(recordedPath(photos.root() + "/.Trash-0/info/a.jpg.trashinfo"), "a.jpg");
    // A file beside the home trash goes there, however far from $HOME.
    EXPECT_EQ(readAll(dataDisk.root() + "/data/Trash/files/b.jpg"), "photo");
    EXPECT_EQ(recordedPath(dataDisk.root() + "/data/Trash/info/b.jpg.trashinfo"), realPath(dataDisk.root()) + "/b.jpg");
    EXPECT_FALSE(home.tree.exists("data"));
}

TEST(Trash, namesTheSystemsReasonWhenTheMountIsReadOnly)
{
    const testing::LoopDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot();
    const Home home;
    putPhoto(disk.root());
    ASSERT_TRUE(disk.remount("ro"));
    RecordingWindow window;
    trashListed(window, disk.root());
    EXPECT_EQ(window.failures,
              std::vector<std::string>{disk.root()
                                       + "/a.jpg: Unable to find or create trash directory: " + errorText(EROFS)});
    EXPECT_EQ(readAll(disk.root() + "/a.jpg"), "photo");
}

TEST(Trash, keepsNoTrashOnAMountMarkedForNone)
{
    // mount(8) keeps the option for the desktop's programs in its own
    // table; the kernel never sees it.
    const testing::LoopDisk disk("x-gvfs-notrash");
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot();
    const Home home;
    putPhoto(disk.root());
    RecordingWindow window;
    TrashAct act;
    trashListed(window, disk.root(), act);
    EXPECT_EQ(
        window.failures,
        std::vector<std::string>{disk.root() + "/a.jpg: Trashing is turned off on this mount (option x-gvfs-notrash)"});
    EXPECT_EQ(readAll(disk.root() + "/a.jpg"), "photo");
    EXPECT_FALSE(std::ifstream(disk.root() + "/.Trash-0").good());
    EXPECT_TRUE(act.stillTakingRoom().empty());
}

TEST(Trash, onACardSkipsANameTakenByAFileWithoutARecord)
{
    const testing::FatCard card;
    if (!card.mounted())
        GTEST_SKIP() << card.whyNot();
    const Home home;
    card.folder("DCIM");
    card.file("DCIM/IMG_1.jpg", 5);
    card.file("DCIM/IMG_1.NEF", 1);
    // Left by another program: a file in the trash without its record.
    for (const char* folder : {".Trash-0", ".Trash-0/files", ".Trash-0/info"})
        card.folder(folder);
    card.file(".Trash-0/files/IMG_1.jpg", 9);

    // The act alone, as the pass calls it: the card's driver numbers files
    // anew when they move, which the pass's own proof has to allow for.
    RecordingWindow window;
    testing::scanInto(window, card.root() + "/DCIM");
    ASSERT_EQ(window.listed.size(), 1u);
    const ListedFiles::File file = window.listed.at(0);
    const Folder folder = Folder::open(file.folder.systemPath);
    ASSERT_TRUE(folder.isOpen());
    TrashAct act;
    Withdrawn where;
    const std::optional<Doubt> withdrawn = act.withdraw({folder, file}, where);
    ASSERT_FALSE(withdrawn) << withdrawn->reason;
    EXPECT_EQ(where.name, "IMG_1.2.jpg");
    EXPECT_FALSE(act.commit({folder, file}, where));
    EXPECT_EQ(readAll(card.root() + "/.Trash-0/files/IMG_1.jpg").size(), 9u);
    EXPECT_EQ(readAll(card.root() + "/.Trash-0/files/IMG_1.2.jpg").size(), 5u);
    EXPECT_EQ(recordedPath(card.root() + "/.Trash-0/info/IMG_1.2.jpg.trashinfo"), "DCIM/IMG_1.jpg");
    EXPECT_EQ(testing::directoryOrder(card.root() + "/.Trash-0/info"),
              std::vector<std::string>{"IMG_1.2.jpg.trashinfo"});
}

// Withdraws each file into the trash with the real act, says so through a
// pipe, and then waits there for good: the pass is to be killed with the
// file in the trash and its step not done.
class HaltsAfterWithdrawal final : public RemovalAct {
public:
    explicit HaltsAfterWithdrawal(int signal)
        : signal_(signal)
    {
    }
    Removal removal() const override { return Removal::Trash; }
    std::optional<Doubt> withdraw(const JustifiedFile& file, Withdrawn& where) override
    {
        const std::optional<Doubt> doubt = trash_.withdraw(file, where);
        const char said = doubt ? 'n' : 'y';
        if (::write(signal_, &said, 1) != 1)
            _exit(3);
        for (;;)
            ::pause();
    }
    std::optional<Doubt> commit(const JustifiedFile& file, const Withdrawn& where) override
    {
        return trash_.commit(file, where);
    }
    std::optional<Doubt> putBack(const JustifiedFile& file, const Withdrawn& where) override
    {
        return trash_.putBack(file, where);
    }

private:
    TrashAct trash_;
    int signal_;
};

// A pass in a child process that stops with the folder's first file in the
// trash; its process id, or -1 when the file did not get there.
pid_t passHaltedInTheTrash(const std::string& folder)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        RecordingWindow window;
        testing::scanInto(window, folder);
        HaltsAfterWithdrawal act(pipeEnds[1]);
        RemoveListedFiles(window.listed, window, act);
        _exit(4);
    }
    ::close(pipeEnds[1]);
    char said = 0;
    const bool withdrawn = child > 0 && ::read(pipeEnds[0], &said, 1) == 1 && said == 'y';
    ::close(pipeEnds[0]);
    if (!withdrawn && child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return -1;
    }
    return child;
}

void killPass(pid_t child)
{
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

TEST(Trash, aPassKilledWithItsFileInTheTrashLeavesItThereWithAWholeRecord)
{
    const Home home;
    TempTree tree;
    putPhoto(tree.root());
    const pid_t pass = passHaltedInTheTrash(tree.root());
    ASSERT_GT(pass, 0);
    killPass(pass);
    EXPECT_FALSE(tree.exists("a.jpg"));
    EXPECT_EQ(readAll(home.trash("files/a.jpg")), "photo");
    EXPECT_EQ(recordedPath(home.trash("info/a.jpg.trashinfo")), realPath(tree.root()) + "/a.jpg");

    // The next run keeps it so.
    putPhoto(tree.root(), "b");
    RecordingWindow window;
    trashListed(window, tree.root());
    EXPECT_TRUE(window.failures.empty()) << joined(window.failures);
    EXPECT_EQ(testing::directoryOrder(home.trash("info")).size(), 2u);
    EXPECT_EQ(recordedPath(home.trash("info/a.jpg.trashinfo")), realPath(tree.root()) + "/a.jpg");
}

TEST(Trash, clearsARecordLeftWithoutItsFileByAPassThatDiedAndNoOther)
{
    const Home home;
    TempTree tree;
    for (const char* folder : {"one", "two", "three"}) {
        tree.folder(folder);
        putPhoto(tree.path(folder), folder);
    }
    // Another program's records: one of a file in the trash, one of a file
    // that is not there (perhaps on its way in).
    for (const char* folder : {"data", "data/Trash", "data/Trash/files", "data/Trash/info"})
        home.tree.folder(folder, 0700);
    home.tree.file("data/Trash/files/theirs.jpg", 3);
    const std::string theirs = "[Trash Info]\nPath=/elsewhere/theirs.jpg\nDeletionDate=2026-01-02T03:04:05\n";
    std::ofstream(home.trash("info/theirs.jpg.trashinfo")) << theirs;
    std::ofstream(home.trash("info/coming.jpg.trashinfo")) << theirs;

    // A pass holds its file in the trash; the file is taken back out, as
    // when the move never reached the medium: the record names no file.
    const pid_t pass = passHaltedInTheTrash(tree.path("one"));
    ASSERT_GT(pass, 0);
    ASSERT_EQ(::rename(home.trash("files/one.jpg").c_str(), tree.path("one/one.jpg").c_str()), 0);

    // While that pass runs, its record is its own.
    RecordingWindow during;
    trashListed(during, tree.path("two"));
    EXPECT_TRUE(during.failures.empty()) << joined(during.failures);
    EXPECT_TRUE(home.tree.exists("data/Trash/info/one.jpg.trashinfo"));

    // Once it is dead, the next run clears it.
    killPass(pass);
    RecordingWindow after;
    trashListed(after, tree.path("three"));
    EXPECT_TRUE(after.failures.empty()) << joined(after.failures);
    EXPECT_FALSE(home.tree.exists("data/Trash/info/one.jpg.trashinfo"));
    EXPECT_EQ(readAll(tree.path("one/one.jpg")), "photo");
    for (const char* name : {"two.jpg", "three.jpg"})
        EXPECT_EQ(readAll(home.trash("files/") + name), "photo") << name;
    EXPECT_EQ(readAll(home.trash("info/theirs.jpg.trashinfo")), theirs);
    EXPECT_EQ(readAll(home.trash("info/coming.jpg.trashinfo")), theirs);
    EXPECT_EQ(testing::directoryOrder(home.trash("info")).size(), 4u);
}

}  // namespace
}  // namespace pairsweep
