// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Opens a file or a folder with the desktop's default application, by
// starting the desktop's opener program with the path as its one argument.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace pairsweep {

// The desktop's opener command, looked up along PATH.
#ifdef __APPLE__
inline constexpr const char* kDesktopOpener = "open";
#else
inline constexpr const char* kDesktopOpener = "xdg-open";
#endif

// Why the opener could not be started: "program file not found …",
// "can not execute …" or "Failed to Fork process", with which of them it is
// and the program meant.
class OpenerError : public std::runtime_error {
public:
    enum class Reason { NotFound, NotExecutable, NotStarted };
    OpenerError(Reason reason, std::string program, const std::string& message)
        : std::runtime_error(message)
        , reason_(reason)
        , program_(std::move(program))
    {
    }
    Reason reason() const { return reason_; }
    // The name looked for along PATH, or the path found.
    const std::string& program() const { return program_; }

private:
    Reason reason_;
    std::string program_;
};

// The first folder of searchPath (":"-separated, an empty entry meaning the
// current folder) that holds an entry of that name, joined with the name;
// empty when none does.
std::string findProgram(const std::string& name, const std::string& searchPath);

// False, starting nothing, when the path (system bytes) fails the existence
// test. Otherwise starts the opener found along PATH with the path as its only
// argument, never through a shell and without waiting for it, and answers
// true. The started process is not a child of this one, so it never lingers
// as a zombie.
// Throws OpenerError when the opener cannot be found, run or started.
bool openDocument(const std::string& path, const std::string& opener = kDesktopOpener);

}  // namespace pairsweep
