// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "consolefrontend.h"

#include "pathencoding.h"

#include <csignal>
#include <cstring>

#include <sys/ioctl.h>
#include <unistd.h>

namespace pairsweep::cli {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(50);

// Length of the well-formed UTF-8 sequence at text[at] and its code point;
// 0 when the bytes there are not one.
std::size_t utf8Sequence(const std::string& text, std::size_t at, char32_t& codePoint)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, codePoint = lead & 0x1Fu, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, codePoint = lead & 0x0Fu, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, codePoint = lead & 0x07u, minimum = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (byte(at + i) & 0x3Fu);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

// C0 controls, DEL and C1 controls become "?": a terminal acts on them. C1
// controls are masked whether they come as UTF-8 (U+0080 to U+009F) or as
// single bytes 0x80 to 0x9F outside any UTF-8 sequence, which terminals that
// take 8-bit controls obey too.
std::string printable(const std::string& text)
{
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            shown += byte < 0x20 || byte == 0x7f ? '?' : text[at];
            ++at;
            continue;
        }
        char32_t codePoint = 0;
        if (const std::size_t length = utf8Sequence(text, at, codePoint)) {
            if (codePoint <= 0x9F)
                shown += '?';
            else
                shown.append(text, at, length);
            at += length;
            continue;
        }
        shown += byte <= 0x9F ? '?' : text[at];
        ++at;
    }
    return shown;
}

// At most width bytes, cut at a character boundary.
std::string fitted(std::string text, std::size_t width)
{
    if (text.size() <= width)
        return text;
    std::size_t cut = width;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    text.resize(cut);
    return text;
}

std::size_t terminalWidth()
{
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
        return size.ws_col - 1;
    return 79;
}

// The text as a terminal may show it: masked in its characters, not its
// bytes, and back in the locale's encoding.
std::string forTerminal(const std::string& text, std::size_t width = std::string::npos)
{
    return toSystemPath(fitted(printable(fromSystemPath(text)), width));
}

}  // namespace

std::string shownOn(int fd, const std::string& text)
{
    return isatty(fd) == 1 ? forTerminal(text) : text;
}

StatusOutput::StatusOutput(bool verbose)
    : verbose_(verbose)
    , terminal_(isatty(STDERR_FILENO) == 1)
{
}

void StatusOutput::show(const std::string& text)
{
    text_ = text;
    if (verbose_) {
        std::fprintf(stderr, "%s\n", (terminal_ ? forTerminal(text_) : text_).c_str());
        return;
    }
    if (terminal_)
        draw(false);
}

void StatusOutput::draw(bool force)
{
    const auto now = std::chrono::steady_clock::now();
    if (!force && drawn_ && now - lastDraw_ < kRedrawInterval)
        return;
    std::fprintf(stderr, "\r%s\x1b[K", forTerminal(text_, terminalWidth()).c_str());
    std::fflush(stderr);
    drawn_ = true;
    lastDraw_ = now;
}

void StatusOutput::clearProgress()
{
    if (!terminal_ || verbose_ || !drawn_)
        return;
    std::fputs("\r\x1b[K", stderr);
    drawn_ = false;
}

void StatusOutput::finish()
{
    if (verbose_ || text_.empty())
        return;
    if (terminal_) {
        std::fprintf(stderr, "\r%s\x1b[K\n", forTerminal(text_).c_str());
        drawn_ = false;
    } else {
        std::fprintf(stderr, "%s\n", text_.c_str());
    }
    std::fflush(stderr);
}

ConsoleFrontEnd::ConsoleFrontEnd(const Options& options)
    : options_(options)
    , rule_(options.rule())
    , status_(options.verbose)
    , stdoutIsTerminal_(isatty(STDOUT_FILENO) == 1)
{
}

void ConsoleFrontEnd::setStatusText(const std::string& text)
{
    status_.show(text);
}

void ConsoleFrontEnd::append(const std::shared_ptr<const ScannedFolder>& folder, const FoundFile& file)
{
    ++listed_;
    if (options_.action != Action::List)
        files_.append(folder, file);
    // The file system's own bytes for pipes, so that the next program finds
    // the file in any locale; masked on a terminal, as ls does.
    if (stdoutIsTerminal_) {
        status_.clearProgress();
        const std::string shown = forTerminal(folder->systemPath + file.systemName);
        std::fwrite(shown.data(), 1, shown.size(), stdout);
    } else {
        std::fwrite(folder->systemPath.data(), 1, folder->systemPath.size(), stdout);
        std::fwrite(file.systemName.data(), 1, file.systemName.size(), stdout);
    }
    std::fputc(options_.nullTerminated ? '\0' : '\n', stdout);
    if (stdoutIsTerminal_)
        std::fflush(stdout);
}

void ConsoleFrontEnd::folderUnreadable(const std::string& path, const std::string& reason)
{
    status_.clearProgress();
    // The folder as the user would type it: no "/" at its end but for "/".
    const std::string folder = path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
    std::fprintf(stderr, "pairsweep-cli: %s: %s\n", shownOn(STDERR_FILENO, folder).c_str(), reason.c_str());
}

void ConsoleFrontEnd::foundAside(const std::string& path, const std::string& reason)
{
    status_.clearProgress();
    if (reason.empty())
        std::fprintf(stderr, "pairsweep-cli: put back %s, which a stopped removal had left aside\n",
                     shownOn(STDERR_FILENO, path).c_str());
    else
        std::fprintf(stderr, "pairsweep-cli: left aside by a stopped removal: %s: %s\n",
                     shownOn(STDERR_FILENO, path).c_str(), reason.c_str());
}

void ConsoleFrontEnd::removed(std::size_t /*position*/)
{
}

void ConsoleFrontEnd::stays(std::size_t position, const std::string& reason)
{
    failures_.push_back(files_.systemPath(position) + ": " + reason);
}

bool ConsoleFrontEnd::stopRequested()
{
    return stopSignal() != 0;
}

namespace {

volatile std::sig_atomic_t caughtSignal = 0;

extern "C" void noteSignal(int signal)
{
    caughtSignal = signal;
}

}  // namespace

int stopSignal()
{
    return caughtSignal;
}

StopOnSignals::StopOnSignals()
{
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    // The file in hand is finished whatever its system calls meet.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &action, &previous_[i]);
}

StopOnSignals::~StopOnSignals()
{
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &previous_[i], nullptr);
}

}  // namespace pairsweep::cli
