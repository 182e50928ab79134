// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Runs of pairsweep-cli for its tests: with standard input from /dev/null or
// on a terminal, in the background, as nobody, in a chosen environment.
#pragma once

#include "temptree.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace pairsweep::testing {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

struct RunOptions {
    std::map<std::string, std::optional<std::string>> environment;  // nullopt unsets
    bool asNobody = false;
};

std::string readAll(const std::string& path);

// Standard input from /dev/null, output to files.
CliRun runCli(const std::vector<std::string>& args, const RunOptions& options = {});

// On a terminal, typing input once the program waits for it. When a prompt
// is given, the input is typed only once that text has appeared, after
// beforeAnswer has run: the seam between the listing and the action.
CliRun runOnTerminal(const std::vector<std::string>& args, const std::string& input, const RunOptions& options = {},
                     const std::string& prompt = {}, const std::function<void()>& beforeAnswer = {});

// A program started in the background, its standard error kept in a file.
struct Started {
    pid_t pid = -1;
    std::string errPath;
};

// Started with its standard error in the file "err" of the folder given.
Started startCli(const std::vector<std::string>& args, const RunOptions& options, const std::string& outputFolder);

// A trash in a home of its own, and the stand-in preloaded with its log.
struct Desktop {
    TempTree home;
    std::string log = home.path("standin.log");

    // With the stand-in acting at that moment (or those, see standin.cpp)
    // with those steps; without, it only stands by.
    RunOptions with(const std::string& at = {}, const std::string& steps = {}) const;
    // What the stand-in did, or failed to do.
    std::string did() const;
    // What is in the home trash.
    std::vector<std::string> trashed() const;
};

// Whether a command line moves to the trash.
bool trashes(const std::vector<std::string>& mode);

// How often a text holds a part.
std::size_t count(const std::string& text, const std::string& part);

// Whether every file in the trash has a record a file manager can restore it
// from, and no record is left without its file.
bool trashIsWhole(const std::string& trash);

}  // namespace pairsweep::testing
