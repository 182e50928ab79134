// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The scan, which reads each folder once and reads ahead on worker threads,
// against a plain sequential walk built on the generic enumeration: the same
// window calls in the same order, on trees with every kind of entry.
#include "scan.h"

#include "enumeration.h"
#include "fatcard.h"
#include "recordingwindow.h"
#include "temptree.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pairsweep {
namespace {

using namespace testing;

FolderIdentity identityAt(const std::string& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return {};
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// Whether two paths, links followed, name one file.
bool sameFile(const std::string& a, const std::string& b)
{
    struct stat first {};
    struct stat second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev
           && first.st_ino == second.st_ino;
}

// Links followed, a regular file; its size.
std::optional<std::int64_t> regularFileSize(const std::string& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return status.st_size;
}

// Any kind of entry, links followed: a dangling link is none.
bool entryExists(const std::string& path)
{
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

// The RAW file's path beside a JPEG file, as the companion rule names it: the
// JPEG path without its ".jpg", then a dot and the extension as given.
std::string companionOf(const std::string& jpeg, const std::string& extension)
{
    const std::string stem = jpeg.size() >= 4 && jpeg.ends_with(".jpg") ? jpeg.substr(0, jpeg.size() - 4) : jpeg;
    return stem + "." + extension;
}

// The total as the status line writes it: whole bytes below 1 KiB, else two
// decimals of the largest unit of 1024 it reaches, halves rounded up.
std::string sizeText(std::int64_t bytes)
{
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    if (bytes < 1024)
        return std::to_string(bytes) + " bytes";
    int unit = 0;
    while (unit < 3 && bytes >= std::int64_t{1} << (10 * (unit + 2)))
        ++unit;
    const std::int64_t divisor = std::int64_t{1} << (10 * (unit + 1));
    // Hundredths of the unit, rounded half up: the whole units, and the rest
    // in hundredths of a unit (rest * 100 + divisor / 2) / divisor.
    const std::int64_t rest = bytes % divisor;
    const std::int64_t hundredths = bytes / divisor * 100 + (rest * 200 + divisor) / (2 * divisor);
    char text[64];
    std::snprintf(text, sizeof text, "%lld.%02lld %s", static_cast<long long>(hundredths / 100),
                  static_cast<long long>(hundredths % 100), units[unit]);
    return text;
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The camera rules, written out plainly: the stem before a JPEG ending, and
// before one of the RAW extensions.
std::optional<std::string> referenceJpegStem(const std::string& name, bool ignoreCase)
{
    const std::string compared = ignoreCase ? lower(name) : name;
    for (const std::string ending : {".jpg", ".jpeg"})
        if (compared.size() >= ending.size()
            && compared.compare(compared.size() - ending.size(), ending.size(), ending) == 0)
            return name.substr(0, name.size() - ending.size());
    return std::nullopt;
}

std::optional<std::string> referenceRawStem(const std::string& name, const MatchRule& rule)
{
    for (const std::string& extension : rule.extensions) {
        const std::string ending = "." + extension;
        if (name.size() <= ending.size())
            continue;
        const std::string tail = name.substr(name.size() - ending.size());
        if (tail == ending || (rule.ignoreCase && lower(tail) == lower(ending)))
            return name.substr(0, name.size() - ending.size());
    }
    return std::nullopt;
}

// Each entry of the folder but "." and "..", in directory order.
std::vector<std::string> namesIn(const std::string& path)
{
    std::vector<std::string> names;
    Enumeration all;
    for (bool found = all.start(path + "*", kSubfolderFilter); found; found = all.next())
        if (all.entry().name != "." && all.entry().name != "..")
            names.push_back(all.entry().name);
    return names;
}

// What the rules list in one folder, in directory order, with sizes.
std::vector<std::pair<std::string, std::int64_t>> referenceFiles(const std::string& path, const MatchRule& rule)
{
    std::vector<std::pair<std::string, std::int64_t>> listed;
    if (rule.pairing == MatchRule::companion("").pairing) {
        // One enumeration for the JPEG files, an existence test per candidate;
        // a file is never its own companion.
        Enumeration jpegs;
        for (bool found = jpegs.start(path + "*.jpg", kJpegFilter); found; found = jpegs.next()) {
            const std::string jpeg = path + jpegs.entry().name;
            const std::string companion = companionOf(jpeg, rule.extensions.front());
            if (companion != jpeg && entryExists(companion) && !sameFile(companion, jpeg))
                listed.emplace_back(jpeg, jpegs.entry().size);
        }
        return listed;
    }
    const std::vector<std::string> names = namesIn(path);
    const auto isJpeg = [](const std::string& name) { return referenceJpegStem(name, true).has_value(); };
    if (rule.pairing == MatchRule::pairs({}, false).pairing) {
        for (const std::string& name : names) {
            const auto stem = referenceJpegStem(name, rule.ignoreCase);
            const auto size = regularFileSize(path + name);
            if (!stem || !size)
                continue;
            for (const std::string& other : names) {
                if (!isJpeg(other) && referenceRawStem(other, rule) == stem && regularFileSize(path + other)
                    && !sameFile(path + other, path + name)) {
                    listed.emplace_back(path + name, *size);
                    break;
                }
            }
        }
        return listed;
    }
    bool holdsJpegFile = false;
    for (const std::string& name : names)
        holdsJpegFile = holdsJpegFile || (isJpeg(name) && regularFileSize(path + name));
    if (!holdsJpegFile)
        return listed;
    for (const std::string& name : names) {
        const auto stem = referenceRawStem(name, rule);
        const auto size = regularFileSize(path + name);
        if (isJpeg(name) || !stem || !size)
            continue;
        const bool jpegBeside = std::any_of(names.begin(), names.end(), [&](const std::string& other) {
            const auto jpegStem = referenceJpegStem(other, true);
            return jpegStem && lower(*jpegStem) == lower(*stem);
        });
        if (!jpegBeside)
            listed.emplace_back(path + name, *size);
    }
    return listed;
}

// The walk as the rules describe it, one folder after another, without any
// speed: the same calls on the window as the scan makes.
void referenceScan(RecordingWindow& window, std::int64_t& totalSize, const std::string& folder)
{
    const std::string path = folder.empty() ? "/" : folder.ends_with('/') ? folder : folder + "/";
    window.setStatusText("Scanning " + path);
    const MatchRule rule = window.rule();
    for (const auto& [file, size] : referenceFiles(path, rule)) {
        window.calls.push_back("append:" + file);
        window.files.push_back(file);
        window.folders.push_back(identityAt(path));
        totalSize += size;
    }
    window.setStatusText(std::to_string(window.count())
                         + (rule.pairing == MatchRule::orphans({}, false).pairing ? " RAW" : " JPEG")
                         + " file(s) found. Total file size: " + sizeText(totalSize));
    if (!window.includeSubfolders())
        return;
    std::vector<std::string> subfolders;
    {
        Enumeration all;
        for (bool found = all.start(path + "*", kSubfolderFilter); found; found = all.next()) {
            const Entry& entry = all.entry();
            if ((entry.attributes & Attribute::Directory) && !(entry.attributes & Attribute::SymbolicLink)
                && entry.name[0] != '.')
                subfolders.push_back(path + entry.name);
        }
    }
    for (const std::string& subfolder : subfolders) {
        window.setStatusText("Scanning " + subfolder + " ... ");
        window.keepGoing();
        referenceScan(window, totalSize, subfolder);
    }
}

// A tree on a card, a drive or a share, made where the medium keeps it: what
// the medium cannot hold (links on FAT, FIFOs on a share, names that are not
// UTF-8 on exFAT) is left out, as no photographer would find it there.
class MediumTree {
public:
    // A Samba server follows its disk's links to folders and shows them as
    // folders (a link to ".." as a folder without end), so none is made
    // where it serves the tree.
    MediumTree(std::string root, bool folderLinks)
        : root_(std::move(root))
        , folderLinks_(folderLinks)
    {
    }
    void folder(const std::string& relative, unsigned mode = 0755) const
    {
        if (::mkdir(path(relative).c_str(), 0755) == 0)
            ::chmod(path(relative).c_str(), mode);
    }
    void file(const std::string& relative, std::int64_t size = 0) const
    {
        const int fd = ::open(path(relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return;
        const std::string bytes(static_cast<std::size_t>(size), 'x');
        const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        ::close(fd);
        if (!written)
            ::unlink(path(relative).c_str());
    }
    void link(const std::string& target, const std::string& relative) const
    {
        if (!folderLinks_ && target.ends_with(".."))
            return;
        static_cast<void>(::symlink(target.c_str(), path(relative).c_str()));
    }
    void fifo(const std::string& relative) const { static_cast<void>(::mkfifo(path(relative).c_str(), 0644)); }
    void chmod(const std::string& relative, unsigned mode) const
    {
        static_cast<void>(::chmod(path(relative).c_str(), mode));
    }

private:
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }
    std::string root_;
    bool folderLinks_;
};

// A small deterministic generator, so that a failing tree can be rebuilt.
template <typename Tree>
class TreeMaker {
public:
    TreeMaker(const Tree& tree, std::uint64_t seed)
        : tree_(tree)
        , state_(seed)
    {
    }

    void fill(const std::string& folder, int depth)
    {
        const std::string at = folder.empty() ? "" : folder + "/";
        const int entries = 3 + static_cast<int>(next(6));
        for (int i = 0; i < entries; ++i) {
            const std::string stem = at + "IMG_" + std::to_string(serial_++);
            switch (next(15)) {
            case 0:
            case 1:
            case 2:  // a plain pair
                tree_.file(stem + ".jpg", static_cast<std::int64_t>(next(5000)));
                tree_.file(stem + ".NEF", 1);
                break;
            case 3:  // a JPEG alone, and one whose case differs
                tree_.file(stem + ".jpg", 7);
                tree_.file(stem + "b.JPG", 7);
                tree_.file(stem + "b.NEF", 1);
                break;
            case 4:  // a link to a JPEG file beside a RAW file
                tree_.file(stem + "t.dat", 11);
                tree_.link(stem.substr(at.size()) + "t.dat", stem + ".jpg");
                tree_.file(stem + ".NEF", 1);
                break;
            case 5:  // a dangling JPEG link, and a JPEG whose companion is a dangling link
                tree_.link("nowhere", stem + ".jpg");
                tree_.file(stem + "c.jpg", 3);
                tree_.link("nowhere", stem + "c.NEF");
                break;
            case 6:  // a companion that is a link to a file: the file system answers
                tree_.file(stem + ".jpg", 5);
                tree_.file(stem + "r.raw");
                tree_.link(stem.substr(at.size()) + "r.raw", stem + ".NEF");
                break;
            case 7:  // a FIFO that looks like a JPEG file, and a folder that does
                tree_.fifo(stem + ".jpg");
                tree_.file(stem + ".NEF", 1);
                tree_.folder(stem + "d.jpg");
                tree_.file(stem + "d.NEF", 1);
                break;
            case 8:  // a folder as the companion; a name that is not UTF-8
                tree_.file(stem + ".jpg", 9);
                tree_.folder(stem + ".NEF");
                tree_.file(stem + "caf\xe9.jpg", 4);
                tree_.file(stem + "caf\xe9.NEF", 1);
                break;
            case 9:  // hidden entries: a pair with a hidden name, a hidden folder with pairs
                tree_.file(at + "._" + std::to_string(serial_) + ".jpg", 2);
                tree_.file(at + "._" + std::to_string(serial_) + ".NEF");
                tree_.folder(at + ".hidden" + std::to_string(serial_));
                tree_.file(at + ".hidden" + std::to_string(serial_) + "/h.jpg");
                tree_.file(at + ".hidden" + std::to_string(serial_) + "/h.NEF");
                break;
            case 10:  // a link to a folder that holds pairs
                if (!folder.empty())
                    tree_.link("..", stem + "up");
                break;
            case 12:  // camera names: other cases, other extensions, orphans, a RAW name linked to its JPEG file
                tree_.file(stem + "u.Jpeg", 6);
                tree_.file(stem + "u.cr2", 1);
                tree_.file(stem + "V.JPG", 8);
                tree_.file(stem + "v.nef", 1);
                tree_.file(stem + "w.NEF", 12);
                tree_.file(stem + "x.jpg", 13);
                tree_.link(stem.substr(at.size()) + "x.jpg", stem + "x.NEF");
                tree_.file(stem + "y.JPG", 14);
                tree_.file(stem + "y.NEF", 15);
                break;
            case 11:  // a folder that can be read but not searched, and one the other way round
                tree_.folder(stem + "ro");
                tree_.file(stem + "ro/p.jpg", 1);
                tree_.file(stem + "ro/p.NEF", 1);
                tree_.chmod(stem + "ro", 0755 & ~0111);
                tree_.folder(stem + "xo");
                tree_.file(stem + "xo/q.jpg", 1);
                tree_.file(stem + "xo/q.NEF", 1);
                tree_.chmod(stem + "xo", 0311);
                break;
            default:  // a subfolder
                if (depth < 3) {
                    tree_.folder(stem + "dir");
                    fill(stem + "dir", depth + 1);
                }
                break;
            }
        }
    }

private:
    std::uint64_t next(std::uint64_t below)
    {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return (state_ >> 33) % below;
    }

    const Tree& tree_;
    std::uint64_t state_;
    int serial_ = 0;
};

struct Walks {
    RecordingWindow scanned;
    RecordingWindow reference;
    std::int64_t scannedTotal = 0;
    std::int64_t referenceTotal = 0;

    Walks(const std::string& folder, bool subfolders, const std::optional<MatchRule>& rule = std::nullopt)
    {
        scanned.subfolders = reference.subfolders = subfolders;
        scanned.otherRule = reference.otherRule = rule;
        scanInto(scanned, scannedTotal, folder);
        referenceScan(reference, referenceTotal, folder);
    }
    bool same() const { return sameCalls() && scanned.folders == reference.folders; }
    // The same calls and totals. On a mount that keeps no numbers a folder
    // is known by its place, not by the number the reference walk reads.
    bool sameCalls() const { return scanned.calls == reference.calls && scannedTotal == referenceTotal; }
    // Where the two walks part, for the eye.
    std::string firstDifference() const
    {
        for (std::size_t i = 0; i < std::max(scanned.calls.size(), reference.calls.size()); ++i) {
            const std::string a = i < scanned.calls.size() ? scanned.calls[i] : "(none)";
            const std::string b = i < reference.calls.size() ? reference.calls[i] : "(none)";
            if (a != b)
                return "call " + std::to_string(i) + ": scan " + a + ", reference " + b;
        }
        return scannedTotal != referenceTotal ? "totals" : "folders";
    }
};

// Every rule: the companion rule, and the camera rules the command line offers.
const std::vector<std::optional<MatchRule>>& everyRule()
{
    static const std::vector<std::optional<MatchRule>> rules = {
        std::nullopt,
        MatchRule::pairs({"NEF", "CR2"}, false),
        MatchRule::pairs({"NEF", "cr2"}, true),
        MatchRule::orphans({"NEF"}, false),
        MatchRule::orphans({"NEF", "CR2"}, true),
    };
    return rules;
}

TEST(WalkEquivalence, makesTheSameCallsAsASequentialWalkOnGeneratedTreesUnderEveryRule)
{
    // Trees on which each rule listed something: a rule that never lists
    // anything proves nothing.
    std::vector<int> listing(everyRule().size());
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        TempTree tree;
        TreeMaker<TempTree>(tree, seed).fill("", 0);
        for (std::size_t r = 0; r < everyRule().size(); ++r) {
            const std::optional<MatchRule>& rule = everyRule()[r];
            for (const bool subfolders : {true, false}) {
                const Walks asRoot(tree.root(), subfolders, rule);
                EXPECT_TRUE(asRoot.same()) << "seed " << seed << ", rule " << r << ", subfolders " << subfolders;
                listing[r] += asRoot.scanned.files.empty() ? 0 : 1;
                // Permissions only hold for an ordinary user.
                EXPECT_TRUE(runAsNobody([&] { return Walks(tree.root(), subfolders, rule).same(); }))
                    << "seed " << seed << ", rule " << r << ", subfolders " << subfolders;
            }
        }
    }
    for (std::size_t r = 0; r < everyRule().size(); ++r)
        EXPECT_GE(listing[r], 3) << "rule " << r;
}

// On every medium the harness mounts, through its FUSE driver, where the
// scan keeps many lookups in flight and opens each folder below its parent.
// A share's tree is made on its server's disk, as another machine would.
class WalkEquivalenceOnMedia : public ::testing::TestWithParam<CardFormat> {};

TEST_P(WalkEquivalenceOnMedia, makesTheSameCallsAsASequentialWalkUnderEveryRule)
{
    FatCard card(GetParam());
    if (!card.mounted())
        GTEST_SKIP() << card.whyNot();
    const std::string made = isShare(GetParam()) ? card.serverPath("") : card.root();
    const bool samba = GetParam() == CardFormat::Smbnetfs || GetParam() == CardFormat::Rclone;
    std::size_t listed = 0;
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
        const std::string top = "tree" + std::to_string(seed);
        MediumTree(made, !samba).folder(top);
        TreeMaker<MediumTree>(MediumTree(made + "/" + top, !samba), seed).fill("", 0);
        for (std::size_t r = 0; r < everyRule().size(); ++r) {
            const Walks walks(card.root() + "/" + top, true, everyRule()[r]);
            EXPECT_TRUE(walks.sameCalls())
                << formatName(GetParam()) << " seed " << seed << ", rule " << r << ": " << walks.firstDifference();
            listed += walks.scanned.files.size();
        }
    }
    EXPECT_GT(listed, 0u);
}

INSTANTIATE_TEST_SUITE_P(Media, WalkEquivalenceOnMedia,
                         ::testing::Values(CardFormat::Fat, CardFormat::Exfat, CardFormat::Ntfs, CardFormat::Sshfs,
                                           CardFormat::Smbnetfs, CardFormat::Rclone, CardFormat::Btrfs,
                                           CardFormat::Xfs),
                         [](const ::testing::TestParamInfo<CardFormat>& card) { return formatName(card.param); });

// A driver that forgets a file between two lookups hands out a new number
// for it at the next, as a FUSE mount does when the kernel drops its
// entries. A "RAW file" that is only a link to the JPEG file beside it must
// never make the JPEG file a pair, whichever number each lookup was told;
// every true pair is listed all the same.
class ForgettingDriver : public ::testing::TestWithParam<CardFormat> {};

TEST_P(ForgettingDriver, neverTakesALinkToTheJpegFileForItsRawFile)
{
    FatCard card(GetParam());
    if (!card.mounted())
        GTEST_SKIP() << card.whyNot();
    if (!std::ofstream("/proc/sys/vm/drop_caches"))
        GTEST_SKIP() << "the kernel's entries can only be dropped as root";
    const std::string made = isShare(GetParam()) ? card.serverPath("") : card.root();
    const MediumTree tree(made, true);
    tree.folder("DCIM");
    std::set<std::string> pairs;
    for (int i = 0; i < 150; ++i) {
        const std::string stem = "DCIM/IMG_" + std::to_string(i);
        tree.file(stem + ".jpg", 1000 + i);
        tree.link("IMG_" + std::to_string(i) + ".jpg", stem + ".NEF");
        if (i % 10 == 0) {
            tree.file(stem + "p.jpg", 10);
            tree.file(stem + "p.NEF", 20);
            pairs.insert(card.root() + "/" + stem + "p.jpg");
        }
    }
    struct stat link {};
    if (::lstat((card.root() + "/DCIM/IMG_0.NEF").c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        GTEST_SKIP() << formatName(GetParam()) << " shows no links";

    std::atomic<bool> done{false};
    std::thread forgetting([&] {
        while (!done)
            std::ofstream("/proc/sys/vm/drop_caches") << "2\n";
    });
    for (int round = 0; round < 10; ++round)
        for (const std::optional<MatchRule>& rule :
             {std::optional<MatchRule>(), std::optional<MatchRule>(MatchRule::pairs({"NEF"}, false))}) {
            RecordingWindow window;
            window.otherRule = rule;
            std::int64_t total = 0;
            scanInto(window, total, card.root() + "/DCIM");
            EXPECT_EQ(std::set<std::string>(window.files.begin(), window.files.end()), pairs)
                << formatName(GetParam()) << " round " << round << (rule ? ", camera rule" : "");
        }
    done = true;
    forgetting.join();
}

INSTANTIATE_TEST_SUITE_P(Media, ForgettingDriver,
                         ::testing::Values(CardFormat::Exfat, CardFormat::Ntfs, CardFormat::Sshfs, CardFormat::Rclone),
                         [](const ::testing::TestParamInfo<CardFormat>& card) { return formatName(card.param); });

TEST(WalkEquivalence, aScanThatCanStartNoWorkerThreadReadsEveryFolderItself)
{
    TempTree tree;
    TreeMaker<TempTree>(tree, 5).fill("", 0);
    EXPECT_TRUE(runAsNobody([&] {
        // This user may run no more tasks than it does: no thread can start.
        const rlimit noMoreTasks{1, 1};
        if (setrlimit(RLIMIT_NPROC, &noMoreTasks) != 0)
            return false;
        try {
            std::thread([] {}).join();
            return false;
        } catch (const std::system_error&) {
        }
        for (const std::optional<MatchRule>& rule : everyRule())
            if (!Walks(tree.root(), true, rule).same())
                return false;
        return !Walks(tree.root(), true).scanned.files.empty();
    }));
}

TEST(WalkEquivalence, aTreeThatChangesWhileItIsReadListsNoFileTwice)
{
    TempTree tree;
    TreeMaker(tree, 99).fill("", 0);
    tree.folder("busy");

    std::atomic<bool> done{false};
    std::thread changer([&] {
        for (int round = 0; !done; ++round) {
            const std::string folder = "busy/f" + std::to_string(round % 8);
            ::mkdir(tree.path(folder).c_str(), 0755);
            for (int i = 0; i < 20; ++i) {
                const std::string stem = folder + "/" + std::to_string(i);
                ::close(::open(tree.path(stem + ".jpg").c_str(), O_WRONLY | O_CREAT, 0644));
                ::close(::open(tree.path(stem + ".NEF").c_str(), O_WRONLY | O_CREAT, 0644));
            }
            const std::string moved = "busy/m" + std::to_string(round % 8);
            ::rename(tree.path(folder).c_str(), tree.path(moved).c_str());
            for (int i = 0; i < 20; i += 2)
                ::unlink(tree.path(moved + "/" + std::to_string(i) + ".jpg").c_str());
            ::rename(tree.path(moved).c_str(), tree.path(folder + "x").c_str());
        }
    });
    for (int run = 0; run < 30; ++run) {
        RecordingWindow window;
        window.subfolders = true;
        std::int64_t totalSize = 0;
        scanInto(window, totalSize, tree.root());
        const std::set<std::string> distinct(window.files.begin(), window.files.end());
        EXPECT_EQ(distinct.size(), window.files.size()) << "run " << run;
    }
    done = true;
    changer.join();
}

}  // namespace
}  // namespace pairsweep
