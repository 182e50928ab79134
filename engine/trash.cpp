// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "trash.h"

#include "descriptor.h"
#include "header.h"
#include "moves.h"
#include "reading.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace pairsweep {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// A place in the tree, held without reading it: opening one needs only the
// right to pass through the folder above, never to list it.
constexpr int kPlaceFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Mount identities that stand for a device, where the kernel gives no mount
// ID: no mount table entry can be found for them.
constexpr std::uint64_t kDeviceMount = std::uint64_t{1} << 63;

// The last line of every record this program writes. What tells a later run
// that a record without its file was left by this program, and not by
// another trash writer that may be about to move its file in.
constexpr std::string_view kWriterLine = "X-Pairsweep-Record=1\n";

// A record is first written whole under a name of this form, which no trash
// reader takes for a record, and only then given its name in the trash.
constexpr std::string_view kStagedPrefix = ".pairsweep-record-";
constexpr std::string_view kRecordEnding = ".trashinfo";

// The trash folder of that name in the parent, made if it is missing: a real
// folder, never a link, and the user's own; else nothing, with errno set.
Descriptor ownedFolder(int parent, const std::string& name, uid_t uid)
{
    Descriptor folder(openat(parent, name.c_str(), kFolderFlags));
    if (!folder.isOpen() && errno == ENOENT) {
        if (mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST)
            return Descriptor();
        folder = Descriptor(openat(parent, name.c_str(), kFolderFlags));
    }
    if (!folder.isOpen())
        return folder;
    struct stat status {};
    if (fstat(folder.get(), &status) != 0)
        return Descriptor();
    if (!S_ISDIR(status.st_mode) || status.st_uid != uid) {
        errno = EPERM;
        return Descriptor();
    }
    return folder;
}

