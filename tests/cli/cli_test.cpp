// End-to-end runs of pairsweep-cli on small trees.
#include "recordingwindow.h"
#include "scan.h"
#include "temptree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <csignal>
#include <grp.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pairsweep {
namespace {

using testing::TempTree;

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

struct RunOptions {
    std::map<std::string, std::optional<std::string>> environment;  // nullopt unsets
    bool asNobody = false;
};

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
}

std::vector<std::string> environmentWith(const RunOptions& options)
{
    std::vector<std::string> variables;
    for (char** item = environ; *item; ++item) {
        const std::string variable = *item;
        if (!options.environment.count(variable.substr(0, variable.find('='))))
            variables.push_back(variable);
    }
    for (const auto& [name, value] : options.environment)
        if (value)
            variables.push_back(name + "=" + *value);
    return variables;
}

[[noreturn]] void execCli(const std::vector<std::string>& args, const RunOptions& options)
{
    if (options.asNobody && geteuid() == 0
        && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
        _exit(126);
    std::vector<std::string> variables = environmentWith(options);
    std::vector<char*> argv{const_cast<char*>(PAIRSWEEP_CLI)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    execve(PAIRSWEEP_CLI, argv.data(), envp.data());
    _exit(127);
}

// Standard input from /dev/null, output to files.
CliRun runCli(const std::vector<std::string>& args, const RunOptions& options = {})
{
    const TempTree outputs;
    const std::string outPath = outputs.path("out"), errPath = outputs.path("err");
    const pid_t child = fork();
    if (child == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execCli(args, options);
    }
    CliRun run;
    int status = 0;
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readAll(outPath);
    run.err = readAll(errPath);
    return run;
}

// On a terminal, typing input once the program waits for it.
CliRun runOnTerminal(const std::vector<std::string>& args, const std::string& input)
{
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0)
        execCli(args, {});
    CliRun run;
    if (child < 0)
        return run;
    if (!input.empty() && write(master, input.data(), input.size()) < 0)
        return run;
    // A program that never ends is a failure, not a hung test run.
    char buffer[4096];
    pollfd ready{master, POLLIN, 0};
    while (poll(&ready, 1, 20000) > 0) {
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        run.out.append(buffer, static_cast<size_t>(got));
    }
    kill(child, SIGKILL);
    close(master);
    int status = 0;
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// What the engine lists for the tree, in its order.
std::vector<std::string> engineList(const std::string& folder, bool subfolders, const std::string& extension)
{
    testing::RecordingWindow window;
    window.subfolders = subfolders;
    window.extension = extension;
    std::int64_t total = 0;
    ScanFolder(window, total, folder);
    return window.files;
}

std::string joined(const std::vector<std::string>& lines, char end)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + end;
    return text;
}

struct PhotoTree {
    PhotoTree()
    {
        tree.file("a.jpg", 1000000);
        tree.file("a.NEF");
        tree.file("b.jpg", 2000000);
        tree.file("b.NEF");
        tree.file("c.jpg", 7);
        tree.file("c.CR2");
        tree.file("lone.jpg");
        tree.file("lone.NEF.bak");
        tree.folder("sub");
        tree.file("sub/d.jpg", 24);
        tree.file("sub/d.NEF");
        tree.folder(".cache");
        tree.file(".cache/e.jpg");
        tree.file(".cache/e.NEF");
    }
    TempTree tree;
};

TEST(Cli, listsTheEnginesPathsInOrderAndTheLastStatusText)
{
    PhotoTree photos;
    const std::string root = photos.tree.root();

    const CliRun flat = runCli({root});
    EXPECT_EQ(flat.status, 0);
    EXPECT_EQ(flat.out, joined(engineList(root, false, "NEF"), '\n'));
    EXPECT_EQ(flat.err, "2 JPEG file(s) found. Total file size: 2.86 MB\n");

    const CliRun deep = runCli({"-r", root});
    EXPECT_EQ(deep.out, joined(engineList(root, true, "NEF"), '\n'));
    EXPECT_EQ(deep.err, "3 JPEG file(s) found. Total file size: 2.86 MB\n");

    const CliRun cr2 = runCli({"--subfolders", "--extension", "CR2", root + "/"});
    EXPECT_EQ(cr2.out, root + "/c.jpg\n");
    EXPECT_EQ(cr2.err, "1 JPEG file(s) found. Total file size: 7 bytes\n");
}

TEST(Cli, verboseWritesEveryStatusTextInOrder)
{
    PhotoTree photos;
    const std::string root = photos.tree.root();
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
    TempTree tree;
    tree.folder("esc\x1b]0;owned\x07");
    tree.file("esc\x1b]0;owned\x07/a.jpg", 1536);
    tree.file("esc\x1b]0;owned\x07/a.NEF");
    const CliRun run = runOnTerminal({"-r", "-0", tree.root()}, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("\r" "1 JPEG file(s) found. Total file size: 1.50 KB\x1b[K\r\n"), std::string::npos)
        << run.out;
    // Neither the listed path nor a status text carries the raw escape
    // sequence to the terminal; a pipe still gets the exact bytes.
    EXPECT_NE(run.out.find(tree.path("esc?]0;owned?/a.jpg") + std::string(1, '\0')), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("\x1b]"), std::string::npos) << run.out;
    EXPECT_EQ(runCli({"-r", "-0", tree.root()}).out, tree.path("esc\x1b]0;owned\x07/a.jpg") + std::string(1, '\0'));
}

TEST(Cli, extensionIsUsedExactlyAsGivenEvenEmpty)
{
    TempTree tree;
    tree.file("x.jpg");
    tree.file("x.");
    tree.file("y.jpg");
    tree.file("y.nef");
    EXPECT_EQ(runCli({"-e", "", tree.root()}).out, tree.path("x.jpg") + "\n");
    EXPECT_EQ(runCli({"--extension=", tree.root()}).out, tree.path("x.jpg") + "\n");
    EXPECT_EQ(runCli({"-e", "nef", tree.root()}).out, tree.path("y.jpg") + "\n");
    EXPECT_EQ(runCli({"--", tree.root()}).out, "");
}

TEST(Cli, nullOptionEndsPathsWithNulSoNewlinesInNamesSurvive)
{
    TempTree tree;
    tree.file("two\nlines.jpg");
    tree.file("two\nlines.NEF");
    const CliRun run = runCli({"-0", tree.root()});
    EXPECT_EQ(run.out, tree.path("two\nlines.jpg") + std::string(1, '\0'));
}

TEST(Cli, usageErrorsExitWithTwoAndSayWhat)
{
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "missing FOLDER"},
        {{"-r"}, "missing FOLDER"},
        {{"-x", "/tmp"}, "unknown option '-x'"},
        {{"--bogus", "/tmp"}, "unknown option '--bogus'"},
        {{"/tmp", "-e"}, "needs a value"},
        {{"/tmp", "/var"}, "one FOLDER only"},
        {{"--yes", "/tmp"}, "--yes goes with --delete"},
    };
    for (const auto& [args, message] : cases) {
        const CliRun run = runCli(args);
        EXPECT_EQ(run.status, 2) << message;
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    const CliRun help = runCli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: pairsweep-cli", 0), 0u);
}

