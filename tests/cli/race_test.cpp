// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// --delete and --trash while another process changes the tree in the middle
// of the removal: a stand-in, preloaded, makes the change at a fixed point
// and writes down what it did, so that each test knows its race took place.
#include "clirun.h"
#include "fatcard.h"
#include "temptree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <unistd.h>

namespace pairsweep {
namespace {

using testing::CliRun;
using testing::count;
using testing::Desktop;
using testing::readAll;
using testing::runCli;
using testing::RunOptions;
using testing::TempTree;
using testing::trashes;

std::string joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// The moment the first file leaves its name, whichever act it is: inside
// that very call, before it takes effect.
std::string firstAct(const std::vector<std::string>& /*mode*/)
{
    return "withdraw#1";
}

// The order in which the pass meets a folder's listed files: the last listed
// first.
std::vector<std::string> passOrder(const TempTree& tree, const std::vector<std::string>& names)
{
    std::vector<std::string> order;
    for (const std::string& name : testing::directoryOrder(tree.root()))
        if (std::find(names.begin(), names.end(), name) != names.end())
            order.insert(order.begin(), name);
    return order;
}

const std::vector<std::vector<std::string>> kJpegModes = {
    {"--delete"},
    {"--trash"},
    {"-i", "--delete"},
    {"-i", "--trash"},
    {"--any-raw", "--delete"},
    {"--any-raw", "--trash"},
    {"-e", "NEF", "-e", "CR2", "--delete"},
};

class EveryJpegMode : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(EveryJpegMode, aRawFileRemovedAsTheFirstFileLeavesItsNameKeepsEveryJpegFile)
{
    // As a sync client deleting culled RAW files does while the pass runs:
    // inside the first file's own move, before it takes effect.
    TempTree tree;
    const std::vector<std::string> stems{"a", "b", "c", "e"};
    std::string steps;
    for (const std::string& stem : stems) {
        tree.file(stem + ".jpg", 4);
        tree.file(stem + ".NEF", 40);
        steps += (steps.empty() ? "unlink " : "|unlink ") + tree.path(stem + ".NEF");
    }
    const Desktop desktop;
    std::vector<std::string> args = GetParam();
    args.insert(args.end(), {"--yes", tree.root()});
    const CliRun run = runCli(args, desktop.with(firstAct(GetParam()), steps));

