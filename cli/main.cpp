// pairsweep-cli: the scan (and, on request, the deletion) without a window.
#include "deletion.h"
#include "scan.h"
#include "terminalwindow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <variant>
#include <string>

#include <getopt.h>
#include <unistd.h>

namespace {

using pairsweep::cli::Options;
using pairsweep::cli::TerminalWindow;

constexpr int kUsageError = 2;

const char kUsage[] =
    "Usage: pairsweep-cli [OPTION]... [--] FOLDER\n"
    "List every *.jpg file in FOLDER whose RAW companion (the same name with the\n"
    "RAW extension) lies beside it, with their count and total size.\n"
    "\n"
    "  -e, --extension EXT  RAW extension without the dot, used exactly as given\n"
    "                       (default NEF; others: CRW, CR2, RAF, RW2)\n"
    "  -r, --subfolders     include all subfolders (hidden folders and links to\n"
    "                       folders are never entered)\n"
    "  -v, --verbose        write every status text to standard error\n"
    "  -0, --null           end each listed path with a NUL byte, not a newline\n"
    "      --delete         after listing, ask and then delete the listed JPEG\n"
    "                       files; RAW files are never touched\n"
    "      --yes            with --delete, delete without asking\n"
    "      --help           show this help\n"
    "\n"
    "Listed paths go to standard output, one per line; status texts go to\n"
    "standard error. Exit status: 0 done, 1 some listed files were not deleted\n"
    "(or the list could not be written), 2 usage error.\n";

int usageError(const std::string& message)
{
    std::fprintf(stderr, "pairsweep-cli: %s\nTry 'pairsweep-cli --help' for more information.\n",
                 message.c_str());
    return kUsageError;
}

// The parsed options, or the exit status when the program is done already.
std::variant<Options, int> parseOptions(int argc, char* argv[])
{
    enum { kDelete = 256, kYes, kHelp };
    static const option longOptions[] = {
        {"extension", required_argument, nullptr, 'e'},
        {"subfolders", no_argument, nullptr, 'r'},
        {"verbose", no_argument, nullptr, 'v'},
        {"null", no_argument, nullptr, '0'},
        {"delete", no_argument, nullptr, kDelete},
        {"yes", no_argument, nullptr, kYes},
        {"help", no_argument, nullptr, kHelp},
        {nullptr, 0, nullptr, 0},
    };
    Options options;
    opterr = 0;
    int option;
    while ((option = getopt_long(argc, argv, ":e:rv0", longOptions, nullptr)) != -1) {
        switch (option) {
        case 'e': options.extension = optarg; break;
        case 'r': options.subfolders = true; break;
        case 'v': options.verbose = true; break;
        case '0': options.nullTerminated = true; break;
        case kDelete: options.deleteListed = true; break;
        case kYes: options.assumeYes = true; break;
        case kHelp: std::fputs(kUsage, stdout); return 0;
        case ':': return usageError(std::string("option '") + argv[optind - 1] + "' needs a value");
        default:
            return usageError(optopt ? std::string("unknown option '-") + char(optopt) + "'"
                                     : std::string("unknown option '") + argv[optind - 1] + "'");
        }
    }
    if (optind == argc)
        return usageError("missing FOLDER");
    if (argc - optind > 1)
        return usageError(std::string("one FOLDER only; unexpected '") + argv[optind + 1] + "'");
    if (options.assumeYes && !options.deleteListed)
        return usageError("--yes goes with --delete");
    if (options.deleteListed && !options.assumeYes && isatty(STDIN_FILENO) != 1)
        return usageError("--delete asks for confirmation on a terminal, and standard input is "
                          "not one; nothing was scanned or deleted. Add --yes to delete without asking");
    options.folder = argv[optind];
    return options;
}

bool confirmed()
{
    std::fputs("Are you sure you want to delete the listed JPEG files?\n\n"
               "This operation cannot be undone. [y/n] ",
               stderr);
    std::fflush(stderr);
    std::string answer;
    if (!std::getline(std::cin, answer))
        return false;
    const auto first = answer.find_first_not_of(" \t\r");
    const auto last = answer.find_last_not_of(" \t\r");
    return first != std::string::npos && answer.substr(first, last - first + 1) == "y";
}

int deleteListed(TerminalWindow& window)
{
    if (window.fileCount() == 0) {
        std::fputs("Nothing to delete.\n", stderr);
        return 0;
    }
    if (!window.options().assumeYes && !confirmed()) {
        std::fputs("Nothing deleted.\n", stderr);
        return 0;
    }
    pairsweep::DeleteListedFiles(window);
    window.status().finish();
    for (auto failure = window.failures().rbegin(); failure != window.failures().rend(); ++failure)
        std::fprintf(stderr, "pairsweep-cli: not deleted: %s\n",
                     pairsweep::cli::shownOn(STDERR_FILENO, *failure).c_str());
    return window.fileCount() == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[])
{
    const auto parsed = parseOptions(argc, argv);
    if (const int* status = std::get_if<int>(&parsed))
        return *status;
    const Options& options = std::get<Options>(parsed);

    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);

    TerminalWindow window(options);
    std::int64_t totalSize = 0;
    pairsweep::ScanFolder(window, totalSize, options.folder);
    window.status().finish();
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "pairsweep-cli: could not write the list: %s\n", std::strerror(errno));
        return 1;
    }
    return options.deleteListed ? deleteListed(window) : 0;
}
