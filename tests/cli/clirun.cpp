// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "clirun.h"

#include "temptree.h"
#include "unprivileged.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the command-line program in child processes and gives tests its exit status and output. The
// runners fork and let the child end in execCli, which never returns; they differ in where the
// child's streams go and in who waits for it. Desktop builds options that preload a library and
// move the home folder into its own tree. The remaining helpers read back what a run logged or put
// in the trash.
extern char** environ;

namespace pairsweep::testing {

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
}

namespace {

// A listed name with a value replaces or adds that variable, and one without a value removes it.
// Inherited entries with listed names are dropped first, so they cannot shadow the new value.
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
    // Opened before giving up root, so that "nobody" can start the program
    // even where the checkout lies in a folder only root may search (/root).
    const int program = open(PAIRSWEEP_CLI, O_PATH | O_CLOEXEC);
    // Status 126 means the switch of user failed, 127 below that the program did not start. _exit
    // keeps the forked child from running the parent's exit handlers or flushing its copied
    // buffers.
    if (options.asNobody && !dropToNobody())
        _exit(126);
    std::vector<std::string> variables = environmentWith(options);
    std::vector<char*> argv{const_cast<char*>(PAIRSWEEP_CLI)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // These pointers lead into the strings of variables, which must not change or go away before
    // fexecve.
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    fexecve(program, argv.data(), envp.data());
    _exit(127);
}

}  // namespace

CliRun runCli(const std::vector<std::string>& args, const RunOptions& options)
{
    // Output goes to files, so the child can write any amount while the parent sits in waitpid; a
    // full pipe would block both.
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

// The child's stdout and stderr share one terminal, so both land in run.out and run.err stays
// empty. With an empty prompt the input is typed at once, otherwise when the prompt first shows
// up.
CliRun runOnTerminal(const std::vector<std::string>& args, const std::string& input, const RunOptions& options,
                     const std::string& prompt, const std::function<void()>& beforeAnswer)
{
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0)
        execCli(args, options);
    CliRun run;
    if (child < 0)
        return run;
    bool typed = false;
    const auto type = [&] {
        typed = true;
        if (beforeAnswer)
            beforeAnswer();
        return input.empty() || write(master, input.data(), input.size()) >= 0;
    };
    if (prompt.empty() && !type())
        return run;
    // A program that never ends is a failure, not a hung test run.
    char buffer[4096];
    pollfd ready{master, POLLIN, 0};
    // The 20 seconds limit one silence, not the whole run: each chunk of output starts the wait
    // anew.
    while (poll(&ready, 1, 20000) > 0) {
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // On Linux, reading the master fails with EIO once the child's side is closed, so an error
        // here is also the normal end.
        if (got <= 0)
            break;
        run.out.append(buffer, static_cast<size_t>(got));
        // Searches all output so far, because a prompt may arrive split over two reads.
        if (!typed && run.out.find(prompt) != std::string::npos && !type())
            break;
    }
    // A child that already exited keeps its status until waitpid; one killed here reports -1.
    kill(child, SIGKILL);
    close(master);
    int status = 0;
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Returns without waiting, so the caller must reap the pid. The output folder must already exist.
Started startCli(const std::vector<std::string>& args, const RunOptions& options, const std::string& outputFolder)
{
    Started started;
    started.errPath = outputFolder + "/err";
    const std::string errPath = started.errPath;
    started.pid = fork();
    if (started.pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open("/dev/null", O_WRONLY);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execCli(args, options);
    }
    return started;
}

RunOptions Desktop::with(const std::string& at, const std::string& steps) const
{
    RunOptions options{{{"HOME", home.root()},
                        {"XDG_DATA_HOME", home.path("data")},
                        {"LD_PRELOAD", PAIRSWEEP_STANDIN},
                        {"PAIRSWEEP_STANDIN_LOG", log},
                        // The sanitizers' runtime need not come first for this.
                        {"ASAN_OPTIONS", "verify_asan_link_order=0"}}};
    // Without a place to act at, steps is ignored.
    if (!at.empty()) {
        options.environment["PAIRSWEEP_STANDIN_AT"] = at;
        options.environment["PAIRSWEEP_STANDIN_DO"] = steps;
    }
    return options;
}

std::string Desktop::did() const
{
    return readAll(log);
}

std::vector<std::string> Desktop::trashed() const
{
    // Matches the XDG_DATA_HOME set in with().
    return directoryOrder(home.path("data/Trash/files"));
}

bool trashes(const std::vector<std::string>& mode)
{
    return std::find(mode.begin(), mode.end(), "--trash") != mode.end();
}

// Counts without overlap: "aa" occurs twice in "aaaa". The part must not be empty, or the search
// would never advance.
std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++found;
    return found;
}

bool trashIsWhole(const std::string& trash)
{
    const std::vector<std::string> files = directoryOrder(trash + "/files");
    const std::vector<std::string> records = directoryOrder(trash + "/info");
    for (const std::string& file : files) {
        // For "a.txt" this reads info/a.txt.trashinfo; a missing record reads as empty and fails
        // the header test.
        const std::string record = readAll(trash + "/info/" + file + ".trashinfo");
        if (record.rfind("[Trash Info]\n", 0) != 0 || record.find("\nPath=") == std::string::npos
            || record.find("\nPath=\n") != std::string::npos || record.find("\nDeletionDate=") == std::string::npos)
            return false;
    }
    // Each file has its record by now, so a differing count means a record without a file.
    return records.size() == files.size();
}

}  // namespace pairsweep::testing
