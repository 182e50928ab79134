// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// --delete and --trash on camera cards through their FUSE drivers: cards
// that number their entries anew once the kernel forgets them, drivers that
// refuse a no-replace rename, and two passes over one card at once.
#include "clirun.h"
#include "fatcard.h"
#include "temptree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pairsweep {
namespace {

using testing::CardFormat;
using testing::CliRun;
using testing::count;
using testing::Desktop;
using testing::FatCard;
using testing::formatName;
using testing::readAll;
using testing::runCli;
using testing::RunOptions;
using testing::TempTree;
using testing::trashes;

std::string contentOf(const std::string& path)
{
    return readAll(path);
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// rclone lets the server's handle of a file go only after the file was
// closed, and the server refuses to remove a file still open: now and then
// a removal right after the file's first bytes were read fails there. The
// photo is then back under its name, and its line says so.
bool refusedByRclone(CardFormat format, const std::string& out, const std::string& path)
{
    return format == CardFormat::Rclone
           && out.find(path + ": Input/output error; it is back under its name") != std::string::npos;
}

using CardAndMode = std::tuple<CardFormat, std::vector<std::string>>;

std::string nameOf(const ::testing::TestParamInfo<CardAndMode>& card)
{
    std::string name = formatName(std::get<0>(card.param));
    for (const std::string& word : std::get<1>(card.param))
        for (const char c : word)
            if (std::isalnum(static_cast<unsigned char>(c)))
                name += c;
    return name;
}

const auto kModes =
    ::testing::Values(std::vector<std::string>{"--delete"}, std::vector<std::string>{"--trash"},
                      std::vector<std::string>{"-i", "--delete"}, std::vector<std::string>{"-i", "--trash"});
const auto kFormats = ::testing::Values(CardFormat::Fat, CardFormat::Exfat, CardFormat::Ntfs, CardFormat::Sshfs,
                                        CardFormat::Smbnetfs, CardFormat::Rclone, CardFormat::Btrfs, CardFormat::Xfs);

class RenumberedCard : public ::testing::TestWithParam<CardAndMode> {};

TEST_P(RenumberedCard, cleansEveryTruePairAndKeepsAPhotoWrittenAnewUnderAListedName)
{
    const auto& [format, mode] = GetParam();
    if (trashes(mode) && !testing::offersTrash(format))
        GTEST_SKIP() << testing::noTrashOn(format);
    FatCard card(format);
    if (!card.mounted())
        GTEST_SKIP() << card.whyNot();
    card.folder("DCIM");
    // fusefat cannot grow a folder past its first cluster: a trash folder
    // there takes some twenty records.
    constexpr int kPairs = 12;
    for (int i = 0; i < kPairs; ++i) {
        const std::string stem = "DCIM/img_" + std::to_string(1000 + i);
        card.file(stem + ".jpg", 10 + static_cast<std::size_t>(i), 1577836800 + 2 * i);
        card.file(stem + ".NEF", 100, 1577836800 + 2 * i);
    }
    const std::string folder = card.root() + "/DCIM";
    const Desktop desktop;
    std::vector<std::string> args = mode;
    args.push_back(folder);
    bool forgotten = false;
    const CliRun run = testing::runOnTerminal(args, "y\n", desktop.with(), "[y/n]", [&] {
        forgotten = testing::forgetCardEntries(folder);
        // Another program writes a new photo under a listed name, whole,
        // then renamed over it, as import tools do.
        writeFile(folder + "/new.part", "a new photo under the old name");
        ::rename((folder + "/new.part").c_str(), (folder + "/img_1007.jpg").c_str());
    });
    // NTFS, btrfs and xfs keep their numbers, and rclone makes them from
    // the path: there the entries come back as they were.
    if (format != CardFormat::Ntfs && format != CardFormat::Rclone && format != CardFormat::Btrfs
        && format != CardFormat::Xfs) {
        ASSERT_TRUE(forgotten) << "the kernel kept the card's entries";
    }
    std::set<int> refused;
    for (int i = 0; i < kPairs; ++i)
        if (refusedByRclone(format, run.out, folder + "/img_" + std::to_string(1000 + i) + ".jpg"))
            refused.insert(i);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_EQ(count(run.out, "pairsweep-cli: not "), 1u + refused.size()) << run.out;
    EXPECT_NE(run.out.find("img_1007.jpg: changed since the scan"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("folder changed since the scan"), std::string::npos) << run.out;
    EXPECT_EQ(contentOf(folder + "/img_1007.jpg"), "a new photo under the old name");
    for (int i = 0; i < kPairs; ++i) {
        const std::string stem = folder + "/img_" + std::to_string(1000 + i);
        EXPECT_EQ(::access((stem + ".NEF").c_str(), F_OK), 0) << stem;
        if (refused.count(i) != 0) {
            EXPECT_EQ(contentOf(stem + ".jpg").size(), 10u + static_cast<std::size_t>(i)) << stem;
        } else if (i != 7) {
            EXPECT_NE(::access((stem + ".jpg").c_str(), F_OK), 0) << stem;
        }
    }
    if (trashes(mode)) {
        EXPECT_TRUE(testing::trashIsWhole(card.root() + "/.Trash-" + std::to_string(::geteuid())));
    }
}

INSTANTIATE_TEST_SUITE_P(Cards, RenumberedCard, ::testing::Combine(kFormats, kModes), nameOf);

class SwappedCard : public ::testing::TestWithParam<CardFormat> {};

TEST_P(SwappedCard, forAnotherOfTheSameNamesKeepsEveryPhotoWithATrueReason)
{
    FatCard card(GetParam());
    if (!card.mounted())
        GTEST_SKIP() << card.whyNot();
    const auto fill = [](const FatCard& inserted, long shot, std::size_t size) {
        inserted.folder("DCIM");
        for (const char* stem : {"DCIM/a", "DCIM/b"}) {
            inserted.file(std::string(stem) + ".jpg", size, shot);
            inserted.file(std::string(stem) + ".NEF", 100, shot);
        }
    };
    fill(card, 1577836800, 10);
    const Desktop desktop;
    const std::string folder = card.root() + "/DCIM";
    bool swapped = false;
    const CliRun run = testing::runOnTerminal({"--delete", folder}, "y\n", desktop.with(), "[y/n]", [&] {
        swapped = card.replaceByAnotherCard();
        // Another shoot: other sizes, other times, the same names.
        if (swapped)
            fill(card, 1577900000, 12);
    });
    ASSERT_TRUE(swapped) << card.whyNot();
    EXPECT_EQ(run.status, 1) << run.out;
    const bool other = run.out.find("a.jpg: folder changed since the scan") != std::string::npos;
    EXPECT_NE(run.out.find(other ? "a.jpg: folder changed since the scan" : "a.jpg: changed since the scan"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(other ? "b.jpg: folder changed since the scan" : "b.jpg: changed since the scan"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(::access((folder + "/a.jpg").c_str(), F_OK), 0);
    EXPECT_EQ(::access((folder + "/b.jpg").c_str(), F_OK), 0);
}

INSTANTIATE_TEST_SUITE_P(Cards, SwappedCard, kFormats,
                         [](const ::testing::TestParamInfo<CardFormat>& card) { return formatName(card.param); });

using CardAndAct = std::tuple<CardFormat, std::string>;

class MoveBackOnCard : public ::testing::TestWithParam<CardAndAct> {};

TEST_P(MoveBackOnCard, neverReplacesAPhotoRenamedToTheNameAsTheListedOneComesBack)
{
    // The listed file leaves its name; another program deletes its RAW
    // file, so it must come back; and as it does, that program renames a
    // new photo to the freed name. The driver refuses a no-replace rename:
    // the name is claimed, never found free and then renamed onto.
    const auto& [format, act] = GetParam();
    if (act == "--trash" && !testing::offersTrash(format))
        GTEST_SKIP() << testing::noTrashOn(format);
    if (!testing::refusesNoReplace(format))
        GTEST_SKIP() << testing::noClaimOn(format);
    FatCard card(format);
    if (!card.mounted())
        GTEST_SKIP() << card.whyNot();
    card.folder("DCIM");
    card.file("DCIM/x.jpg", 10);
    card.file("DCIM/x.NEF", 100);
    const std::string folder = card.root() + "/DCIM";
    writeFile(card.root() + "/fresh", "a new photo");
    const Desktop desktop;
    const CliRun run = runCli({act, "--yes", folder},
                              desktop.with("withdraw#1,claim#1", "unlink " + folder + "/x.NEF;rename " + card.root()
                                                                     + "/fresh " + folder + "/x.jpg"));
    ASSERT_NE(desktop.did().find("did: rename"), std::string::npos) << desktop.did() << run.err;
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(contentOf(folder + "/x.jpg"), "a new photo");
    EXPECT_NE(run.err.find("x.jpg: its RAW file is gone, and another file has taken its name; it is "),
              std::string::npos)
        << run.err;
    // The listed photo is where the line says, whole.
    const auto at = run.err.find("; it is at ");
    const auto inTrash = run.err.find("; it is in the trash at ");
    const std::string rest = run.err.substr(at != std::string::npos ? at + 11 : inTrash + 24);
    const std::string where = rest.substr(0, rest.find('\n'));
    EXPECT_EQ(contentOf(where), std::string(10, 'x')) << where;
}

INSTANTIATE_TEST_SUITE_P(Cards, MoveBackOnCard, ::testing::Combine(kFormats, ::testing::Values("--delete", "--trash")),
                         [](const ::testing::TestParamInfo<CardAndAct>& card) {
                             return formatName(std::get<0>(card.param)) + std::get<1>(card.param).substr(2);
                         });

// The removal of a file from the pass's private folder fails, as a share
// may answer it with an I/O error. The file comes back under its name: by a
// rename, or by a link or a copy whose original aside cannot go either, so
// that it is back and aside both; or it stays aside where the name given
// back could go again. Whichever it is, the line says where the photo is,
// and the next scan leaves it under its name and nothing of the pass's own.
class RemovalRefusedAside : public ::testing::TestWithParam<CardFormat> {};

TEST_P(RemovalRefusedAside, saysWhereThePhotoIsAndTheNextScanPutsItBack)
{
    FatCard card(GetParam());
    if (!card.mounted())
        GTEST_SKIP() << card.whyNot();
    card.folder("DCIM");
    for (const char* stem : {"x", "y"}) {
        card.file(std::string("DCIM/") + stem + ".jpg", 10);
        card.file(std::string("DCIM/") + stem + ".NEF", 100);
    }
    const std::string folder = card.root() + "/DCIM";
    const Desktop desktop;
    RunOptions options = desktop.with("", "");
    options.environment["PAIRSWEEP_STANDIN_FAIL_UNLINK"] = "x.jpg=5";  // EIO
    const CliRun run = runCli({"--delete", "--yes", folder}, options);
    ASSERT_NE(desktop.did().find("refused: x.jpg"), std::string::npos) << desktop.did() << run.err;
    EXPECT_EQ(run.status, 1) << run.err;
    if (refusedByRclone(GetParam(), run.err, folder + "/y.jpg")) {
        EXPECT_EQ(contentOf(folder + "/y.jpg"), std::string(10, 'x')) << run.err;
    } else {
        EXPECT_FALSE(::access((folder + "/y.jpg").c_str(), F_OK) == 0) << run.err;
    }
    const std::string line = "not deleted: " + folder + "/x.jpg: Input/output error";
    const auto at = run.err.find(line);
    ASSERT_NE(at, std::string::npos) << run.err;
    const std::string told = run.err.substr(at + line.size(), run.err.find('\n', at) - at - line.size());
    const auto aside = told.find("; it is at ");
    if (aside == std::string::npos) {
        EXPECT_EQ(contentOf(folder + "/x.jpg"), std::string(10, 'x')) << told;
    } else {
        EXPECT_EQ(contentOf(told.substr(aside + 11)), std::string(10, 'x')) << told;
        EXPECT_NE(::access((folder + "/x.jpg").c_str(), F_OK), 0) << told;
    }

    const CliRun next = runCli({folder}, desktop.with());
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(contentOf(folder + "/x.jpg"), std::string(10, 'x')) << told << next.err;
    // rclone may refuse the removal of the copy aside right after it was
    // read (its server still holds the file open), and then hides that copy
    // until it lists the folder afresh: the private folder, empty to see,
    // stays for a later scan there.
    for (const std::string& entry : testing::directoryOrder(folder)) {
        if (!entry.starts_with(".pairsweep-aside-"))
            continue;
        EXPECT_EQ(GetParam(), CardFormat::Rclone) << entry << ": " << told << next.err;
        EXPECT_TRUE(testing::directoryOrder(folder + "/" + entry).empty()) << entry << ": " << told << next.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Cards, RemovalRefusedAside, kFormats,
                         [](const ::testing::TestParamInfo<CardFormat>& card) { return formatName(card.param); });

class SameSizeAtTheMove : public ::testing::TestWithParam<CardAndAct> {};

TEST_P(SameSizeAtTheMove, aNewPhotoOfTheListedSizeRenamedOverItAsItLeavesItsNameComesBack)
{
    // The card keeps no numbers to tell the files apart by, and its driver
    // may stamp a moved file anew: the file that moves must be the one
    // whose header was read right before.
    const auto& [format, act] = GetParam();
    if (act == "--trash" && !testing::offersTrash(format))
        GTEST_SKIP() << testing::noTrashOn(format);
    FatCard card(format);
    if (!card.mounted())
        GTEST_SKIP() << card.whyNot();
    card.folder("DCIM");
    card.file("DCIM/x.jpg", std::string("a new photo").size());
    card.file("DCIM/x.NEF", 100);
    const std::string folder = card.root() + "/DCIM";
    const Desktop desktop;
    const CliRun run = runCli({act, "--yes", folder}, desktop.with("withdraw#1", "replace %D/%N"));
    ASSERT_NE(desktop.did().find("did: replace"), std::string::npos) << desktop.did() << run.err;
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("x.jpg: changed since the scan"), std::string::npos) << run.err;
    EXPECT_EQ(contentOf(folder + "/x.jpg"), "a new photo");
    EXPECT_EQ(::access((folder + "/x.NEF").c_str(), F_OK), 0);
}

INSTANTIATE_TEST_SUITE_P(Cards, SameSizeAtTheMove,
                         ::testing::Combine(kFormats, ::testing::Values("--delete", "--trash")),
                         [](const ::testing::TestParamInfo<CardAndAct>& card) {
                             return formatName(std::get<0>(card.param)) + std::get<1>(card.param).substr(2);
                         });

class KilledCopyOnCard : public ::testing::TestWithParam<std::tuple<CardFormat, std::string>> {};

TEST_P(KilledCopyOnCard, leavesThePhotoWholeAndTheNextScanSaysWhereOrFinishesAWholeCopy)
{
    // The listed photo comes back in its step by a copy (its RAW file went
    // as it left its name), and the pass is killed in the middle of writing
    // it, or once it is whole but before the copy aside goes.
    const auto& [format, killedAt] = GetParam();
    if (testing::makesHardLinks(format))
        GTEST_SKIP() << testing::noCopyBackOn(format);
    FatCard card(format);
    if (!card.mounted())
        GTEST_SKIP() << card.whyNot();
    card.folder("DCIM");
    std::string photo;
    for (int i = 0; photo.size() < (std::size_t{1} << 20); ++i)
        photo += "photo byte run " + std::to_string(i) + "\n";
    const std::string folder = card.root() + "/DCIM";
    card.write("DCIM/x.jpg", photo);
    card.file("DCIM/x.NEF", 100);
    const Desktop desktop;
    RunOptions options = desktop.with("withdraw#1", "unlink %D/%S.NEF");
    options.environment["PAIRSWEEP_STANDIN_KILL_AT"] = killedAt;
    const CliRun killed = runCli({"--delete", "--yes", folder}, options);
    ASSERT_NE(desktop.did().find("killed at " + killedAt), std::string::npos) << desktop.did() << killed.err;

    // A whole copy is finished; one cut short is never written into again,
    // and the photo stays aside, whole, where the line says.
    const CliRun next = runCli({folder}, desktop.with());
    EXPECT_EQ(next.status, 0) << next.err;
    if (killedAt.starts_with("unlinkat")) {
        EXPECT_NE(next.err.find("pairsweep-cli: put back " + folder + "/x.jpg"), std::string::npos) << next.err;
        EXPECT_EQ(contentOf(folder + "/x.jpg"), photo);
        for (const std::string& entry : testing::directoryOrder(folder))
            EXPECT_FALSE(entry.starts_with(".pairsweep-aside-")) << entry;
        return;
    }
    const std::string left = "pairsweep-cli: left aside by a stopped removal: " + folder + "/";
    const auto at = next.err.find(left);
    ASSERT_NE(at, std::string::npos) << next.err;
    const std::string line = next.err.substr(at + left.size(), next.err.find('\n', at) - at - left.size());
    EXPECT_TRUE(line.ends_with("/x.jpg: its name holds a copy of it that was cut short")) << line;
    EXPECT_EQ(contentOf(folder + "/" + line.substr(0, line.find(": "))), photo);
    EXPECT_TRUE(photo.starts_with(contentOf(folder + "/x.jpg")));
}

INSTANTIATE_TEST_SUITE_P(Cards, KilledCopyOnCard,
                         ::testing::Combine(kFormats, ::testing::Values("write:x.jpg#2", "unlinkat#1")),
                         [](const ::testing::TestParamInfo<std::tuple<CardFormat, std::string>>& card) {
                             return formatName(std::get<0>(card.param))
                                    + (std::get<1>(card.param)[0] == 'w' ? "MidCopy" : "CopyWhole");
                         });

class PutBackOnCard : public ::testing::TestWithParam<CardFormat> {};

TEST_P(PutBackOnCard, leavesAsideAFileWhoseNameANewPhotoTookAtThatMomentAndSaysWhere)
{
    // What a killed pass left aside, and the moment the next scan puts it
    // back, another program renames a new photo to its name.
    if (!testing::refusesNoReplace(GetParam()))
        GTEST_SKIP() << testing::noClaimOn(GetParam());
    FatCard card(GetParam());
    if (!card.mounted())
        GTEST_SKIP() << card.whyNot();
    card.folder("DCIM");
    card.folder("DCIM/.pairsweep-aside-0a1b2c3d");
    card.file("DCIM/.pairsweep-aside-0a1b2c3d/x.jpg", 10);
    card.file("DCIM/.pairsweep-aside-0a1b2c3d/y.jpg", 12);
    card.file("DCIM/x.NEF", 100);
    card.file("DCIM/y.NEF", 100);
    const std::string folder = card.root() + "/DCIM";
    writeFile(card.root() + "/fresh", "a new photo");
    const Desktop desktop;
    const CliRun run = runCli({folder}, desktop.with("claim#1", "rename " + card.root() + "/fresh %D/%N"));
    ASSERT_NE(desktop.did().find("did: rename"), std::string::npos) << desktop.did() << run.err;
    // The first one met keeps the new photo at its name; the other is back.
    const bool xFirst = contentOf(folder + "/x.jpg") == "a new photo";
    const std::string taken = xFirst ? "x.jpg" : "y.jpg";
    const std::string back = xFirst ? "y.jpg" : "x.jpg";
    EXPECT_EQ(contentOf(folder + "/" + taken), "a new photo");
    EXPECT_EQ(contentOf(folder + "/.pairsweep-aside-0a1b2c3d/" + taken), std::string(xFirst ? 10 : 12, 'x'));
    EXPECT_EQ(contentOf(folder + "/" + back), std::string(xFirst ? 12 : 10, 'x'));
    EXPECT_NE(run.err.find("pairsweep-cli: left aside by a stopped removal: " + folder + "/.pairsweep-aside-0a1b2c3d/"
                           + taken + ": another file has taken its name"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("pairsweep-cli: put back " + folder + "/" + back), std::string::npos) << run.err;
    EXPECT_NE(run.out.find(folder + "/" + back), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Cards, PutBackOnCard, kFormats,
                         [](const ::testing::TestParamInfo<CardFormat>& card) { return formatName(card.param); });

class TwoPassesOnCard : public ::testing::TestWithParam<CardFormat> {};

TEST_P(TwoPassesOnCard, leaveTheFolderToTheFirstAndEveryTrashedFileKeepsItsRecord)
{
    if (!testing::offersTrash(GetParam()))
        GTEST_SKIP() << testing::noTrashOn(GetParam());
    FatCard card(GetParam());
    if (!card.mounted())
        GTEST_SKIP() << card.whyNot();
    card.folder("DCIM");
    constexpr int kPairs = 12;
    for (int i = 0; i < kPairs; ++i) {
        card.file("DCIM/img_" + std::to_string(100 + i) + ".jpg", 10);
        card.file("DCIM/img_" + std::to_string(100 + i) + ".NEF", 100);
    }
    const std::string folder = card.root() + "/DCIM";
    const Desktop desktop;
    const TempTree flags;
    // The first pass stops inside its second file's move until told to go on.
    const testing::Started first = testing::startCli(
        {"--trash", "--yes", folder},
        desktop.with("withdraw#2", "touch " + flags.path("waiting") + "|await " + flags.path("go")), flags.root());
    ASSERT_GT(first.pid, 0);
    // Whatever fails below, the first pass does not outlive the test and
    // keep the card in use.
    struct Reaped {
        pid_t pid;
        bool done = false;
        ~Reaped()
        {
            if (!done) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    } reaped{first.pid};
    for (int tries = 0; tries < 1000 && !flags.exists("waiting"); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(flags.exists("waiting")) << readAll(first.errPath);

    const CliRun second = runCli({"--trash", "--yes", folder}, desktop.with());
    flags.file("go");
    int status = 0;
    ASSERT_EQ(::waitpid(first.pid, &status, 0), first.pid);
    reaped.done = true;
    const std::string firstErr = readAll(first.errPath);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << firstErr;
    EXPECT_EQ(second.status, 1) << second.err;
    EXPECT_EQ(count(second.err, ": another Pairsweep pass is working here\n"), std::size_t{kPairs - 1}) << second.err;
    for (int i = 0; i < kPairs; ++i) {
        const std::string stem = folder + "/img_" + std::to_string(100 + i);
        EXPECT_EQ(::access((stem + ".NEF").c_str(), F_OK), 0) << stem;
        EXPECT_NE(::access((stem + ".jpg").c_str(), F_OK), 0) << stem;
    }
    const std::string trash = card.root() + "/.Trash-" + std::to_string(::geteuid());
    EXPECT_EQ(testing::directoryOrder(trash + "/files").size(), std::size_t{kPairs});
    EXPECT_TRUE(testing::trashIsWhole(trash));
}

INSTANTIATE_TEST_SUITE_P(Cards, TwoPassesOnCard, kFormats,
                         [](const ::testing::TestParamInfo<CardFormat>& card) { return formatName(card.param); });

// A photo of the listed size written under a listed name in the very second
// the listed one was: on a medium that keeps no numbers and whole seconds,
// its name, size and time say it is the listed file. What it begins with
// does not, and that was read at the scan of a file as new as this.
class SameSecondPhoto : public ::testing::TestWithParam<CardAndAct> {};

TEST_P(SameSecondPhoto, writtenUnderAListedNameWithItsTimeStaysAndTheRestGo)
{
    const auto& [format, act] = GetParam();
    if (act == "--trash" && !testing::offersTrash(format))
        GTEST_SKIP() << testing::noTrashOn(format);
    FatCard card(format);
    if (!card.mounted())
        GTEST_SKIP() << card.whyNot();
    card.folder("DCIM");
    const long now = static_cast<long>(std::time(nullptr));
    card.file("DCIM/x.jpg", 12, now);
    card.file("DCIM/x.NEF", 100, now);
    card.file("DCIM/y.jpg", 12, now);
    card.file("DCIM/y.NEF", 100, now);
    const std::string folder = card.root() + "/DCIM";
    const Desktop desktop;
    const CliRun run = testing::runOnTerminal({act, folder}, "y\n", desktop.with(), "[y/n]", [&] {
        // Another program writes a new photo of the same size, renamed over
        // the listed name, and gives it the listed one's time.
        struct stat listed {};
        ::stat((folder + "/x.jpg").c_str(), &listed);
        writeFile(folder + "/x.part", "a new photo");
        writeFile(folder + "/x.part", "a new photo!");
        const timespec times[2] = {listed.st_mtim, listed.st_mtim};
        ::utimensat(AT_FDCWD, (folder + "/x.part").c_str(), times, 0);
        ::rename((folder + "/x.part").c_str(), (folder + "/x.jpg").c_str());
    });
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("x.jpg: changed since the scan"), std::string::npos) << run.out;
    EXPECT_EQ(contentOf(folder + "/x.jpg"), "a new photo!");
    EXPECT_NE(::access((folder + "/y.jpg").c_str(), F_OK), 0);
    EXPECT_EQ(::access((folder + "/x.NEF").c_str(), F_OK), 0);
    EXPECT_EQ(::access((folder + "/y.NEF").c_str(), F_OK), 0);
}

INSTANTIATE_TEST_SUITE_P(Cards, SameSecondPhoto, ::testing::Combine(kFormats, ::testing::Values("--delete", "--trash")),
                         [](const ::testing::TestParamInfo<CardAndAct>& card) {
                             return formatName(std::get<0>(card.param)) + std::get<1>(card.param).substr(2);
                         });

// --trash killed after it claimed a name in the trash, before what claimed it
// took the name: the record's name, or the file's. The next run clears the
// claim, and the record beside a file that never arrived, and the photo goes
// to the trash whole, with one record.
class KilledAtATrashClaim : public ::testing::TestWithParam<std::tuple<CardFormat, std::string>> {};

TEST_P(KilledAtATrashClaim, leavesNothingTheNextRunDoesNotClear)
{
    const auto& [format, killedAt] = GetParam();
    FatCard card(format);
    if (!card.mounted())
        GTEST_SKIP() << card.whyNot();
    card.folder("DCIM");
    card.write("DCIM/x.jpg", "the listed photo");
    card.file("DCIM/x.NEF", 100);
    const std::string folder = card.root() + "/DCIM";
    const std::string trash = card.root() + "/.Trash-" + std::to_string(::geteuid());
    const Desktop desktop;
    RunOptions options = desktop.with();
    options.environment["PAIRSWEEP_STANDIN_KILL_AT"] = killedAt;
    const CliRun killed = runCli({"--trash", "--yes", folder}, options);
    ASSERT_NE(desktop.did().find("killed at " + killedAt), std::string::npos) << desktop.did() << killed.err;
    ASSERT_EQ(contentOf(folder + "/x.jpg"), "the listed photo");

    const CliRun next = runCli({"--trash", "--yes", folder}, desktop.with());
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_NE(::access((folder + "/x.jpg").c_str(), F_OK), 0);
    EXPECT_TRUE(testing::trashIsWhole(trash)) << testing::directoryOrder(trash + "/info").size() << " records";
    EXPECT_EQ(testing::directoryOrder(trash + "/files"), std::vector<std::string>{"x.jpg"});
    EXPECT_EQ(contentOf(trash + "/files/x.jpg"), "the listed photo");
}

INSTANTIATE_TEST_SUITE_P(Cards, KilledAtATrashClaim,
                         ::testing::Combine(::testing::Values(CardFormat::Fat, CardFormat::Exfat),
                                            ::testing::Values("renameat#1", "renameat#2")),
                         [](const ::testing::TestParamInfo<std::tuple<CardFormat, std::string>>& card) {
                             return formatName(std::get<0>(card.param))
                                    + (std::get<1>(card.param) == "renameat#1" ? "RecordsName" : "FilesName");
                         });

// A move back by copy killed right after it claimed the name, before its
// first byte: the name holds an empty file, the photo is aside. Until that
// file has been left alone a while, another program may be writing it, and
// the scan says what the name holds; then the scan takes it for the claim it
// is and puts the photo back.
class KilledAtTheCopysClaim : public ::testing::TestWithParam<CardFormat> {};

TEST_P(KilledAtTheCopysClaim, holdsThePhotoAsideUntilTheEmptyClaimIsOldThenPutsItBack)
{
    FatCard card(GetParam());
    if (!card.mounted())
        GTEST_SKIP() << card.whyNot();
    card.folder("DCIM");
    card.write("DCIM/x.jpg", "the listed photo");
    card.file("DCIM/x.NEF", 100);
    const std::string folder = card.root() + "/DCIM";
    const Desktop desktop;
    RunOptions options = desktop.with("withdraw#1", "unlink %D/%S.NEF");
    options.environment["PAIRSWEEP_STANDIN_KILL_AT"] = "write:x.jpg#1";
    const CliRun killed = runCli({"--delete", "--yes", folder}, options);
    ASSERT_NE(desktop.did().find("killed at write:x.jpg#1"), std::string::npos) << desktop.did() << killed.err;
    ASSERT_EQ(contentOf(folder + "/x.jpg"), "");

    const CliRun soon = runCli({folder}, desktop.with());
    EXPECT_NE(soon.err.find("x.jpg: its name holds an empty file"), std::string::npos) << soon.err;
    EXPECT_EQ(contentOf(folder + "/x.jpg"), "");

    const timespec longAgo[2] = {{std::time(nullptr) - 120, 0}, {std::time(nullptr) - 120, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder + "/x.jpg").c_str(), longAgo, 0), 0);
    const CliRun later = runCli({folder}, desktop.with());
    EXPECT_EQ(later.status, 0) << later.err;
    EXPECT_NE(later.err.find("pairsweep-cli: put back " + folder + "/x.jpg"), std::string::npos) << later.err;
    EXPECT_EQ(contentOf(folder + "/x.jpg"), "the listed photo");
    for (const std::string& entry : testing::directoryOrder(folder))
        EXPECT_FALSE(entry.starts_with(".pairsweep-aside-")) << entry;
}

INSTANTIATE_TEST_SUITE_P(Cards, KilledAtTheCopysClaim, ::testing::Values(CardFormat::Fat, CardFormat::Exfat),
                         [](const ::testing::TestParamInfo<CardFormat>& card) { return formatName(card.param); });

// Where no trash can be had on the medium, --trash leaves every file where it
// is with the reason, and leaves nothing of its own behind: no record, no
// claim, no private folder.
class NoTrashOnShare : public ::testing::TestWithParam<CardFormat> {};

TEST_P(NoTrashOnShare, leavesEveryFileWithTheReasonAndNothingOfItsOwn)
{
    FatCard card(GetParam());
    if (!card.mounted())
        GTEST_SKIP() << card.whyNot();
    card.folder("DCIM");
    for (int i = 0; i < 3; ++i) {
        card.file("DCIM/img_" + std::to_string(i) + ".jpg", 10);
        card.file("DCIM/img_" + std::to_string(i) + ".NEF", 100);
    }
    const Desktop desktop;
    const CliRun run = runCli({"--trash", "--yes", card.root() + "/DCIM"}, desktop.with());
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(count(run.err, ": Unable to find or create trash directory: "), 3u) << run.err;
    EXPECT_NE(run.err.find("0 JPEG file(s) moved to the trash"), std::string::npos) << run.err;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(::access((card.root() + "/DCIM/img_" + std::to_string(i) + ".jpg").c_str(), F_OK), 0) << i;
    // On the server, where the share's every folder is seen as it is.
    const std::vector<std::string> left = testing::directoryOrder(card.serverPath("DCIM"));
    EXPECT_EQ(left.size(), 6u);
    for (const std::string& entry : left)
        EXPECT_TRUE(entry.starts_with("img_")) << entry;
    for (const std::string& entry : testing::directoryOrder(card.serverPath("")))
        EXPECT_EQ(entry, "DCIM");
}

INSTANTIATE_TEST_SUITE_P(Shares, NoTrashOnShare, ::testing::Values(CardFormat::Smbnetfs),
                         [](const ::testing::TestParamInfo<CardFormat>& card) { return formatName(card.param); });

}  // namespace
}  // namespace pairsweep
