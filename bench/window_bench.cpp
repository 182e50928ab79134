// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Drives the real window: times Scan (first scan and rescan) against
// pairsweep-cli -r on the same tree, and Clean against a plain unlinkat loop
// and against a loop that reads each file's status before removing it, all
// offscreen; and, on an X11 desktop, how long the window leaves the window
// manager's pings unanswered while Clean runs on a folder.
//   window_bench scan TREE CLI RUNS
//   window_bench clean TREE_FOR_WINDOW TREE_FOR_LOOP TREE_FOR_CHECKED_LOOP [loop-first]
//   window_bench answers FOLDER        (QT_QPA_PLATFORM=xcb, DISPLAY set)
//   window_bench camera TREE_FOR_WINDOW TREE_FOR_CLI CLI [cli-first]
//                                      a card named as cameras name it, listed
//                                      and cleaned with "Match case" unticked,
//                                      against pairsweep-cli -r -i
//   window_bench tip FILE...           a row's photo in its tip, asked for at
//                                      once and as the pointer rests on it
//   window_bench stop FOLDER           Stop pressed 2 s into Clean: how long
//                                      until it ends, and how many files went
//                                      after the press (removals slowed)
#include "application.h"
#include "directoryedit.h"
#include "filelistmodel.h"
#include "rowtip.h"
#include "scan.h"
#include "tform1.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

extern char** environ;

namespace {

// The real window, whose delete confirmation is answered without a box.
class BenchWindow : public TForm1 {
public:
    DeleteAnswer answer = DeleteAnswer::Yes;

protected:
    DeleteAnswer confirmDelete() override { return answer; }
};

// The window's controls, found by their object names.
struct Controls {
    explicit Controls(TForm1& form)
        : editPath(form.findChild<DirectoryEdit*>("editPath"))
        , cbSubfolders(form.findChild<QCheckBox*>("cbSubfolders"))
        , Scan(form.findChild<QPushButton*>("Scan"))
        , Clean(form.findChild<QPushButton*>("Clean"))
        , files(qobject_cast<FileListModel*>(form.findChild<QListView*>("lbFiles")->model()))
    {
    }
    DirectoryEdit* editPath;
    QCheckBox* cbSubfolders;
    QPushButton* Scan;
    QPushButton* Clean;
    FileListModel* files;
};

double seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void runCli(const std::string& cli, const std::string& tree, std::vector<const char*> options = {"-r"})
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<const char*> argv{cli.c_str()};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(tree.c_str());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, cli.c_str(), &actions, nullptr, const_cast<char**>(argv.data()), environ) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    int status;
    waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
}

int benchScan(TForm1& mainWindow, const std::string& tree, const std::string& cli, int runs)
{
    const Controls form(mainWindow);
    form.cbSubfolders->setChecked(true);
    form.editPath->setDirectory(tree);
    form.Scan->click();  // warm the caches
    runCli(cli, tree);
    std::vector<double> first, rescan, headless, firstRatios, rescanRatios;
    for (int i = 0; i < runs; ++i) {
        form.files->clear();
        const double f = seconds([&] { form.Scan->click(); });
        const double h = seconds([&] { runCli(cli, tree); });
        const double r = seconds([&] { form.Scan->click(); });
        first.push_back(f), headless.push_back(h), rescan.push_back(r);
        firstRatios.push_back(f / h), rescanRatios.push_back(r / h);
    }
    std::printf("listed: %zu\n", form.files->count());
    std::printf("headless scan median: %.1f ms\n", median(headless) * 1e3);
    std::printf("window scan median:   %.1f ms, ratio %.3f (median of %d paired runs)\n", median(first) * 1e3,
                median(firstRatios), runs);
    std::printf("window rescan median: %.1f ms, ratio %.3f (median of %d paired runs)\n", median(rescan) * 1e3,
                median(rescanRatios), runs);
    return 0;
}

