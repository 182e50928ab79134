// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "options.h"

#include "rawextensions.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include <getopt.h>
#include <unistd.h>

namespace pairsweep::cli {
namespace {

// Turns the arguments of pairsweep-cli into a checked Options value, or into an exit status when
// the run ends at once. The getopt_long loop only gathers what was typed; the checks after it
// judge the options together, so their order on the command line hardly matters. Each refusal goes
// through one helper that prints the reason and yields the status. Messages about a bad or
// valueless option are built from getopt's globals optind and optopt, so they must be made before
// getopt_long is called again. The finished Options then picks the matching rule for the scan.
constexpr int kUsageError = 2;

// The "@EXTENSIONS@" mark is replaced when the help is printed. It has no newline of its own
// because the text put in its place ends with one.
const char kUsage[] =
    "Usage: pairsweep-cli [OPTION]... [--] FOLDER\n"
    "List every *.jpg file in FOLDER whose RAW companion (the same name with the\n"
    "RAW extension) lies beside it, with their count and total size.\n"
    "\n"
    "  -e, --extension EXT  RAW extension without the dot, used exactly as given\n"
    "                       (default NEF; others: CRW, CR2, RAF, RW2); give it\n"
    "                       several times to accept a companion with any of them\n"
    "      --any-raw        accept the well-known RAW extensions:\n"
    "@EXTENSIONS@"
    "  -i, --ignore-case    JPEG files are names ending in .jpg or .jpeg in any\n"
    "                       case, and the RAW extension matches in any case\n"
    "      --orphans        list the RAW files that have no JPEG file beside them\n"
    "                       (in any case), in folders that hold at least one\n"
    "                       JPEG file; with --trash, move them to the trash\n"
    "                       (never --delete); JPEG files are never touched\n"
    "      --strict-pairs   with --delete or --trash, keep every JPEG file whose\n"
    "                       RAW file is not shown by the capture data of both\n"
    "                       (time of the shot, camera) to hold the same photo\n"
    "  -r, --subfolders     include all subfolders (hidden folders and links to\n"
    "                       folders are never entered)\n"
    "  -v, --verbose        write every status text to standard error\n"
    "  -0, --null           end each listed path with a NUL byte, not a newline\n"
    "      --delete         after listing, ask and then delete the listed files\n"
    "      --trash          after listing, ask and then move the listed files to\n"
    "                       the desktop's trash, from where they can be restored;\n"
    "                       a file that cannot go to a trash stays where it is\n"
    "      --yes            with --delete or --trash, act without asking\n"
    "      --help           show this help\n"
    "      --version        show the version\n"
    "\n"
    "Without --orphans the listed files are JPEG files and RAW files are never\n"
    "touched. Except in the default case (one extension, no -i, no --orphans)\n"
    "names are compared as each folder lists them, whatever the file system does.\n"
    "\n"
    "Before a file is deleted or moved, it must still be the file that was listed,\n"
    "in the folder the scan read, with its reason intact: its RAW file still\n"
    "beside it and not another photo by the capture data both carry (with\n"
    "--orphans: still no JPEG file beside it; its sidecar files go with it).\n"
    "\n"
    "Listed paths go to standard output, one per line; status texts and every\n"
    "folder that could not be read go to standard error. Exit status: 0 all\n"
    "read and done, 1 something could not be read, deleted or moved, or the\n"
    "card or share went away while deleting or moving, 2 usage error, 128 and\n"
    "the signal's number (130 SIGINT, 143 SIGTERM, 129 SIGHUP, 131 SIGQUIT)\n"
    "stopped by that signal while deleting or moving.\n";

// Codes for options without a short letter start at 256, above every character getopt_long can
// return, so none collides with a letter, ':' or '?' in the switch.
enum LongOnly { kAnyRaw = 256, kOrphans, kStrictPairs, kDelete, kTrash, kYes, kHelp, kVersion };

// With a null flag field getopt_long returns the last field, so "--extension" and "-e" reach the
// same case. The all-zero entry ends the table for getopt_long and for the prefix count below, so
// it has to stay last.
const option kLongOptions[] = {
    {"extension", required_argument, nullptr, 'e'},
    {"any-raw", no_argument, nullptr, kAnyRaw},
    {"ignore-case", no_argument, nullptr, 'i'},
    {"orphans", no_argument, nullptr, kOrphans},
    {"strict-pairs", no_argument, nullptr, kStrictPairs},
    {"subfolders", no_argument, nullptr, 'r'},
    {"verbose", no_argument, nullptr, 'v'},
    {"null", no_argument, nullptr, '0'},
    {"delete", no_argument, nullptr, kDelete},
    {"trash", no_argument, nullptr, kTrash},
    {"yes", no_argument, nullptr, kYes},
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// Hands back the status so that a caller can report and leave in one return statement; the int
// becomes the second alternative of parseOptions' variant.
int usageError(const std::string& message)
{
    std::fprintf(stderr, "pairsweep-cli: %s\nTry 'pairsweep-cli --help' for more information.\n", message.c_str());
    return kUsageError;
}

// "--name" of "--name=value", as the user typed it (possibly abbreviated).
std::string_view longOptionName(std::string_view argument)
{
    // Without a '=' find gives npos, and substr then takes the whole argument.
    return argument.substr(0, argument.find('='));
}

// How many long options begin with what the user typed after "--".
int longOptionsStartingWith(std::string_view typed)
{
    int count = 0;
    // For example "ver" counts 2 (verbose and version), "tr" counts 1 and "x" counts 0.
    for (const option* o = kLongOptions; o->name; ++o)
        if (std::string_view(o->name).starts_with(typed))
            ++count;
    return count;
}

// getopt_long reports a bad option through optopt and optind only; this
// turns that into a message that quotes what the user wrote.
std::string badOptionMessage(int argc, char* argv[])
{
    const std::string_view argument = optind > 0 && optind <= argc ? argv[optind - 1] : "";
    if (argument.starts_with("--")) {
        const std::string_view name = longOptionName(argument);
        // getopt_long leaves optopt at 0 for a long name that it does not know or finds ambiguous,
        // and sets it to the option's code for an unwanted value, as in "--trash=x". This test
        // therefore has to come before the two that look at the name.
        if (optopt != 0)  // a known option given a value it does not take
            return "option '" + std::string(name) + "' takes no value; unexpected '" + std::string(argument) + "'";
        // Skips the two dashes, since the table holds names without them. "--s" fits strict-pairs
        // and subfolders and is called ambiguous; "--foo" fits nothing and falls through to
        // unknown.
        if (longOptionsStartingWith(name.substr(2)) > 1)
            return "ambiguous option '" + std::string(name) + "'";
        return "unknown option '" + std::string(name) + "'";
    }
    return "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'";
}

std::string missingValueMessage(int argc, char* argv[])
{
    const std::string_view argument = optind > 0 && optind <= argc ? argv[optind - 1] : "";
    // A long option is quoted by its typed name, because its optopt may be a code from 256 up that
    // is no printable character. Only a short option can be shown from optopt.
    if (argument.starts_with("--"))
        return "option '" + std::string(longOptionName(argument)) + "' needs a value";
    return "option '-" + std::string(1, static_cast<char>(optopt)) + "' needs a value";
}

// Every action but Trash reads as "--delete", so a caller has to rule out List first, as
// parseOptions does.
const char* actionName(Action action)
{
    return action == Action::Trash ? "--trash" : "--delete";
}

// The help, with the list of --any-raw filled in, wrapped to the column of
// the option texts.
std::string usage()
{
    std::string list;
    std::string line;
    for (const std::string& extension : wellKnownRawExtensions()) {
        // The 1 is the blank before the next name. With three-letter extensions 13 fit on a line
        // (39 letters and 12 blanks make 51); a 14th would make 55 and starts a new line. An empty
        // line never wraps, so an overlong name still gets printed.
        if (!line.empty() && line.size() + 1 + extension.size() > 53) {
            list += "                       " + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + extension;
    }
    // The loop writes a line out only when the next name does not fit, so the last one is still
    // pending here.
    list += "                       " + line + "\n";
    std::string text = kUsage;
    // 12 is the length of "@EXTENSIONS@". The mark must stay in kUsage: were it not found, replace
    // would throw std::out_of_range.
    text.replace(text.find("@EXTENSIONS@"), 12, list);
    return text;
}

// The JPEG files' own extension, which would make every JPEG file its own
// companion: in any case, and with the trailing dots and blanks that some
// file systems (Windows shares among them) drop from names.
bool isJpegExtension(const std::string& extension)
{
    std::string lower = extension;
    // "JPG. " loses its blank and then its dot, and is caught as "jpg". Only this copy is trimmed;
    // the extension itself is used as typed.
    while (!lower.empty() && (lower.back() == '.' || lower.back() == ' '))
        lower.pop_back();
    // Folds ASCII letters by hand, so the result does not depend on the locale.
    for (char& c : lower)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return lower == "jpg" || lower == "jpeg";
}

}  // namespace

// Built on the first call and kept until the program ends. Returning a reference to that one
// vector also lets parseOptions take begin() and end() from two separate calls.
const std::vector<std::string>& wellKnownRawExtensions()
{
    static const std::vector<std::string> extensions{PAIRSWEEP_RAW_EXTENSIONS};
    return extensions;
}

MatchRule Options::rule() const
{
    // Orphans are decided first, whatever the other settings. The companion rule is left for
    // exactly one extension compared exactly, so front() is never reached on an empty list. "-e
    // CR2" alone gets companion; "-e CR2 -i" or "-e CR2 -e NEF" gets pairs.
    MatchRule rule = orphans                                ? MatchRule::orphans(extensions, ignoreCase)
                     : ignoreCase || extensions.size() != 1 ? MatchRule::pairs(extensions, ignoreCase)
                                                            : MatchRule::companion(extensions.front());
    rule.provenPairsOnly = strictPairs;
    return rule;
}

// The first thing that settles the run wins: "--help --foo" prints the help and gives 0, while
// "--foo --help" gives 2. After the loop the folder is checked first, then the combinations of
// options, then the extensions.
std::variant<Options, int> parseOptions(int argc, char* argv[])
{
    Options options;
    std::vector<std::string> extensions;
    bool deleteGiven = false;
    bool trashGiven = false;
    // Silences getopt's own messages; the ones built here replace them.
    opterr = 0;
    optind = 1;
    int option;
    // The leading ':' makes a missing value come back as ':' instead of '?', which is how the
    // switch tells the two errors apart.
    while ((option = getopt_long(argc, argv, ":e:irv0", kLongOptions, nullptr)) != -1) {
        switch (option) {
        // Arguments are the file system's bytes, as the engine takes them.
        case 'e': extensions.emplace_back(optarg); break;
        // Adds to what -e has given so far, so the two can be combined; repeats are dropped at the
        // end.
        case kAnyRaw:
            extensions.insert(extensions.end(), wellKnownRawExtensions().begin(), wellKnownRawExtensions().end());
            break;
        case 'i': options.ignoreCase = true; break;
        case kOrphans: options.orphans = true; break;
        case kStrictPairs: options.strictPairs = true; break;
        case 'r': options.subfolders = true; break;
        case 'v': options.verbose = true; break;
        case '0': options.nullTerminated = true; break;
        case kDelete: deleteGiven = true; break;
        case kTrash: trashGiven = true; break;
        case kYes: options.assumeYes = true; break;
        case kHelp: std::fputs(usage().c_str(), stdout); return 0;
        case kVersion: std::fputs("pairsweep-cli " PAIRSWEEP_VERSION "\n", stdout); return 0;
        case ':': return usageError(missingValueMessage(argc, argv));
        default: return usageError(badOptionMessage(argc, argv));
        }
    }
    if (optind == argc)
        return usageError("missing FOLDER");
    // At least two arguments are left here, so argv[optind + 1] exists. Of several extra ones only
    // the first is named.
    if (argc - optind > 1)
        return usageError(std::string("one FOLDER only; unexpected '") + argv[optind + 1] + "'");
    // An empty argument is most often an unset variable; sweeping "/" for it
    // would be the worst possible reading.
    if (*argv[optind] == '\0')
        return usageError("FOLDER is empty; name \"/\" to scan the root folder");
    if (deleteGiven && trashGiven)
        return usageError("--delete and --trash exclude each other");
    // Set before the checks below, which read options.action; with neither option given it stays
    // List.
    if (deleteGiven)
        options.action = Action::Delete;
    if (trashGiven)
        options.action = Action::Trash;
    if (options.orphans && options.action == Action::Delete)
        return usageError(
            "--orphans acts on RAW files, which are never deleted for good: use --trash, from which "
            "they can be restored");
    if (options.strictPairs && options.orphans)
        return usageError("--strict-pairs keeps JPEG files; with --orphans no JPEG file is touched");
    if (options.strictPairs && options.action == Action::List)
        return usageError("--strict-pairs goes with --delete or --trash: it is checked right before each file goes");
    if (options.assumeYes && options.action == Action::List)
        return usageError("--yes goes with --delete or --trash");
    // Asked before the scan, so that nobody waits for a long listing whose question could not be
    // answered. With --yes standard input may be anything.
    if (options.action != Action::List && !options.assumeYes && isatty(STDIN_FILENO) != 1)
        return usageError(std::string(actionName(options.action))
                          + " asks for confirmation on a terminal, and standard input is not one; nothing was "
                            "scanned, deleted or moved. Add --yes to act without asking");

    // Looks at the gathered extensions only; the default in Options does not pass through here.
    for (const std::string& extension : extensions) {
        if (isJpegExtension(extension))
            return usageError("'" + extension
                              + "' is the JPEG files' own extension, not a RAW one: every JPEG file would count "
                                "as its own RAW file");
        // The RAW file lies beside the JPEG file: its name holds no folder.
        if (extension.find('/') != std::string::npos)
            return usageError("'" + extension + "' holds a '/', which no extension does");
    }
    // Extensions were gathered apart from Options so that the first one given replaces the default
    // NEF instead of joining it. Repeats go, in the order of first mention: "-e CR2 -e CR2" leaves
    // one, which keeps the companion rule. The comparison is exact, so "nef" and "NEF" both stay.
    if (!extensions.empty()) {
        options.extensions.clear();
        for (const std::string& extension : extensions)
            if (std::find(options.extensions.begin(), options.extensions.end(), extension) == options.extensions.end())
                options.extensions.push_back(extension);
    }
    options.folder = argv[optind];
    return options;
}

}  // namespace pairsweep::cli