// Every folder of an absolute path, made where missing, as the user's own.
bool makeFolders(const std::string& path)
{
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        if (mkdir(path.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

// The mount an open folder is on: its mount ID where the kernel gives one,
// else its device; 0 when neither can be read.
std::uint64_t mountOf(int fd)
{
    struct statx status {};
    if (statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &status) == 0 && (status.stx_mask & STATX_MNT_ID))
        return status.stx_mnt_id;
    struct stat plain {};
    if (fstat(fd, &plain) == 0)
        return static_cast<std::uint64_t>(plain.st_dev) | kDeviceMount;
    return 0;
}

// The top folder of the mount the folder is on, climbed to through "..".
// Each step holds its folder as a place, so that a folder on the way that
// the user may pass through but not list (mode 0711) is passed, not taken
// for the top. Nothing, with errno set, when a step cannot be made: a trash
// made anywhere but at the top is one no file manager would ever show.
Descriptor mountTop(int folder, std::uint64_t mount)
{
    Descriptor at(openat(folder, ".", kPlaceFlags));
    if (!at.isOpen())
        return at;
    for (;;) {
        Descriptor parent(openat(at.get(), "..", kPlaceFlags));
        if (!parent.isOpen())
            return parent;
        struct stat here {};
        struct stat above {};
        if (fstat(at.get(), &here) != 0 || fstat(parent.get(), &above) != 0)
            return Descriptor();
        const std::uint64_t parentMount = mountOf(parent.get());
        if (parentMount == 0)
            return Descriptor();
        // The root folder is its own parent.
        if (parentMount != mount || sameObject(here, above))
            return at;
        at = std::move(parent);
    }
}

// The mount a path is on, or would be on once the folders it names were
// made: that of the path, or of its nearest folder that exists. The path's
// last part is taken as it is, a link included (a link is never used as a
// trash); the folders above it may be links, as a user may set them up.
// 0 when it cannot be told.
std::uint64_t mountOfPlace(std::string path)
{
    int flags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
    while (!path.empty()) {
        const Descriptor place(open(path.c_str(), flags));
        if (place.isOpen())
            return mountOf(place.get());
        if (errno != ENOENT)
            return 0;
        const auto slash = path.rfind('/');
        path = slash == 0 ? std::string("/") : slash == std::string::npos ? std::string() : path.substr(0, slash);
        flags = O_PATH | O_CLOEXEC;
    }
    return 0;
}

// Whether one of a mount table's comma-separated option lists holds this
// option.
bool hasOption(std::string_view options, std::string_view option)
{
    while (!options.empty()) {
        const auto comma = options.find(',');
        if (options.substr(0, comma) == option)
            return true;
        if (comma == std::string_view::npos)
            break;
        options.remove_prefix(comma + 1);
    }
    return false;
}

std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> parts;
    std::istringstream in(line);
    for (std::string part; in >> part;)
        parts.push_back(part);
    return parts;
}

// Whether the mount was given this option: the kernel's table has the
// options the file system took, and mount(8) keeps those meant for programs
// ("x-" options, which never reach the kernel) in its own table, by mount
// point and the folder of the file system mounted there.
bool mountHasOption(std::uint64_t mount, std::string_view option)
{
    if (mount == 0 || (mount & kDeviceMount))
        return false;
    std::string root, point;
    std::ifstream table("/proc/self/mountinfo");
    const std::string id = std::to_string(mount);
    for (std::string line; std::getline(table, line);) {
        const std::vector<std::string> fields = words(line);
        if (fields.size() < 6 || fields[0] != id)
            continue;
        if (hasOption(fields[5], option))
            return true;
        const auto separator = std::find(fields.begin() + 6, fields.end(), "-");
        if (separator != fields.end() && fields.end() - separator >= 4 && hasOption(*(separator + 3), option))
            return true;
        root = fields[3];
        point = fields[4];
        break;
    }
    if (point.empty())
        return false;
    std::ifstream programOptions("/run/mount/utab");
    for (std::string line; std::getline(programOptions, line);) {
        std::string entryId, target, entryRoot, options;
        for (const std::string& word : words(line)) {
            const auto equals = word.find('=');
            if (equals == std::string::npos)
                continue;
            const std::string key = word.substr(0, equals);
            const std::string value = word.substr(equals + 1);
            if (key == "ID")
                entryId = value;
            else if (key == "TARGET")
                target = value;
            else if (key == "ROOT")
                entryRoot = value;
            else if (key == "OPTS")
                options = value;
        }
        const bool same = entryId.empty() ? target == point && (entryRoot.empty() || entryRoot == root) : entryId == id;
        if (same && hasOption(options, option))
            return true;
    }
    return false;
}

// Mounts that are part of the system rather than the user's: the desktop's
// file managers offer no trash there, and would never show one.
bool systemInternal(int top, const std::string& topPath)
{
    struct statfs system {};
    if (fstatfs(top, &system) == 0) {
        constexpr unsigned long kSystemTypes[] = {
            0x01021994,  // tmpfs
            0x858458f6,  // ramfs
            0x9fa0,      // proc
            0x62656572,  // sysfs
            0x1cd1,      // devpts
            0x0187,      // autofs
            0x27e0eb,    // cgroup
            0x63677270,  // cgroup2
            0x64626720,  // debugfs
            0x73636673,  // securityfs
            0x74726163,  // tracefs
            0xf97cff8c,  // selinuxfs
            0x6165676c,  // pstore
        };
        const auto type = static_cast<unsigned long>(system.f_type);
        if (std::find(std::begin(kSystemTypes), std::end(kSystemTypes), type) != std::end(kSystemTypes))
            return true;
    }
    static constexpr std::string_view kSystemMounts[] = {
        "/",        "/bin",           "/boot",     "/dev",        "/etc",     "/home",      "/lib",
        "/lib64",   "/libexec",       "/live/cow", "/live/image", "/media",   "/mnt",       "/net",
        "/opt",     "/proc",          "/rescue",   "/root",       "/run",     "/sbin",      "/srv",
        "/sys",     "/tmp",           "/usr",      "/usr/local",  "/var",     "/var/crash", "/var/local",
        "/var/log", "/var/log/audit", "/var/mail", "/var/run",    "/var/tmp",
    };
    if (std::find(std::begin(kSystemMounts), std::end(kSystemMounts), topPath) != std::end(kSystemMounts))
        return true;
    return topPath.starts_with("/dev/") || topPath.starts_with("/proc/") || topPath.starts_with("/sys/");
}

// The names tried in a trash for a file, in the desktop's order: the name
// itself, then the part before its first "." with ".2", ".3", … and the rest.
// A name too long to take ".trashinfo" as well is shortened, as careful
// trash writers do: the end of its stem goes, at a whole character of
// UTF-8, and its extension stays.
std::string trashName(const std::string& name, int attempt)
{
    constexpr std::size_t kLongest = 255 - kRecordEnding.size();
    const std::string number = attempt == 1 ? std::string() : "." + std::to_string(attempt);
    const auto dot = name.find('.');
    std::string tried = attempt == 1               ? name
                        : dot == std::string::npos ? name + number
                                                   : name.substr(0, dot) + number + name.substr(dot);
    if (tried.size() <= kLongest)
        return tried;
    constexpr std::size_t kLongestExtension = 16;
    const auto last = name.rfind('.');
    const std::string extension =
        last != std::string::npos && last > 0 && name.size() - last <= kLongestExtension ? name.substr(last) : "";
    std::size_t keep = kLongest - number.size() - extension.size();
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    return name.substr(0, keep) + number + extension;
}

std::string deletionDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return std::string(text, length);
}