// The engine's list of a tree, without a window.
struct ListOnly : pairsweep::ScanRequest, pairsweep::FileSink, pairsweep::ScanProgress {
    std::vector<std::string> files;
    pairsweep::MatchRule rule() override { return pairsweep::MatchRule::companion("NEF"); }
    bool includeSubfolders() override { return true; }
    void append(const std::shared_ptr<const pairsweep::ScannedFolder>& folder,
                const pairsweep::FoundFile& file) override
    {
        files.push_back(folder->systemPath + file.systemName);
    }
    std::size_t count() const override { return files.size(); }
    void setStatusText(const std::string&) override {}
    bool keepGoing() override { return true; }
};

int benchClean(TForm1& mainWindow, const std::string& windowTree, const std::string& loopTree,
               const std::string& checkedTree, bool loopFirst)
{
    const Controls form(mainWindow);
    form.cbSubfolders->setChecked(true);
    form.editPath->setDirectory(windowTree);
    form.Scan->click();
    const std::size_t listed = form.files->count();

    ListOnly list;
    pairsweep::ScanFolder(loopTree, list, list, list);
    ListOnly checkedList;
    pairsweep::ScanFolder(checkedTree, checkedList, checkedList, checkedList);
    // What any careful deleter does at least: open each folder once for its
    // run of files and remove the names relative to it; and one that reads
    // each file's own status first, as Clean must to know it is still the
    // file that was listed.
    auto runLoop = [](const std::vector<std::string>& files, bool readStatus, std::size_t& unlinked) {
        return seconds([&] {
            std::string openFolder;
            int folder = -1;
            for (const std::string& path : files) {
                const std::size_t slash = path.rfind('/');
                if (folder < 0 || path.compare(0, slash + 1, openFolder) != 0) {
                    if (folder >= 0)
                        close(folder);
                    openFolder = path.substr(0, slash + 1);
                    folder = open(openFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                }
                struct stat status {};
                if (!readStatus || fstatat(folder, path.c_str() + slash + 1, &status, AT_SYMLINK_NOFOLLOW) == 0)
                    unlinked += unlinkat(folder, path.c_str() + slash + 1, 0) == 0;
            }
            if (folder >= 0)
                close(folder);
        });
    };
    std::size_t unlinked = 0;
    std::size_t checkedUnlinked = 0;
    // How long the window goes without handling events while Clean runs: a
    // timer asks every 5 ms, and the longest wait between its calls counts.
    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, sinceTick.elapsed());
        sinceTick.start();
    });
    auto runWindow = [&] {
        ticks.start(5);
        sinceTick.start();
        const double time = seconds([&] { form.Clean->click(); });
        longestStall = std::max(longestStall, sinceTick.elapsed());
        ticks.stop();
        return time;
    };
    double loop = 0, checked = 0, window = 0;
    if (loopFirst) {
        loop = runLoop(list.files, false, unlinked);
        checked = runLoop(checkedList.files, true, checkedUnlinked);
        window = runWindow();
    } else {
        window = runWindow();
        checked = runLoop(checkedList.files, true, checkedUnlinked);
        loop = runLoop(list.files, false, unlinked);
    }
    std::printf("checked loop: %zu in %.1f ms; window / checked loop %.3f\n", checkedUnlinked, checked * 1e3,
                window / checked);
    std::printf("window clean: %zu of %zu deleted in %.1f ms; unlinkat loop: %zu in %.1f ms; ratio %.3f\n",
                listed - form.files->count(), listed, window * 1e3, unlinked, loop * 1e3, window / loop);
    std::printf("window clean: longest time without handling events %lld ms\n", static_cast<long long>(longestStall));
    return 0;
}

// The window manager's question "still there?": _NET_WM_PING sent to the
// window every 10 ms over a connection of its own, and each answer timed. A
// desktop that waits too long for one offers to force the program to quit.
class WmPings {
public:
    using Clock = std::chrono::steady_clock;
    struct Figures {
        std::size_t sent = 0;
        std::size_t answered = 0;
        std::size_t overTenthOfSecond = 0;
        double longestMs = 0;  // an unanswered ping counts until stop()
    };

