// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// pairsweep-cli: the scan (and, on request, the deletion or the move to the
// trash) without a window.
#include "consolefrontend.h"
#include "options.h"
#include "removal.h"
#include "scan.h"
#include "statustext.h"
#include "trash.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <variant>
#include <vector>

#include <unistd.h>

namespace {

using pairsweep::cli::Action;
using pairsweep::cli::ConsoleFrontEnd;
using pairsweep::cli::Options;

// 0 all read and done, 1 something could not be read or acted on.
constexpr int kDone = 0;
constexpr int kSomethingFailed = 1;

// What the command line says of the files of each way of removing them.
struct RemovalWords {
    const char* nothingListed;
    const char* nothingConfirmed;
    const char* stays;
};

RemovalWords wordsFor(pairsweep::Removal removal)
{
    if (removal == pairsweep::Removal::Trash)
        return {"Nothing to move to the trash.\n", "Nothing moved to the trash.\n", "not moved to the trash"};
    return {"Nothing to delete.\n", "Nothing deleted.\n", "not deleted"};
}

std::unique_ptr<pairsweep::RemovalAct> actFor(pairsweep::Removal removal)
{
    if (removal == pairsweep::Removal::Trash)
        return std::make_unique<pairsweep::TrashAct>();
    return std::make_unique<pairsweep::DeleteAct>();
}

bool confirmed(const char* kind, pairsweep::Removal removal)
{
    const std::string question = pairsweep::removalQuestion(kind, removal) + " [y/n] ";
    std::fputs(question.c_str(), stderr);
    std::fflush(stderr);
    std::string answer;
    if (!std::getline(std::cin, answer))
        return false;
    const auto first = answer.find_first_not_of(" \t\r");
    const auto last = answer.find_last_not_of(" \t\r");
    return first != std::string::npos && answer.substr(first, last - first + 1) == "y";
}

int actOnListed(ConsoleFrontEnd& console)
{
    const Options& options = console.options();
    const pairsweep::Removal removal = options.removal();
    const RemovalWords words = wordsFor(removal);
    if (console.files().empty()) {
        std::fputs(words.nothingListed, stderr);
        return kDone;
    }
    if (!options.assumeYes && !confirmed(console.files().listedKind(), removal)) {
        std::fputs(words.nothingConfirmed, stderr);
        return kDone;
    }
    const std::unique_ptr<pairsweep::RemovalAct> act = actFor(removal);
    pairsweep::RemovalResult result;
    {
        const pairsweep::cli::StopOnSignals stopOnSignals;
        result = pairsweep::RemoveListedFiles(console.files(), console, *act);
    }
    console.status().finish();
    // In list order: the pass met them last first.
    const std::vector<std::string>& failures = console.failures();
    for (std::size_t i = failures.size(); i-- > 0;)
        std::fprintf(stderr, "pairsweep-cli: %s: %s\n", words.stays,
                     pairsweep::cli::shownOn(STDERR_FILENO, failures[i]).c_str());
    // A move to a card's own trash frees nothing on the card.
    for (const std::string& other : act->stillTakingRoom())
        std::fprintf(stderr,
                     "pairsweep-cli: the files moved to %s still take up room on that disk or card until its trash "
                     "is emptied\n",
                     pairsweep::cli::shownOn(STDERR_FILENO, other).c_str());
    const std::size_t untouched = console.files().size() - result.removed - failures.size();
    if (result.mediumError != 0) {
        std::string folder = result.mediumFolder;
        if (folder.size() > 1 && folder.ends_with('/'))
            folder.pop_back();
        std::fprintf(stderr, "pairsweep-cli: stopped: %s: %s; %zu file(s) done, %zu listed file(s) left as they were\n",
                     pairsweep::cli::shownOn(STDERR_FILENO, folder).c_str(),
                     pairsweep::errorText(result.mediumError).c_str(), result.removed, untouched);
        return kSomethingFailed;
    }
    // A signal that came during the last file stops nothing more, but is
    // answered all the same.
    if (const int signal = pairsweep::cli::stopSignal()) {
        std::fprintf(stderr, "pairsweep-cli: stopped by %s; %zu listed file(s) left as they were\n",
                     sigabbrev_np(signal) ? (std::string("SIG") + sigabbrev_np(signal)).c_str() : "a signal",
                     untouched);
        return 128 + signal;
    }
    return failures.empty() ? kDone : kSomethingFailed;
}

// After the count: why files a photographer may have expected are not
// listed. A camera's card names its files DSC_0001.JPG, which only -i takes;
// an extension typed as ".NEF" finds nothing beside "NAME.jpg".
void tellWhatTheScanPassedOver(ConsoleFrontEnd& console, const pairsweep::ScanResult& result)
{
    if (result.otherJpegNames > 0)
        std::fprintf(stderr, "pairsweep-cli: %s\n",
                     pairsweep::otherJpegNamesText(result.otherJpegNames, "without -i",
                                                   "-i (--ignore-case) takes every spelling")
                         .c_str());
    const pairsweep::MatchRule rule = console.rule();
    if (result.count > 0 || !rule.listsJpegFiles())
        return;
    for (const std::string& extension : rule.extensions) {
        std::string unlikely = pairsweep::unlikelyExtensionText(extension);
        if (unlikely.empty())
            continue;
        // A line of its own, after the program's name.
        unlikely[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(unlikely[0])));
        std::fprintf(stderr, "pairsweep-cli: %s\n", pairsweep::cli::shownOn(STDERR_FILENO, unlikely).c_str());
        return;
    }
}

int run(int argc, char* argv[])
{
    const auto parsed = pairsweep::cli::parseOptions(argc, argv);
    if (const int* status = std::get_if<int>(&parsed))
        return *status;
    const Options& options = std::get<Options>(parsed);
    pairsweep::raiseOpenFileLimit();

    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);

    ConsoleFrontEnd console(options);
    const pairsweep::ScanResult result = pairsweep::ScanFolder(options.folder, console, console, console);
    console.status().finish();
    tellWhatTheScanPassedOver(console, result);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "pairsweep-cli: could not write the list: %s\n", std::strerror(errno));
        return kSomethingFailed;
    }
    const int scanned = result.unreadableFolders == 0 ? kDone : kSomethingFailed;
    if (options.action == Action::List)
        return scanned;
    const int acted = actOnListed(console);
    return acted == kDone ? scanned : acted;
}

}  // namespace

int main(int argc, char* argv[])
{
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("pairsweep-cli: out of memory\n", stderr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "pairsweep-cli: %s\n", error.what());
    }
    return kSomethingFailed;
}
