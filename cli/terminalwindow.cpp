/*
 * Writes the paths of matched files to standard output and a status text to standard error,
 * keeping the two from mixing when both reach a terminal. Unless verbose, a terminal shows the
 * status as one line redrawn in place, which appendFile erases before it prints a path; without a
 * terminal only finish prints it. The kept files are addressed by position, so a failure must be
 * recorded before its file is removed.
 */
#include "terminalwindow.h"

#include <cstring>

#include <sys/ioctl.h>
#include <unistd.h>

namespace pairsweep::cli {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(50);

std::string printable(const std::string& text)
{
    std::string shown = text;
    for (char& c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass, so UTF-8 letters survive while an escape byte (0x1b) becomes
        // "?".
        if (byte < 0x20 || byte == 0x7f)
            c = '?';
    }
    return shown;
}

// At most width bytes, cut at a character boundary.
std::string fitted(std::string text, std::size_t width)
{
    if (text.size() <= width)
        return text;
    std::size_t cut = width;
    // Steps back over UTF-8 continuation bytes: "abcdé" is 6 bytes, so at width 5 the cut falls
    // inside "é", moves to 4 and leaves "abcd".
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    text.resize(cut);
    return text;
}

std::size_t terminalWidth()
{
    winsize size {};
    // One column stays free so the line does not wrap: "\r" returns only to the start of the last
    // row.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
        return size.ws_col - 1;
    return 79;
}

}  // namespace

std::string shownOn(int fd, const std::string& text)
{
    return isatty(fd) == 1 ? printable(text) : text;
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
        std::fprintf(stderr, "%s\n", (terminal_ ? printable(text_) : text_).c_str());
        return;
    }
    if (terminal_)
        draw(false);
}

void StatusOutput::draw(bool force)
{
    const auto now = std::chrono::steady_clock::now();
    // After clearProgress drawn_ is false, so the next text is drawn without waiting out the
    // interval.
    if (!force && drawn_ && now - lastDraw_ < kRedrawInterval)
        return;
    std::fprintf(stderr, "\r%s\x1b[K", fitted(printable(text_), terminalWidth()).c_str());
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
        // Printed whole, not fitted: this line stays and is never redrawn.
        std::fprintf(stderr, "\r%s\x1b[K\n", printable(text_).c_str());
        drawn_ = false;
    } else {
        std::fprintf(stderr, "%s\n", text_.c_str());
    }
    std::fflush(stderr);
}

TerminalWindow::TerminalWindow(const Options& options)
    : options_(options)
    , status_(options.verbose)
    , stdoutIsTerminal_(isatty(STDOUT_FILENO) == 1)
{
}

void TerminalWindow::setStatusText(const std::string& text)
{
    status_.show(text);
}

void TerminalWindow::appendFile(const ListedFile& file)
{
    files_.push_back(file);
    const std::string& path = file.path;
    // Exact bytes for pipes; masked on a terminal, as ls does.
    const std::string shown = stdoutIsTerminal_ ? printable(path) : path;
    if (stdoutIsTerminal_)
        status_.clearProgress();
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fputc(options_.nullTerminated ? '\0' : '\n', stdout);
    if (stdoutIsTerminal_)
        std::fflush(stdout);
}

void TerminalWindow::removeFileAt(std::size_t position)
{
    files_.erase(files_.begin() + static_cast<std::ptrdiff_t>(position));
}

void TerminalWindow::deletionFailed(std::size_t position, const std::string& reason)
{
    failures_.push_back(files_.at(position).path + ": " + reason);
}

}  // namespace pairsweep::cli
