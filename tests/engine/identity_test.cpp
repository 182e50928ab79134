// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// What "the same file" and "the same folder" mean on each kind of file
// system: what each keeps, and what a file or a folder is known by there.
#include "identity.h"

#include "fatcard.h"
#include "temptree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace pairsweep {
namespace {

using namespace testing;

// The kinds of mount the program meets, by the type statfs gives.
struct MountKind {
    const char* name;
    unsigned long type;
    Keeping keeping;
};

const MountKind kMountKinds[] = {
    {"ext4", 0xEF53, {true, true}},
    {"btrfs", 0x9123683E, {true, true}},
    {"xfs", 0x58465342, {true, true}},
    {"tmpfs", 0x01021994, {true, true}},
    // Each call a round trip to a server.
    {"nfs", 0x6969, {true, true, true}},
    // Every FUSE mount (cards, sshfs, NTFS, shares), block device or not;
    // each call a round trip to its driver. Whether a block device is behind
    // it is told by the device of a file there (see KeepingOnMedia).
    {"fuse", 0x65735546, {false, false, true}},
    // The kernel's vfat and msdos.
    {"msdos", 0x4d44, {false, false}},
    {"exfat", 0x2011BAB0, {false, false}},
    {"cifs", 0xFF534D42, {false, true, true}},
    {"smb2", 0xFE534D42, {false, true, true}},
};

TEST(Keeping, isWhatEachKindOfMountKeeps)
{
    for (const MountKind& kind : kMountKinds)
        EXPECT_EQ(keepingOfType(kind.type), kind.keeping) << kind.name;
}

TEST(Keeping, ofAFolderHereIsThatOfItsMount)
{
    // The tests' own temporary folder is on a disk, or tmpfs, that keeps
    // numbers: every test of sameness on it relies on that.
    TempTree tree;
    const int fd = open(tree.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(keepingOf(fd).numbers);
    close(fd);
    EXPECT_EQ(keepingOf(-1), (Keeping{false, false}));
}

// On each medium the harness mounts, what its mount keeps: the FUSE driver
// of a block device (exFAT, through a loop device here) is the only writer
// of its medium, so that a file held there keeps its number; nothing behind
// a share, or behind a FUSE driver of an image it opens as a file (fusefat
// and ntfs-3g here), is known to.
class KeepingOnMedia : public ::testing::TestWithParam<CardFormat> {};

TEST_P(KeepingOnMedia, isWhatItsMountKeeps)
{
    FatCard card(GetParam());
    if (!card.mounted())
        GTEST_SKIP() << card.whyNot();
    const int fd = open(card.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const Keeping keeping = keepingOf(fd);
    close(fd);
    Keeping expected{false, false, true, false};
    switch (GetParam()) {
    case CardFormat::Exfat: expected.heldNumbers = true; break;
    case CardFormat::Btrfs:
    case CardFormat::Xfs: expected = {true, true, false, false}; break;
    default: break;
    }
    EXPECT_EQ(keeping, expected) << formatName(GetParam()) << ": numbers " << keeping.numbers << ", times on a move "
                                 << keeping.timesOnMove << ", round trips " << keeping.roundTrips << ", held numbers "
                                 << keeping.heldNumbers;
}

INSTANTIATE_TEST_SUITE_P(Media, KeepingOnMedia,
                         ::testing::Values(CardFormat::Fat, CardFormat::Exfat, CardFormat::Ntfs, CardFormat::Sshfs,
                                           CardFormat::Smbnetfs, CardFormat::Rclone, CardFormat::Btrfs,
                                           CardFormat::Xfs),
                         [](const ::testing::TestParamInfo<CardFormat>& card) { return formatName(card.param); });

EntryStamp listedStamp()
{
    EntryStamp stamp;
    stamp.device = 2049;
    stamp.inode = 131;
    stamp.size = 4'000'000;
    stamp.modifiedSeconds = 1'700'000'000;
    stamp.modifiedNanoseconds = 250'000'000;
    stamp.type = S_IFREG;
    stamp.changed = 77;
    return stamp;
}

// One change of what an entry shows, and whether each kind of keeping still
// takes it for the file listed: in place (sameFile), and where a move took
// it (sameFileMoved).
struct Change {
    const char* what;
    void (*apply)(EntryStamp&);
    Keeping keeping;
    bool same;
    bool sameMoved;
};

constexpr Keeping kNumbers{true, true};
constexpr Keeping kPlaceAndTimes{false, true};
constexpr Keeping kPlaceOnly{false, false};

const Change kChanges[] = {
    {"nothing", [](EntryStamp&) {}, kNumbers, true, true},
    {"nothing", [](EntryStamp&) {}, kPlaceAndTimes, true, true},
    {"nothing", [](EntryStamp&) {}, kPlaceOnly, true, true},
    // A new number: another file where numbers last; nothing where they
    // do not.
    {"inode", [](EntryStamp& s) { s.inode = 9000; }, kNumbers, false, false},
    {"inode", [](EntryStamp& s) { s.inode = 9000; }, kPlaceAndTimes, true, true},
    {"inode", [](EntryStamp& s) { s.inode = 9000; }, kPlaceOnly, true, true},
    // A status change alone: a copy that kept size and time under a number
    // given out again; a move itself changes it.
    {"status change", [](EntryStamp& s) { s.changed = 78; }, kNumbers, false, true},
    {"status change", [](EntryStamp& s) { s.changed = 78; }, kPlaceAndTimes, true, true},
    {"status change", [](EntryStamp& s) { s.changed = 78; }, kPlaceOnly, true, true},
    // The modification time: another file everywhere in place; after a move
    // only where moves keep it.
    {"modification time", [](EntryStamp& s) { ++s.modifiedSeconds; }, kNumbers, false, false},
    {"modification time", [](EntryStamp& s) { ++s.modifiedSeconds; }, kPlaceAndTimes, false, false},
    {"modification time", [](EntryStamp& s) { ++s.modifiedSeconds; }, kPlaceOnly, false, true},
    {"nanoseconds", [](EntryStamp& s) { ++s.modifiedNanoseconds; }, kPlaceAndTimes, false, false},
    {"nanoseconds", [](EntryStamp& s) { ++s.modifiedNanoseconds; }, kPlaceOnly, false, true},
    // Size, type and device tell another file on every file system.
    {"size", [](EntryStamp& s) { ++s.size; }, kNumbers, false, false},
    {"size", [](EntryStamp& s) { ++s.size; }, kPlaceAndTimes, false, false},
    {"size", [](EntryStamp& s) { ++s.size; }, kPlaceOnly, false, false},
    {"type", [](EntryStamp& s) { s.type = S_IFLNK; }, kNumbers, false, false},
    {"type", [](EntryStamp& s) { s.type = S_IFLNK; }, kPlaceOnly, false, false},
    {"device", [](EntryStamp& s) { s.device = 2050; }, kNumbers, false, false},
    {"device", [](EntryStamp& s) { s.device = 2050; }, kPlaceOnly, false, false},
};

TEST(SameFile, tellsAnotherFileByWhatTheMountKeeps)
{
    for (const Change& change : kChanges) {
        EntryStamp now = listedStamp();
        change.apply(now);
        const std::string row = std::string(change.what) + " numbers=" + (change.keeping.numbers ? "yes" : "no")
                                + " timesOnMove=" + (change.keeping.timesOnMove ? "yes" : "no");
        EXPECT_EQ(sameFile(listedStamp(), now, change.keeping), change.same) << row;
        EXPECT_EQ(sameFileMoved(listedStamp(), now, change.keeping), change.sameMoved) << row;
    }
}

TEST(FolderIdentityOnEachMount, isTheNumberWhereKeptElseThePlace)
{
    struct stat status {};
    status.st_dev = 2049;
    status.st_ino = 131;
    const FolderIdentity numbered = folderIdentity(status, kNumbers, "/photos/2024");
    EXPECT_EQ(numbered, (FolderIdentity{2049, 131}));
    // The path does not matter where the number does.
    EXPECT_TRUE(sameFolder(numbered, folderIdentity(status, kNumbers, "/elsewhere")));

    const FolderIdentity placed = folderIdentity(status, kPlaceOnly, "/media/card/DCIM");
    // A new number for the same place is the same folder; a trailing "/"
    // names the same place.
    struct stat renumbered = status;
    renumbered.st_ino = 9000;
    EXPECT_TRUE(sameFolder(placed, folderIdentity(renumbered, kPlaceOnly, "/media/card/DCIM/")));
    EXPECT_FALSE(sameFolder(placed, folderIdentity(status, kPlaceOnly, "/media/card/DCIM/100NIKON")));
    EXPECT_FALSE(sameFolder(placed, folderIdentity(status, kPlaceOnly, "/media/card/dcim")));
    struct stat otherCard = status;
    otherCard.st_dev = 2050;
    EXPECT_FALSE(sameFolder(placed, folderIdentity(otherCard, kPlaceOnly, "/media/card/DCIM")));
    EXPECT_FALSE(sameFolder(placed, numbered));
}

TEST(ReadInode, isWorthALookupOnlyWhereItSaysSomething)
{
    struct stat file {};
    file.st_ino = 4242;
    EXPECT_TRUE(readInodeMayBe(4242, file));
    EXPECT_FALSE(readInodeMayBe(4243, file));
    for (const ino_t sayingNothing : {ino_t{0}, static_cast<ino_t>(0xFFFFFFFF), static_cast<ino_t>(-1)}) {
        file.st_ino = sayingNothing;
        EXPECT_FALSE(readInodeMayBe(sayingNothing, file)) << sayingNothing;
    }
}

TEST(EntryPin, holdsAnEntryOnlyWhereTheMountKeepsNoNumbers)
{
    TempTree tree;
    tree.file("a.jpg", 10);
    tree.file("b.jpg", 10);
    const int folder = open(tree.root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    struct stat a {};
    struct stat b {};
    ASSERT_EQ(fstatat(folder, "a.jpg", &a, AT_SYMLINK_NOFOLLOW), 0);
    ASSERT_EQ(fstatat(folder, "b.jpg", &b, AT_SYMLINK_NOFOLLOW), 0);

    EntryPin pin;
    EXPECT_EQ(pin.hold(folder, "a.jpg", kNumbers), 0);
    EXPECT_FALSE(pin.holds());
    EXPECT_TRUE(pin.isWhatMoved(b));

    EXPECT_EQ(pin.hold(folder, "a.jpg", kPlaceOnly), 0);
    ASSERT_TRUE(pin.holds());
    EXPECT_TRUE(sameObject(pin.status(), a));
    EXPECT_TRUE(pin.isWhatMoved(a));
    EXPECT_FALSE(pin.isWhatMoved(b));
    pin.release();
    EXPECT_FALSE(pin.holds());

    EXPECT_EQ(pin.hold(folder, "absent.jpg", kPlaceOnly), ENOENT);
    EXPECT_FALSE(pin.holds());
    close(folder);
}

}  // namespace
}  // namespace pairsweep
