// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Times the removal pass that Clean and --delete run against a loop that
// makes just the calls a step that withdraws first needs: each folder opened
// once for its run of files, then per file a 4 KiB read of the JPEG file, its
// rename aside, fstatat() of it there and of its RAW file, and unlinkat().
// Like the pass, the loop takes one folder of its own along from folder to
// folder to rename the files into; given a third copy of the tree, the same
// loop with a folder of its own made and removed in each folder is timed too.
// Each works from a list the scan made of its own copy of the same tree,
// cut into runs of 50 folders; they take turns run by run, the one to go
// first changing each time, so that the machine's drift over seconds falls
// on all of them alike.
//   removal_bench TREE_FOR_PASS TREE_FOR_LOOP [TREE_FOR_SECOND_LOOP]
//                 default|camera [loop-first]
#include "removal.h"
#include "scan.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

double seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

constexpr std::size_t kFoldersPerRun = 50;

// The engine's list of a tree, in runs of folders, and a pass that reports
// nothing.
struct Listing : pairsweep::ScanRequest, pairsweep::FileSink, pairsweep::ScanProgress, pairsweep::RemovalProgress {
    pairsweep::MatchRule request;
    std::vector<pairsweep::ListedFiles> runs;
    std::size_t files = 0;
    std::size_t folders = 0;
    const pairsweep::ScannedFolder* lastFolder = nullptr;
    std::size_t stayed = 0;

    pairsweep::MatchRule rule() override { return request; }
    bool includeSubfolders() override { return true; }
    void append(const std::shared_ptr<const pairsweep::ScannedFolder>& folder,
                const pairsweep::FoundFile& file) override
    {
        if (folder.get() != lastFolder) {
            lastFolder = folder.get();
            if (folders++ % kFoldersPerRun == 0)
                runs.emplace_back();
        }
        runs.back().append(folder, file);
        ++files;
    }
    std::size_t count() const override { return files; }
    void setStatusText(const std::string&) override {}
    bool keepGoing() override { return true; }
    void removed(std::size_t) override {}
    void stays(std::size_t, const std::string&) override { ++stayed; }
};

pairsweep::MatchRule ruleNamed(const std::string& name)
{
    if (name == "default")
        return pairsweep::MatchRule::companion("NEF");
    return pairsweep::MatchRule::pairs({"NEF"}, true);
}

enum class AsideFolder { CarriedAlong, MadePerFolder };

// A rename that never replaces another file, made as the pass makes it: on a
// FUSE card, which refuses the flag, the name is found free first. Written
// out here so that this program also builds against engines older than the
// pass's own.
bool renameAside(int from, const char* fromName, int to, const char* toName)
{
    if (renameat2(from, fromName, to, toName, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL)
        return false;
    return faccessat(to, toName, F_OK, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT
           && renameat(from, fromName, to, toName) == 0;
}

// The least a step that withdraws first must do, on one thread: read 4 KiB
// of the JPEG file, rename it aside into a folder of its own, fstatat() it
// there, fstatat() its RAW file, then unlinkat() it.
std::size_t leastStepLoop(const pairsweep::ListedFiles& files, AsideFolder kind)
{
    std::size_t unlinked = 0;
    std::size_t openIndex = static_cast<std::size_t>(-1);
    int folder = -1;
    int aside = -1;
    const auto leave = [&] {
        if (folder < 0)
            return;
        close(aside);
        unlinkat(folder, "aside", AT_REMOVEDIR);
        close(folder);
    };
    const auto enter = [&](const std::string& path) {
        const int next = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (kind == AsideFolder::CarriedAlong && folder >= 0 && renameAside(folder, "aside", next, "aside")) {
            close(folder);
            folder = next;
            return;
        }
        leave();
        folder = next;
        mkdirat(folder, "aside", 0700);
        aside = openat(folder, "aside", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    };
    char head[4096];
    for (std::size_t position = files.size(); position-- > 0;) {
        const pairsweep::ListedFiles::File file = files.at(position);
        if (files.folderIndexAt(position) != openIndex) {
            enter(file.folder.systemPath);
            openIndex = files.folderIndexAt(position);
        }
        const std::string name(file.systemName);
        const std::size_t dot = name.rfind('.');
        const std::string raw = name.substr(0, dot) + ".NEF";
        const int jpeg = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (jpeg < 0 || pread(jpeg, head, sizeof head, 0) < 0)
            continue;
        close(jpeg);
        struct stat status {};
        struct stat rawStatus {};
        if (renameAside(folder, name.c_str(), aside, name.c_str())
            && fstatat(aside, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0
            && fstatat(folder, raw.c_str(), &rawStatus, 0) == 0)
            unlinked += unlinkat(aside, name.c_str(), 0) == 0;
    }
    leave();
    return unlinked;
}

}  // namespace

int main(int argc, char* argv[])
{
    const bool secondLoop = argc > 4 && std::strcmp(argv[4], "loop-first") != 0;
    if (argc < 4 || (secondLoop && argc < 5)) {
        std::fprintf(stderr,
                     "usage: removal_bench TREE_FOR_PASS TREE_FOR_LOOP [TREE_FOR_SECOND_LOOP] "
                     "default|camera [loop-first]\n");
        return 2;
    }
    const char* rule = argv[secondLoop ? 4 : 3];
    Listing pass, loop, perFolder;
    pass.request = loop.request = perFolder.request = ruleNamed(rule);
    pairsweep::ScanFolder(argv[1], pass, pass, pass);
    pairsweep::ScanFolder(argv[2], loop, loop, loop);
    if (secondLoop)
        pairsweep::ScanFolder(argv[3], perFolder, perFolder, perFolder);
    const int orderAt = secondLoop ? 5 : 4;
    const bool loopFirst = argc > orderAt && std::strcmp(argv[orderAt], "loop-first") == 0;
    if (loop.runs.size() != pass.runs.size() || (secondLoop && perFolder.runs.size() != pass.runs.size())) {
        std::fprintf(stderr, "removal_bench: the copies of the tree differ\n");
        return 2;
    }

    std::size_t removed = 0, unlinked = 0, unlinkedPerFolder = 0;
    double loopTime = 0, perFolderTime = 0, passTime = 0;
    for (std::size_t run = 0; run < pass.runs.size(); ++run) {
        const auto runLoops = [&] {
            loopTime += seconds([&] { unlinked += leastStepLoop(loop.runs[run], AsideFolder::CarriedAlong); });
            if (secondLoop)
                perFolderTime += seconds(
                    [&] { unlinkedPerFolder += leastStepLoop(perFolder.runs[run], AsideFolder::MadePerFolder); });
        };
        const auto runPass = [&] {
            passTime += seconds([&] { removed += pairsweep::DeleteListedFiles(pass.runs[run], pass).removed; });
        };
        if (loopFirst == (run % 2 == 0)) {
            runLoops();
            runPass();
        } else {
            runPass();
            runLoops();
        }
    }
    std::printf("%s: pass %zu of %zu removed in %.1f ms; least step loop %zu in %.1f ms", rule, removed, pass.files,
                passTime * 1e3, unlinked, loopTime * 1e3);
    if (secondLoop)
        std::printf("; with a folder made per folder %zu in %.1f ms, ratio %.3f", unlinkedPerFolder,
                    perFolderTime * 1e3, passTime / perFolderTime);
    // The figure that counts comes last.
    std::printf("; ratio %.3f\n", passTime / loopTime);
    return removed == pass.files && unlinked == loop.files && (!secondLoop || unlinkedPerFolder == perFolder.files) ? 0
                                                                                                                    : 1;
}
