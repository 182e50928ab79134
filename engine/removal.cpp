// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "removal.h"

#include "captureahead.h"
#include "descriptor.h"
#include "moves.h"
#include "recheck.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <unordered_map>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace pairsweep {

namespace {

// A private folder of the pass beside the files it withdraws, held as a pass
// holds a folder, so that a scan puts back only what a stopped pass left.
// Where no lock is to be had, a scan counts it as held all the same.
Descriptor makeAside(int folder, std::string& name, int& error)
{
    Descriptor aside(makeUnderFreshName(kAsidePrefix, name, [folder](const std::string& candidate) {
        if (mkdirat(folder, candidate.c_str(), 0700) != 0)
            return -1;
        const int fd = openat(folder, candidate.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int failed = errno == EEXIST ? EIO : errno;
            unlinkat(folder, candidate.c_str(), AT_REMOVEDIR);
            errno = failed;
        }
        return fd;
    }));
    if (!aside.isOpen())
        error = errno;
    else
        holdFolder(aside.get());
    return aside;
}

}  // namespace

// The pass's private folder, which goes with it from folder to folder while
// it is empty: moving it costs a fraction of making a new one in each folder
// and removing it again.
struct DeleteAct::Aside {
    FolderIdentity folder;  // the folder it is in
    Descriptor home;        // that folder, open
    Descriptor aside;
    std::string name;
    int error = 0;         // why none could be made
    std::size_t held = 0;  // files in it that neither went nor came back

    // Where a file withdrawn into it is, for the user.
    std::string pathOf(const JustifiedFile& justified, const std::string& file) const
    {
        return justified.file.folder.systemPath + name + "/" + file;
    }

