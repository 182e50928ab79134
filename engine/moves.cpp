// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "moves.h"

#include "descriptor.h"
#include "identity.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace pairsweep {
namespace {

// What a claim holds: no photo, nothing another program would write.
constexpr std::string_view kClaimMark = "Pairsweep holds this name for a moment.\n";

// A file system that cannot promise "no replace" in one call.
bool refusesNoReplace(int error)
{
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

// A share that keeps a file busy a moment after the last descriptor to it
// closed (its driver lets the server's handle go only afterwards) refuses to
// remove or rename it meanwhile: the call is made again for a while.
template <typename Call>
int unlessBusy(Call call)
{
    for (int attempt = 0;; ++attempt) {
        if (call() == 0)
            return 0;
        if (errno != EBUSY || attempt == 40)
            return errno;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

bool writeAll(int fd, const char* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t count = ::write(fd, data, length);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            if (count == 0)
                errno = EIO;
            return false;
        }
        data += count;
        length -= static_cast<std::size_t>(count);
    }
    return true;
}

// Whether an entry found where a copy of ours would be was last written a
// while ago: no program is writing it now.
bool leftLongAgo(const struct stat& status)
{
    constexpr long kQuiet = 60;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return status.st_mtim.tv_sec + kQuiet < now.tv_sec;
}

// Writes the bytes of an open file into another, from its start.
int copyBytes(int from, int to)
{
    constexpr std::size_t kChunk = std::size_t{1} << 18;
    const std::unique_ptr<char[]> buffer(new char[kChunk]);
    for (;;) {
        const ssize_t count = ::read(from, buffer.get(), kChunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return errno;
        if (count == 0)
            return 0;
        if (!writeAll(to, buffer.get(), static_cast<std::size_t>(count)))
            return errno;
    }
}

// Whether an open file holds the first bytes of another's, its length.
bool startsTheSame(int file, int start, off_t length)
{
    constexpr std::size_t kChunk = std::size_t{1} << 16;
    const std::unique_ptr<char[]> a(new char[kChunk]);
    const std::unique_ptr<char[]> b(new char[kChunk]);
    for (off_t at = 0; at < length;) {
        const auto want = static_cast<std::size_t>(std::min<off_t>(length - at, kChunk));
        const ssize_t got = pread(file, a.get(), want, at);
        if (got <= 0 || pread(start, b.get(), static_cast<std::size_t>(got), at) != got
            || std::memcmp(a.get(), b.get(), static_cast<std::size_t>(got)) != 0)
            return false;
        at += got;
    }
    return true;
}

// Whether the named entry is a regular file of that size that begins with
// the open file's bytes.
bool nameBeginsAs(int folder, const std::string& name, int file, off_t size)
{
    const Descriptor entry(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    constexpr off_t kCompared = off_t{1} << 16;
    return entry.isOpen() && fstat(entry.get(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == size
           && startsTheSame(file, entry.get(), std::min(size, kCompared));
}

// A symbolic link made anew under the name: symlinkat never replaces one.
int copyLink(int fromFolder, const std::string& fromName, const struct stat& source, int toFolder,
             const std::string& toName)
{
    std::vector<char> target(static_cast<std::size_t>(source.st_size > 0 ? source.st_size : 255) + 1);
    for (;;) {
        const ssize_t length = readlinkat(fromFolder, fromName.c_str(), target.data(), target.size());
        if (length < 0)
            return errno;
        if (static_cast<std::size_t>(length) < target.size()) {
            target[static_cast<std::size_t>(length)] = '\0';
            break;
        }
        target.resize(target.size() * 2);
    }
    if (symlinkat(target.data(), toFolder, toName.c_str()) != 0)
        return errno;
    return unlinkat(fromFolder, fromName.c_str(), 0) == 0 ? 0 : errno;
}

// The file written anew under a name claimed for it, and the entry it came
// from removed once the new one is whole and on the medium.
int copyBack(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName)
{
    struct stat source {};
    if (fstatat(fromFolder, fromName.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    if (S_ISLNK(source.st_mode))
        return copyLink(fromFolder, fromName, source, toFolder, toName);
    if (!S_ISREG(source.st_mode))
        return EOPNOTSUPP;
    Descriptor in(openat(fromFolder, fromName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (!in.isOpen() || fstat(in.get(), &opened) != 0)
        return errno;
    if (!sameObject(opened, source))
        return ESTALE;
    bool claimed = true;
    Descriptor out;
    for (int attempt = 0;; ++attempt) {
        out = Descriptor(
            openat(toFolder, toName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
        if (out.isOpen() || errno != EEXIST)
            break;
        // What a move back by copy that was cut short (the program killed,
        // the card pulled) left under the name: its empty claim, or the
        // file's bytes, all of them or the first ones. A claim or a copy cut
        // short that nobody has written for a while goes, and the copy is
        // made anew; a whole copy is finished: its times and permissions
        // set, made durable, and the file aside removed.
        if (attempt > 0)
            return EEXIST;
        out = Descriptor(openat(toFolder, toName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat found {};
        if (!out.isOpen() || fstat(out.get(), &found) != 0 || !S_ISREG(found.st_mode) || found.st_size > source.st_size
            || !startsTheSame(in.get(), out.get(), found.st_size))
            return EEXIST;
        if (found.st_size == source.st_size && found.st_size > 0) {
            claimed = false;
            break;
        }
        // Nothing a program is writing now: no copy of ours grows after a
        // kill, and another program's would show a recent time.
        if (!leftLongAgo(found))
            return found.st_size == 0 ? kEmptyAtName : kCutShortCopy;
        out.reset();
        if (!removeOwn(toFolder, toName, found))
            return found.st_size == 0 ? kEmptyAtName : kCutShortCopy;
    }
    if (!out.isOpen())
        return errno;
    struct stat made {};
    if (fstat(out.get(), &made) != 0)
        return errno;
    // The copy's claim holds no mark: a card's driver does not write a file
    // over its own first bytes. One a kill left empty is known by its age.
    int error = claimed ? copyBytes(in.get(), out.get()) : 0;
    if (error == 0) {
        // As far as the file system keeps them: a card keeps no owner and
        // few permission bits, and may refuse to be asked.
        fchmod(out.get(), source.st_mode & 07777);
        const timespec times[2] = {source.st_atim, source.st_mtim};
        futimens(out.get(), times);
        struct stat written {};
        if (fsync(out.get()) != 0 || fstat(out.get(), &written) != 0)
            error = errno;
        else if (written.st_size != source.st_size)
            error = EIO;
    }
    // Still the file claimed, under its name: a program that renamed
    // another file over the claim took the name. Some drivers give a place's
    // number to whatever file is there, so what the name holds must also
    // begin with the photo's bytes.
    // (Read once the copy is let go: fusefat shows a file's new bytes to
    // another descriptor only then.)
    struct stat there {};
    if (error == 0 && (fstatat(toFolder, toName.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 || !sameObject(there, made)))
        return EEXIST;
    out.reset();
    if (error == 0 && !nameBeginsAs(toFolder, toName, in.get(), source.st_size))
        return EEXIST;
    if (error != 0) {
        // A copy begun here goes again; a whole one found is left as found,
        // for the next try to finish.
        if (claimed)
            removeOwn(toFolder, toName, made);
        return error;
    }
    // A folder that cannot be synced on its own (EINVAL) keeps its entries
    // with the files they name.
    fsync(toFolder);
    // Both let go first: a share refuses to remove a file held open. An
    // entry aside that seems gone already counts as aside still: a share's
    // driver (rclone) that answered an earlier removal with an error may
    // hide the file it kept.
    out.reset();
    in.reset();
    return unlessBusy([&] { return unlinkat(fromFolder, fromName.c_str(), 0); }) == 0 ? 0 : kBackWithCopyAside;
}

// A name this program claims before it moves or writes a file there holds a
// mark of its own, so that a claim left behind (the program killed, a card
// pulled, a driver that numbered the claim anew) is known as this program's
// later, whatever number its driver gives it. 0, or the errno value: EEXIST
// when the name is taken.
int claimName(int folder, const std::string& name)
{
    Descriptor claim(
        openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600));
    if (!claim.isOpen())
        return errno;
    const bool marked = writeAll(claim.get(), kClaimMark.data(), kClaimMark.size());
    const int error = errno;
    // Let go before anything is renamed over it: a share refuses to
    // replace a file held open.
    claim.reset();
    if (!marked) {
        unlinkat(folder, name.c_str(), 0);
        return error;
    }
    return 0;
}

}  // namespace

int moveToOwnName(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName)
{
    if (renameat2(fromFolder, fromName.c_str(), toFolder, toName.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (!refusesNoReplace(errno))
        return errno;
    struct stat source {};
    if (fstatat(fromFolder, fromName.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    // The reservation: of a kind the entry may be renamed over.
    struct stat reserved {};
    if (S_ISDIR(source.st_mode)) {
        if (mkdirat(toFolder, toName.c_str(), 0700) != 0)
            return errno;
        if (fstatat(toFolder, toName.c_str(), &reserved, AT_SYMLINK_NOFOLLOW) != 0)
            return errno;
    } else if (const int error = claimName(toFolder, toName)) {
        return error;
    }
    if (unlessBusy([&] { return renameat(fromFolder, fromName.c_str(), toFolder, toName.c_str()); }) == 0)
        return 0;
    const int error = errno;
    // The claim goes again, known by its mark: some drivers number it anew
    // after a rename that failed.
    if (S_ISDIR(source.st_mode))
        unlinkat(toFolder, toName.c_str(), AT_REMOVEDIR);
    else
        removeClaim(toFolder, toName);
    return error;
}

int moveIntoPrivateFolder(int fromFolder, const std::string& fromName, int privateFolder, const std::string& toName)
{
    if (renameat2(fromFolder, fromName.c_str(), privateFolder, toName.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (!refusesNoReplace(errno))
        return errno;
    if (faccessat(privateFolder, toName.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return renameat(fromFolder, fromName.c_str(), privateFolder, toName.c_str()) == 0 ? 0 : errno;
}

int moveBack(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName)
{
    if (renameat2(fromFolder, fromName.c_str(), toFolder, toName.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // A name taken may hold a copy of this very file that was cut short.
    if (errno == EEXIST)
        return copyBack(fromFolder, fromName, toFolder, toName);
    if (!refusesNoReplace(errno))
        return errno;
    if (linkat(fromFolder, fromName.c_str(), toFolder, toName.c_str(), 0) == 0) {
        const int error = unlessBusy([&] { return unlinkat(fromFolder, fromName.c_str(), 0); });
        if (error == 0)
            return 0;
        // Back under its name and still aside too: the name given back goes
        // again, so that the file is in one place. Where that cannot be
        // done either (a driver whose numbers do not show the two names as
        // one file), the file is back, and the next scan removes the name
        // left aside.
        struct stat aside {};
        if (fstatat(fromFolder, fromName.c_str(), &aside, AT_SYMLINK_NOFOLLOW) == 0
            && removeOwn(toFolder, toName, aside))
            return error;
        return kBackWithCopyAside;
    }
    // Whatever the reason a link is refused (no links on the file system,
    // a share's driver that answers an I/O error), the copy claims its own
    // name and replaces nothing either.
    return copyBack(fromFolder, fromName, toFolder, toName);
}

int makeUnderFreshName(std::string_view prefix, std::string& name, const std::function<int(const std::string&)>& make)
{
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char part[16];
        std::snprintf(part, sizeof part, "%08x", random());
        name = std::string(prefix) + part;
        const int fd = make(name);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

int removeEntry(int folder, const std::string& name)
{
    return unlessBusy([&] { return unlinkat(folder, name.c_str(), 0); });
}

namespace {

// Whether an open entry is a claim of this program's.
bool holdsClaim(int fd, struct stat& status)
{
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != static_cast<off_t>(kClaimMark.size()))
        return false;
    char bytes[kClaimMark.size()];
    return pread(fd, bytes, sizeof bytes, 0) == static_cast<ssize_t>(sizeof bytes)
           && std::string_view(bytes, sizeof bytes) == kClaimMark;
}

}  // namespace

bool isClaim(int folder, const std::string& name)
{
    const Descriptor entry(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    return entry.isOpen() && holdsClaim(entry.get(), status);
}

bool removeClaim(int folder, const std::string& name)
{
    Descriptor entry(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat held {};
    struct stat there {};
    if (!entry.isOpen() || !holdsClaim(entry.get(), held)
        || fstatat(folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 || !sameObject(there, held))
        return false;
    entry.reset();
    return unlessBusy([&] { return unlinkat(folder, name.c_str(), 0); }) == 0;
}

bool removeOwn(int folder, const std::string& name, const struct stat& own)
{
    struct stat there {};
    if (fstatat(folder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 || !sameObject(there, own))
        return false;
    return unlinkat(folder, name.c_str(), 0) == 0;
}

}  // namespace pairsweep
