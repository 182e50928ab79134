// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// pairsweep-cli: the scan (and, on request, the deletion or the move to the
// trash) without a window.
#include "camerascan.h"
#include "consolefrontend.h"
#include "deletion.h"
#include "options.h"
#include "pathencoding.h"
#include "scan.h"
#include "trash.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include <unistd.h>

namespace {

using pairsweep::cli::Action;
using pairsweep::cli::ConsoleFrontEnd;
using pairsweep::cli::Options;

bool confirmed(const Options& options)
{
    const std::string kind = options.listedKind();
    const std::string question =
        options.action == Action::Trash
            ? "Are you sure you want to move the listed " + kind + " files to the trash?\n\n"
              "They can be restored from the trash. [y/n] "
            : "Are you sure you want to delete the listed " + kind + " files?\n\n"
              "This operation cannot be undone. [y/n] ";
    std::fputs(question.c_str(), stderr);
    std::fflush(stderr);
    std::string answer;
    if (!std::getline(std::cin, answer))
        return false;
    const auto first = answer.find_first_not_of(" \t\r");
    const auto last = answer.find_last_not_of(" \t\r");
    return first != std::string::npos && answer.substr(first, last - first + 1) == "y";
}

// The removal for --trash. The pass has just checked the folder it opened;
// GIO works on the path, so the path must still lead to that very folder.
std::optional<std::string> moveEntryToTrash(const pairsweep::Folder& folder, const std::string& systemName,
                                            const pairsweep::ListedFile& file)
{
    const std::string systemPath = pairsweep::systemPathOf(file);
    const std::string folderPath = systemPath.substr(0, systemPath.size() - systemName.size());
    if (pairsweep::identityOfFolder(folderPath) != folder.identity())
        return pairsweep::kFolderChanged;
    return pairsweep::cli::moveToTrash(systemPath);
}

int actOnListed(ConsoleFrontEnd& console)
{
    const Options& options = console.options();
    const bool trash = options.action == Action::Trash;
    if (console.fileCount() == 0) {
        std::fputs(trash ? "Nothing to move to the trash.\n" : "Nothing to delete.\n", stderr);
        return 0;
    }
    if (!options.assumeYes && !confirmed(options)) {
        std::fputs(trash ? "Nothing moved to the trash.\n" : "Nothing deleted.\n", stderr);
        return 0;
    }
    const std::string kind = options.listedKind();
    if (trash)
        pairsweep::RemoveListedFiles(console, moveEntryToTrash, " " + kind + " file(s) moved to the trash");
    else
        pairsweep::RemoveListedFiles(console, pairsweep::unlinkEntry, " " + kind + " file(s) deleted");
    console.status().finish();
    // In list order: the pass met them last first.
    const std::vector<std::string>& failures = console.failures();
    for (std::size_t i = failures.size(); i-- > 0;)
        std::fprintf(stderr, "pairsweep-cli: %s: %s\n", trash ? "not moved to the trash" : "not deleted",
                     pairsweep::cli::shownOn(STDERR_FILENO, failures[i]).c_str());
    return console.fileCount() == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[])
{
    const auto parsed = pairsweep::cli::parseOptions(argc, argv);
    if (const int* status = std::get_if<int>(&parsed))
        return *status;
    const Options& options = std::get<Options>(parsed);

    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);

    ConsoleFrontEnd console(options);
    std::int64_t totalSize = 0;
    if (options.matchesFromListing())
        pairsweep::ScanCameraFolder(console, totalSize, options.folder,
                                    {options.extensions, options.ignoreCase, options.orphans});
    else
        pairsweep::ScanFolder(console, totalSize, options.folder);
    console.status().finish();
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "pairsweep-cli: could not write the list: %s\n", std::strerror(errno));
        return 1;
    }
    return options.action == Action::List ? 0 : actOnListed(console);
}
