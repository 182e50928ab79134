// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "removal.h"

#include "captureahead.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace pairsweep {

int moveWithoutReplacing(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName)
{
    if (renameat2(fromFolder, fromName.c_str(), toFolder, toName.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system that cannot promise "no replace" (FUSE cards among
    // them): the name is found free right before the move.
    if (faccessat(toFolder, toName.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return renameat(fromFolder, fromName.c_str(), toFolder, toName.c_str()) == 0 ? 0 : errno;
}

namespace {

// A private folder of the pass beside the files it withdraws: locked while
// the pass holds it, so that a scan puts back only what a stopped pass left.
struct AsideFolder {
    int fd = -1;
    std::string name;
};

bool lockHeld(int fd)
{
    return flock(fd, LOCK_EX | LOCK_NB) == 0;
}

AsideFolder makeAside(int folder, int& error)
{
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char part[16];
        std::snprintf(part, sizeof part, "%08x", random());
        const std::string name = std::string(kAsidePrefix) + part;
        if (mkdirat(folder, name.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            error = errno;
            return {};
        }
        const int fd = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            error = errno;
            unlinkat(folder, name.c_str(), AT_REMOVEDIR);
            return {};
        }
        // Where locks are not to be had, the folder is still the pass's own:
        // only its random name leads to it.
        lockHeld(fd);
        return {fd, name};
    }
    error = EEXIST;
    return {};
}

}  // namespace

// The pass's private folder, which goes with it from folder to folder while
// it is empty: moving it costs a fraction of making a new one in each folder
// and removing it again.
struct DeleteAct::Aside {
    FolderIdentity folder;  // the folder it is in
    int home = -1;          // that folder, open
    AsideFolder aside;
    int error = 0;         // why none could be made
    std::size_t held = 0;  // files in it that neither went nor came back

    ~Aside()
    {
        if (aside.fd >= 0)
            ::close(aside.fd);
        if (home >= 0)
            ::close(home);
    }

    // Removes it, unless a file is still in it: the next scan of its folder
    // puts that file back.
    void remove() const
    {
        if (home >= 0 && aside.fd >= 0)
            unlinkat(home, aside.name.c_str(), AT_REMOVEDIR);
    }
};

DeleteAct::DeleteAct() = default;

DeleteAct::~DeleteAct()
{
    finish();
}

void DeleteAct::bringAside(const Folder& folder)
{
    if (aside_ && aside_->aside.fd >= 0 && aside_->held == 0) {
        const int home = dup(folder.fd());
        if (home >= 0 && moveWithoutReplacing(aside_->home, aside_->aside.name, folder.fd(), aside_->aside.name) == 0) {
            ::close(aside_->home);
            aside_->home = home;
            aside_->folder = folder.identity();
            return;
        }
        if (home >= 0)
            ::close(home);
    }
    // None yet, one that holds a file, or one that could not come along
    // (another file system): a new one here.
    finish();
    aside_ = std::make_unique<Aside>();
    aside_->folder = folder.identity();
    aside_->aside = makeAside(folder.fd(), aside_->error);
    if (aside_->aside.fd >= 0 && (aside_->home = dup(folder.fd())) < 0) {
        aside_->error = errno;
        unlinkat(folder.fd(), aside_->aside.name.c_str(), AT_REMOVEDIR);
        ::close(aside_->aside.fd);
        aside_->aside.fd = -1;
    }
}

std::optional<Doubt> DeleteAct::withdraw(const JustifiedFile& justified, Withdrawn& where)
{
    const Folder& folder = justified.folder;
    if (!aside_ || aside_->folder != folder.identity())
        bringAside(folder);
    if (aside_->aside.fd < 0)
        return Doubt{errorText(aside_->error), aside_->error};
    const std::string name(justified.file.systemName);
    if (const int error = moveWithoutReplacing(folder.fd(), name, aside_->aside.fd, name))
        return Doubt{errorText(error), error};
    ++aside_->held;
    where.folder = aside_->aside.fd;
    where.name = name;
    if (fstatat(where.folder, name.c_str(), &where.status, AT_SYMLINK_NOFOLLOW) != 0)
        where.status = {};
    return std::nullopt;
}

std::optional<Doubt> DeleteAct::commit(const JustifiedFile& justified, const Withdrawn& where)
{
    if (unlinkat(where.folder, where.name.c_str(), 0) == 0) {
        --aside_->held;
        return std::nullopt;
    }
    const int error = errno;
    // Not deleted after all: back under its name, or where the next scan of
    // the folder puts it back.
    if (!putBack(justified, where))
        return Doubt{errorText(error), error};
    return Doubt{errorText(error) + "; it is at " + justified.file.folder.systemPath + aside_->aside.name + "/"
                     + where.name,
                 error};
}

std::optional<Doubt> DeleteAct::putBack(const JustifiedFile& justified, const Withdrawn& where)
{
    const int error = moveWithoutReplacing(where.folder, where.name, justified.folder.fd(), where.name);
    if (error == 0) {
        --aside_->held;
        return std::nullopt;
    }
    const std::string there = justified.file.folder.systemPath + aside_->aside.name + "/" + where.name;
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

PutBack putBackAside(int folderFd, const std::string& asideName)
{
    PutBack result;
    const int aside = openat(folderFd, asideName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (aside < 0)
        return result;
    // Another pass holds it: its files are in its hands.
    if (!lockHeld(aside) && errno == EWOULDBLOCK) {
        ::close(aside);
        return result;
    }
    std::vector<std::string> names;
    if (DIR* stream = fdopendir(dup(aside))) {
        while (const dirent* entry = readdir(stream))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        closedir(stream);
    }
    for (const std::string& name : names) {
        if (const int error = moveWithoutReplacing(aside, name, folderFd, name))
            result.left.emplace_back(name, error == EEXIST ? "another file has taken its name" : errorText(error));
        else
            result.names.push_back(name);
    }
    ::close(aside);
    if (result.left.empty())
        unlinkat(folderFd, asideName.c_str(), AT_REMOVEDIR);
    return result;
}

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

RemovalResult RemoveListedFiles(const ListedFiles& files, RemovalProgress& progress, RemovalAct& act, const char* kind,
                                Removal removal)
{
    RemovalResult result;
    // The folder of the run of entries being handled: files of one folder sit
    // together, so each folder is opened, checked and read once per run.
    std::size_t openIndex = static_cast<std::size_t>(-1);
    Folder folder;
    int openError = 0;
    std::unique_ptr<Recheck> recheck;
    // The headers of the JPEG files about to be met, and of their RAW files,
    // are read ahead, on a thread of their own, as far ahead as this.
    constexpr std::size_t kReadAhead = 256;
    CaptureAhead ahead(kReadAhead);
    std::size_t queued = files.size();  // every position from here on is queued

    // Tells of a file that stays; false when the medium itself went, which
    // ends the pass.
    const auto stays = [&](std::size_t position, const Doubt& doubt) {
        if (doubt.error == 0 || !mediumIsGone(doubt.error, folder)) {
            progress.stays(position, doubt.reason);
            return true;
        }
        if (result.mediumError == 0) {
            result.mediumError = doubt.error;
            result.mediumFolder = files.at(position).folder.systemPath;
            progress.mediumGone(position, doubt.reason);
        }
        return false;
    };
    const auto went = [&](std::size_t position, const ListedFiles::File& file) {
        recheck->acted(file.systemName);
        progress.removed(position);
        ++result.removed;
        if (file.folder.rule->kind == MatchRule::Kind::Orphans && isSidecarName(file.systemName, *file.folder.rule))
            ++result.sidecars;
    };
    // A file back under its name is the listed one, with a new status change.
    const auto backInPlace = [&](std::size_t position, const ListedFiles::File& file) {
        struct stat now {};
        const std::string name(file.systemName);
        if (fstatat(folder.fd(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        const EntryStamp stamp = stampOf(now);
        if (stamp.device == file.stamp.device && stamp.inode == file.stamp.inode && stamp.size == file.stamp.size)
            result.cameBack.emplace_back(position, stamp);
    };
    const auto leaveFolder = [&] {
        recheck.reset();
        act.leave(folder);
    };

    // From the end, so that removing an entry moves only entries already done.
    for (std::size_t position = files.size(); position-- > 0;) {
        if (progress.stopRequested()) {
            result.stopped = true;
            break;
        }
        // Topped up in batches, once half the files read ahead are met.
        if (queued > 0 && queued + kReadAhead / 2 > position + 1) {
            for (; queued > 0 && queued + kReadAhead > position + 1 && ahead.hasRoom();) {
                const ListedFiles::File next = files.at(--queued);
                if (next.folder.rule->kind != MatchRule::Kind::Orphans)
                    ahead.add({queued, &next.folder, next.systemName, next.stamp, next.rawEndings});
            }
            ahead.begin();
        }
        std::optional<CapturedPair> headers = ahead.take(position);
        const ListedFiles::File file = files.at(position);
        if (files.folderIndexAt(position) != openIndex) {
            leaveFolder();
            folder = Folder::open(file.folder.systemPath);
            openError = folder.isOpen() ? 0 : errno;
            openIndex = files.folderIndexAt(position);
            if (folder.isOpen() && folder.identity() == file.folder.identity)
                recheck = std::make_unique<Recheck>(folder, *file.folder.rule);
        }
        // A folder that could not be opened is not tried again for the rest
        // of its run: each of its entries stays with the same reason.
        if (!folder.isOpen()) {
            if (stays(position, {errorText(openError), openError}))
                continue;
            break;
        }
        if (!recheck) {
            progress.stays(position, kFolderChanged);
            continue;
        }
        // Everything slow comes before the step: the headers, where they
        // were not read ahead.
        if (file.folder.rule->kind != MatchRule::Kind::Orphans
            && (!headers || headers->jpeg.state == CapturedFile::State::Unread))
            headers = readHeaders(folder.fd(), file.systemName, file.stamp, file.rawEndings, *file.folder.rule);
        if (!headers)
            headers.emplace();
        std::size_t raw = 0;
        std::optional<Doubt> doubt = recheck->beforeStep(file.systemName, file.stamp, *headers, raw);
        // The step: the file leaves its name, its reason is proven after that
        // moment, and it goes for good or comes back.
        if (!doubt) {
            const JustifiedFile justified{folder, file};
            Withdrawn where;
            doubt = act.withdraw(justified, where);
            if (!doubt) {
                doubt = recheck->prove(file.systemName, file.stamp, where.status, *headers, raw);
                if (!doubt) {
                    // A file that could not go after all is back in place,
                    // or still where it was withdrawn to.
                    doubt = act.commit(justified, where);
                    if (doubt)
                        backInPlace(position, file);
                } else if (std::optional<Doubt> back = act.putBack(justified, where)) {
                    doubt->reason += ", and " + back->reason;
                    if (doubt->error == 0)
                        doubt->error = back->error;
                } else {
                    backInPlace(position, file);
                }
            }
        }
        if (doubt) {
            if (stays(position, *doubt))
                continue;
            break;
        }
        went(position, file);
    }
    leaveFolder();
    act.finish();
    progress.setStatusText(removedText(kind, result.removed - result.sidecars, removal, result.sidecars));
    return result;
}

RemovalResult DeleteListedFiles(const ListedFiles& files, RemovalProgress& progress)
{
    DeleteAct toDelete;
    return RemoveListedFiles(files, progress, toDelete, "JPEG", Removal::Delete);
}

}  // namespace pairsweep