    explicit WmPings(xcb_window_t window)
        : window_(window)
        , connection_(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(connection_)) {
            std::fprintf(stderr, "window_bench: cannot reach the X server\n");
            std::exit(1);
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        root_ = screen->root;
        protocols_ = atom("WM_PROTOCOLS");
        ping_ = atom("_NET_WM_PING");
        // The answer goes to the root window, for whoever listens there.
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
        thread_ = std::thread([this] { run(); });
    }
    ~WmPings()
    {
        if (thread_.joinable())
            stop();
        xcb_disconnect(connection_);
    }
    WmPings(const WmPings&) = delete;
    WmPings& operator=(const WmPings&) = delete;

    Figures stop()
    {
        stopping_ = true;
        thread_.join();
        const Clock::time_point end = Clock::now();
        Figures figures;
        figures.sent = sent_.size();
        for (std::size_t i = 0; i < sent_.size(); ++i) {
            const bool answered = answered_[i] != Clock::time_point();
            const double ms =
                std::chrono::duration<double, std::milli>((answered ? answered_[i] : end) - sent_[i]).count();
            figures.answered += answered;
            figures.overTenthOfSecond += ms > 100;
            figures.longestMs = std::max(figures.longestMs, ms);
        }
        return figures;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        const xcb_intern_atom_cookie_t cookie =
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection_, cookie, nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    void run()
    {
        constexpr auto kEvery = std::chrono::milliseconds(10);
        Clock::time_point next = Clock::now();
        while (!stopping_) {
            if (Clock::now() >= next) {
                xcb_client_message_event_t event{};
                event.response_type = XCB_CLIENT_MESSAGE;
                event.format = 32;
                event.window = window_;
                event.type = protocols_;
                event.data.data32[0] = ping_;
                event.data.data32[1] = static_cast<std::uint32_t>(sent_.size());
                event.data.data32[2] = window_;
                sent_.push_back(Clock::now());
                answered_.emplace_back();
                xcb_send_event(connection_, 0, window_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
                xcb_flush(connection_);
                next += kEvery;
            }
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
            pollfd readable{xcb_get_file_descriptor(connection_), POLLIN, 0};
            poll(&readable, 1, static_cast<int>(std::max<long long>(0, wait)));
            while (xcb_generic_event_t* received = xcb_poll_for_event(connection_)) {
                if ((received->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto* answer = reinterpret_cast<const xcb_client_message_event_t*>(received);
                    const std::uint32_t number = answer->data.data32[1];
                    if (answer->type == protocols_ && answer->data.data32[0] == ping_
                        && answer->data.data32[2] == window_ && number < sent_.size()
                        && answered_[number] == Clock::time_point())
                        answered_[number] = Clock::now();
                }
                std::free(received);
            }
        }
    }

    xcb_window_t window_;
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_atom_t protocols_ = XCB_ATOM_NONE;
    xcb_atom_t ping_ = XCB_ATOM_NONE;
    std::vector<Clock::time_point> sent_;      // by the ping's number
    std::vector<Clock::time_point> answered_;  // zero while unanswered
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// Scans the folder in the window on an X11 desktop, then times Clean on it
// while the window manager's pings go to the window, and a timer of the
// window's own asks for it every 5 ms.
int benchAnswers(TForm1& mainWindow, const std::string& folder)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "window_bench answers: needs QT_QPA_PLATFORM=xcb and an X server\n");
        return 2;
    }
    const Controls form(mainWindow);
    form.editPath->setDirectory(folder);
    form.Scan->click();
    const std::size_t listed = form.files->count();
    // Settled on the desktop: mapped, framed, painted.
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, sinceTick.elapsed());
        sinceTick.start();
    });
    WmPings pings(static_cast<xcb_window_t>(mainWindow.winId()));
    ticks.start(5);
    sinceTick.start();
    const double time = seconds([&] { form.Clean->click(); });
    longestStall = std::max(longestStall, sinceTick.elapsed());
    ticks.stop();
    // The pings that came during the last removal are answered now, when the
    // window next handles its events.
    QElapsedTimer after;
    after.start();
    while (after.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const WmPings::Figures figures = pings.stop();
    std::printf("answers: %zu of %zu deleted in %.1f s\n", listed - form.files->count(), listed, time);
    std::printf("answers: pings %zu sent, %zu answered, %zu over 100 ms; longest unanswered %.0f ms\n", figures.sent,
                figures.answered, figures.overTenthOfSecond, figures.longestMs);
    std::printf("answers: longest time without handling events %lld ms\n", static_cast<long long>(longestStall));
    return 0;
}