    // Removes it, unless a file is still in it: the next scan of its folder
    // puts that file back. It is let go first: a card's driver may refuse
    // to remove a folder still open, or open a moment longer than its last
    // descriptor.
    void remove()
    {
        if (!home.isOpen() || !aside.isOpen())
            return;
        aside.reset();
        for (int attempt = 0; unlinkat(home.get(), name.c_str(), AT_REMOVEDIR) != 0 && errno == EBUSY && attempt < 40;
             ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
};

DeleteAct::DeleteAct() = default;

DeleteAct::~DeleteAct()
{
    finish();
}

void DeleteAct::bringAside(const Folder& folder)
{
    if (aside_ && aside_->aside.isOpen() && aside_->held == 0) {
        Descriptor home(dup(folder.fd()));
        if (home.isOpen() && moveToOwnName(aside_->home.get(), aside_->name, folder.fd(), aside_->name) == 0) {
            aside_->home = std::move(home);
            aside_->folder = folder.identity();
            return;
        }
    }
    // None yet, one that holds a file, or one that could not come along
    // (another file system): a new one here.
    finish();
    aside_ = std::make_unique<Aside>();
    aside_->folder = folder.identity();
    aside_->aside = makeAside(folder.fd(), aside_->name, aside_->error);
    if (aside_->aside.isOpen()) {
        aside_->home = Descriptor(dup(folder.fd()));
        if (!aside_->home.isOpen()) {
            aside_->error = errno;
            unlinkat(folder.fd(), aside_->name.c_str(), AT_REMOVEDIR);
            aside_->aside.reset();
        }
    }
}

std::optional<Doubt> DeleteAct::withdraw(const JustifiedFile& justified, Withdrawn& where)
{
    const Folder& folder = justified.folder;
    if (!aside_ || aside_->folder != folder.identity())
        bringAside(folder);
    if (!aside_->aside.isOpen())
        return Doubt{errorText(aside_->error), aside_->error};
    const std::string name(justified.file.systemName);
    if (const int error = moveIntoPrivateFolder(folder.fd(), name, aside_->aside.get(), name))
        return Doubt{errorText(error), error};
    ++aside_->held;
    where.folder = aside_->aside.get();
    where.name = name;
    if (fstatat(where.folder, name.c_str(), &where.status, AT_SYMLINK_NOFOLLOW) != 0)
        where.status = {};
    return std::nullopt;
}

std::optional<Doubt> DeleteAct::commit(const JustifiedFile& justified, const Withdrawn& where)
{
    const int error = removeEntry(where.folder, where.name);
    if (error == 0) {
        --aside_->held;
        return std::nullopt;
    }
    // Not deleted after all: back under its name, or where the next scan of
    // the folder puts it back, as the move back says. The same error twice
    // is told once.
    const std::optional<Doubt> back = putBack(justified, where);
    if (!back)
        return Doubt{errorText(error), error};
    if (back->error == error)
        return Doubt{back->reason, error};
    return Doubt{errorText(error) + "; " + back->reason, error};
}

std::optional<Doubt> DeleteAct::putBack(const JustifiedFile& justified, const Withdrawn& where)
{
    const int error = moveBack(where.folder, where.name, justified.folder.fd(), where.name);
    if (error == 0) {
        --aside_->held;
        return std::nullopt;
    }
    if (error == kBackWithCopyAside)
        return Doubt{errorText(error), error};
    const std::string there = aside_->pathOf(justified, where.name);
    if (error == EEXIST)
        return Doubt{"another file has taken its name; it is at " + there, error};
    return Doubt{errorText(error) + "; it is at " + there, error};
}

void DeleteAct::leave(const Folder& /*folder*/)
{
    // One that holds a file stays in its folder, for the next scan to put
    // that file back; the next folder gets a new one.
    if (aside_ && aside_->held > 0)
        finish();
}

void DeleteAct::finish()
{
    if (!aside_)
        return;
    aside_->remove();
    aside_.reset();
}

namespace {

// Whether a failure with this error, met in this folder, means that the
// medium itself is gone rather than one file.
bool mediumIsGone(int error, const Folder& folder)
{
    // A FUSE card whose driver ended (the call in hand aborted, the next
    // ones refused), a device unplugged.
    if (error == ENOTCONN || error == ECONNABORTED || error == ENODEV)
        return true;
    if (error != EIO)
        return false;
    // An I/O error may be one bad file; the folder itself failing too is the
    // medium.
    if (!folder.isOpen())
        return true;
    struct stat status {};
    struct statfs system {};
    return fstat(folder.fd(), &status) != 0 || fstatfs(folder.fd(), &system) != 0;
}

// How long a pass waits for a folder that another holds: a scan putting back
// what a stopped pass left holds one only for a moment.
constexpr auto kHoldWait = std::chrono::seconds(2);

// Holds the folder for this pass: 0, or EWOULDBLOCK while another pass holds
// it. Where no lock is to be had at all, the pass goes on without one.
int holdForPass(const Folder& folder)
{
    const auto deadline = std::chrono::steady_clock::now() + kHoldWait;
    for (;;) {
        const int error = holdFolder(folder.fd());
        if (error != EWOULDBLOCK)
            return 0;
        if (std::chrono::steady_clock::now() >= deadline)
            return EWOULDBLOCK;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// One removal pass over a list, from its last file to its first.
class Pass {
public:
    Pass(const ListedFiles& files, RemovalProgress& progress, RemovalAct& act)
        : files_(files)
        , progress_(progress)
        , act_(act)
        , ahead_(kReadAhead)
        , queued_(files.size())
    {
    }

    RemovalResult run()
    {
        // From the end, so that removing an entry moves only entries already
        // done.
        for (std::size_t position = files_.size(); position-- > 0;) {
            if (progress_.stopRequested()) {
                result_.stopped = true;
                break;
            }
            readAhead(position);
            std::optional<CapturedPair> headers = ahead_.take(position);
            const ListedFiles::File file = files_.at(position);
            if (files_.folderIndexAt(position) != runIndex_)
                enterRun(position, file);
            std::optional<Doubt> doubt = runDoubt();
            if (!doubt)
                doubt = step(position, file, headers);
            if (!doubt)
                went(position, file);
            else if (!stays(position, *doubt))
                break;
        }
        leaveRun();
        act_.finish();
        progress_.setStatusText(
            removedText(files_.listedKind(), result_.removed - result_.sidecars, act_.removal(), result_.sidecars));
        return result_;
    }

private:
    // The headers of the JPEG files about to be met, and of their RAW files,
    // are read ahead, on a thread of their own, as far ahead as this.
    static constexpr std::size_t kReadAhead = 256;

    // Tops up the files read ahead in batches, once half of them are met.
    void readAhead(std::size_t position)
    {
        if (queued_ == 0 || queued_ + kReadAhead / 2 <= position + 1)
            return;
        for (; queued_ > 0 && queued_ + kReadAhead > position + 1 && ahead_.hasRoom();) {
            const ListedFiles::File next = files_.at(--queued_);
            if (!next.folder.rule->readsHeaders())
                continue;
            // The run in hand has its folder open already, however long it
            // is: a folder is opened once per pass.
            const std::size_t folder = files_.folderIndexAt(queued_);
            ahead_.add({queued_, folder == runIndex_ ? folder_ : openedFor(folder, next).folder, next.folder.rule.get(),
                        next.systemName, next.stamp, next.rawEndings});
        }
        ahead_.begin();
    }

    // Files of one folder sit together: each folder is opened, checked, held
    // and read once per run of its files.
    void enterRun(std::size_t position, const ListedFiles::File& file)
    {
        leaveRun();
        runIndex_ = files_.folderIndexAt(position);
        Opened opened = std::move(openedFor(runIndex_, file));
        opened_.erase(runIndex_);
        folder_ = std::move(opened.folder);
        openError_ = opened.error;
        heldError_ = folder_->isOpen() ? holdForPass(*folder_) : 0;
        if (heldError_ != 0)
            holder_ = holderOf(folder_->fd());
        if (!folder_->isOpen() || heldError_ != 0)
            return;
        recheck_ = std::make_unique<Recheck>(*folder_, *file.folder.rule);
        act_.enter(*folder_);
    }

    // A folder of the list, opened once for the pass: by the first of the
    // reading ahead of its files' headers and their run, and shared by both.
    struct Opened {
        std::shared_ptr<const Folder> folder;
        int error = 0;  // why it could not be opened
    };
    Opened& openedFor(std::size_t folderIndex, const ListedFiles::File& file)
    {
        auto [at, made] = opened_.try_emplace(folderIndex);
        if (made) {
            auto folder = std::make_shared<Folder>(Folder::openBelow(file.folder.systemPath, file.folder.root.get(),
                                                                     file.folder.identity, &file.folder.keeping));
            at->second.error = folder->isOpen() ? 0 : errno;
            at->second.folder = std::move(folder);
        }
        return at->second;
    }

    void leaveRun()
    {
        if (!recheck_)
            return;
        recheck_.reset();
        act_.leave(*folder_);
        // The descriptor may outlive the run, with the headers read ahead.
        releaseFolder(folder_->fd());
    }

    // Why every file of the run stays, whatever it is: a folder that could
    // not be opened is not tried again for the rest of its run.
    std::optional<Doubt> runDoubt() const
    {
        if (openError_ == kFolderReplaced || openError_ == ELOOP)
            return Doubt{kFolderChanged};
        if (!folder_->isOpen())
            return Doubt{errorText(openError_), openError_};
        if (heldError_ != 0)
            return Doubt{holder_};
        return std::nullopt;
    }

    // The file's step: everything slow before it (the headers, where they
    // were not read ahead); then the file leaves its name, its reason is
    // proven after that moment, and it goes for good or comes back.
    std::optional<Doubt> step(std::size_t position, const ListedFiles::File& file, std::optional<CapturedPair>& headers)
    {
        const MatchRule& rule = *file.folder.rule;
        if (rule.readsHeaders() && (!headers || headers->jpeg.state == CapturedFile::State::Unread))
            headers = readHeaders(*folder_, file.systemName, file.stamp, file.rawEndings, rule);
        if (!headers)
            headers.emplace();
        // A file written as it was scanned must still begin as it did then.
        if (file.contentAtScan && headers->jpeg.read() && headers->jpeg.content != *file.contentAtScan)
            return Doubt{kChangedSinceScan};
        std::size_t raw = 0;
        if (std::optional<Doubt> doubt = recheck_->beforeStep(file.systemName, file.stamp, *headers, raw))
            return doubt;
        const JustifiedFile justified{*folder_, file};
        Withdrawn where;
        if (std::optional<Doubt> doubt = act_.withdraw(justified, where))
            return doubt;
        std::optional<Doubt> doubt =
            recheck_->prove(file.systemName, file.stamp, where.status, *headers, raw, where.folder, where.name);
        if (!doubt) {
            // A file that could not go after all is back in place, or still
            // where it was withdrawn to.
            doubt = act_.commit(justified, where);
            if (doubt)
                backInPlace(position, file);
        } else if (std::optional<Doubt> back = act_.putBack(justified, where)) {
            doubt->reason += ", and " + back->reason;
            if (doubt->error == 0)
                doubt->error = back->error;
        } else {
            backInPlace(position, file);
        }
        return doubt;
    }

    void went(std::size_t position, const ListedFiles::File& file)
    {
        recheck_->acted(file.systemName);
        progress_.removed(position);
        ++result_.removed;
        if (file.folder.rule->isSidecar(file.systemName))
            ++result_.sidecars;
    }

    // A file back under its name is the listed one, known from now on by its
    // status there (a move there and back, or a copy, changes some of it).
    void backInPlace(std::size_t position, const ListedFiles::File& file)
    {
        struct stat now {};
        const std::string name(file.systemName);
        if (fstatat(folder_->fd(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        const EntryStamp stamp = stampOf(now);
        if (sameFileMoved(file.stamp, stamp, folder_->keeping()))
            result_.cameBack.emplace_back(position, stamp);
    }

    // Tells of a file that stays; false when the medium itself went, which
    // ends the pass.
    bool stays(std::size_t position, const Doubt& doubt)
    {
        if (doubt.error == 0 || !mediumIsGone(doubt.error, *folder_)) {
            progress_.stays(position, doubt.reason);
            return true;
        }
        if (result_.mediumError == 0) {
            result_.mediumError = doubt.error;
            result_.mediumFolder = files_.at(position).folder.systemPath;
            progress_.mediumGone(position, doubt.reason);
        }
        return false;
    }

    const ListedFiles& files_;
    RemovalProgress& progress_;
    RemovalAct& act_;
    RemovalResult result_;
    CaptureAhead ahead_;
    std::size_t queued_;  // every position from here on is queued to be read ahead
    // The run of entries being handled, and its folder.
    std::size_t runIndex_ = static_cast<std::size_t>(-1);
    std::shared_ptr<const Folder> folder_ = std::make_shared<Folder>();
    int openError_ = 0;
    int heldError_ = 0;
    std::string holder_;  // who holds the folder, where another does
    std::unique_ptr<Recheck> recheck_;
    std::unordered_map<std::size_t, Opened> opened_;  // by folder index: the folders ahead
};

}  // namespace

RemovalResult RemoveListedFiles(const ListedFiles& files, RemovalProgress& progress, RemovalAct& act)
{
    return Pass(files, progress, act).run();
}

RemovalResult DeleteListedFiles(const ListedFiles& files, RemovalProgress& progress)
{
    DeleteAct toDelete;
    return RemoveListedFiles(files, progress, toDelete);
}

}  // namespace pairsweep
