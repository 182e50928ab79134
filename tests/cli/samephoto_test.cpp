// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// A JPEG file goes only while its RAW file is not provably another photo, and
// an orphaned RAW file takes its sidecar files to the trash with it.
#include "capturefiles.h"
#include "clirun.h"
#include "temptree.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace pairsweep {
namespace {

using testing::CaptureTags;
using testing::CliRun;
using testing::readAll;
using testing::runCli;
using testing::RunOptions;
using testing::TempTree;

const CaptureTags kBodyA{"2024:05:01 10:00:00", "20", "NIKON CORPORATION", "NIKON D850", "3004567"};
const CaptureTags kBodyB{"2024:05:01 14:23:10", "05", "NIKON CORPORATION", "NIKON D850", "3009999"};

// Two bodies' cards copied into one folder, a counter that wrapped, a true
// pair, a pair without capture data, and a pair where only the JPEG file
// says when it was shot.
struct MixedCards {
    TempTree tree;
    MixedCards()
    {
        tree.write("dsc_0001.jpg", testing::jpegWithCapture(kBodyA));
        tree.write("dsc_0001.NEF", testing::tiffRawWithCapture(kBodyB));
        tree.write("dsc_0003.jpg", testing::jpegWithCapture({"2024:11:20 09:00:00", "", "", "", ""}));
        tree.write("dsc_0003.NEF", testing::tiffRawWithCapture({"2024:03:02 17:45:00", "", "", "", ""}));
        tree.write("dsc_0004.jpg", testing::jpegWithCapture(kBodyA));
        tree.write("dsc_0004.NEF", testing::tiffRawWithCapture(kBodyA));
        tree.file("dsc_0005.jpg", 100);
        tree.file("dsc_0005.NEF", 1000);
        tree.write("dsc_0006.jpg", testing::jpegWithCapture(kBodyA));
        tree.file("dsc_0006.NEF", 1000);
    }
};

RunOptions desktop(const TempTree& home)
{
    return {{{"HOME", home.root()}, {"XDG_DATA_HOME", home.path("data")}}};
}

class SamePhotoInEveryMode : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(SamePhotoInEveryMode, aRawFileThatIsAnotherPhotoKeepsItsJpegFile)
{
    const MixedCards cards;
    const TempTree home;
    std::vector<std::string> args = GetParam();
    args.insert(args.end(), {"--yes", cards.tree.root()});
    const CliRun run = runCli(args, desktop(home));

