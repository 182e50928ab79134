// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Drives the real window offscreen: times Scan (first scan and rescan) against
// pairsweep-cli -r on the same tree, and Clean against a plain unlinkat loop
// and against a loop that reads each file's status before removing it.
//   window_bench scan TREE CLI RUNS
//   window_bench clean TREE_FOR_WINDOW TREE_FOR_LOOP TREE_FOR_CHECKED_LOOP [loop-first]
#include "application.h"
#include "directoryedit.h"
#include "filelistmodel.h"
#include "scan.h"
#include "tform1.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QListView>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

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

void runCli(const std::string& cli, const std::string& tree)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {cli.c_str(), "-r", tree.c_str(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, cli.c_str(), &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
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
    mainWindow.confirmDelete = [] { return true; };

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

}  // namespace

int main(int argc, char* argv[])
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: window_bench scan TREE CLI RUNS | clean TREE_FOR_WINDOW TREE_FOR_LOOP "
                     "TREE_FOR_CHECKED_LOOP [loop-first]\n");
        return 2;
    }
    int qtArgc = 1;
    Application application(qtArgc, argv);
    TForm1 form;
    form.show();
    QCoreApplication::processEvents();
    const std::string mode = argv[1];
    if (mode == "scan")
        return benchScan(form, argv[2], argv[3], argc > 4 ? std::atoi(argv[4]) : 7);
    return benchClean(form, argv[2], argv[3], argv[4], argc > 5 && std::string(argv[5]) == "loop-first");
}