TEST(Cli, aFolderThatCannotBeReadIsScannedLikeAnyOther)
{
    TempTree tree;
    const CliRun run = runCli({"-r", tree.path("absent")});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "0 JPEG file(s) found. Total file size: 0 bytes\n");
}

TEST(Cli, namesAreConvertedFromALatin1LocaleAndStillReachTheFile)
{
    TempTree tree;
    tree.file("caf\xe9.jpg", 5);  // "café" in ISO-8859-1
    tree.file("caf\xe9.NEF");
    const RunOptions latin1{{{"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}, {"LANG", "de_DE.ISO-8859-1"}}};

    const CliRun listed = runCli({tree.root()}, latin1);
    EXPECT_EQ(listed.out, tree.root() + "/caf\xc3\xa9.jpg\n");

    const CliRun deleted = runCli({"--delete", "--yes", tree.root()}, latin1);
    EXPECT_EQ(deleted.status, 0) << deleted.err;
    EXPECT_FALSE(tree.exists("caf\xe9.jpg"));
    EXPECT_TRUE(tree.exists("caf\xe9.NEF"));

    // In a UTF-8 locale the same bytes are no valid UTF-8 and pass untouched.
    tree.file("caf\xe9.jpg");
    const RunOptions utf8{{{"LC_ALL", "C.UTF-8"}}};
    EXPECT_EQ(runCli({tree.root()}, utf8).out, tree.root() + "/caf\xe9.jpg\n");
}

TEST(CliDelete, yesDeletesExactlyTheListedJpegFiles)
{
    PhotoTree photos;
    const TempTree& tree = photos.tree;
    const std::string listed = joined(engineList(tree.root(), true, "NEF"), '\n');
    const CliRun run = runCli({"--delete", "--yes", "-r", tree.root()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, listed);
    EXPECT_NE(run.err.find("3 JPEG file(s) deleted\n"), std::string::npos) << run.err;
    for (const char* gone : {"a.jpg", "b.jpg", "sub/d.jpg"})
        EXPECT_FALSE(tree.exists(gone)) << gone;
    for (const char* kept : {"a.NEF", "b.NEF", "c.jpg", "c.CR2", "lone.jpg", "lone.NEF.bak", "sub/d.NEF",
                             ".cache/e.jpg", ".cache/e.NEF"})
        EXPECT_TRUE(tree.exists(kept)) << kept;
}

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
    tree.file("open/a.NEF");
    tree.chmod("open", 0777);
    tree.folder("shut");
    tree.file("shut/b.jpg");
    tree.file("shut/b.NEF");
    tree.chmod("shut", 0555);

    const CliRun run = runCli({"--delete", "--yes", "-r", tree.root()}, {{}, true});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("1 JPEG file(s) deleted\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("not deleted: " + tree.path("shut/b.jpg") + ": Permission denied\n"), std::string::npos)
        << run.err;
    EXPECT_FALSE(tree.exists("open/a.jpg"));
    EXPECT_TRUE(tree.exists("shut/b.jpg"));
}

TEST(CliDelete, nothingListedMeansNothingToAsk)
{
    TempTree tree;
    tree.file("lone.jpg");
    const CliRun run = runCli({"--delete", "--yes", tree.root()});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("Nothing to delete."), std::string::npos) << run.err;
    EXPECT_TRUE(tree.exists("lone.jpg"));
}

}  // namespace
}  // namespace pairsweep