    ASSERT_EQ(count(desktop.did(), "did: unlink"), 4u) << desktop.did();
    EXPECT_EQ(run.status, 1) << run.err;
    // The file in hand left its name after its RAW file went: it comes back.
    for (const std::string& stem : stems) {
        EXPECT_TRUE(tree.exists(stem + ".jpg")) << stem << "\n" << run.err;
        EXPECT_NE(run.err.find(tree.path(stem + ".jpg") + ": its RAW file is gone"), std::string::npos) << run.err;
    }
    EXPECT_EQ(testing::directoryOrder(tree.root()).size(), 4u) << "nothing left aside";
    if (trashes(GetParam())) {
        EXPECT_TRUE(desktop.trashed().empty());
    }
}

TEST_P(EveryJpegMode, aRawFileThatCannotBeLookedUpKeepsItsJpegFileWithTheSystemsReason)
{
    TempTree tree;
    for (const char* stem : {"a", "b"}) {
        tree.file(std::string(stem) + ".jpg", 4);
        tree.file(std::string(stem) + ".NEF", 40);
    }
    const Desktop desktop;
    RunOptions options = desktop.with("", "");
    options.environment["PAIRSWEEP_STANDIN_FAIL"] = "b.NEF=5";  // EIO
    std::vector<std::string> args = GetParam();
    args.insert(args.end(), {"--yes", tree.root()});
    const CliRun run = runCli(args, options);

    ASSERT_NE(desktop.did().find("refused: b.NEF"), std::string::npos) << desktop.did();
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_FALSE(tree.exists("a.jpg")) << run.err;
    EXPECT_TRUE(tree.exists("b.jpg"));
    EXPECT_NE(run.err.find(tree.path("b.jpg") + ": Input/output error"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("its RAW file is gone"), std::string::npos) << run.err;
}

TEST_P(EveryJpegMode, aFolderSwappedForALinkAtTheMoveSendsNoFileThatWasNeverListed)
{
    TempTree tree;
    tree.folder("T");
    tree.folder("T/sub");
    tree.folder("OTHER");
    for (const char* stem : {"x", "y"}) {
        tree.file("T/sub/" + std::string(stem) + ".jpg", 6);
        tree.file("T/sub/" + std::string(stem) + ".NEF", 60);
        tree.file("OTHER/" + std::string(stem) + ".jpg", 9);
        tree.file("OTHER/" + std::string(stem) + ".NEF", 90);
    }
    const Desktop desktop;
    std::vector<std::string> args = GetParam();
    args.insert(args.end(), {"-r", "--yes", tree.path("T")});
    const CliRun run =
        runCli(args, desktop.with(firstAct(GetParam()), "rename " + tree.path("T/sub") + " " + tree.path("T/sub.orig")
                                                            + "|symlink ../OTHER " + tree.path("T/sub")));

    ASSERT_EQ(count(desktop.did(), "did: "), 2u) << desktop.did();
    // The files the link leads to were never listed: untouched.
    for (const char* name : {"OTHER/x.jpg", "OTHER/y.jpg", "OTHER/x.NEF", "OTHER/y.NEF"})
        EXPECT_TRUE(tree.exists(name)) << name << "\n" << run.err;
    // Whatever went is a listed file: 6 bytes, from the folder that was read.
    for (const std::string& name : desktop.trashed())
        EXPECT_EQ(readAll(desktop.home.path("data/Trash/files/" + name)).size(), 6u) << name;
    EXPECT_TRUE(tree.exists("T/sub.orig/x.NEF"));
    EXPECT_TRUE(tree.exists("T/sub.orig/y.NEF"));
}

INSTANTIATE_TEST_SUITE_P(Modes, EveryJpegMode, ::testing::ValuesIn(kJpegModes),
                         [](const ::testing::TestParamInfo<std::vector<std::string>>& mode) {
                             std::string name;
                             for (const std::string& word : mode.param)
                                 for (const char c : word)
                                     if (std::isalnum(static_cast<unsigned char>(c)))
                                         name += c;
                             return name;
                         });

// The camera rules, which name the RAW files as the scan found them.
class EveryReadingMode : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(EveryReadingMode, aJpegFileRewrittenAsItLeavesItsNameComesBack)
{
    TempTree tree;
    for (const char* stem : {"a", "b", "c"}) {
        tree.file(std::string(stem) + ".jpg", 4);
        tree.file(std::string(stem) + ".NEF", 40);
    }
    // The first file the pass meets, rewritten in place inside its own move,
    // after its header was read and before the move takes effect.
    const std::string first = passOrder(tree, {"a.jpg", "b.jpg", "c.jpg"}).front();
    const Desktop desktop;
    std::vector<std::string> args = GetParam();
    args.insert(args.end(), {"--yes", tree.root()});
    const CliRun run = runCli(args, desktop.with("withdraw#1", "rewrite " + tree.path(first)));

    ASSERT_EQ(desktop.did(), "did: rewrite " + tree.path(first) + "\n");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(tree.exists(first));
    EXPECT_EQ(readAll(tree.path(first)), "rewritten by another program");
    EXPECT_NE(run.err.find(tree.path(first) + ": changed since the scan"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("2 JPEG file(s)"), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Modes, EveryReadingMode,
                         ::testing::Values(std::vector<std::string>{"-i", "--delete"},
                                           std::vector<std::string>{"-i", "--trash"},
                                           std::vector<std::string>{"--any-raw", "--delete"}));

TEST(TrashRace, aNewPhotoRenamedOverTheListedOneAtItsMoveEndsUpBackInPlace)
{
    for (const std::vector<std::string>& mode : {std::vector<std::string>{"--trash"}, {"-i", "--trash"}}) {
        TempTree tree;
        for (const char* stem : {"a", "b"}) {
            tree.file(std::string(stem) + ".jpg", 4);
            tree.file(std::string(stem) + ".NEF", 40);
        }
        tree.folder(".incoming");
        tree.file(".incoming/new.jpg", 12);
        const std::string first = passOrder(tree, {"a.jpg", "b.jpg"}).front();
        const Desktop desktop;
        std::vector<std::string> args = mode;
        args.insert(args.end(), {"--yes", tree.root()});
        const CliRun run = runCli(
            args, desktop.with("withdraw#1", "rename " + tree.path(".incoming/new.jpg") + " " + tree.path(first)));

        ASSERT_EQ(count(desktop.did(), "did: rename"), 1u) << desktop.did();
        EXPECT_EQ(run.status, 1) << joined(mode) << "\n" << run.err;
        // The new photo is back where it was put, and nothing of it is in
        // the trash.
        EXPECT_EQ(readAll(tree.path(first)).size(), 12u) << run.err;
        EXPECT_NE(run.err.find(tree.path(first) + ": changed since the scan"), std::string::npos) << run.err;
        EXPECT_EQ(desktop.trashed().size(), 1u) << run.err;
        EXPECT_TRUE(testing::trashIsWhole(desktop.home.path("data/Trash")));
    }
}

// Orphans: a JPEG file that appears beside an orphaned RAW file, under any
// spelling, after its folder was read.
class OrphanRace : public ::testing::TestWithParam<bool> {};

TEST_P(OrphanRace, aJpegFileOfAnySpellingAppearingBesideAnOrphanKeepsIt)
{
    const bool kernelWatches = GetParam();
    TempTree tree;
    tree.file("keep.jpg");
    tree.file("keep.NEF", 1);
    std::string steps;
    // None of these is a spelling a lookup of the usual four would find.
    const std::vector<std::pair<std::string, std::string>> orphans{
        {"x.NEF", "X.jpg"}, {"a.NEF", "A.Jpg"}, {"b.nef", "B.jPeG"}};
    for (const auto& [raw, jpeg] : orphans) {
        tree.file(raw, 10);
        steps += (steps.empty() ? "touch " : "|touch ") + tree.path(jpeg);
    }
    const std::vector<std::string> order = passOrder(tree, {"x.NEF", "a.NEF", "b.nef"});
    const Desktop desktop;
    RunOptions options = desktop.with("withdraw#1", steps);
    if (!kernelWatches)
        options.environment["PAIRSWEEP_STANDIN_NO_INOTIFY"] = "1";
    const CliRun run = runCli({"-i", "--orphans", "--trash", "--yes", tree.root()}, options);

    ASSERT_EQ(count(desktop.did(), "did: touch"), 3u) << desktop.did();
    EXPECT_EQ(run.status, 1) << run.err;
    // Even the RAW file in hand, whose JPEG file appeared inside its own move.
    EXPECT_TRUE(desktop.trashed().empty()) << run.err;
    for (const std::string& raw : order) {
        EXPECT_TRUE(tree.exists(raw)) << raw;
        EXPECT_NE(run.err.find(tree.path(raw) + ": a JPEG file is now beside it"), std::string::npos) << run.err;
    }
    EXPECT_TRUE(tree.exists("keep.jpg"));
}

TEST_P(OrphanRace, aJpegLookupThatFailsKeepsTheOrphanWithTheSystemsReason)
{
    const bool kernelWatches = GetParam();
    TempTree tree;
    tree.file("keep.jpg");
    tree.file("keep.NEF", 1);
    tree.file("x.NEF", 10);
    tree.file("y.NEF", 10);
    const Desktop desktop;
    RunOptions options = desktop.with("", "");
    options.environment["PAIRSWEEP_STANDIN_FAIL"] = "x.JPG=5";  // EIO
    if (!kernelWatches)
        options.environment["PAIRSWEEP_STANDIN_NO_INOTIFY"] = "1";
    const CliRun run = runCli({"--orphans", "--trash", "--yes", tree.root()}, options);

    ASSERT_NE(desktop.did().find("refused: x.JPG"), std::string::npos) << desktop.did();
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(tree.exists("x.NEF"));
    EXPECT_NE(run.err.find(tree.path("x.NEF") + ": Input/output error"), std::string::npos) << run.err;
    EXPECT_EQ(desktop.trashed(), std::vector<std::string>{"y.NEF"});
}

INSTANTIATE_TEST_SUITE_P(WatchedOrReadAgain, OrphanRace, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& watched) {
                             return watched.param ? "kernelWatches" : "folderReadAgain";
                         });

// A card pulled in the middle of the pass: its FUSE driver ended, as when a
// reader is unplugged.
class PulledCard : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(PulledCard, stopsThePassAtOnceWithOneLineAndCallsNoRawFileGone)
{
    testing::FatCard card;
    if (!card.mounted())
        GTEST_SKIP() << card.whyNot();
    card.folder("DCIM");
    constexpr int kPairs = 60;
    for (int i = 0; i < kPairs; ++i) {
        card.file("DCIM/IMG_" + std::to_string(1000 + i) + ".JPG", 10);
        card.file("DCIM/IMG_" + std::to_string(1000 + i) + ".NEF", 20);
    }
    const pid_t driver = card.driver();
    ASSERT_GT(driver, 0);
    const Desktop desktop;
    // On the card the trash moves by plain renameat() after the first file:
    // FUSE cards cannot promise "no replace".
    const std::string at = trashes(GetParam()) ? "renameat#20" : "unlinkat#20";
    std::vector<std::string> args = GetParam();
    args.insert(args.end(), {"-i", "--yes", card.root() + "/DCIM"});
    const CliRun run = runCli(args, desktop.with(at, "kill " + std::to_string(driver)));

    ASSERT_EQ(desktop.did(), "did: kill " + std::to_string(driver) + "\n");
    EXPECT_EQ(run.status, 1) << run.err;
    // One line for the card, whichever call met its end; none for a file.
    EXPECT_EQ(run.err.find("its RAW file is gone"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("pairsweep-cli: not "), std::string::npos) << run.err;
    EXPECT_EQ(count(run.err, "connect"), 1u) << run.err;
    EXPECT_NE(run.err.find("pairsweep-cli: stopped: " + card.root() + "/DCIM: "), std::string::npos) << run.err;

    // Put back in, the card holds every RAW file, and every JPEG file that
    // the line says was left, once a scan has put back the file in hand
    // where the pass had withdrawn it.
    ASSERT_TRUE(card.putBack()) << card.whyNot();
    const CliRun next = runCli({"-i", card.root() + "/DCIM"}, desktop.with("", ""));
    EXPECT_EQ(next.status, 0) << next.err;
    if (!trashes(GetParam())) {
        EXPECT_NE(next.err.find(", which a stopped removal had left aside"), std::string::npos) << next.err;
    }
    int jpegFiles = 0;
    for (int i = 0; i < kPairs; ++i) {
        EXPECT_EQ(access((card.root() + "/DCIM/IMG_" + std::to_string(1000 + i) + ".NEF").c_str(), F_OK), 0) << i;
        jpegFiles += access((card.root() + "/DCIM/IMG_" + std::to_string(1000 + i) + ".JPG").c_str(), F_OK) == 0;
    }
    EXPECT_LT(jpegFiles, kPairs);
    EXPECT_NE(run.err.find("; " + std::to_string(kPairs - jpegFiles) + " file(s) done, " + std::to_string(jpegFiles)
                           + " listed file(s) left as they were\n"),
              std::string::npos)
        << run.err;
}

INSTANTIATE_TEST_SUITE_P(DeleteAndTrash, PulledCard,
                         ::testing::Values(std::vector<std::string>{"--delete"}, std::vector<std::string>{"--trash"}),
                         [](const ::testing::TestParamInfo<std::vector<std::string>>& mode) {
                             return mode.param[0].substr(2);
                         });

}  // namespace
}  // namespace pairsweep

namespace pairsweep {
namespace {

// Another program changes the tree inside every third file's own move, in
// each mode, as a sync client, an import tool or a second reader would.
struct LastInstant {
    const char* name;
    std::vector<std::string> mode;
    std::string change;  // the stand-in's step, made for the file in hand
    std::string reason;  // why each such file stays
    bool orphans = false;
};

class LastInstantChange : public ::testing::TestWithParam<LastInstant> {};

TEST_P(LastInstantChange, costsNothingAndTheRestGo)
{
    const LastInstant& c = GetParam();
    TempTree tree;
    constexpr int kFiles = 9;
    std::vector<std::string> listed;
    for (int i = 0; i < kFiles; ++i) {
        const std::string stem = "p" + std::to_string(i);
        tree.file(stem + (c.orphans ? ".NEF" : ".jpg"), 5);
        if (!c.orphans)
            tree.file(stem + ".NEF", 50);
        listed.push_back(stem + (c.orphans ? ".NEF" : ".jpg"));
    }
    if (c.orphans)
        tree.file("keep.jpg", 5);
    const Desktop desktop;
    std::vector<std::string> args = c.mode;
    args.insert(args.end(), {"--yes", tree.root()});
    const CliRun run = runCli(args, desktop.with("withdraw%3", c.change));

    // The names the stand-in acted for, from its own record.
    std::vector<std::string> changed;
    for (const std::string& name : listed)
        if (desktop.did().find(tree.path(name.substr(0, name.size() - 4))) != std::string::npos)
            changed.push_back(name);
    ASSERT_EQ(changed.size(), kFiles / 3u) << desktop.did();
    ASSERT_EQ(desktop.did().find("failed"), std::string::npos) << desktop.did();
    EXPECT_EQ(run.status, 1) << run.err;
    for (const std::string& name : listed) {
        const bool wasChanged = std::find(changed.begin(), changed.end(), name) != changed.end();
        EXPECT_EQ(tree.exists(name), wasChanged) << name << "\n" << run.err;
        if (wasChanged) {
            EXPECT_NE(run.err.find(tree.path(name) + ": " + c.reason), std::string::npos) << run.err;
        }
    }
    if (c.change.starts_with("replace")) {
        for (const std::string& name : changed)
            EXPECT_EQ(readAll(tree.path(name)), "a new photo") << name;
    }
    // Nothing is left aside, and the trash holds only what went.
    for (const std::string& entry : testing::directoryOrder(tree.root()))
        EXPECT_FALSE(entry.starts_with(".pairsweep-aside-")) << entry;
    if (trashes(c.mode)) {
        EXPECT_EQ(desktop.trashed().size(), kFiles - changed.size());
        EXPECT_TRUE(testing::trashIsWhole(desktop.home.path("data/Trash")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryMode, LastInstantChange,
    ::testing::Values(
        LastInstant{"deleteRawDeleted", {"--delete"}, "unlink %D/%S.NEF", "its RAW file is gone"},
        LastInstant{"trashRawDeleted", {"--trash"}, "unlink %D/%S.NEF", "its RAW file is gone"},
        LastInstant{
            "pairsDeleteRawDeleted", {"-i", "--any-raw", "--delete"}, "unlink %D/%S.NEF", "its RAW file is gone"},
        LastInstant{"pairsTrashRawDeleted", {"-i", "--any-raw", "--trash"}, "unlink %D/%S.NEF", "its RAW file is gone"},
        LastInstant{"deleteReplaced", {"--delete"}, "replace %D/%N", "changed since the scan"},
        LastInstant{"trashReplaced", {"--trash"}, "replace %D/%N", "changed since the scan"},
        LastInstant{"pairsDeleteReplaced", {"-i", "--any-raw", "--delete"}, "replace %D/%N", "changed since the scan"},
        LastInstant{"orphansJpegAppears",
                    {"-i", "--orphans", "--trash"},
                    "touch %D/%S.JPG",
                    "a JPEG file is now beside it",
                    true},
        LastInstant{
            "orphansReplaced", {"-i", "--orphans", "--trash"}, "replace %D/%N", "changed since the scan", true}),
    [](const ::testing::TestParamInfo<LastInstant>& c) { return std::string(c.param.name); });

// The pass killed outright at each point of a file's step; then the next
// run. Every listed photo is at its name, in the trash with its record, or
// went before the kill; none is anywhere a user would not find it.
struct KilledAt {
    const char* name;
    std::vector<std::string> mode;
    std::string at;      // killed right before this call
    std::string change;  // made at the second file's withdrawal, if any
};

class KilledStep : public ::testing::TestWithParam<KilledAt> {};

TEST_P(KilledStep, losesAndHidesNothing)
{
    const KilledAt& c = GetParam();
    TempTree tree;
    constexpr int kFiles = 4;
    for (int i = 0; i < kFiles; ++i) {
        tree.file("p" + std::to_string(i) + ".jpg", 5);
        tree.file("p" + std::to_string(i) + ".NEF", 50);
    }
    const std::vector<std::string> order = passOrder(tree, {"p0.jpg", "p1.jpg", "p2.jpg", "p3.jpg"});
    const Desktop desktop;
    RunOptions options = desktop.with(c.change.empty() ? "" : "withdraw#2", c.change);
    options.environment["PAIRSWEEP_STANDIN_KILL_AT"] = c.at;
    std::vector<std::string> args = c.mode;
    args.insert(args.end(), {"--yes", tree.root()});
    const CliRun killed = runCli(args, options);
    ASSERT_NE(desktop.did().find("killed at " + c.at), std::string::npos) << desktop.did() << killed.err;

    // The next run, a scan, puts back whatever the step had withdrawn.
    const CliRun next = runCli({tree.root()}, desktop.with("", ""));
    EXPECT_EQ(next.status, 0) << next.err;
    int atTheirNames = 0;
    int rawFiles = 0;
    for (int i = 0; i < kFiles; ++i) {
        rawFiles += tree.exists("p" + std::to_string(i) + ".NEF");
        atTheirNames += tree.exists("p" + std::to_string(i) + ".jpg");
    }
    // Only the other program removes a RAW file.
    EXPECT_EQ(rawFiles, c.change.empty() ? kFiles : kFiles - 1);
    for (const std::string& entry : testing::directoryOrder(tree.root()))
        EXPECT_FALSE(entry.starts_with(".pairsweep-aside-")) << entry;
    // The first file went before the kill, by its step; the one in hand did
    // not.
    if (trashes(c.mode)) {
        EXPECT_EQ(atTheirNames + desktop.trashed().size(), std::size_t{kFiles}) << next.err;
        // The file in hand, killed before it went back, is in the trash too.
        EXPECT_EQ(desktop.trashed().size(), c.change.empty() ? 1u : 2u);
        for (const std::string& file : desktop.trashed())
            EXPECT_EQ(::access(desktop.home.path("data/Trash/info/" + file + ".trashinfo").c_str(), F_OK), 0) << file;
    } else {
        // The first file is gone; every other one is in place.
        EXPECT_FALSE(tree.exists(order[0])) << next.err;
        for (std::size_t i = 1; i < order.size(); ++i)
            EXPECT_TRUE(tree.exists(order[i])) << order[i] << "\n" << next.err;
        EXPECT_EQ(atTheirNames, kFiles - 1) << next.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryPoint, KilledStep,
    ::testing::Values(KilledAt{"deleteBeforeTheWithdrawal", {"--delete"}, "withdraw#2", ""},
                      KilledAt{"deleteBeforeTheCommit", {"--delete"}, "unlinkat#2", ""},
                      KilledAt{"deleteBeforeThePutBack", {"--delete"}, "putback#1", "unlink %D/%S.NEF"},
                      KilledAt{"pairsDeleteBeforeTheCommit", {"-i", "--delete"}, "unlinkat#2", ""},
                      KilledAt{"trashBeforeTheWithdrawal", {"--trash"}, "withdraw#2", ""},
                      KilledAt{"trashBeforeThePutBack", {"--trash"}, "putback#1", "unlink %D/%S.NEF"}),
    [](const ::testing::TestParamInfo<KilledAt>& c) { return std::string(c.param.name); });

TEST(KilledPass, whileItsOwnFolderMovesOnLeavesItForTheNextRunToClear)
{
    // The pass takes its private folder along from one folder to the next:
    // killed right before that move (its second rename, after the first
    // file's withdrawal), the empty folder is left behind.
    TempTree tree;
    for (const char* folder : {"x", "y"}) {
        tree.folder(folder);
        tree.file(std::string(folder) + "/p.jpg", 5);
        tree.file(std::string(folder) + "/p.NEF", 50);
    }
    const Desktop desktop;
    RunOptions options = desktop.with("", "");
    options.environment["PAIRSWEEP_STANDIN_KILL_AT"] = "renameat2#2";
    const CliRun killed = runCli({"-r", "--delete", "--yes", tree.root()}, options);
    ASSERT_NE(desktop.did().find("killed at renameat2#2"), std::string::npos) << desktop.did() << killed.err;
    std::vector<std::string> left;
    for (const char* folder : {"x", "y"})
        for (const std::string& entry : testing::directoryOrder(tree.path(folder)))
            if (entry.starts_with(".pairsweep-aside-"))
                left.push_back(std::string(folder) + "/" + entry);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(testing::directoryOrder(tree.path(left.front())).empty());
    // Still in the folder whose file went, the move not made.
    const std::string firstFolder = left.front().substr(0, 1);
    EXPECT_FALSE(tree.exists(firstFolder + "/p.jpg"));
    EXPECT_TRUE(tree.exists(std::string(firstFolder == "x" ? "y" : "x") + "/p.jpg"));

    const CliRun next = runCli({"-r", tree.root()}, desktop.with("", ""));
    EXPECT_EQ(next.status, 0) << next.err;
    for (const char* folder : {"x", "y"})
        for (const std::string& entry : testing::directoryOrder(tree.path(folder)))
            EXPECT_FALSE(entry.starts_with(".pairsweep-aside-")) << folder << "/" << entry;
    // The first file went by its step; the other is in place.
    EXPECT_EQ(tree.exists("x/p.jpg") + tree.exists("y/p.jpg"), 1) << next.err;
    EXPECT_TRUE(tree.exists("x/p.NEF") && tree.exists("y/p.NEF"));
}

}  // namespace
}  // namespace pairsweep
