// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// End-to-end runs of pairsweep-cli on small trees.
#include "clirun.h"
#include "fatcard.h"
#include "loopdisk.h"
#include "swappedfolder.h"
#include "temptree.h"
#include "twopairs.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <tuple>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pairsweep {
namespace {

using testing::CliRun;
using testing::readAll;
using testing::runCli;
using testing::runOnTerminal;
using testing::RunOptions;
using testing::TempTree;
using testing::trashIsWhole;

// Those of the names that are in the folder (relative to the tree, "" for its
// root), as paths, in the order the folder's enumeration gives them: the
// order in which a listing keeps the files of one folder.
std::vector<std::string> inFolderOrder(const TempTree& tree, const std::string& folder,
                                       const std::vector<std::string>& names)
{
    // For the root the prefix stays empty, so "a.jpg" stays "a.jpg"; for the folder "sub" the name
    // "d.jpg" becomes "sub/d.jpg" before the tree's own path is put in front.
    const std::string prefix = folder.empty() ? std::string() : folder + "/";
    std::vector<std::string> paths;
    // The loop walks the directory and looks up each entry in names, not the other way round,
    // which is what gives the result the enumeration's order. A name that is not in the folder is
    // dropped silently, so the result can be shorter than names; a caller that relies on every
    // file being there has to check the size.
    for (const std::string& name : testing::directoryOrder(tree.path(folder)))
        if (std::find(names.begin(), names.end(), name) != names.end())
            paths.push_back(tree.path(prefix + name));
    return paths;
}

std::string joined(const std::vector<std::string>& lines, char end)
{
    // The end character follows each line, the last one included, as in the program's output:
    // {"a", "b"} with '\n' gives "a\nb\n", and no lines give an empty text.
    std::string text;
    for (const std::string& line : lines)
        text += line + end;
    return text;
}

// The lines of a text, sorted: for listings whose order is the directory's.
std::string sortedLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline takes off the newline and joined puts one back, so a text without a final newline
    // gains one. Comparisons therefore pass both sides through this function or build the expected
    // side with a newline after its last line.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return joined(lines, '\n');
}

// The two pairs, beside a JPEG whose companion's name only starts like one,
// a pair in a subfolder and one in a hidden subfolder.
struct PhotoTree : testing::TwoPairs {
    // The base has already built its files when this body runs, so these are added to the same
    // tree. a.jpg, b.jpg, c.jpg and their RAW files come from the base; c.jpg is paired with c.CR2
    // and so is not listed under the default extension.
    PhotoTree()
    {
        // lone.jpg has no RAW file: "lone.NEF.bak" begins with the name looked for but is not
        // equal to it. A lookup by prefix would list lone.jpg, and a delete test would then lose
        // it.
        tree.file("lone.jpg");
        tree.file("lone.NEF.bak");
        tree.folder("sub");
        tree.file("sub/d.jpg", 24);
        tree.file("sub/d.NEF", 1);
        // The pair in .cache is complete, so it is missing from the expected listings solely
        // because a recursive scan does not enter hidden subfolders.
        tree.folder(".cache");
        tree.file(".cache/e.jpg");
        tree.file(".cache/e.NEF", 1);
    }
};

// With subfolders, a folder's own files come before those of its
// subfolders; within a folder, the listing keeps the enumeration's order.
std::vector<std::string> photoTreeListing(const TempTree& tree, bool subfolders)
{
    // c.jpg, lone.jpg and .cache/e.jpg are left out on purpose: this is the listing for the
    // extension NEF, the default. Tests for other extensions spell out their own expectation.
    std::vector<std::string> listed = inFolderOrder(tree, "", {"a.jpg", "b.jpg"});
    if (subfolders)
        listed.push_back(tree.path("sub/d.jpg"));
    return listed;
}

// Three runs over one unchanged tree: flat, recursive, and recursive with another extension. Paths
// are expected on stdout and the status text on stderr, so a pipe receives nothing but paths.
TEST(Cli, listsThePairedJpegFilesInOrderAndTheLastStatusText)
{
    PhotoTree photos;
    const std::string root = photos.tree.root();

    const CliRun flat = runCli({root});
    EXPECT_EQ(flat.status, 0);
    // Guards the expectation itself. inFolderOrder drops names it does not find, so if the tree
    // lacked a.jpg or b.jpg the expected listing would shrink along with the real one and the
    // comparison below could still pass.
    ASSERT_EQ(photoTreeListing(photos.tree, false).size(), 2u);
    EXPECT_EQ(flat.out, joined(photoTreeListing(photos.tree, false), '\n'));
    EXPECT_EQ(flat.err, "2 JPEG file(s) found. Total file size: 2.86 MB\n");

    const CliRun deep = runCli({"-r", root});
    EXPECT_EQ(deep.out, joined(photoTreeListing(photos.tree, true), '\n'));
    // sub/d.jpg adds 24 bytes, too few to move a total shown in megabytes with two decimals: the
    // count goes from 2 to 3 while 2.86 MB stays.
    EXPECT_EQ(deep.err, "3 JPEG file(s) found. Total file size: 2.86 MB\n");

    // The folder is given with a trailing slash, yet the path expected below has a single one
    // between root and name. The long option spellings are exercised here too, and -r finds
    // nothing more, since c.CR2 is the one CR2 file in the tree.
    const CliRun cr2 = runCli({"--subfolders", "--extension", "CR2", root + "/"});
    EXPECT_EQ(cr2.out, root + "/c.jpg\n");
    EXPECT_EQ(cr2.err, "1 JPEG file(s) found. Total file size: 7 bytes\n");
}

TEST(Cli, verboseWritesEveryStatusTextInOrder)
{
    PhotoTree photos;
    const std::string root = photos.tree.root();
    // The whole of stderr is compared, so an extra, missing or reordered line fails. The count is
    // a running one, written after each folder: 2 after the root, 3 after sub. The hidden .cache
    // is not even announced.
    const CliRun run = runCli({"-v", "-r", "-e", "NEF", root});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "Scanning " + root + "/\n"
                       "2 JPEG file(s) found. Total file size: 2.86 MB\n"
                       "Scanning " + root + "/sub ... \n"
                       "Scanning " + root + "/sub/\n"
                       "3 JPEG file(s) found. Total file size: 2.86 MB\n");
}

TEST(Cli, onATerminalStatusIsOneLineRewrittenInPlaceAndControlCharactersAreMasked)
{
    // The folder's name holds an escape sequence, ESC ] 0 ; text BEL, with which a terminal would
    // set its window title if the name reached it unmasked. The JPEG file's 1536 bytes show the
    // unit in use: 1536 / 1024 = 1.50 KB.
    TempTree tree;
    tree.folder("esc\x1b]0;owned\x07");
    tree.file("esc\x1b]0;owned\x07/a.jpg", 1536);
    tree.file("esc\x1b]0;owned\x07/a.NEF");
    const CliRun run = runOnTerminal({"-r", "-0", tree.root()}, "");
    EXPECT_EQ(run.status, 0);
    // The carriage return goes back to the start of the line, and ESC [ K clears what a longer
    // earlier text left to the right. The line ends in "\r\n" because the terminal layer turns the
    // program's "\n" into both characters.
    EXPECT_NE(run.out.find("\r"
                           "1 JPEG file(s) found. Total file size: 1.50 KB\x1b[K\r\n"),
              std::string::npos)
        << run.out;
    // Neither the listed path nor a status text carries the raw escape
    // sequence to the terminal; a pipe still gets the exact bytes.
    EXPECT_NE(run.out.find(tree.path("esc?]0;owned?/a.jpg") + std::string(1, '\0')), std::string::npos) << run.out;
    // The search is for ESC followed by "]", not for ESC alone: the status line legitimately
    // carries ESC [ K, so a search for the bare escape character would fail on correct output.
    EXPECT_EQ(run.out.find("\x1b]"), std::string::npos) << run.out;
    // The NUL is appended as a string of length 1. Written as the literal "\0" it would count as
    // an empty C string, add nothing, and the comparison would miss the terminator.
    EXPECT_EQ(runCli({"-r", "-0", tree.root()}).out, tree.path("esc\x1b]0;owned\x07/a.jpg") + std::string(1, '\0'));
}

TEST(Cli, extensionIsUsedExactlyAsGivenEvenEmpty)
{
    TempTree tree;
    tree.file("x.jpg");
    tree.file("x.");
    tree.file("y.jpg");
    tree.file("y.nef", 1);
    EXPECT_EQ(runCli({"-e", "", tree.root()}).out, tree.path("x.jpg") + "\n");
    EXPECT_EQ(runCli({"--extension=", tree.root()}).out, tree.path("x.jpg") + "\n");
    EXPECT_EQ(runCli({"-e", "nef", tree.root()}).out, tree.path("y.jpg") + "\n");
    // "--" ends the options, so the folder follows as a plain argument and the default extension
    // applies. Neither JPEG file has a companion under it: y.nef differs from y.NEF in case, and
    // without -i names are taken exactly.
    EXPECT_EQ(runCli({"--", tree.root()}).out, "");
}

// A camera's card read without -i: the count, then why its photos are not
// listed and how to have them; -i lists them and has nothing to add.
TEST(Cli, onACameraCardWithoutIgnoreCaseTheCountIsFollowedByWhatTakesItsNames)
{
    // The two RAW files are not among the 3 names counted; DSC_0003.jpeg is, although it has no
    // RAW file. So 3 names are passed over without -i, while -i lists just the 2 that form pairs,
    // at 2 bytes each, 4 bytes in total.
    TempTree tree;
    for (const char* name : {"DSC_0001.JPG", "DSC_0001.NEF", "DSC_0002.JPG", "DSC_0002.NEF", "DSC_0003.jpeg"})
        tree.file(name, 2);
    const std::string passedOver =
        "pairsweep-cli: 3 file name(s) end in .JPG, .jpeg or the like: only .jpg in lower case is taken without -i; "
        "-i (--ignore-case) takes every spelling\n";

    const CliRun plain = runCli({tree.root()});
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out, "");
    EXPECT_EQ(plain.err, "0 JPEG file(s) found. Total file size: 0 bytes\n" + passedOver);

    // In verbose mode the note still comes once and last, after the final count, so it does not
    // get mixed in among the scanning lines.
    const CliRun verbose = runCli({"-v", tree.root()});
    EXPECT_EQ(verbose.err,
              "Scanning " + tree.root() + "/\n0 JPEG file(s) found. Total file size: 0 bytes\n" + passedOver);

    const CliRun ignoringCase = runCli({"-i", tree.root()});
    EXPECT_EQ(ignoringCase.status, 0);
    EXPECT_EQ(sortedLines(ignoringCase.out), tree.path("DSC_0001.JPG") + "\n" + tree.path("DSC_0002.JPG") + "\n");
    EXPECT_EQ(ignoringCase.err, "2 JPEG file(s) found. Total file size: 4 bytes\n");
}

