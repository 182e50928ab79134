// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "trash.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace pairsweep {
namespace {

// An open descriptor, closed when it goes.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd)
        : fd_(fd)
    {
    }
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(Descriptor&& other) noexcept
        : fd_(std::exchange(other.fd_, -1))
    {
    }
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            if (fd_ >= 0)
                ::close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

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

// Where an open folder is, as the kernel knows it; empty when it cannot say.
std::string realPathOf(int fd)
{
    char path[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), path, sizeof path);
    if (length <= 0 || length == static_cast<ssize_t>(sizeof path) || path[0] != '/')
        return {};
    std::string real(path, static_cast<std::size_t>(length));
    if (real.ends_with(" (deleted)"))
        return {};
    return real;
}

// The mount an open folder is on: its mount ID where the kernel gives one,
// else its device.
std::uint64_t mountOf(int fd)
{
    struct statx status {};
    if (statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &status) == 0 && (status.stx_mask & STATX_MNT_ID))
        return status.stx_mnt_id;
    struct stat plain {};
    if (fstat(fd, &plain) == 0)
        return static_cast<std::uint64_t>(plain.st_dev) | (std::uint64_t{1} << 63);
    return 0;
}

// The top folder of the mount the folder is on, climbed to through "..".
Descriptor mountTop(int folder)
{
    Descriptor at(openat(folder, ".", kFolderFlags));
    if (!at.isOpen())
        return at;
    const std::uint64_t mount = mountOf(at.get());
    for (;;) {
        Descriptor parent(openat(at.get(), "..", kFolderFlags));
        if (!parent.isOpen())
            return at;
        struct stat here {};
        struct stat above {};
        if (fstat(at.get(), &here) != 0 || fstat(parent.get(), &above) != 0)
            return at;
        // The root folder is its own parent.
        if (mountOf(parent.get()) != mount || (here.st_dev == above.st_dev && here.st_ino == above.st_ino))
            return at;
        at = std::move(parent);
    }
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
std::string trashName(const std::string& name, int attempt)
{
    if (attempt == 1)
        return name;
    const auto dot = name.find('.');
    if (dot == std::string::npos)
        return name + "." + std::to_string(attempt);
    return name.substr(0, dot) + "." + std::to_string(attempt) + name.substr(dot);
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

}  // namespace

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

struct TrashAct::Trash {
    Descriptor files;
    Descriptor info;
    std::string path;  // where it is, for the user; empty when unknown
    std::string top;   // records are relative to this folder; empty: absolute
    bool home = false;
    bool noReplace = true;  // the file system takes renameat2's RENAME_NOREPLACE
    std::optional<Doubt> unusable;
};

TrashAct::TrashAct()
    : uid_(geteuid())
{
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* user = getpwuid(uid_);
        home = user ? user->pw_dir : nullptr;
    }
    struct stat status {};
    if (home && stat(home, &status) == 0)
        homeDevice_ = status.st_dev;
}

TrashAct::~TrashAct() = default;