// A card named as cameras name it: listed and cleaned by the window with
// "Match case" unticked, and by pairsweep-cli -r -i (listing, then
// --delete --yes), on two copies of the same tree.
int benchCamera(BenchWindow& mainWindow, const std::string& windowTree, const std::string& cliTree,
                const std::string& cli, bool cliFirst)
{
    const Controls form(mainWindow);
    mainWindow.findChild<QCheckBox*>("cbMatchCase")->setChecked(false);
    form.cbSubfolders->setChecked(true);
    form.editPath->setDirectory(windowTree);
    mainWindow.answer = TForm1::DeleteAnswer::Yes;
    double cliScan = 0, cliClean = 0;
    auto runHeadless = [&] {
        cliScan = seconds([&] { runCli(cli, cliTree, {"-r", "-i"}); });
        cliClean = seconds([&] { runCli(cli, cliTree, {"-r", "-i", "--delete", "--yes"}); });
    };
    if (cliFirst)
        runHeadless();
    const double windowScan = seconds([&] { form.Scan->click(); });
    const std::size_t listed = form.files->count();
    const double windowClean = seconds([&] { form.Clean->click(); });
    const std::size_t left = form.files->count();
    if (!cliFirst)
        runHeadless();
    std::printf("camera: window listed %zu in %.1f ms, cleaned them in %.1f ms (%zu left)\n", listed, windowScan * 1e3,
                windowClean * 1e3, left);
    std::printf("camera: cli -r -i listed in %.1f ms; -r -i --delete --yes (listing included) in %.1f ms\n",
                cliScan * 1e3, cliClean * 1e3);
    std::printf("camera: ratios scan %.3f clean %.3f\n", windowScan / cliScan, (windowScan + windowClean) / cliClean);
    return 0;
}