// The expected err is compared exactly with what stands on stderr after the count line. A row with
// an empty err therefore asserts that no hint is written at all.
struct UnlikelyExtensionCase {
    std::vector<std::string> args;  // before the folder
    std::string err;                // after the count
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type it prints. The quotation marks make the blanks visible that tell "NEF " and " NEF" from
// "NEF" in a failure message.
void PrintTo(const UnlikelyExtensionCase& c, std::ostream* out)
{
    for (const std::string& arg : c.args)
        *out << '"' << arg << "\" ";
}

class UnlikelyExtension : public ::testing::TestWithParam<UnlikelyExtensionCase> {};

// An extension typed with its dot, as a mask or with blanks finds nothing
// (one holding a "/" is refused); the count is followed by the name that was looked for.
TEST_P(UnlikelyExtension, aScanThatFindsNothingSaysWhatNameWasLookedFor)
{
    // Two pairs for two purposes. a.NEF is what the mistyped spellings of NEF should have found,
    // and b..CR2 is the companion of b.jpg if the extension really is ".CR2", dot included: "b" +
    // "." + ".CR2".
    TempTree tree;
    tree.file("a.jpg", 4);
    tree.file("a.NEF", 1);
    tree.file("b.jpg", 5);
    tree.file("b..CR2", 1);
    std::vector<std::string> args = GetParam().args;
    args.push_back(tree.root());
    const CliRun run = runCli(args);
    EXPECT_EQ(run.status, 0) << run.err;
    // The expected count follows from whether the run listed something. The one file a row can
    // list is b.jpg with its 5 bytes, so a row that listed a.jpg, at 4 bytes, would fail on the
    // total.
    const std::string listed = run.out.empty() ? "0 JPEG file(s) found. Total file size: 0 bytes\n"
                                               : "1 JPEG file(s) found. Total file size: 5 bytes\n";
    EXPECT_EQ(run.err, listed + GetParam().err);
}

// It starts with the quotation mark that closes the file name before it: "NAME..NEF" is a row's
// text up to NEF, and this supplies the mark and the sentence after it.
const std::string kTakenWithoutDot = "\": the extension is taken without its dot, exactly as typed";

// The name in the hint is NAME, a dot and the extension untouched, so ".NEF" gives "NAME..NEF" and
// "*.NEF" gives "NAME.*.NEF". The suggestion drops the dot, the mask and the blanks but keeps the
// case: ".nef" leads to "try nef", not NEF.
INSTANTIATE_TEST_SUITE_P(
    Rows, UnlikelyExtension,
    ::testing::Values(UnlikelyExtensionCase{{"-e", ".NEF"},
                                            "pairsweep-cli: the RAW file looked for beside \"NAME.jpg\" was \"NAME..NEF"
                                                + kTakenWithoutDot + "; try NEF\n"},
                      UnlikelyExtensionCase{
                          {"-e", "*.NEF"},
                          "pairsweep-cli: the RAW file looked for beside \"NAME.jpg\" was \"NAME.*.NEF"
                              + kTakenWithoutDot + "; try NEF\n"},
                      UnlikelyExtensionCase{{"-e", "NEF "},
                                            "pairsweep-cli: the RAW file looked for beside \"NAME.jpg\" was \"NAME.NEF "
                                                + kTakenWithoutDot + "; try NEF\n"},
                      UnlikelyExtensionCase{{"--extension", " NEF"},
                                            "pairsweep-cli: the RAW file looked for beside \"NAME.jpg\" was \"NAME. NEF"
                                                + kTakenWithoutDot + "; try NEF\n"},
                      // Under the camera rules too.
                      UnlikelyExtensionCase{{"-i", "-e", ".nef"},
                                            "pairsweep-cli: the RAW file looked for beside \"NAME.jpg\" was \"NAME..nef"
                                                + kTakenWithoutDot + "; try nef\n"},
                      // Only where nothing was found: here b..CR2 is b.jpg's companion.
                      UnlikelyExtensionCase{{"-e", ".CR2"}, ""},
                      // An extension that may well be meant, finding nothing.
                      UnlikelyExtensionCase{{"-e", "CR3"}, ""}));

// With a newline as terminator the name "two\nlines.jpg" would read as two paths. The expected
// output has the newline inside the name and one NUL at the end, with no newline after it.
TEST(Cli, nullOptionEndsPathsWithNulSoNewlinesInNamesSurvive)
{
    TempTree tree;
    tree.file("two\nlines.jpg");
    tree.file("two\nlines.NEF", 1);
    const CliRun run = runCli({"-0", tree.root()});
    EXPECT_EQ(run.out, tree.path("two\nlines.jpg") + std::string(1, '\0'));
}

TEST(Cli, usageErrorsExitWithTwoAndSayWhat)
{
    // Each row holds the arguments and the text that must follow "pairsweep-cli: " on stderr. The
    // rows name the real /tmp, and some carry --yes together with --delete or --trash, so a row
    // belongs here solely if its options are refused before a scan begins.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "missing FOLDER"},
        {{"-r"}, "missing FOLDER"},
        {{"-x", "/tmp"}, "unknown option '-x'"},
        {{"--bogus", "/tmp"}, "unknown option '--bogus'"},
        {{"/tmp", "-e"}, "option '-e' needs a value"},
        {{"/tmp", "/var"}, "one FOLDER only"},
        {{"--yes", "/tmp"}, "--yes goes with --delete or --trash"},
        // Options that take no value are quoted as the user wrote them.
        {{"--delete=1", "/tmp"}, "option '--delete' takes no value; unexpected '--delete=1'"},
        {{"--yes=1", "/tmp"}, "option '--yes' takes no value; unexpected '--yes=1'"},
        {{"--null=1", "/tmp"}, "option '--null' takes no value; unexpected '--null=1'"},
        {{"--subfolders=x", "/tmp"}, "option '--subfolders' takes no value; unexpected '--subfolders=x'"},
        {{"--trash=", "/tmp"}, "option '--trash' takes no value; unexpected '--trash='"},
        {{"--orphans=no", "/tmp"}, "option '--orphans' takes no value; unexpected '--orphans=no'"},
        {{"--del=1", "/tmp"}, "option '--del' takes no value; unexpected '--del=1'"},
        {{"--ver", "/tmp"}, "ambiguous option '--ver'"},
        {{"--bogus=3", "/tmp"}, "unknown option '--bogus'"},
        {{"-rx", "/tmp"}, "unknown option '-x'"},
        {{"/tmp", "--extension"}, "option '--extension' needs a value"},
        {{"/tmp", "-re"}, "option '-e' needs a value"},
        // An unset variable must not become the root folder.
        {{"-r", "--delete", "--yes", ""}, "FOLDER is empty; name \"/\" to scan the root folder"},
        {{"--delete", "--trash", "--yes", "/tmp"}, "--delete and --trash exclude each other"},
        {{"--strict-pairs", "--orphans", "--trash", "--yes", "/tmp"},
         "--strict-pairs keeps JPEG files; with --orphans no JPEG file is touched"},
        {{"--strict-pairs", "/tmp"},
         "--strict-pairs goes with --delete or --trash: it is checked right before each "
         "file goes"},
        {{"--trash", "/tmp"}, "--trash asks for confirmation on a terminal"},
        // A JPEG file would be its own RAW file.
        {{"-e", "jpg", "/tmp"}, "'jpg' is the JPEG files' own extension, not a RAW one"},
        {{"-e", "jpeg", "/tmp"}, "'jpeg' is the JPEG files' own extension, not a RAW one"},
        {{"-i", "-e", "JPG", "/tmp"}, "'JPG' is the JPEG files' own extension, not a RAW one"},
        {{"-e", "NEF", "-e", "JpEg", "/tmp"}, "'JpEg' is the JPEG files' own extension, not a RAW one"},
        {{"-e", "jpg.", "/tmp"}, "'jpg.' is the JPEG files' own extension, not a RAW one"},
        {{"-e", "JPG ", "/tmp"}, "'JPG ' is the JPEG files' own extension, not a RAW one"},
        {{"-e", "NEF/../x", "/tmp"}, "'NEF/../x' holds a '/', which no extension does"},
        // RAW files only ever go to the trash.
        {{"--orphans", "--delete", "--yes", "/tmp"},
         "--orphans acts on RAW files, which are never deleted for good: "
         "use --trash"},
    };
    // Status 2 stands for a usage error, as against 1 for a run that was tried and met a failure.
    // The messages are matched as substrings, so further text may follow them, such as the pointer
    // to --help checked below.
    for (const auto& [args, message] : cases) {
        const CliRun run = runCli(args);
        EXPECT_EQ(run.status, 2) << message;
        EXPECT_NE(run.err.find("pairsweep-cli: " + message), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
        // The word "found" occurs in the count that ends a scan, so its absence shows that none
        // was made. That works as long as no expected message contains the word itself; a new row
        // must keep to this.
        EXPECT_EQ(run.err.find("found"), std::string::npos) << "nothing may be scanned: " << run.err;
        EXPECT_EQ(run.out, "");
    }
    const CliRun help = runCli({"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can match at the very start alone, so this checks that the output
    // begins with the usage line. Help that was asked for goes to stdout with status 0, unlike the
    // usage errors above.
    EXPECT_EQ(help.out.rfind("Usage: pairsweep-cli", 0), 0u);
}

// The count is still written after the error, with 0 files, and the status is 1, not 2: the
// arguments were well formed, but the folder could not be read. "plain" is a regular file, which
// covers a path that exists and is no folder.
TEST(Cli, aMissingFolderIsNamedAndTheExitStatusIsOne)
{
    TempTree tree;
    tree.file("plain");
    for (const auto& [folder, reason] : {std::pair(tree.path("absent"), "No such file or directory"),
                                         std::pair(tree.path("plain"), "Not a directory")}) {
        const CliRun run = runCli({"-r", folder});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err,
                  "pairsweep-cli: " + folder + ": " + reason + "\n0 JPEG file(s) found. Total file size: 0 bytes\n");
    }
}

TEST(Cli, aFolderThatCannotBeReadIsNamedAndTheRestIsScanned)
{
    TempTree tree;
    tree.folder("locked");
    tree.file("locked/a.jpg", 5);
    tree.file("locked/a.NEF", 1);
    tree.folder("open");
    tree.file("open/b.jpg", 3);
    tree.file("open/b.NEF", 1);
    // Mode 0 takes away reading and searching. The files inside have to be made before this, as
    // they could not be created afterwards without root's rights.
    tree.chmod("locked", 0);
    // Root passes permission checks whatever the mode, so the program has to run without those
    // rights for the locked folder to give "Permission denied".
    const RunOptions unprivileged{{}, true};

    // A subfolder that cannot be read does not end the scan: open/b.jpg is still listed and
    // counted, and the failure shows in the message and in status 1. locked/a.jpg appears in
    // neither the listing nor the total.
    const CliRun below = runCli({"-r", tree.root()}, unprivileged);
    EXPECT_EQ(below.status, 1) << below.err;
    EXPECT_EQ(below.out, tree.path("open/b.jpg") + "\n");
    EXPECT_EQ(below.err, "pairsweep-cli: " + tree.path("locked") + ": Permission denied\n"
                         "1 JPEG file(s) found. Total file size: 3 bytes\n");

    // The same folder named as the starting point gives the same message, but with nothing else to
    // scan the count is 0.
    const CliRun named = runCli({"-r", tree.path("locked")}, unprivileged);
    EXPECT_EQ(named.status, 1) << named.err;
    EXPECT_EQ(named.out, "");
    EXPECT_EQ(named.err, "pairsweep-cli: " + tree.path("locked") + ": Permission denied\n"
                         "0 JPEG file(s) found. Total file size: 0 bytes\n");
}

// Runs with readdir() of the folder failing once it has yielded that many
// entries ("." and ".." among them).
RunOptions failingReaddir(const std::string& folder, int after)
{
    // The preloaded library takes the place of readdir and learns from these variables which
    // folder to fail in and when. They are passed in the program's environment, so the test
    // process itself reads its folders normally.
    return {{{"LD_PRELOAD", PAIRSWEEP_FAILING_CALLS},
             {"PAIRSWEEP_FAIL_READDIR_IN", folder},
             {"PAIRSWEEP_FAIL_READDIR_AFTER", std::to_string(after)},
             // The sanitizers' runtime need not come first for this.
             {"ASAN_OPTIONS", "verify_asan_link_order=0"}}};
}

TEST(Cli, aReadThatFailsPartWayIsNamedAndNoOrphanIsOfferedFromIt)
{
    // Eight pairs and one lone RAW file; the folder's read breaks off after
    // half of it, as on a failing card.
    TempTree tree;
    tree.folder("card");
    for (int i = 0; i < 8; ++i) {
        tree.file("card/" + std::to_string(i) + ".jpg", 1);
        tree.file("card/" + std::to_string(i) + ".NEF", 1);
    }
    tree.file("card/lone.NEF", 1);
    tree.folder("other");
    tree.file("other/p.jpg", 2);
    tree.file("other/p.NEF", 1);
    // card holds 17 files, 19 entries with "." and "..". Failing after 10 of them means that
    // between 8 and 10 names were seen; which ones depends on the directory's order, so the checks
    // below do not rely on particular names from card.
    const RunOptions failing = failingReaddir(tree.path("card"), 10);

    const CliRun pairs = runCli({"-r", tree.root()}, failing);
    EXPECT_EQ(pairs.status, 1) << pairs.err;
    // A search and not an exact comparison: how many pairs of card were complete before the read
    // broke off varies with the directory's order. The pair in the other folder is certain, and
    // shows that the scan went on.
    EXPECT_NE(pairs.out.find(tree.path("other/p.jpg") + "\n"), std::string::npos) << pairs.out;
    EXPECT_NE(pairs.err.find("pairsweep-cli: " + tree.path("card") + ": Input/output error\n"), std::string::npos)
        << pairs.err;

    const TempTree home;
    RunOptions trash = failing;
    trash.environment["HOME"] = home.root();
    trash.environment["XDG_DATA_HOME"] = home.path("data");
    // A RAW file whose JPEG file lies in the unread part would look like an orphan, so a partly
    // read folder must offer none. Even lone.NEF, which really has no JPEG file, is held back: the
    // listing has to be empty although --yes would move whatever it held.
    const CliRun orphans = runCli({"-i", "--orphans", "--trash", "--yes", tree.path("card")}, trash);
    EXPECT_EQ(orphans.status, 1) << orphans.err;
    EXPECT_EQ(orphans.out, "");
    EXPECT_NE(orphans.err.find("Nothing to move to the trash."), std::string::npos) << orphans.err;
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(tree.exists("card/" + std::to_string(i) + ".NEF")) << i;
}

// LC_ALL and LC_MESSAGES outrank LANG, so both are given no value here; one inherited from the
// tester's environment would decide the locale in its place. LOCPATH leads the C library to the
// locales made for the tests, so the machine need not have them installed.
const RunOptions kLatin1{{{"LC_ALL", std::nullopt},
                          {"LC_MESSAGES", std::nullopt},
                          {"LANG", "de_DE.ISO-8859-1"},
                          {"LOCPATH", PAIRSWEEP_TEST_LOCALES}}};

TEST(Cli, inALatin1LocaleListsTheFileSystemsOwnBytesAndStillReachesTheFile)
{
    // The byte e9 is a whole character in ISO-8859-1 and an incomplete sequence in UTF-8. If the
    // program wrote names converted to UTF-8, the listing would show c3 a9, and no file of that
    // name exists.
    TempTree tree;
    tree.file("caf\xe9.jpg", 5);  // "café" in ISO-8859-1
    tree.file("caf\xe9.NEF", 1);

    const CliRun listed = runCli({tree.root()}, kLatin1);
    EXPECT_EQ(listed.out, tree.root() + "/caf\xe9.jpg\n");

    // Listing the right bytes is not enough: the removal has to open the same name again. The RAW
    // file stays, so writing the JPEG file anew further down completes the pair for the UTF-8 run.
    const CliRun deleted = runCli({"--delete", "--yes", tree.root()}, kLatin1);
    EXPECT_EQ(deleted.status, 0) << deleted.err;
    EXPECT_FALSE(tree.exists("caf\xe9.jpg"));
    EXPECT_TRUE(tree.exists("caf\xe9.NEF"));

    // In a UTF-8 locale the same bytes are no valid UTF-8 and pass untouched.
    tree.file("caf\xe9.jpg");
    const RunOptions utf8{{{"LC_ALL", "C.UTF-8"}}};
    EXPECT_EQ(runCli({tree.root()}, utf8).out, tree.root() + "/caf\xe9.jpg\n");
}

TEST(Cli, inALatin1LocaleFolderAndExtensionArgumentsNameTheFilesTheirBytesSpell)
{
    // "A\xc3\xa9" is "Aé" in UTF-8 but "AÃ©" in ISO-8859-1, which is how a
    // Latin-1 shell hands it over: it names that folder, not "A\xe9".
    TempTree tree;
    // Both folders get the same files, so a path taken for the other one would still find a pair
    // to delete and succeed. Just the checks on which x.jpg has gone can tell the two apart.
    for (const char* folder : {"A\xe9", "A\xc3\xa9"}) {
        tree.folder(folder);
        tree.file(std::string(folder) + "/x.jpg");
        tree.file(std::string(folder) + "/x.NEF", 1);
        tree.file(std::string(folder) + "/y.jpg");
        tree.file(std::string(folder) + "/y.R\xc4W", 1);  // extension "RÄW" in ISO-8859-1
    }
    // y.jpg stays in this folder too: its companion's extension is R\xc4W, and the run uses the
    // default one. The listing therefore has x.jpg alone.
    const CliRun run = runCli({"--delete", "--yes", tree.path("A\xc3\xa9")}, kLatin1);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, tree.path("A\xc3\xa9") + "/x.jpg\n");
    EXPECT_FALSE(tree.exists("A\xc3\xa9/x.jpg"));
    EXPECT_TRUE(tree.exists("A\xe9/x.jpg"));

    // These runs use the folder that the delete above left alone, where both pairs are still
    // complete. The extension holds a non-ASCII byte, so it has to survive the way from the
    // argument to the file lookup unchanged.
    const CliRun extension = runCli({"-e", "R\xc4W", tree.path("A\xe9")}, kLatin1);
    EXPECT_EQ(extension.out, tree.path("A\xe9") + "/y.jpg\n");
    const CliRun twoExtensions = runCli({"-e", "R\xc4W", "-e", "NEF", tree.path("A\xe9")}, kLatin1);
    EXPECT_EQ(sortedLines(twoExtensions.out),
              sortedLines(tree.path("A\xe9") + "/x.jpg\n" + tree.path("A\xe9") + "/y.jpg\n"));
}

// What `pairsweep-cli -0 T | xargs -0 ls -d` prints, run by the shell in the locale.
std::string listedThroughXargs(const TempTree& tree, const std::string& locale)
{
    // The output file lives in a tree of its own. Inside the scanned tree it would be a further
    // file in the folder being listed.
    const TempTree outputs;
    // The variables stand before the first command of the pipe, so they apply to pairsweep-cli and
    // not to xargs or ls. The paths are put in single quotes and must not contain one themselves.
    const std::string command =
        std::string("LANG=") + locale + " LC_ALL= LC_MESSAGES= LOCPATH=" PAIRSWEEP_TEST_LOCALES " '" + PAIRSWEEP_CLI
        + "' -0 -r '" + tree.root() + "' 2>/dev/null | xargs -0 ls -d >'" + outputs.path("out") + "'";
    // The shell returns the status of the pipe's last command, xargs, which is not zero when ls
    // cannot find a path it was given. A listed name with wrong bytes thus ends up as "(failed)",
    // which matches no expected listing.
    if (std::system(command.c_str()) != 0)
        return "(failed)";
    return readAll(outputs.path("out"));
}

TEST(Cli, listedPathsNameTheSameFilesForXargsInEveryLocale)
{
    TempTree tree;
    tree.file("caf\xe9.jpg");  // ISO-8859-1 bytes
    tree.file("caf\xe9.NEF", 1);
    tree.folder("\xc3\xa9t\xc3\xa9");  // UTF-8 bytes
    tree.file("\xc3\xa9t\xc3\xa9/\xc3\xa9.jpg");
    tree.file("\xc3\xa9t\xc3\xa9/\xc3\xa9.NEF", 1);
    // The two names are in different encodings on purpose: whichever locale is set, at least one
    // of them is not plain text in it. The expected bytes are the same for the whole loop, since
    // the locale must not influence the paths written.
    const std::string expected =
        sortedLines(tree.path("caf\xe9.jpg") + "\n" + tree.path("\xc3\xa9t\xc3\xa9/\xc3\xa9.jpg") + "\n");
    for (const char* locale : {"de_DE.ISO-8859-1", "de_DE.UTF-8", "C.UTF-8", "C"})
        EXPECT_EQ(sortedLines(listedThroughXargs(tree, locale)), expected) << locale;
}

// Built like kLatin1, with a multibyte encoding that is not UTF-8: here two bytes may form one
// character, and the same characters have other bytes than in UTF-8.
const RunOptions kEucJp{{{"LC_ALL", std::nullopt},
                         {"LC_MESSAGES", std::nullopt},
                         {"LANG", "ja_JP.EUC-JP"},
                         {"LOCPATH", PAIRSWEEP_TEST_LOCALES}}};

// In EUC-JP, "\xa6\xc1" is alpha, and "\xce\xb1" (alpha in UTF-8) is another
// valid name; "\xff" is no EUC-JP and passes unconverted. Katakana A is
// "\xa5\xa2" in EUC-JP and "\xe3\x82\xa2" in UTF-8, which is no EUC-JP: both
// names read as the same character.
TEST(Cli, inAnEucJpLocaleActsOnTheBytesItListedNeverOnANameThatReadsTheSame)
{
    // Run once with the exact lookup and once with -i, where names are matched by other rules.
    // Each mode gets its own tree, because the run deletes a file that the next mode needs.
    for (const std::vector<std::string>& mode : {std::vector<std::string>{}, std::vector<std::string>{"-i"}}) {
        TempTree tree;
        tree.folder("\xff");
        // One pair and one JPEG file without a companion. If \xa6\xc1 were converted to UTF-8 on
        // the way, it would become \xce\xb1, the name of the file beside it, and the wrong photo
        // would go.
        tree.file("\xff/\xa6\xc1.jpg");
        tree.file("\xff/\xa6\xc1.NEF", 1);
        tree.file("\xff/\xce\xb1.jpg");
        tree.folder("kana");
        tree.file("kana/\xe3\x82\xa2.jpg");
        tree.file("kana/\xa5\xa2.NEF", 1);
        const std::string flags = mode.empty() ? "no option" : mode.front();

        std::vector<std::string> args = mode;
        args.insert(args.end(), {"-r", "--delete", "--yes", tree.root()});
        const CliRun run = runCli(args, kEucJp);
        EXPECT_EQ(run.status, 0) << flags << ": " << run.err;
        // A single path is expected. In kana the JPEG name and the RAW name read as the same
        // character but differ in their bytes, so they form no pair and the JPEG file there must
        // stay.
        EXPECT_EQ(run.out, tree.path("\xff/\xa6\xc1.jpg") + "\n") << flags;
        EXPECT_FALSE(tree.exists("\xff/\xa6\xc1.jpg")) << flags;
        EXPECT_TRUE(tree.exists("\xff/\xce\xb1.jpg")) << flags;
        EXPECT_TRUE(tree.exists("\xff/\xa6\xc1.NEF")) << flags;
        EXPECT_TRUE(tree.exists("kana/\xe3\x82\xa2.jpg")) << flags;
    }
}

TEST(CliDelete, yesDeletesExactlyTheListedJpegFiles)
{
    PhotoTree photos;
    const TempTree& tree = photos.tree;
    // Worked out before the run, because it reads the folders as they are, and afterwards the
    // listed files are no longer in them.
    const std::string listed = joined(photoTreeListing(tree, true), '\n');
    const CliRun run = runCli({"--delete", "--yes", "-r", tree.root()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, listed);
    EXPECT_NE(run.err.find("3 JPEG file(s) deleted\n"), std::string::npos) << run.err;
    for (const char* gone : {"a.jpg", "b.jpg", "sub/d.jpg"})
        EXPECT_FALSE(tree.exists(gone)) << gone;
    // The list covers the reasons to stay: RAW files of the removed pairs, a companion of another
    // type, a missing companion, and a pair in a hidden folder.
    for (const char* kept :
         {"a.NEF", "b.NEF", "c.jpg", "c.CR2", "lone.jpg", "lone.NEF.bak", "sub/d.NEF", ".cache/e.jpg", ".cache/e.NEF"})
        EXPECT_TRUE(tree.exists(kept)) << kept;
}

// Without --yes the program has to ask, and runCli gives it no terminal to ask on. It is refused
// as a usage error, status 2, before anything is listed, and the message names the option that
// would let it go on.
TEST(CliDelete, refusesWithoutATerminalToAskOnAndDeletesNothing)
{
    PhotoTree photos;
    const CliRun run = runCli({"--delete", photos.tree.root()});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("--yes"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(photos.tree.exists("a.jpg"));
}

TEST(CliDelete, asksOnTheTerminalAndOnlyYDeletes)
{
    PhotoTree photos;
    const TempTree& tree = photos.tree;
    // Whatever is not "y" counts as no, even "yes", an empty line or the end of input. Declining
    // is no failure, so the status is 0. The rounds share one tree since none may remove a file;
    // the round that answers "y" has to come last.
    for (const std::string answer : {"n\n", "yes\n", "\n", "\x04" /* end of input */}) {
        const CliRun run = runOnTerminal({"--delete", tree.root()}, answer);
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_NE(run.out.find("Are you sure you want to delete the listed JPEG files?"), std::string::npos);
        EXPECT_NE(run.out.find("This operation cannot be undone."), std::string::npos);
        EXPECT_NE(run.out.find("Nothing deleted."), std::string::npos) << run.out;
        EXPECT_TRUE(tree.exists("a.jpg") && tree.exists("b.jpg")) << "answer '" << answer << "'";
    }
    const CliRun yes = runOnTerminal({"--delete", tree.root()}, "y\n");
    EXPECT_EQ(yes.status, 0) << yes.out;
    EXPECT_NE(yes.out.find("2 JPEG file(s) deleted"), std::string::npos) << yes.out;
    EXPECT_FALSE(tree.exists("a.jpg") || tree.exists("b.jpg"));
    EXPECT_TRUE(tree.exists("a.NEF") && tree.exists("b.NEF"));
}

TEST(CliDelete, namesEveryFileItCouldNotDeleteAndExitsWithOne)
{
    TempTree tree;
    tree.folder("open");
    tree.file("open/a.jpg");
    tree.file("open/a.NEF", 1);
    // Removing a file takes write permission on its folder, not on the file. Mode 0777 lets the
    // unprivileged run delete in open, while 0555 further down lets it list shut and see the pair
    // but not remove from it.
    tree.chmod("open", 0777);
    tree.folder("shut");
    tree.file("shut/b.jpg");
    tree.file("shut/b.NEF", 1);
    tree.chmod("shut", 0555);

    const CliRun run = runCli({"--delete", "--yes", "-r", tree.root()}, {{}, true});
    EXPECT_EQ(run.status, 1) << run.err;
    // The failure in one folder does not hold up the other: one file is counted as deleted and the
    // other is named with the system's reason. Either order of the two folders gives the same
    // checks.
    EXPECT_NE(run.err.find("1 JPEG file(s) deleted\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("not deleted: " + tree.path("shut/b.jpg") + ": Permission denied\n"), std::string::npos)
        << run.err;
    EXPECT_FALSE(tree.exists("open/a.jpg"));
    EXPECT_TRUE(tree.exists("shut/b.jpg"));
}

// With an empty listing the run ends with a message and status 0. lone.jpg has no RAW file, so it
// must survive even under --yes.
TEST(CliDelete, nothingListedMeansNothingToAsk)
{
    TempTree tree;
    tree.file("lone.jpg");
    const CliRun run = runCli({"--delete", "--yes", tree.root()});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("Nothing to delete."), std::string::npos) << run.err;
    EXPECT_TRUE(tree.exists("lone.jpg"));
}

TEST(Cli, onATerminalC1ControlsAreMaskedLikeC0ControlsAndDel)
{
    // name is what the file is called and shown is what a terminal may receive for it. A C1
    // control in UTF-8 takes two bytes, c2 and 80 to 9f, and becomes a single "?"; a bare byte in
    // that range is masked as well. Characters such as c3 a9 pass unchanged, so masking must not
    // work on the high bit alone.
    struct Case {
        const char* name;
        const char* shown;
    };
    const Case cases[] = {
        {"c1\xc2\x9b", "c1?"},                                   // CSI as UTF-8
        {"raw\x9b", "raw?"},                                     // CSI as a byte outside any UTF-8 sequence
        {"nel\xc2\x85", "nel?"},                                 // NEL as UTF-8
        {"del\x7f", "del?"},        {"e\xc3\xa9", "e\xc3\xa9"},  // é stays
        {"latin\xe9", "latin\xe9"},                              // a byte above the C1 range stays
    };
    TempTree tree;
    for (const Case& c : cases) {
        tree.file(std::string(c.name) + ".jpg");
        tree.file(std::string(c.name) + ".NEF", 1);
    }
    const CliRun terminal = runOnTerminal({"-0", tree.root()}, "");
    // The same listing through a pipe has to carry the exact bytes, since another program will use
    // them as file names. Masking depends on where the output goes.
    const CliRun pipe = runCli({"-0", tree.root()});
    for (const Case& c : cases) {
        EXPECT_NE(terminal.out.find(tree.path(c.shown) + ".jpg" + std::string(1, '\0')), std::string::npos) << c.shown;
        EXPECT_NE(pipe.out.find(tree.path(c.name) + ".jpg" + std::string(1, '\0')), std::string::npos) << c.shown;
    }
    // No name that is shown unchanged contains 9b or 85, so a hit anywhere in the output means
    // that a control got through, in a path or elsewhere.
    EXPECT_EQ(terminal.out.find('\x9b'), std::string::npos);
    EXPECT_EQ(terminal.out.find('\x85'), std::string::npos);
}

TEST(Cli, versionNamesTheProgramAndItsVersion)
{
    const CliRun run = runCli({"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "pairsweep-cli " PAIRSWEEP_VERSION "\n");
}

TEST(Cli, helpManPageAndCompletionListEveryWellKnownRawExtension)
{
    const std::string help = runCli({"--help"}).out;
    const std::string manPage = readAll(PAIRSWEEP_MAN_PAGE);
    const std::string completion = readAll(PAIRSWEEP_COMPLETION);
    std::istringstream list(PAIRSWEEP_RAW_EXTENSIONS);
    int extensions = 0;
    // The list is one text of extensions separated by blanks, which the stream splits. In the help
    // the extension must have a blank before it, so that it is not found at the end of a longer
    // word; in the other two a plain occurrence is enough.
    for (std::string extension; list >> extension; ++extensions) {
        EXPECT_NE(help.find(" " + extension), std::string::npos) << extension;
        EXPECT_NE(manPage.find(extension), std::string::npos) << extension;
        EXPECT_NE(completion.find(extension), std::string::npos) << extension;
    }
    // An empty or broken list would let the loop above pass without checking anything; this makes
    // sure that it ran often enough to mean something.
    EXPECT_GT(extensions, 20);
}

// The word occurs and is not the start of a longer option name.
bool holdsWord(const std::string& text, const std::string& word)
{
    // The search resumes one character after a rejected hit, so a longer name earlier in the text
    // does not hide the word further on. "--trash" does not count in "--trashes" or "--trash-all".
    // The backslash is excluded because the man page writes a hyphen as "\-": "\-\-any" is just
    // the start of "\-\-any\-raw". What stands before the word is not checked.
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const std::size_t end = at + word.size();
        if (end == text.size()
            || (!std::isalnum(static_cast<unsigned char>(text[end])) && text[end] != '-' && text[end] != '\\'))
            return true;
    }
    return false;
}

TEST(Cli, manPageAndCompletionKnowEveryOptionThatHelpShows)
{
    // Kept in a variable and not used as a temporary: the regex iterator below holds positions in
    // this string and a pointer to the regex, so both have to outlive the loop.
    const std::string help = runCli({"--help"}).out;
    const std::string manPage = readAll(PAIRSWEEP_MAN_PAGE);
    const std::string completion = readAll(PAIRSWEEP_COMPLETION);
    ASSERT_FALSE(manPage.empty());
    ASSERT_FALSE(completion.empty());
    std::size_t options = 0;
    // Matches two blanks, possibly a short form such as "-r, ", then the long option. Group 2 is
    // the name without its dashes: "  -r, --subfolders" yields "subfolders".
    const std::regex longOption("  (-., )?--([a-z-]+)");
    for (auto match = std::sregex_iterator(help.begin(), help.end(), longOption); match != std::sregex_iterator();
         ++match) {
        const std::string name = (*match)[2];
        // The man page escapes each hyphen, so the name is translated before the search: any-raw
        // becomes \-\-any\-raw. The completion has the plain spelling.
        std::string inRoff = "\\-\\-";
        for (const char c : name)
            inRoff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_TRUE(holdsWord(manPage, inRoff)) << name;
        EXPECT_TRUE(holdsWord(completion, "--" + name)) << name;
        ++options;
    }
    // Fixes how many options the pattern has to find. If the layout of the help changed so that it
    // matched fewer, the loop would check less without failing. A new option means raising this
    // number and extending the list beside it.
    EXPECT_EQ(options, 13u);  // -e -i --any-raw --orphans --strict-pairs -r -v -0 --delete --trash --yes --help
                              // --version
}

// A copy of a camera card: upper- and lower-case names, two makers' RAW
// types, a RAW file beside a ".jpeg", a RAW-only folder and a hidden one.
struct CameraCard {
    CameraCard()
    {
        // Parents stand before their subfolders, as each folder is made inside one that has to
        // exist already.
        for (const char* folder : {"DCIM", "DCIM/100NIKON", "DCIM/101CANON", "DCIM/RAWONLY", "DCIM/.thumbs"})
            tree.folder(folder);
        // Each file has 10 bytes, so an expected total is ten times the expected count.
        // DSC_0002.JPG has no RAW file, DSC_0003.NEF and IMG_0004.CR3 have no JPEG file, and the
        // names differing in case or extension decide which options find which pair.
        for (const char* file : {
                 "top.jpg",
                 "top.NEF",
                 "DCIM/100NIKON/DSC_0001.JPG",
                 "DCIM/100NIKON/DSC_0001.NEF",
                 "DCIM/100NIKON/DSC_0002.JPG",
                 "DCIM/100NIKON/DSC_0003.NEF",
                 "DCIM/100NIKON/dsc_0004.jpg",
                 "DCIM/100NIKON/dsc_0004.nef",
                 "DCIM/100NIKON/DSC_0005.jpg",
                 "DCIM/100NIKON/DSC_0005.Nef",
                 "DCIM/101CANON/IMG_0001.JPG",
                 "DCIM/101CANON/IMG_0001.CR3",
                 "DCIM/101CANON/IMG_0002.jpg",
                 "DCIM/101CANON/IMG_0002.CR2",
                 "DCIM/101CANON/IMG_0003.jpeg",
                 "DCIM/101CANON/IMG_0003.CR2",
                 "DCIM/101CANON/IMG_0004.CR3",
                 "DCIM/RAWONLY/R_0001.NEF",
                 "DCIM/RAWONLY/R_0002.RAF",
                 "DCIM/.thumbs/T_0001.JPG",
                 "DCIM/.thumbs/T_0001.NEF",
             })
            tree.file(file, 10);
        // Links to folders are never entered.
        tree.link(tree.path("DCIM/100NIKON"), "DCIM/nikon-link");
    }
    // Gives the files of the card as sorted relative paths, so that two states can be compared
    // with ==. It looks into the folders named here and no others: a new folder on the card has to
    // be added, and a trash placed elsewhere in the tree does not show up.
    std::vector<std::string> files() const
    {
        std::vector<std::string> all;
        // The root's entry is empty and the others end in a slash, so folder + name is a path
        // either way. "name/." exists for a folder, and for a link to one, but not for a regular
        // file; this leaves out DCIM and nikon-link.
        for (const std::string folder : {"", "DCIM/100NIKON/", "DCIM/101CANON/", "DCIM/RAWONLY/", "DCIM/.thumbs/"})
            for (const std::string& name : testing::directoryOrder(tree.path(folder)))
                if (!tree.exists(folder + name + "/."))
                    all.push_back(folder + name);
        std::sort(all.begin(), all.end());
        return all;
    }
    // Sorted like the output it is compared with, so a row may name its files in whatever order
    // reads best.
    std::string listing(const std::vector<std::string>& relative) const
    {
        std::string text;
        for (const std::string& path : relative)
            text += tree.path(path) + "\n";
        return sortedLines(text);
    }
    TempTree tree;
};

// A row's found text has no final newline; the test adds it. Text that follows the count, such as
// kCardNamesPassedOver, therefore begins with a newline and ends without one.
struct ListingCase {
    std::vector<std::string> args;  // before the folder
    std::vector<std::string> listed;
    std::string found;  // the last status text
};

void PrintTo(const ListingCase& c, std::ostream* out)
{
    for (const std::string& arg : c.args)
        *out << arg << ' ';
}

class CameraListing : public ::testing::TestWithParam<ListingCase> {};

// The output is compared as a whole after sorting, so a file too many fails just as a missing one
// does. stderr is exact as well, which means that a row also asserts that no further note was
// written.
TEST_P(CameraListing, listsExactlyTheFilesTheOptionsName)
{
    const CameraCard card;
    std::vector<std::string> args = GetParam().args;
    args.push_back(card.tree.root());
    const CliRun run = runCli(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(sortedLines(run.out), card.listing(GetParam().listed));
    EXPECT_EQ(run.err, GetParam().found + "\n");
}

// A plain C string, so the rows wrap it in std::string before they add a file name to it; two C
// strings cannot be joined with +.
const char* const kNikon = "DCIM/100NIKON/";

// After the count, where the default rule passed over DSC_0001.JPG and the
// like in the folders read.
const std::string kCardNamesPassedOver =
    "\npairsweep-cli: 4 file name(s) end in .JPG, .jpeg or the like: only .jpg in lower case is taken without -i; "
    "-i (--ignore-case) takes every spelling";

// The 4 names passed over are DSC_0001.JPG, DSC_0002.JPG, IMG_0001.JPG and IMG_0003.jpeg.
// T_0001.JPG in the hidden folder is not counted, nor are the Nikon files a second time through
// the link. The last row shows that an extension given twice acts as if given once, note included.
INSTANTIATE_TEST_SUITE_P(
    Defaults, CameraListing,
    ::testing::Values(
        // Exactly as before: "*.jpg" in lower case, one extension looked up
        // through the file system; the names it passes over are counted.
        ListingCase{{"-r"}, {"top.jpg"}, "1 JPEG file(s) found. Total file size: 10 bytes" + kCardNamesPassedOver},
        ListingCase{{"-r", "-e", "CR2"},
                    {"DCIM/101CANON/IMG_0002.jpg"},
                    "1 JPEG file(s) found. Total file size: 10 bytes" + kCardNamesPassedOver},
        ListingCase{{"-r", "-e", "nef"},
                    {"DCIM/100NIKON/dsc_0004.jpg"},
                    "1 JPEG file(s) found. Total file size: 10 bytes" + kCardNamesPassedOver},
        ListingCase{{"-r", "-e", "NEF", "-e", "NEF"},
                    {"top.jpg"},
                    "1 JPEG file(s) found. Total file size: 10 bytes" + kCardNamesPassedOver}));

// With -i the case of both names is ignored, so DSC_0005.jpg pairs with DSC_0005.Nef, and ".jpeg"
// counts as a JPEG file. DSC_0002.JPG is still left out for want of a RAW file. The note on
// passed-over names is gone, and the last row shows that -i does not imply -r.
INSTANTIATE_TEST_SUITE_P(
    IgnoreCase, CameraListing,
    ::testing::Values(ListingCase{{"-r", "-i"},
                                  {std::string(kNikon) + "DSC_0001.JPG", std::string(kNikon) + "dsc_0004.jpg",
                                   std::string(kNikon) + "DSC_0005.jpg", "top.jpg"},
                                  "4 JPEG file(s) found. Total file size: 40 bytes"},
                      ListingCase{{"--ignore-case", "-r", "-e", "cr2"},
                                  {"DCIM/101CANON/IMG_0002.jpg", "DCIM/101CANON/IMG_0003.jpeg"},
                                  "2 JPEG file(s) found. Total file size: 20 bytes"},
                      ListingCase{{"-i"}, {"top.jpg"}, "1 JPEG file(s) found. Total file size: 10 bytes"}));

// Two extensions widen the search but do not ignore case: with nef and NEF, DSC_0005.jpg is still
// missing, as its RAW file ends in "Nef". IMG_0003.jpeg and IMG_0001.JPG appear in the last row
// alone, because of -i. Unlike the rows with one extension, the first two expect no note after the
// count.
INSTANTIATE_TEST_SUITE_P(SeveralExtensions, CameraListing,
                         ::testing::Values(ListingCase{{"-r", "-e", "CR2", "-e", "CR3"},
                                                       {"DCIM/101CANON/IMG_0002.jpg"},
                                                       "1 JPEG file(s) found. Total file size: 10 bytes"},
                                           ListingCase{{"-r", "-e", "nef", "-e", "NEF"},
                                                       {std::string(kNikon) + "dsc_0004.jpg", "top.jpg"},
                                                       "2 JPEG file(s) found. Total file size: 20 bytes"},
                                           ListingCase{{"-r", "-i", "-e", "CR2", "--extension", "CR3"},
                                                       {"DCIM/101CANON/IMG_0001.JPG", "DCIM/101CANON/IMG_0002.jpg",
                                                        "DCIM/101CANON/IMG_0003.jpeg"},
                                                       "3 JPEG file(s) found. Total file size: 30 bytes"}));

// --any-raw by itself keeps to exact case: dsc_0004.nef and DSC_0005.Nef do not count, which
// leaves top.jpg and IMG_0002.jpg. With -i the pairs in both camera folders are found, 7 files of
// 10 bytes, 70 bytes.
INSTANTIATE_TEST_SUITE_P(
    AnyRaw, CameraListing,
    ::testing::Values(ListingCase{{"-r", "--any-raw"},
                                  {"DCIM/101CANON/IMG_0002.jpg", "top.jpg"},
                                  "2 JPEG file(s) found. Total file size: 20 bytes"},
                      ListingCase{{"-r", "-i", "--any-raw"},
                                  {std::string(kNikon) + "DSC_0001.JPG", std::string(kNikon) + "dsc_0004.jpg",
                                   std::string(kNikon) + "DSC_0005.jpg", "DCIM/101CANON/IMG_0001.JPG",
                                   "DCIM/101CANON/IMG_0002.jpg", "DCIM/101CANON/IMG_0003.jpeg", "top.jpg"},
                                  "7 JPEG file(s) found. Total file size: 70 bytes"}));

// The listing turns to RAW files here, and so does the wording of the count. The extension options
// still choose which RAW files are looked at: by default IMG_0004.CR3 is not, and -e cr3 needs -i
// to match it. In the last row just the root is read, and its top.NEF has a JPEG file.
INSTANTIATE_TEST_SUITE_P(Orphans, CameraListing,
                         ::testing::Values(
                             // The RAW-only folder is never offered; a RAW file beside a JPEG of
                             // any spelling (IMG_0003.jpeg, DSC_0001.JPG) is no orphan.
                             ListingCase{{"-r", "-i", "--any-raw", "--orphans"},
                                         {std::string(kNikon) + "DSC_0003.NEF", "DCIM/101CANON/IMG_0004.CR3"},
                                         "2 RAW file(s) found. Total file size: 20 bytes"},
                             ListingCase{{"-r", "--any-raw", "--orphans"},
                                         {std::string(kNikon) + "DSC_0003.NEF", "DCIM/101CANON/IMG_0004.CR3"},
                                         "2 RAW file(s) found. Total file size: 20 bytes"},
                             ListingCase{{"-r", "--orphans"},
                                         {std::string(kNikon) + "DSC_0003.NEF"},
                                         "1 RAW file(s) found. Total file size: 10 bytes"},
                             ListingCase{{"-r", "--orphans", "-e", "cr3", "-i"},
                                         {"DCIM/101CANON/IMG_0004.CR3"},
                                         "1 RAW file(s) found. Total file size: 10 bytes"},
                             ListingCase{
                                 {"--orphans", "--any-raw"}, {}, "0 RAW file(s) found. Total file size: 0 bytes"}));

TEST(CliOrphans, movesOnlyTheOrphanedRawFilesToTheTrashAndNeverAJpegFile)
{
    CameraCard card;
    const TempTree home;
    // Both variables lead to a temporary tree, so the test does not touch the trash of whoever
    // runs it. The home trash is then data/Trash in that tree, which is where the checks look.
    const RunOptions desktop{{{"HOME", home.root()}, {"XDG_DATA_HOME", home.path("data")}}};
    const std::vector<std::string> before = card.files();
    const CliRun run = runCli({"-r", "-i", "--any-raw", "--orphans", "--trash", "--yes", card.tree.root()}, desktop);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("2 RAW file(s) moved to the trash\n"), std::string::npos) << run.err;
    EXPECT_TRUE(home.exists("data/Trash/files/DSC_0003.NEF"));
    EXPECT_TRUE(home.exists("data/Trash/files/IMG_0004.CR3"));
    // The expected state is the earlier one without the two orphans. Comparing whole file lists
    // also shows that no JPEG file, no paired RAW file and nothing from the RAW-only folder went
    // along.
    std::vector<std::string> expected;
    for (const std::string& file : before)
        if (file != "DCIM/100NIKON/DSC_0003.NEF" && file != "DCIM/101CANON/IMG_0004.CR3")
            expected.push_back(file);
    EXPECT_EQ(card.files(), expected);
}

TEST(CliOrphans, theQuestionSpeaksOfRawFiles)
{
    CameraCard card;
    // The answer is "n", so nothing reaches a trash and the run gets no home of its own. A variant
    // that answers "y" would need the desktop options used in the tests around it.
    const CliRun run = runOnTerminal({"-r", "--orphans", "--trash", card.tree.root()}, "n\n");
    EXPECT_NE(run.out.find("Are you sure you want to move the listed RAW files to the trash?"), std::string::npos)
        << run.out;
    EXPECT_TRUE(card.tree.exists("DCIM/100NIKON/DSC_0003.NEF"));
}

// The freedesktop.org trash format's escaping of a path in a .trashinfo file.
std::string unescaped(const std::string& text)
{
    std::string plain;
    // A percent sign with two characters after it stands for one byte in hexadecimal: "a%20b"
    // gives "a b". Adding 2 here and 1 in the loop header steps over the three characters. A
    // percent sign too near the end for two digits is copied as it is.
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '%' && at + 2 < text.size()) {
            plain += static_cast<char>(std::stoi(text.substr(at + 1, 2), nullptr, 16));
            at += 2;
        } else {
            plain += text[at];
        }
    }
    return plain;
}

// The original paths that the trash's .trashinfo files record, each with the
// name of its file under Trash/files.
std::map<std::string, std::string> trashedFrom(const std::string& trash)
{
    // Keyed by the original path, so the caller can look up where a given photo went. A file
    // without the header, the Path line or the .trashinfo ending is skipped, which the caller
    // notices as a size smaller than the number of files moved.
    std::map<std::string, std::string> original;
    for (const std::string& info : testing::directoryOrder(trash + "/info")) {
        const std::string text = readAll(trash + "/info/" + info);
        const auto at = text.find("\nPath=");
        if (text.rfind("[Trash Info]\n", 0) != 0 || at == std::string::npos || !info.ends_with(".trashinfo"))
            continue;
        // "\nPath=" has 6 characters, so the value begins at at + 6 and its length is the position
        // of the next newline less that. The newline in front makes sure that Path stands at the
        // start of a line.
        const std::string escaped = text.substr(at + 6, text.find('\n', at + 6) - at - 6);
        original[unescaped(escaped)] = info.substr(0, info.size() - std::string(".trashinfo").size());
    }
    return original;
}

TEST(CliTrash, movesExactlyTheListedFilesToATrashFromWhichTheyCanBeRestored)
{
    CameraCard card;
    const TempTree& tree = card.tree;
    const TempTree home;
    // The trash is put inside the card's own tree so that it shares a file system with the photos:
    // the restoring at the end uses rename, which cannot cross from one file system to another.
    // files() does not look into data, so the trash does not disturb the comparisons.
    const RunOptions desktop{{{"HOME", home.root()}, {"XDG_DATA_HOME", tree.path("data")}}};
    const std::vector<std::string> before = card.files();
    const std::vector<std::string> moved = {"DCIM/100NIKON/DSC_0001.JPG",
                                            "DCIM/100NIKON/dsc_0004.jpg",
                                            "DCIM/100NIKON/DSC_0005.jpg",
                                            "DCIM/101CANON/IMG_0001.JPG",
                                            "DCIM/101CANON/IMG_0002.jpg",
                                            "DCIM/101CANON/IMG_0003.jpeg",
                                            "top.jpg"};

    const CliRun run = runCli({"-r", "-i", "--any-raw", "--trash", "--yes", tree.root()}, desktop);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("7 JPEG file(s) moved to the trash\n"), std::string::npos) << run.err;

    std::vector<std::string> left;
    for (const std::string& file : before)
        if (std::find(moved.begin(), moved.end(), file) == moved.end())
            left.push_back(file);
    EXPECT_EQ(card.files(), left);

    const std::string trash = tree.path("data/Trash");
    const std::map<std::string, std::string> original = trashedFrom(trash);
    // Comes before the lookups: fewer records than files would mean a record missing or malformed,
    // and the loop below fetches entries with at(), which throws for an unknown path.
    ASSERT_EQ(original.size(), moved.size());
    for (const std::string& file : moved) {
        ASSERT_TRUE(original.count(tree.path(file))) << file;
        // The name in the trash is taken from the record and not assumed to be the original one,
        // since a trash has to rename a file when the name is already in use. The content is then
        // checked, not just the presence.
        const std::string inTrash = trash + "/files/" + original.at(tree.path(file));
        EXPECT_EQ(readAll(inTrash), std::string(10, 'x')) << file;
    }

    // Restoring as a file manager does: back to the recorded path.
    for (const auto& [path, name] : original) {
        // Following the recorded path and the recorded name is the whole of a restore. If the
        // card's file list equals the one from before, each record led its file back to the right
        // folder under the right name.
        EXPECT_EQ(std::rename((trash + "/files/" + name).c_str(), path.c_str()), 0) << path;
        std::remove((trash + "/info/" + name + ".trashinfo").c_str());
    }
    EXPECT_EQ(card.files(), before);
}

TEST(CliTrash, whereNoLockIsToBeHadMovesEveryFileWithItsRecordAndLeavesNoStagedRecord)
{
    // A file system that offers no locks at all (NFS without its lock
    // daemon): the pass goes on without one, and so does each record.
    TempTree tree;
    for (const char* stem : {"a", "b", "c"}) {
        tree.file(std::string(stem) + ".jpg", 5);
        tree.file(std::string(stem) + ".NEF", 50);
    }
    const TempTree home;
    // The preloaded library makes flock fail with ENOLCK, the error a file system gives when it
    // has no locks to offer. It must not be taken for a failure to trash the file, so the run
    // below ends with status 0 and all three files moved.
    const RunOptions options{{{"HOME", home.root()},
                              {"XDG_DATA_HOME", home.path("data")},
                              {"LD_PRELOAD", PAIRSWEEP_FAILING_CALLS},
                              {"PAIRSWEEP_FAIL_FLOCK_ERRNO", std::to_string(ENOLCK)},
                              {"ASAN_OPTIONS", "verify_asan_link_order=0"}}};
    const CliRun run = runCli({"--trash", "--yes", tree.root()}, options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("3 JPEG file(s) moved to the trash\n"), std::string::npos) << run.err;
    const std::string trash = home.path("data/Trash");
    EXPECT_TRUE(testing::trashIsWhole(trash));
    EXPECT_EQ(testing::directoryOrder(trash + "/files").size(), 3u);
    // A record still under a temporary name would lack this ending. Together with the count of 3
    // in files, it shows that the records reached their final names.
    for (const std::string& record : testing::directoryOrder(trash + "/info"))
        EXPECT_TRUE(record.ends_with(".trashinfo")) << record;
}

TEST(CliTrash, asksWithWordsForTheTrashAndOnlyYMoves)
{
    CameraCard card;
    const TempTree home;
    const RunOptions desktop{{{"HOME", home.root()}, {"XDG_DATA_HOME", home.path("data")}}};
    // Both runs use the same card, so the one that declines has to come first. Without -r and -i,
    // top.jpg is the single file listed, which is why the second run reports 1.
    const CliRun no = runOnTerminal({"--trash", card.tree.root()}, "n\n", desktop);
    EXPECT_EQ(no.status, 0) << no.out;
    EXPECT_NE(no.out.find("Are you sure you want to move the listed JPEG files to the trash?"), std::string::npos);
    EXPECT_NE(no.out.find("They can be restored from the trash. [y/n]"), std::string::npos) << no.out;
    EXPECT_NE(no.out.find("Nothing moved to the trash."), std::string::npos) << no.out;
    EXPECT_TRUE(card.tree.exists("top.jpg"));

    const CliRun yes = runOnTerminal({"--trash", card.tree.root()}, "y\n", desktop);
    EXPECT_EQ(yes.status, 0) << yes.out;
    EXPECT_NE(yes.out.find("1 JPEG file(s) moved to the trash"), std::string::npos) << yes.out;
    EXPECT_FALSE(card.tree.exists("top.jpg"));
    EXPECT_TRUE(home.exists("data/Trash/files/top.jpg"));
}

TEST(CliTrash, aFileWithoutAUsableTrashStaysAndIsNamed)
{
    // GIO offers no trash on system mounts such as /dev/shm.
    const char* base = "/dev/shm";
    struct stat status {};
    // The test depends on this mount being there and writable, and is skipped elsewhere rather
    // than failing.
    if (stat(base, &status) != 0 || access(base, W_OK) != 0)
        GTEST_SKIP() << "no writable " << base;
    // An array and not a pointer to a literal, because mkdtemp writes the name it chose over the X
    // characters.
    char pattern[] = "/dev/shm/pairsweep-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    for (const char* name : {"/a.jpg", "/a.NEF"})
        std::ofstream(folder + name) << "x";
    const TempTree home;
    const CliRun run =
        runCli({"--trash", "--yes", folder}, {{{"HOME", home.root()}, {"XDG_DATA_HOME", home.path("data")}}});
    // Recorded before the cleanup, which removes the files itself and would make the later check
    // meaningless. The folder has to be emptied before rmdir can take it away.
    const bool stayed = access((folder + "/a.jpg").c_str(), F_OK) == 0;
    for (const char* name : {"/a.jpg", "/a.NEF"})
        std::remove((folder + name).c_str());
    rmdir(folder.c_str());
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(stayed);
    EXPECT_NE(run.err.find("0 JPEG file(s) moved to the trash\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("pairsweep-cli: not moved to the trash: " + folder + "/a.jpg: "), std::string::npos)
        << run.err;
}

// The folder of a listed file is swapped for another between the listing and
// the answer to the question.
class FolderSwappedAtTheQuestion : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(FolderSwappedAtTheQuestion, leavesBothFilesAndNamesTheReason)
{
    const testing::SwappedFolder swapped;
    const TempTree& tree = swapped.tree;
    const TempTree home;
    const RunOptions desktop{{{"HOME", home.root()}, {"XDG_DATA_HOME", home.path("data")}}};
    // Run when "[y/n]" appears in the output, that is after the listing is made and before the
    // answer is given. A swap before the start would simply be what the scan reads.
    const auto swap = [&] { swapped.replaceSubByLink(); };
    std::vector<std::string> args = GetParam();
    args.insert(args.end(), {"-r", tree.path("T")});
    const CliRun run = runOnTerminal(args, "y\n", desktop, "[y/n]", swap);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find(tree.path("T/sub/x.jpg") + ": folder changed since the scan"), std::string::npos) << run.out;
    // After the swap the listed path T/sub/x.jpg leads to the x.jpg in OTHER, a photo the user was
    // never shown. The listed one now lies under sub.orig. Acting on the path alone would take the
    // first, so both are checked, and the trash as well.
    EXPECT_TRUE(tree.exists("OTHER/x.jpg"));
    EXPECT_TRUE(tree.exists("T/sub.orig/x.jpg"));
    EXPECT_FALSE(home.exists("data/Trash/files/x.jpg"));
}

INSTANTIATE_TEST_SUITE_P(DeleteAndTrash, FolderSwappedAtTheQuestion,
                         ::testing::Values(std::vector<std::string>{"--delete"}, std::vector<std::string>{"--trash"},
                                           std::vector<std::string>{"-i", "--delete"},
                                           std::vector<std::string>{"-i", "--trash"}));

// A RAW name that is a link to the JPEG file is no RAW file, in any mode.
TEST(CliSelfCompanion, aLinkToTheJpegFileNeverJustifiesItsRemoval)
{
    // The modes cover the default lookup, ignored case, any RAW type and several extensions, as
    // each could judge a companion by its name alone. Each round has a fresh tree, because b.jpg
    // is deleted in it.
    for (const std::vector<std::string>& mode :
         {std::vector<std::string>{}, {"-i"}, {"--any-raw"}, {"-e", "NEF", "-e", "CR2"}, {"-i", "-e", "nef"}}) {
        TempTree tree;
        tree.file("a.jpg", 3);
        // a.NEF points to a.jpg. Deleting a.jpg as if it had a RAW file would leave a link to
        // nothing and lose the picture. b.jpg, with a real RAW file, shows that the run did delete
        // what it should.
        tree.link("a.jpg", "a.NEF");
        tree.file("b.jpg", 4);
        tree.file("b.NEF", 1);
        std::vector<std::string> args = mode;
        args.insert(args.end(), {"--delete", "--yes", tree.root()});
        const CliRun run = runCli(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, tree.path("b.jpg") + "\n") << joined(mode, ' ');
        EXPECT_TRUE(tree.exists("a.jpg")) << joined(mode, ' ');
        EXPECT_FALSE(tree.exists("b.jpg")) << joined(mode, ' ');
    }
}

// What may happen between the listing and the answer to the question, and
// the reason the file then stays for.
struct ChangeAtTheQuestion {
    const char* name;
    std::function<void(const TempTree&)> make;
    const char* reason;
    const char* left;  // what stands at x.jpg's place afterwards
};

void PrintTo(const ChangeAtTheQuestion& change, std::ostream* out)
{
    *out << change.name;
}

// Each parameter pairs one change with one set of action options: 3 changes with 4 sets make 12
// tests, so a check made for --delete but not for --trash, or lost under -i, shows up.
class ChangedAtTheQuestion
    : public ::testing::TestWithParam<std::tuple<ChangeAtTheQuestion, std::vector<std::string>>> {};

TEST_P(ChangedAtTheQuestion, leavesTheFileAndNamesTheReason)
{
    const auto& [change, action] = GetParam();
    TempTree tree;
    // A pair that nothing happens to. It has to go as usual, which proves that the answer was
    // taken as yes and that one file held back does not stop the rest.
    tree.file("keep.jpg", 4);
    tree.file("keep.NEF", 1);
    tree.file("x.jpg", 6);
    tree.file("x.NEF", 1);
    const TempTree home;
    const RunOptions desktop{{{"HOME", home.root()}, {"XDG_DATA_HOME", home.path("data")}}};
    std::vector<std::string> args = action;
    args.push_back(tree.root());
    // An ordinary name for the lambda to capture: change is a structured binding, which lambdas
    // could not capture before C++20.
    const ChangeAtTheQuestion& made = change;
    const CliRun run = runOnTerminal(args, "y\n", desktop, "[y/n]", [&] { made.make(tree); });
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find(tree.path("x.jpg") + ": " + change.reason), std::string::npos) << run.out;
    EXPECT_TRUE(tree.exists(change.left)) << run.out;
    EXPECT_FALSE(tree.exists("keep.jpg")) << run.out;
    EXPECT_TRUE(tree.exists("keep.NEF"));
    EXPECT_FALSE(home.exists("data/Trash/files/x.jpg"));
}

INSTANTIATE_TEST_SUITE_P(
    DeleteAndTrash, ChangedAtTheQuestion,
    ::testing::Combine(::testing::Values(ChangeAtTheQuestion{"rawFileRemoved",
                                                             [](const TempTree& tree) {
                                                                 ASSERT_EQ(::unlink(tree.path("x.NEF").c_str()), 0);
                                                             },
                                                             "its RAW file is gone", "x.jpg"},
                                         ChangeAtTheQuestion{"jpegFileRewritten",
                                                             [](const TempTree& tree) {
                                                                 ASSERT_EQ(::unlink(tree.path("x.jpg").c_str()), 0);
                                                                 // Written with the same name and the same 6 bytes in
                                                                 // size, so neither of these gives the change away;
                                                                 // the program has to notice that it is another file.
                                                                 tree.file("x.jpg", 6);
                                                             },
                                                             "changed since the scan", "x.jpg"},
                                         ChangeAtTheQuestion{"jpegFileReplacedByAFolder",
                                                             [](const TempTree& tree) {
                                                                 ASSERT_EQ(::unlink(tree.path("x.jpg").c_str()), 0);
                                                                 // A folder now bears the listed file's name. It must
                                                                 // not be removed, nor moved to the trash with what
                                                                 // it holds, which inside.jpg shows afterwards.
                                                                 tree.folder("x.jpg");
                                                                 tree.file("x.jpg/inside.jpg");
                                                             },
                                                             "changed since the scan", "x.jpg/inside.jpg"}),
                       ::testing::Values(std::vector<std::string>{"--delete"}, std::vector<std::string>{"--trash"},
                                         std::vector<std::string>{"-i", "--delete"},
                                         std::vector<std::string>{"-i", "--trash"})));

class StoppedBySignal : public ::testing::TestWithParam<std::tuple<int, std::string>> {};

TEST_P(StoppedBySignal, finishesTheFileInHandThenStopsAndSaysSo)
{
    const auto& [signal, action] = GetParam();
    TempTree tree;
    for (int i = 0; i < 40; ++i) {
        tree.file(std::to_string(i) + ".jpg", 1);
        tree.file(std::to_string(i) + ".NEF", 1);
    }
    const TempTree home;
    const TempTree outputs;
    // Slowing each removal by 25 ms stretches 40 files to about a second, time enough for the
    // signal to arrive while files remain. Without the delay the run could be over before the test
    // has noticed the first removal.
    RunOptions slow{{{"HOME", home.root()},
                     {"XDG_DATA_HOME", home.path("data")},
                     {"LD_PRELOAD", PAIRSWEEP_FAILING_CALLS},
                     {"PAIRSWEEP_SLOW_REMOVALS_MS", "25"},
                     {"ASAN_OPTIONS", "verify_asan_link_order=0"}}};
    // Returns while the program is still running, so that the test can send it a signal; the
    // process has to be collected with waitpid below. Its output goes to a separate tree, out of
    // the scanned folder.
    const testing::Started started = testing::startCli({action, "--yes", tree.root()}, slow, outputs.root());
    ASSERT_GT(started.pid, 0);
    const auto jpegFiles = [&] {
        int count = 0;
        for (const std::string& name : testing::directoryOrder(tree.root()))
            count += name.ends_with(".jpg") ? 1 : 0;
        return count;
    };
    // Once the first file has gone.
    for (int waited = 0; jpegFiles() == 40 && waited < 20000; ++waited)
        usleep(1000);
    // The wait above ends as soon as fewer than 40 JPEG files are left, or after 20000 rounds of a
    // millisecond, about 20 seconds, so a program that hangs cannot hang the test with it at that
    // point.
    kill(started.pid, signal);
    int status = 0;
    waitpid(started.pid, &status, 0);
    const std::string err = readAll(started.errPath);
    // The program must end by itself and not be killed by the signal, since a killed process could
    // leave a file half moved. The status follows the shell's convention of 128 plus the signal's
    // number: SIGINT, 2, gives 130 and SIGTERM, 15, gives 143.
    ASSERT_TRUE(WIFEXITED(status)) << err;
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal) << err;
    const int left = jpegFiles();
    // Some files must have gone and some must be left; either extreme would mean that the signal
    // did not interrupt the pass. The number found on disk then has to equal the one in the
    // message.
    EXPECT_GT(left, 0) << err;
    EXPECT_LT(left, 40) << err;
    EXPECT_NE(err.find("pairsweep-cli: stopped by SIG" + std::string(sigabbrev_np(signal)) + "; " + std::to_string(left)
                       + " listed file(s) left as they were\n"),
              std::string::npos)
        << err;
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(tree.exists(std::to_string(i) + ".NEF")) << i;
    if (action == "--trash") {
        EXPECT_TRUE(trashIsWhole(home.path("data/Trash")));
        // What is missing from the folder has to be in the trash: with 25 files left, 15 are
        // expected there. A file lost between the two would break the sum.
        EXPECT_EQ(testing::directoryOrder(home.path("data/Trash/files")).size(), std::size_t(40 - left));
    }
}

INSTANTIATE_TEST_SUITE_P(DeleteAndTrash, StoppedBySignal,
                         ::testing::Combine(::testing::Values(SIGINT, SIGTERM, SIGHUP),
                                            ::testing::Values(std::string("--delete"), std::string("--trash"))));

TEST(CliTrash, onAFullDiskNoFileIsLeftInTheTrashWithoutItsRecord)
{
    const testing::LoopDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.whyNot();
    const std::string photos = disk.root() + "/photos";
    ASSERT_EQ(mkdir(photos.c_str(), 0755), 0);
    for (int i = 0; i < 3; ++i)
        for (const char* extension : {".jpg", ".NEF"})
            std::ofstream(photos + "/" + std::to_string(i) + extension) << "photo";
    // The trash folders are made while there is still room, so that what fails later is the
    // writing of the records and not the creation of the trash. The 0 in the name is the user's
    // number, root's.
    const std::string trash = disk.root() + "/.Trash-0";
    for (const std::string& folder : {trash, trash + "/files", trash + "/info"})
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // Fill every block, the ones kept for root included.
    {
        // Blocks of 4096 bytes fill the disk quickly until a write fails; single bytes then use up
        // what a whole block no longer fitted into. After that a new record finds no space for its
        // content, while a rename within the disk might still work.
        const int fill = open((disk.root() + "/fill").c_str(), O_WRONLY | O_CREAT, 0644);
        const std::string block(4096, '\0');
        while (write(fill, block.data(), block.size()) > 0) {
        }
        const std::string small(1, '\0');
        while (write(fill, small.data(), small.size()) > 0) {
        }
        close(fill);
    }

    const TempTree home;
    const CliRun run =
        runCli({"--trash", "--yes", photos}, {{{"HOME", home.root()}, {"XDG_DATA_HOME", home.path("data")}}});
    EXPECT_TRUE(trashIsWhole(trash)) << run.err;
    // Every photo is either in the trash with its record or where it was.
    for (int i = 0; i < 3; ++i) {
        const std::string name = std::to_string(i) + ".jpg";
        const bool inPlace = access((photos + "/" + name).c_str(), F_OK) == 0;
        const bool inTrash = access((trash + "/files/" + name).c_str(), F_OK) == 0;
        // Exactly one of the two must hold. Both true would be a copy left behind, both false a
        // lost photo. A photo still in place must also be named in the messages.
        EXPECT_NE(inPlace, inTrash) << name << "\n" << run.err;
        if (inPlace) {
            EXPECT_NE(run.err.find("not moved to the trash: " + photos + "/" + name + ": "), std::string::npos)
                << run.err;
        }
    }
    // If the disk still had had room, each photo would have been moved and the checks above would
    // hold without testing anything; this line makes that case fail.
    EXPECT_NE(run.err.find("not moved to the trash"), std::string::npos) << "the disk was not full: " << run.err;
    EXPECT_EQ(run.status, 1) << run.err;
}

TEST(CliOnCards, anotherCardAtTheSamePlaceLosesNoPhotoWhateverItsIdentities)
{
    // Another card put in the reader between the listing and the answer
    // shows the same folder at the same place, and here files of the same
    // names, sizes and times too. Only the reason for each removal, checked
    // again, keeps its JPEG-only photos.
    testing::FatCard card;
    if (!card.mounted())
        GTEST_SKIP() << card.whyNot();
    // Both cards get JPEG files of the same names and sizes, and just the RAW files tell them
    // apart. The second card is filled without them, so its photos exist nowhere else.
    const auto fill = [](const testing::FatCard& inserted, bool withRawFiles) {
        inserted.folder("DCIM");
        inserted.file("DCIM/A.JPG", 5);
        inserted.file("DCIM/B.JPG", 6);
        if (withRawFiles) {
            inserted.file("DCIM/A.NEF", 50);
            inserted.file("DCIM/B.NEF", 60);
        }
    };
    fill(card, true);
    for (const std::vector<std::string>& action : {std::vector<std::string>{"-i", "--delete"}, {"-i", "--trash"}}) {
        // The card the scan reads: each round starts from another one.
        struct stat before {};
        ASSERT_EQ(stat((card.root() + "/DCIM/A.JPG").c_str(), &before), 0);
        const TempTree home;
        const RunOptions desktop{{{"HOME", home.root()}, {"XDG_DATA_HOME", home.path("data")}}};
        bool swapped = false;
        std::vector<std::string> args = action;
        args.push_back(card.root() + "/DCIM");
        // The swap happens in the callback, but its outcome is only stored there and asserted
        // after the run: a failing ASSERT inside a lambda leaves the lambda, not the test.
        const CliRun run = runOnTerminal(args, "y\n", desktop, "[y/n]", [&] {
            swapped = card.replaceByAnotherCard();
            if (swapped)
                fill(card, false);
        });
        ASSERT_TRUE(swapped) << card.whyNot();
        struct stat after {};
        ASSERT_EQ(stat((card.root() + "/DCIM/A.JPG").c_str(), &after), 0);
        // A card keeps no inode numbers: on the same device, the folder at
        // the same place is the folder the scan read, and the files decide.
        // While another FUSE mount comes and goes (tests run side by side),
        // the kernel may give the new card another device number: the folder
        // then shows as another, which keeps the photos just as well.
        const bool sameDevice = after.st_dev == before.st_dev;
        const std::string reason = sameDevice ? "its RAW file is gone" : "folder changed since the scan";
        if (!sameDevice)
            std::printf("the kernel gave the new card another device number\n");
        EXPECT_EQ(run.status, 1) << run.out;
        // Both files have to be named with the reason, so neither was passed over in silence, and
        // both must still be on the new card.
        EXPECT_NE(run.out.find("DCIM/A.JPG: " + reason), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("DCIM/B.JPG: " + reason), std::string::npos) << run.out;
        EXPECT_EQ(access((card.root() + "/DCIM/A.JPG").c_str(), F_OK), 0);
        EXPECT_EQ(access((card.root() + "/DCIM/B.JPG").c_str(), F_OK), 0);
        // The next round starts from a card with its RAW files again.
        ASSERT_TRUE(card.replaceByAnotherCard());
        fill(card, true);
    }
}

TEST(CliOnCards, aMoveToTheCardsOwnTrashSaysOnceThatItFreesNoRoomThere)
{
    testing::FatCard card;
    if (!card.mounted())
        GTEST_SKIP() << card.whyNot();
    card.folder("DCIM");
    for (const char* name : {"DCIM/A.JPG", "DCIM/A.NEF", "DCIM/B.JPG", "DCIM/B.NEF"})
        card.file(name, 5);
    const TempTree home;
    const RunOptions desktop{{{"HOME", home.root()}, {"XDG_DATA_HOME", home.path("data")}}};
    const CliRun run = runCli({"-i", "--trash", "--yes", card.root() + "/DCIM"}, desktop);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string note = "pairsweep-cli: the files moved to " + card.root()
                             + "/.Trash-0 still take up room on that disk or card until its trash is emptied\n";
    EXPECT_NE(run.err.find(note), std::string::npos) << run.err;
    // The first and the last occurrence are at the same place, so there is one and no more,
    // although two files were moved. The check before it is needed too: if the note were missing,
    // both searches would return npos and be equal.
    EXPECT_EQ(run.err.find(note), run.err.rfind(note)) << run.err;
    EXPECT_TRUE(trashIsWhole(card.root() + "/.Trash-0"));
    EXPECT_EQ(testing::directoryOrder(card.root() + "/.Trash-0/files").size(), 2u);

    // Within the home folder's file system the trash is the home trash, and
    // nothing is said.
    TempTree tree;
    // The contrasting case, with the same desktop options: this tree and the home are both
    // ordinary temporary trees, so the move goes to the home trash and the note must not appear.
    tree.file("a.jpg");
    tree.file("a.NEF", 1);
    const CliRun atHome = runCli({"--trash", "--yes", tree.root()}, desktop);
    EXPECT_EQ(atHome.status, 0) << atHome.err;
    EXPECT_EQ(atHome.err.find("still take up room"), std::string::npos) << atHome.err;
}

TEST(Cli, runningOutOfMemorySaysSoInOneLineAndActsOnNothing)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "memory cannot be made to run out under AddressSanitizer's own allocator";
#else
    // 20 pairs that --delete --yes would remove if the run got that far, so that the check at the
    // end means something.
    TempTree tree;
    for (int i = 0; i < 20; ++i) {
        tree.file(std::to_string(i) + ".jpg");
        tree.file(std::to_string(i) + ".NEF", 1);
    }
    // The list a removal works from grows in blocks larger than this.
    const CliRun run = runCli({"--delete", "--yes", tree.root()},
                              {{{"LD_PRELOAD", PAIRSWEEP_FAILING_MALLOC}, {"PAIRSWEEP_FAIL_MALLOC_FROM", "131072"}}});
    EXPECT_EQ(run.status, 1) << run.err;
    // Compared exactly: no count and no report of deleted files may come before or after the
    // message. The run gave up before the first removal, and the loop below confirms it on disk.
    EXPECT_EQ(run.err, "pairsweep-cli: out of memory\n");
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(tree.exists(std::to_string(i) + ".jpg")) << i;
#endif
}

}  // namespace
}  // namespace pairsweep