    EXPECT_EQ(run.status, 1) << run.err;
    for (const char* name : {"dsc_0001.jpg", "dsc_0003.jpg"}) {
        EXPECT_TRUE(cards.tree.exists(name)) << name;
        EXPECT_NE(run.err.find(cards.tree.path(name) + ": its RAW file is another photo"), std::string::npos)
            << run.err;
    }
    // What the names alone decided before goes as before.
    for (const char* name : {"dsc_0004.jpg", "dsc_0005.jpg"})
        EXPECT_FALSE(cards.tree.exists(name)) << name << "\n" << run.err;
    // A JPEG file that says when it was shot outlives a RAW file that says
    // nothing: that may be the only good copy.
    EXPECT_TRUE(cards.tree.exists("dsc_0006.jpg"));
    EXPECT_NE(run.err.find(cards.tree.path("dsc_0006.jpg") + ": its RAW file says nothing of its shot"),
              std::string::npos)
        << run.err;
    for (const char* name : {"dsc_0001.NEF", "dsc_0003.NEF", "dsc_0004.NEF", "dsc_0005.NEF", "dsc_0006.NEF"})
        EXPECT_TRUE(cards.tree.exists(name)) << name;
}

TEST_P(SamePhotoInEveryMode, strictPairsKeepsEveryJpegFileNotShownToBeItsRawFilesShot)
{
    const MixedCards cards;
    const TempTree home;
    std::vector<std::string> args = GetParam();
    args.insert(args.end(), {"--strict-pairs", "--yes", cards.tree.root()});
    const CliRun run = runCli(args, desktop(home));

    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_FALSE(cards.tree.exists("dsc_0004.jpg")) << run.err;
    EXPECT_TRUE(cards.tree.exists("dsc_0005.jpg"));
    EXPECT_NE(run.err.find(cards.tree.path("dsc_0005.jpg") + ": its RAW file is not shown to be the same photo"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(cards.tree.exists("dsc_0006.jpg"));
    EXPECT_NE(run.err.find(cards.tree.path("dsc_0001.jpg") + ": its RAW file is another photo"), std::string::npos)
        << run.err;
}

INSTANTIATE_TEST_SUITE_P(Modes, SamePhotoInEveryMode,
                         ::testing::Values(std::vector<std::string>{"--delete"}, std::vector<std::string>{"--trash"},
                                           std::vector<std::string>{"-i", "--delete"},
                                           std::vector<std::string>{"-r", "-i", "--any-raw", "--trash"},
                                           std::vector<std::string>{"-e", "NEF", "-e", "CR2", "--delete"}));

TEST(SamePhoto, anotherPhotosRawFileAmongSeveralOfTheNameIsPassedForTheOneThatHoldsTheShot)
{
    TempTree tree;
    tree.write("a.jpg", testing::jpegWithCapture(kBodyA));
    tree.write("a.NEF", testing::tiffRawWithCapture(kBodyB));
    tree.write("a.CR2", testing::tiffRawWithCapture(kBodyA));
    tree.write("b.jpg", testing::jpegWithCapture(kBodyA));
    tree.write("b.NEF", testing::tiffRawWithCapture(kBodyB));
    tree.write("b.CR2", testing::tiffRawWithCapture(kBodyB));
    const CliRun run = runCli({"-e", "NEF", "-e", "CR2", "--delete", "--yes", tree.root()});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_FALSE(tree.exists("a.jpg")) << run.err;
    EXPECT_TRUE(tree.exists("b.jpg"));
    EXPECT_NE(run.err.find(tree.path("b.jpg") + ": its RAW file is another photo"), std::string::npos) << run.err;
}

TEST(SamePhoto, aRawFileReplacedAfterItsHeaderWasReadKeepsTheJpegFile)
{
    // Another program puts another photo in the RAW file's place between the
    // reading of its header (its first status read) and its last lookup.
    TempTree tree;
    tree.write("a.jpg", testing::jpegWithCapture(kBodyA));
    tree.write("a.NEF", testing::tiffRawWithCapture(kBodyA));
    tree.write("other.NEF", testing::tiffRawWithCapture(kBodyB));
    const TempTree home;
    RunOptions options = desktop(home);
    options.environment["LD_PRELOAD"] = PAIRSWEEP_STANDIN;
    options.environment["ASAN_OPTIONS"] = "verify_asan_link_order=0";
    options.environment["PAIRSWEEP_STANDIN_LOG"] = home.path("standin.log");
    options.environment["PAIRSWEEP_STANDIN_AT"] = "fstatat:a.NEF#2";
    options.environment["PAIRSWEEP_STANDIN_DO"] = "rename " + tree.path("other.NEF") + " " + tree.path("a.NEF");
    const CliRun run = runCli({"--delete", "--yes", tree.root()}, options);

    ASSERT_EQ(readAll(home.path("standin.log")),
              "did: rename " + tree.path("other.NEF") + " " + tree.path("a.NEF") + "\n");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(tree.exists("a.jpg"));
    EXPECT_NE(run.err.find(tree.path("a.jpg") + ": its RAW file changed while it was checked"), std::string::npos)
        << run.err;
}

// An orphaned RAW file's sidecars: its own, the one its name shares, in any
// case of the endings; and sidecars whose RAW file stays.
TEST(Sidecars, goToTheTrashWithTheirRawFileEachWithItsOwnRecord)
{
    TempTree tree;
    tree.file("keep.jpg");
    tree.file("keep.NEF", 1);
    tree.file("keep.xmp", 7);  // beside a pair: never touched
    tree.file("DSC_0002.NEF", 30);
    tree.file("DSC_0002.NEF.xmp", 3);
    tree.file("DSC_0002.xmp", 4);  // the 5-star rating
    tree.file("DSC_0007.NEF", 30);
    tree.file("DSC_0007.nef.XMP", 5);
    // Two RAW files of one name: their shared sidecar goes with the last.
    tree.file("DSC_0008.NEF", 30);
    tree.file("DSC_0008.CR2", 30);
    tree.file("DSC_0008.Xmp", 6);
    // An orphan that stays, for its JPEG file cannot be looked up: its
    // sidecars stay with it.
    tree.file("DSC_0009.NEF", 30);
    tree.file("DSC_0009.NEF.xmp", 8);
    tree.file("DSC_0009.xmp", 9);
    const TempTree home;
    RunOptions options = desktop(home);
    options.environment["LD_PRELOAD"] = PAIRSWEEP_STANDIN;
    options.environment["ASAN_OPTIONS"] = "verify_asan_link_order=0";
    options.environment["PAIRSWEEP_STANDIN_FAIL"] = "DSC_0009.JPG=5";
    options.environment["PAIRSWEEP_STANDIN_LOG"] = home.path("standin.log");
    const CliRun run = runCli({"--orphans", "-e", "NEF", "-e", "CR2", "--trash", "--yes", tree.root()}, options);

    ASSERT_NE(readAll(home.path("standin.log")).find("refused: DSC_0009.JPG"), std::string::npos);
    EXPECT_EQ(run.status, 1) << run.err;
    // Listed, each sidecar before the RAW file it goes after.
    const auto at = [&](const char* name) { return run.out.find(tree.path(name) + "\n"); };
    for (const char* name : {"DSC_0002.NEF.xmp", "DSC_0002.xmp", "DSC_0007.nef.XMP", "DSC_0008.Xmp"})
        EXPECT_NE(at(name), std::string::npos) << name << "\n" << run.out;
    EXPECT_LT(at("DSC_0002.NEF.xmp"), at("DSC_0002.NEF"));
    EXPECT_LT(at("DSC_0002.xmp"), at("DSC_0002.NEF"));
    EXPECT_EQ(at("keep.xmp"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("5 RAW file(s) and 6 sidecar file(s) found."), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("4 RAW file(s) and 4 sidecar file(s) moved to the trash\n"), std::string::npos) << run.err;

    const std::string trash = home.path("data/Trash");
    EXPECT_TRUE(testing::trashIsWhole(trash));
    for (const char* name : {"DSC_0002.NEF", "DSC_0002.NEF.xmp", "DSC_0002.xmp", "DSC_0007.NEF", "DSC_0007.nef.XMP",
                             "DSC_0008.NEF", "DSC_0008.CR2", "DSC_0008.Xmp"}) {
        EXPECT_FALSE(tree.exists(name)) << name;
        // Restorable: its record names where it was.
        EXPECT_NE(readAll(trash + "/info/" + name + ".trashinfo").find("Path=" + tree.path(name)), std::string::npos)
            << name;
    }
    for (const char* name : {"keep.xmp", "DSC_0009.NEF", "DSC_0009.NEF.xmp", "DSC_0009.xmp"})
        EXPECT_TRUE(tree.exists(name)) << name;
    EXPECT_NE(run.err.find(tree.path("DSC_0009.NEF") + ": Input/output error"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(tree.path("DSC_0009.NEF.xmp") + ": its RAW file stays"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(tree.path("DSC_0009.xmp") + ": its RAW file stays"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace pairsweep

namespace pairsweep {
namespace {

// One pair whose files disagree, or whose RAW file cannot say what it
// holds, beside a true pair that goes: the JPEG file stays, with its reason.
struct Disagreement {
    const char* name;
    std::string jpeg;                          // the JPEG file's bytes
    std::function<void(const TempTree&)> raw;  // makes x.NEF
    const char* reason;
};

const CaptureTags kNoClock{"0000:00:00 00:00:00", "", "NIKON CORPORATION", "NIKON D850", "3004567"};

std::vector<Disagreement> disagreements()
{
    const auto bytes = [](std::string content) {
        return [content](const TempTree& tree) { tree.write("x.NEF", content); };
    };
    return {
        {"clocksNeverSetOtherSerial", testing::jpegWithCapture(kNoClock),
         bytes(testing::tiffRawWithCapture({"0000:00:00 00:00:00", "", "NIKON CORPORATION", "NIKON D850", "3009999"})),
         "its RAW file is another photo"},
        {"noTimeInTheJpegOtherModel", testing::jpegWithCapture({"", "", "NIKON CORPORATION", "NIKON D850", ""}),
         bytes(testing::tiffRawWithCapture({"", "", "NIKON CORPORATION", "NIKON Z 9", ""})),
         "its RAW file is another photo"},
        {"serialAfterALargeMakerNote", testing::jpegWithCapture(kBodyA),
         bytes(testing::tiffRawWithMakerNote({kBodyA.time, kBodyA.subSeconds, kBodyA.make, kBodyA.model, "3009999"},
                                             200 * 1024)),
         "its RAW file is another photo"},
        {"rw2OfAnotherModel", testing::jpegWithCapture({"2024:05:01 10:00:00", "", "Panasonic", "DC-G9", ""}),
         bytes(testing::rw2WithCapture({"2024:05:01 10:00:00", "", "Panasonic", "DC-S5", ""})),
         "its RAW file is another photo"},
        {"emptyRawFile", testing::jpegWithCapture(kBodyA), bytes(""), "its RAW file is empty or no file"},
        {"truncatedRawFile", testing::jpegWithCapture(kBodyA), bytes(testing::tiffRawWithCapture(kBodyA).substr(0, 6)),
         "its RAW file says nothing of its shot"},
        {"videoHeaderAsRawFile", testing::jpegWithCapture(kBodyA), bytes(testing::asfHeader()),
         "its RAW file says nothing of its shot"},
        {"textAsRawFile", testing::jpegWithCapture(kBodyA), bytes(std::string(4000, 't')),
         "its RAW file says nothing of its shot"},
        {"folderAsRawFile", testing::jpegWithCapture(kBodyA), [](const TempTree& tree) { tree.folder("x.NEF"); },
         "its RAW file is empty or no file"},
        {"fifoAsRawFile", testing::jpegWithCapture(kBodyA),
         [](const TempTree& tree) { ASSERT_EQ(::mkfifo(tree.path("x.NEF").c_str(), 0644), 0); },
         "its RAW file is empty or no file"},
    };
}

class DisagreeingPair : public ::testing::TestWithParam<Disagreement> {};

TEST_P(DisagreeingPair, keepsItsJpegFileWhileTheTruePairGoes)
{
    const Disagreement& c = GetParam();
    TempTree tree;
    tree.write("x.jpg", c.jpeg);
    c.raw(tree);
    tree.write("t.jpg", testing::jpegWithCapture(kBodyB));
    tree.write("t.NEF", testing::tiffRawWithCapture(kBodyB));
    const TempTree home;
    // The default rule lists a folder or a FIFO in the RAW file's place; the
    // camera rules take only regular files for RAW files.
    const CliRun run = runCli({"--delete", "--yes", tree.root()}, desktop(home));

    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(tree.exists("x.jpg")) << run.err;
    EXPECT_NE(run.err.find(tree.path("x.jpg") + ": " + c.reason), std::string::npos) << run.err;
    EXPECT_FALSE(tree.exists("t.jpg")) << run.err;
    EXPECT_TRUE(tree.exists("x.NEF"));
    EXPECT_TRUE(tree.exists("t.NEF"));
}

INSTANTIATE_TEST_SUITE_P(Cases, DisagreeingPair, ::testing::ValuesIn(disagreements()),
                         [](const ::testing::TestParamInfo<Disagreement>& c) { return std::string(c.param.name); });

TEST(SamePhoto, aHeaderThatOnceHungTheReaderEndsThePassWithItsPairKept)
{
    // The video header that sent the library the program once used into an
    // endless loop, as a RAW file among many true pairs.
    TempTree tree;
    tree.write("x.jpg", testing::jpegWithCapture(kBodyA));
    tree.write("x.NEF", testing::asfHeader());
    for (int i = 0; i < 40; ++i) {
        tree.write("p" + std::to_string(i) + ".jpg", testing::jpegWithCapture(kBodyB));
        tree.write("p" + std::to_string(i) + ".NEF", testing::tiffRawWithCapture(kBodyB));
    }
    const TempTree home;
    const CliRun run = runCli({"-i", "--any-raw", "--delete", "--yes", tree.root()}, desktop(home));
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(tree.exists("x.jpg"));
    EXPECT_NE(run.err.find(tree.path("x.jpg") + ": its RAW file says nothing of its shot"), std::string::npos)
        << run.err;
    for (int i = 0; i < 40; ++i)
        EXPECT_FALSE(tree.exists("p" + std::to_string(i) + ".jpg")) << i;
}

}  // namespace
}  // namespace pairsweep