// A row's tip, twice per file: asked for at once, timed from the request to
// its photo shown; and as a user meets it, the pointer coming to rest on the
// row and the tip asked for once the desktop's tooltip delay has passed,
// timed from the rest to the photo read, and whether the tip then showed it
// with its text.
int benchTip(BenchWindow& mainWindow, const std::vector<std::string>& files)
{
    const Controls form(mainWindow);
    auto* list = mainWindow.findChild<QListView*>("lbFiles");
    auto* tip = mainWindow.findChild<RowTip*>("rowTip");
    auto* picture = mainWindow.findChild<QLabel*>("rowTipPhoto");
    const int delay = QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay);
    for (const std::string& file : files) {
        const std::size_t slash = file.rfind('/');
        form.editPath->setDirectory(file.substr(0, slash));
        for (const bool rested : {false, true}) {
            // A new scan: nothing is read yet.
            form.Scan->click();
            int row = -1;
            for (std::size_t i = 0; i < form.files->count(); ++i)
                if (form.files->at(i) == file)
                    row = static_cast<int>(i);
            if (row < 0) {
                std::fprintf(stderr, "window_bench tip: %s is not listed\n", file.c_str());
                return 1;
            }
            bool read = false;
            QElapsedTimer time;
            QObject::connect(tip, &RowTip::lookRead, [&read] { read = true; });
            const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
            const QPoint global = list->viewport()->mapToGlobal(at);
            QHelpEvent help(QEvent::ToolTip, at, global);
            if (!rested) {
                time.start();
                QCoreApplication::sendEvent(list->viewport(), &help);
                const double text = static_cast<double>(time.nsecsElapsed()) / 1e6;
                while (!read && time.elapsed() < 10000)
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
                std::printf("tip: %s: asked at once: text in %.1f ms, photo in %.1f ms\n", file.c_str(), text,
                            static_cast<double>(time.nsecsElapsed()) / 1e6);
            } else {
                QCursor::setPos(global);
                QMouseEvent move(QEvent::MouseMove, at, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
                time.start();
                QCoreApplication::sendEvent(list->viewport(), &move);
                double readAt = -1;
                while (time.elapsed() < delay) {
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
                    if (read && readAt < 0)
                        readAt = static_cast<double>(time.nsecsElapsed()) / 1e6;
                }
                QCoreApplication::sendEvent(list->viewport(), &help);
                std::printf(
                    "tip: %s: rested on: photo read %.1f ms after the pointer came to rest; the tip, asked for "
                    "%d ms after, showed it %s\n",
                    file.c_str(), readAt, delay, picture->isHidden() ? "only later" : "with its text at once");
            }
            tip->disconnect();
            tip->hide();
            // Away from the list, and long enough for the toolkit to have
            // forgotten the tip: within 2 s of one, it asks for the next
            // after 20 ms, not after its delay, and the read begins then.
            QCursor::setPos(mainWindow.mapToGlobal(QPoint(-100, -100)));
            QElapsedTimer away;
            away.start();
            while (away.elapsed() < 2500)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }
    return 0;
}

// Stop pressed 2 s into Clean, whose every removal is slowed: how long from
// the press to Clean's end, and how many files went after it.
int benchStop(BenchWindow& mainWindow, const std::string& folder)
{
    const Controls form(mainWindow);
    form.editPath->setDirectory(folder);
    form.Scan->click();
    const std::size_t listed = form.files->count();
    std::size_t leftAtPress = 0;
    QElapsedTimer sincePress;
    QTimer::singleShot(2000, [&] {
        leftAtPress = form.files->count();
        sincePress.start();
        form.Clean->click();  // reads Stop
    });
    form.Clean->click();
    const qint64 toEnd = sincePress.elapsed();
    std::printf(
        "stop: %zu listed, %zu left at the press 2000 ms in (%.0f ms a file so far), %zu left at the end; "
        "Clean ended %lld ms after Stop\n",
        listed, leftAtPress, 2000.0 / static_cast<double>(std::max<std::size_t>(listed - leftAtPress, 1)),
        form.files->count(), static_cast<long long>(toEnd));
    return 0;
}

}  // namespace

int main(int argc, char* argv[])
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const std::string given = argc > 1 ? argv[1] : "";
    const bool answers = argc == 3 && given == "answers";
    const bool shortForm = answers || (argc >= 3 && (given == "tip" || given == "stop"));
    if (argc < 5 && !shortForm) {
        std::fprintf(stderr,
                     "usage: window_bench scan TREE CLI RUNS | clean TREE_FOR_WINDOW TREE_FOR_LOOP "
                     "TREE_FOR_CHECKED_LOOP [loop-first] | answers FOLDER | camera TREE_FOR_WINDOW TREE_FOR_CLI CLI "
                     "| tip FILE... | stop FOLDER\n");
        return 2;
    }
    int qtArgc = 1;
    Application application(qtArgc, argv);
    BenchWindow form;
    form.show();
    QCoreApplication::processEvents();
    const std::string mode = argv[1];
    if (answers)
        return benchAnswers(form, argv[2]);
    if (mode == "camera")
        return benchCamera(form, argv[2], argv[3], argv[4], argc > 5 && std::string(argv[5]) == "cli-first");
    if (mode == "tip")
        return benchTip(form, std::vector<std::string>(argv + 2, argv + argc));
    if (mode == "stop")
        return benchStop(form, argv[2]);
    if (mode == "scan")
        return benchScan(form, argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 7);
    return benchClean(form, argv[2], argv[3], argv[4], argc > 5 && std::string(argv[5]) == "loop-first");
}