bool writeAll(int fd, const std::string& text)
{
    for (std::size_t written = 0; written < text.size();) {
        const ssize_t count = write(fd, text.data() + written, text.size() - written);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    return true;
}

// Whether a name is free in a folder: only "no such file" says so.
// 0 when free, EEXIST when taken, else the error that leaves it in doubt.
int nameFree(int folder, const std::string& name)
{
    if (faccessat(folder, name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return errno == ENOENT ? 0 : errno;
}

// A record written whole and made durable under a private name in the
// trash's info folder, and locked for as long as its descriptor is held, so
// that a later run can tell it from one whose run died.
struct StagedRecord {
    Descriptor fd;
    std::string name;
    int error = 0;
};

// A lock refused for want of any lock on this file system, not because
// another holds it.
bool noLockHere(int error)
{
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}

StagedRecord stageRecord(int info, const std::string& text)
{
    StagedRecord staged;
    staged.fd = Descriptor(makeUnderFreshName(kStagedPrefix, staged.name, [info](const std::string& name) {
        Descriptor fd(openat(info, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.isOpen())
            return -1;
        // Another run clearing what a dead run left may have taken it in the
        // instant before the lock: then it is gone, and another name is made.
        // Where no lock is to be had at all, the record goes without one: no
        // run clears a record it cannot lock either.
        struct stat status {};
        if (flock(fd.get(), LOCK_EX) != 0 && !noLockHere(errno)) {
            // Not left behind: only this run makes names of this form.
            const int error = errno;
            unlinkat(info, name.c_str(), 0);
            errno = error;
            return -1;
        }
        if (fstat(fd.get(), &status) == 0 && status.st_nlink > 0)
            return fd.release();
        errno = EEXIST;
        return -1;
    }));
    if (!staged.fd.isOpen())
        return {Descriptor(), {}, errno};
    // Whole and on the medium before it may name a file in the trash: a
    // crash must never leave a file in the trash with an empty record.
    if (!writeAll(staged.fd.get(), text) || fsync(staged.fd.get()) != 0) {
        const int error = errno;
        unlinkat(info, staged.name.c_str(), 0);
        return {Descriptor(), {}, error};
    }
    return staged;
}

// Removes a record of this pass, which it holds open: never another's that
// took its name meanwhile.
void removeRecord(int info, const std::string& name, const Descriptor& record)
{
    struct stat own {};
    if (record.isOpen() && fstat(record.get(), &own) == 0)
        removeOwn(info, name, own);
}

// Whether an open record ends with the line this program writes.
bool writtenHere(int fd, const struct stat& status)
{
    constexpr off_t kLongest = off_t{64} * 1024;
    if (status.st_size <= 0 || status.st_size > kLongest)
        return false;
    DescriptorSource record(fd, status.st_size);
    std::vector<unsigned char> bytes;
    int error = 0;
    if (!record.read(0, static_cast<std::size_t>(status.st_size), bytes, error)
        || bytes.size() != static_cast<std::size_t>(status.st_size))
        return false;
    const std::string text(bytes.begin(), bytes.end());
    return text.starts_with("[Trash Info]\n") && text.ends_with("\n" + std::string(kWriterLine));
}

// The file of a record of this program's that holds no photo: the claim of
// its name (the run died before the file moved in), or an empty file, which
// loses nothing. Removes it; false where the name holds anything else.
bool clearUnfilledName(int files, const std::string& name)
{
    if (removeClaim(files, name))
        return true;
    const Descriptor file(openat(files, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!file.isOpen() || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != 0)
        return false;
    return removeOwn(files, name, status);
}

// Clears what runs of this program left in a trash folder of the user's own
// without a file: records whose file never arrived or went back (a run
// killed between its record and its move, a card pulled mid-move that took
// even the record's removal with it), and records still being staged when
// their run died. A record goes only when all of this holds:
// - this program wrote it: a staged record's name, or a record ending with
//   this program's line; another trash writer's record may be one whose
//   file is on its way in, and is never touched;
// - it is the user's own regular file;
// - no running pass holds it: a pass locks its record from before it takes
//   its name until its file is in the trash or back under its name, and the
//   lock goes with the process that held it, however it ended;
// - no file of its name is under files/, looked at again once the lock is
//   held; only "no such file" counts, but for a file that holds no photo:
//   the claim of the name by a run that died before its file moved in, or
//   an empty file, which go first.
// A record whose file is in the trash is never removed. A record's name that
// a dead run claimed and never wrote goes too.
void clearStrayRecords(int info, int files, uid_t uid)
{
    // A reading cut short clears what it found: a record it did not reach
    // waits for the next run.
    std::vector<std::string> names;
    const Contents contents = readContents(info);
    for (const Contents::Item& item : contents.items) {
        const std::string_view name = contents.name(item);
        if (name.starts_with(kStagedPrefix) || (name.size() > kRecordEnding.size() && name.ends_with(kRecordEnding)))
            names.emplace_back(name);
    }
    for (const std::string& name : names) {
        const bool staged = name.starts_with(kStagedPrefix);
        const std::string file = staged ? std::string() : name.substr(0, name.size() - kRecordEnding.size());
        // A record's name claimed by a run that died before its record took
        // the name: nothing was written there.
        if (!staged && isClaim(info, name)) {
            removeClaim(info, name);
            continue;
        }
        const Descriptor record(openat(info, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat status {};
        if (!record.isOpen() || fstat(record.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != uid)
            continue;
        if (!staged && !writtenHere(record.get(), status))
            continue;
        if (flock(record.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (!staged && nameFree(files, file) != 0 && !clearUnfilledName(files, file))
            continue;
        removeOwn(info, name, status);
    }
}

// The record's form of a path: every byte but letters, digits, "-", ".",
// "_", "~" and "/" percent-encoded.
std::string trashInfoPath(const std::string& path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
                           || byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
        if (plain) {
            escaped += c;
        } else {
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0xF];
        }
    }
    return escaped;
}

}  // namespace

struct TrashAct::Trash {
    Descriptor files;
    Descriptor info;
    std::string path;  // where it is, for the user; empty when unknown
    std::string top;   // records are relative to this folder; empty: absolute
    bool home = false;
    std::optional<Doubt> unusable;
};

// The file in hand: in the trash, with its record, which the pass holds
// locked until the file stays or goes back.
struct TrashAct::Pending {
    Trash* trash = nullptr;
    std::string name;    // under files/
    std::string record;  // under info/
    Descriptor lock;
};

TrashAct::TrashAct()
    : uid_(geteuid())
{
    std::string data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        data = xdg;
    } else {
        const char* home = std::getenv("HOME");
        const passwd* user = home && *home ? nullptr : getpwuid(uid_);
        data = std::string(home && *home ? home : user ? user->pw_dir : "") + "/.local/share";
    }
    while (data.size() > 1 && data.back() == '/')
        data.pop_back();
    homeTrashPath_ = data + "/Trash";
    // A file can reach the home trash in one move only from the mount that
    // trash is on: a bind mount of the same file system shares its device,
    // yet a move across it fails.
    homeTrashMount_ = data.starts_with('/') ? mountOfPlace(homeTrashPath_) : 0;
}

TrashAct::~TrashAct() = default;

int TrashAct::openFilesAndInfo(Trash& trash, int folder) const
{
    trash.files = ownedFolder(folder, "files", uid_);
    if (!trash.files.isOpen())
        return errno;
    trash.info = ownedFolder(folder, "info", uid_);
    if (!trash.info.isOpen())
        return errno;
    // The first time a run uses it: what dead runs left there goes.
    clearStrayRecords(trash.info.get(), trash.files.get(), uid_);
    return 0;
}

TrashAct::Trash* TrashAct::homeTrash()
{
    if (home_)
        return home_.get();
    home_ = std::make_unique<Trash>();
    Trash& trash = *home_;
    trash.home = true;
    trash.path = homeTrashPath_;
    const std::string data = homeTrashPath_.substr(0, homeTrashPath_.size() - std::string_view("/Trash").size());
    Descriptor dataFolder;
    if (makeFolders(data))
        dataFolder = Descriptor(open(data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int error = errno;
    Descriptor folder;
    if (dataFolder.isOpen()) {
        folder = ownedFolder(dataFolder.get(), "Trash", uid_);
        error = errno;
    }
    if (folder.isOpen())
        error = openFilesAndInfo(trash, folder.get());
    if (!trash.info.isOpen())
        trash.unusable = Doubt{"Unable to create trash directory " + trash.path + ": " + errorText(error), error};
    return home_.get();
}

TrashAct::Trash* TrashAct::mountTrash(const Folder& folder, std::uint64_t mount)
{
    std::unique_ptr<Trash>& slot = mounts_[mount];
    if (slot)
        return slot.get();
    slot = std::make_unique<Trash>();
    Trash& trash = *slot;
    const Descriptor top = mount == 0 ? Descriptor() : mountTop(folder.fd(), mount);
    if (!top.isOpen()) {
        trash.unusable = Doubt{"Unable to find toplevel directory for trash: " + errorText(errno), errno};
        return slot.get();
    }
    trash.top = realPathOf(top.get());
    if (systemInternal(top.get(), trash.top)) {
        trash.unusable = Doubt{"Trashing on system internal mounts is not supported"};
        return slot.get();
    }
    // The desktop's own mark for a mount whose files are never to be kept in
    // a trash (a scratch disk, a backup target).
    if (mountHasOption(mount, "x-gvfs-notrash")) {
        trash.unusable = Doubt{"Trashing is turned off on this mount (option x-gvfs-notrash)"};
        return slot.get();
    }
    const std::string uid = std::to_string(uid_);
    const std::string topShown = trash.top == "/" ? std::string() : trash.top;
    // A shared ".Trash" counts only as a real folder with the sticky bit,
    // so that no user can have another's files moved where they choose.
    Descriptor folderOfUser;
    const Descriptor shared(openat(top.get(), ".Trash", kFolderFlags));
    struct stat status {};
    if (shared.isOpen() && fstat(shared.get(), &status) == 0 && S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX)) {
        folderOfUser = ownedFolder(shared.get(), uid, uid_);
        trash.path = topShown + "/.Trash/" + uid;
    }
    int error = 0;
    if (!folderOfUser.isOpen()) {
        folderOfUser = ownedFolder(top.get(), ".Trash-" + uid, uid_);
        error = errno;
        trash.path = topShown + "/.Trash-" + uid;
    }
    if (folderOfUser.isOpen())
        error = openFilesAndInfo(trash, folderOfUser.get());
    if (!trash.info.isOpen())
        trash.unusable = Doubt{"Unable to find or create trash directory: " + errorText(error), error};
    return slot.get();
}

TrashAct::Trash* TrashAct::trashFor(const Folder& folder)
{
    const FolderIdentity& identity = folder.identity();
    if (lastTrash_ && sameFolder(identity, lastFolder_))
        return lastTrash_;
    const std::uint64_t mount = mountOf(folder.fd());
    lastTrash_ = mount != 0 && mount == homeTrashMount_ ? homeTrash() : mountTrash(folder, mount);
    lastFolder_ = identity;
    return lastTrash_;
}

std::string TrashAct::recordedPath(const JustifiedFile& justified, const Trash& trash)
{
    // Where the folder is now: it may have been moved since the scan.
    std::string folder = realPathOf(justified.folder.fd());
    if (folder.empty()) {
        // Without /proc: the path the scan took, made absolute.
        folder = justified.file.folder.systemPath;
        if (!folder.starts_with('/')) {
            char here[PATH_MAX];
            if (getcwd(here, sizeof here))
                folder = std::string(here) + "/" + folder;
        }
    }
    if (!folder.ends_with('/'))
        folder += '/';
    std::string path = folder + std::string(justified.file.systemName);
    // A trash at the top of a mount records paths from that top, so that the
    // mount may be found elsewhere and its files still restored.
    if (!trash.top.empty() && !trash.home) {
        const std::string top = trash.top == "/" ? std::string("/") : trash.top + "/";
        if (path.starts_with(top))
            path = path.substr(top.size());
    }
    return path;
}

void TrashAct::enter(const Folder& folder)
{
    // The trash of the folder's mount is found, and swept of what dead runs
    // left, before any file's step.
    trashFor(folder);
}

std::optional<Doubt> TrashAct::withdraw(const JustifiedFile& justified, Withdrawn& where)
{
    Trash* trash = trashFor(justified.folder);
    if (trash->unusable)
        return trash->unusable;
    const std::string name(justified.file.systemName);
    const std::string text = "[Trash Info]\nPath=" + trashInfoPath(recordedPath(justified, *trash))
                             + "\nDeletionDate=" + deletionDate() + "\n" + std::string(kWriterLine);
    const int info = trash->info.get();
    const int files = trash->files.get();
    const auto cannotRecord = [](int error) {
        return Doubt{"Unable to create trashing info file: " + errorText(error), error};
    };
    StagedRecord staged;
    const auto unstaged = [&](int error) {
        removeRecord(info, staged.name, staged.fd);
        return cannotRecord(error);
    };
    for (int attempt = 1;; ++attempt) {
        const std::string candidate = trashName(name, attempt);
        // A file of the trash without a record of its own keeps its name.
        if (const int error = nameFree(files, candidate); error == EEXIST)
            continue;
        else if (error != 0)
            return unstaged(error);
        if (!staged.fd.isOpen()) {
            staged = stageRecord(info, text);
            if (!staged.fd.isOpen())
                return cannotRecord(staged.error);
        }
        // The record claims the name: whoever writes the trash takes the
        // first name whose record is free, and claims it before it writes
        // there (O_EXCL, as every careful trash writer does). Its name is
        // made durable too before the file moves.
        const std::string record = candidate + std::string(kRecordEnding);
        int error = moveToOwnName(info, staged.name, info, record);
        if (error == EEXIST)
            continue;
        if (error != 0)
            return unstaged(error);
        // A folder that cannot be synced on its own (EINVAL) has its entries
        // made durable with the files they name.
        if (fsync(info) != 0 && errno != EINVAL) {
            error = errno;
            removeRecord(info, record, staged.fd);
            return cannotRecord(error);
        }
        // The move, never over a file of the trash. Should it fail, the
        // record goes; where even that fails (the medium went), the record
        // is one the next run clears.
        error = moveToOwnName(justified.folder.fd(), name, files, candidate);
        if (error != 0) {
            removeRecord(info, record, staged.fd);
            staged.fd = Descriptor();
            // A file took that name in the trash in the meantime: the next.
            if (error == EEXIST && faccessat(justified.folder.fd(), name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0)
                continue;
            return Doubt{errorText(error), error};
        }
        pending_ = std::make_unique<Pending>(Pending{trash, candidate, record, std::move(staged.fd)});
        where.folder = files;
        where.name = candidate;
        if (fstatat(where.folder, candidate.c_str(), &where.status, AT_SYMLINK_NOFOLLOW) != 0)
            where.status = {};
        return std::nullopt;
    }
}

std::optional<Doubt> TrashAct::commit(const JustifiedFile& /*file*/, const Withdrawn& /*where*/)
{
    const std::unique_ptr<Pending> pending = std::move(pending_);
    const Trash& trash = *pending->trash;
    if (!trash.home && !trash.path.empty()
        && std::find(otherMountTrashes_.begin(), otherMountTrashes_.end(), trash.path) == otherMountTrashes_.end())
        otherMountTrashes_.push_back(trash.path);
    return std::nullopt;
}

std::optional<Doubt> TrashAct::putBack(const JustifiedFile& justified, const Withdrawn& where)
{
    const std::unique_ptr<Pending> pending = std::move(pending_);
    Trash& trash = *pending->trash;
    const std::string name(justified.file.systemName);
    const int error = moveBack(where.folder, where.name, justified.folder.fd(), name);
    if (error == 0 || error == kBackWithCopyAside) {
        // Should this fail, the record names no file, and the next run
        // clears it.
        removeRecord(trash.info.get(), pending->record, pending->lock);
        return std::nullopt;
    }
    const std::string there = "it is in the trash at " + trash.path + "/files/" + pending->name;
    if (error == EEXIST)
        return Doubt{"another file has taken its name; " + there, error};
    return Doubt{errorText(error) + "; " + there, error};
}

}  // namespace pairsweep