TrashAct::Trash* TrashAct::homeTrash()
{
    if (home_)
        return home_.get();
    home_ = std::make_unique<Trash>();
    Trash& trash = *home_;
    trash.home = true;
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
    trash.path = data + "/Trash";
    Descriptor dataFolder;
    if (makeFolders(data))
        dataFolder = Descriptor(open(data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    Descriptor folder;
    if (dataFolder.isOpen())
        folder = ownedFolder(dataFolder.get(), "Trash", uid_);
    if (folder.isOpen()) {
        trash.files = ownedFolder(folder.get(), "files", uid_);
        if (trash.files.isOpen())
            trash.info = ownedFolder(folder.get(), "info", uid_);
    }
    if (!trash.info.isOpen())
        trash.unusable = Doubt{"Unable to create trash directory " + trash.path + ": " + errorText(errno), errno};
    return home_.get();
}

TrashAct::Trash* TrashAct::mountTrash(const Folder& folder)
{
    const std::uint64_t mount = mountOf(folder.fd());
    std::unique_ptr<Trash>& slot = mounts_[mount];
    if (slot)
        return slot.get();
    slot = std::make_unique<Trash>();
    Trash& trash = *slot;
    const Descriptor top = mountTop(folder.fd());
    if (!top.isOpen()) {
        trash.unusable = Doubt{"Unable to find toplevel directory for trash: " + errorText(errno), errno};
        return slot.get();
    }
    trash.top = realPathOf(top.get());
    if (systemInternal(top.get(), trash.top)) {
        trash.unusable = Doubt{"Trashing on system internal mounts is not supported"};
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
    if (!folderOfUser.isOpen()) {
        folderOfUser = ownedFolder(top.get(), ".Trash-" + uid, uid_);
        trash.path = topShown + "/.Trash-" + uid;
    }
    if (folderOfUser.isOpen()) {
        trash.files = ownedFolder(folderOfUser.get(), "files", uid_);
        if (trash.files.isOpen())
            trash.info = ownedFolder(folderOfUser.get(), "info", uid_);
    }
    if (!trash.info.isOpen())
        trash.unusable = Doubt{"Unable to find or create trash directory"};
    return slot.get();
}

TrashAct::Trash* TrashAct::trashFor(const Folder& folder)
{
    const FolderIdentity& identity = folder.identity();
    if (lastTrash_ && identity.device == lastDevice_ && identity.inode == lastInode_)
        return lastTrash_;
    lastTrash_ = homeDevice_ && identity.device == static_cast<std::uint64_t>(*homeDevice_) ? homeTrash()
                                                                                            : mountTrash(folder);
    lastDevice_ = identity.device;
    lastInode_ = identity.inode;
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

std::optional<Doubt> TrashAct::withdraw(const JustifiedFile& justified, Withdrawn& where)
{
    Trash* trash = trashFor(justified.folder);
    if (trash->unusable)
        return trash->unusable;
    const std::string name(justified.file.systemName);
    const std::string text = "[Trash Info]\nPath=" + trashInfoPath(recordedPath(justified, *trash))
                             + "\nDeletionDate=" + deletionDate() + "\n";
    for (int attempt = 1;; ++attempt) {
        const std::string candidate = trashName(name, attempt);
        const std::string record = candidate + ".trashinfo";
        // The record claims the name: whoever writes the trash takes the first
        // name whose record is free.
        const int fd =
            openat(trash->info.get(), record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return Doubt{"Unable to create trashing info file: " + errorText(errno), errno};
        }
        const bool written = writeAll(fd, text);
        int error = written ? 0 : errno;
        if (::close(fd) != 0 && error == 0)
            error = errno;
        if (!written || error != 0) {
            unlinkat(trash->info.get(), record.c_str(), 0);
            return Doubt{"Unable to create trashing info file: " + errorText(error), error};
        }
        // The move, never over a file of the trash: one there without a
        // record of its own is left alone, and the next name is tried.
        error = moveWithoutReplacing(justified.folder.fd(), name, trash->files.get(), candidate);
        if (error != 0) {
            unlinkat(trash->info.get(), record.c_str(), 0);
            if (error == EEXIST && faccessat(justified.folder.fd(), name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0)
                continue;
            return Doubt{errorText(error), error};
        }
        pending_ = {trash, candidate, record};
        where.folder = trash->files.get();
        where.name = candidate;
        if (fstatat(where.folder, candidate.c_str(), &where.status, AT_SYMLINK_NOFOLLOW) != 0)
            where.status = {};
        return std::nullopt;
    }
}

std::optional<Doubt> TrashAct::commit(const JustifiedFile& /*file*/, const Withdrawn& /*where*/)
{
    const Pending pending = std::exchange(pending_, Pending());
    const Trash& trash = *pending.trash;
    if (!trash.home && !trash.path.empty()
        && std::find(otherMountTrashes_.begin(), otherMountTrashes_.end(), trash.path) == otherMountTrashes_.end())
        otherMountTrashes_.push_back(trash.path);
    return std::nullopt;
}

std::optional<Doubt> TrashAct::putBack(const JustifiedFile& justified, const Withdrawn& where)
{
    const Pending pending = std::exchange(pending_, Pending());
    Trash& trash = *pending.trash;
    const std::string name(justified.file.systemName);
    const int error = moveWithoutReplacing(where.folder, where.name, justified.folder.fd(), name);
    if (error == 0) {
        unlinkat(trash.info.get(), pending.record.c_str(), 0);
        return std::nullopt;
    }
    const std::string there = "it is in the trash at " + trash.path + "/files/" + pending.name;
    if (error == EEXIST)
        return Doubt{"another file has taken its name; " + there, error};
    return Doubt{errorText(error) + "; " + there, error};
}

}  // namespace pairsweep
