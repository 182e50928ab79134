// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "fatcard.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>

// Gives tests a small file system to work on: a freshly formatted disk image that is mounted, or a
// folder served by a local sshd or Samba server and mounted back through a client. Construction
// formats and mounts, or starts the server and then mounts its share; swapping and putting back a
// card go through the same steps again. A step that cannot be done makes its method return false,
// with the reason in whyNot_ where mounting for the first time or another card is concerned.
// Images, exports, keys and settings lie in the scratch tree, and the mount point is the same for
// each card. The server has to answer before its share is mounted, and the share is unmounted
// before the server is stopped.
extern char** environ;

namespace pairsweep::testing {

namespace {

// Starts a program (found along PATH) in a process group of its own, its
// output discarded, with input from that file (or none) and the environment
// given (or this one's): its process, or 0.
pid_t spawn(const std::vector<std::string>& command, const std::string& input = "/dev/null",
            const std::vector<std::string>* environment = nullptr)
{
    // The array points into the strings of command, which must stay unchanged until the program
    // has been started.
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Stays empty when no environment is given; environ is passed then. A given environment
    // replaces the whole of this process's, so it must hold all that the program needs, PATH
    // included.
    std::vector<char*> envp;
    if (environment) {
        for (const std::string& variable : *environment)
            envp.push_back(const_cast<char*>(variable.c_str()));
        envp.push_back(nullptr);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // With group 0 the child leads a new group, so an interrupt typed at the terminal for the
    // tests' group does not reach it.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t child = 0;
    // posix_spawnp() returns an error number instead of setting errno. No child has process number
    // 0, which leaves it free to mean failure.
    const int started =
        posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environment ? envp.data() : environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return started == 0 ? child : 0;
}

// Starts a server in the foreground, in a process group of its own, its
// output discarded: its process, or 0. It ends with this process, however
// this one ends, so that no test leaves a server running.
pid_t spawnServer(const std::vector<std::string>& command)
{
    // Built before fork(): between fork() and exec the child of a program with threads should keep
    // to async-signal-safe calls, which rules out allocating memory.
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Taken before fork() for the child to compare with its own parent below.
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child != 0)
        return child > 0 ? child : 0;
    setpgid(0, 0);
    // The signal is tied to the thread that called fork(), not to the whole process: a server must
    // be started from a thread that outlives it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Had the parent ended before prctl() took effect, no signal would ever come. The child has
    // another parent by then and ends itself.
    if (getppid() != parent)
        _exit(127);
    const int null = ::open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execvp(argv[0], argv.data());
    // _exit() leaves alone the exit handlers and unwritten stdio buffers copied from the parent.
    // The parent already has a process number by now, so a program that could not be executed
    // shows only in the callers' listening() and stillRunning().
    _exit(127);
}

// Each running process with its command line, its words ended by NUL bytes.
void forEachProcess(const std::function<void(pid_t, const std::string&)>& visit)
{
    DIR* processes = opendir("/proc");
    if (!processes)
        return;
    while (const dirent* entry = readdir(processes)) {
        // atol() gives 0 for names that do not begin with a number, such as "self" or "..", and so
        // leaves the process folders.
        const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
        if (pid <= 0)
            continue;
        // A process may end between readdir() and this open: visit is then given an empty command
        // line, which the visitors' starts_with() tests turn away.
        std::ifstream in("/proc/" + std::string(entry->d_name) + "/cmdline", std::ios::binary);
        visit(pid, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    }
    closedir(processes);
}

// Ends what tests that were themselves ended outright left serving: only
// while the Samba lock is held, when no test's server is live.
void endStaleSambaServers()
{
    // The name alone would also match the machine's own smbd. The path in the command line, where
    // spawnServer()'s "-s" argument puts the settings file, tells the tests' servers apart.
    forEachProcess([](pid_t pid, const std::string& command) {
        if (command.starts_with("smbd") && command.find("/pairsweep-test-") != std::string::npos)
            kill(pid, SIGKILL);
    });
}

// Whether a process started is still running, a moment after it started.
bool stillRunning(pid_t child)
{
    // Gives a server that cannot go on, for instance because its port is taken, the time to end.
    // listening() cannot tell who answered on the port; this shows that the child is still there.
    // With WNOHANG, waitpid() returns 0 while the child runs and its number once it has ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int status = 0;
    return child > 0 && waitpid(child, &status, WNOHANG) == 0;
}

// Waits for the program's end; an end by a signal counts as failure too. The test for 0, spawn()'s
// failure value, must come first, since waitpid(0) would wait for any child in this process group.
// Of a driver that goes into the background, only the foreground part is judged here.
bool ranWell(pid_t child)
{
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What a program writes on its standard output, trimmed of its last newline.
std::string outputOf(const std::vector<std::string>& command)
{
    // popen() hands the line to a shell, so each word is put in single quotes: {"a", "b c"}
    // becomes 'a' 'b c'. A word must not contain a single quote itself.
    std::string line;
    for (const std::string& word : command)
        line += (line.empty() ? "'" : " '") + word + "'";
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe)
        return {};
    std::string output;
    char buffer[256];
    while (const std::size_t got = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, got);
    pclose(pipe);
    // Takes off every trailing line end, so "abc\r\n\n" gives "abc". The exit status is not looked
    // at: mountShare() goes by whether anything was printed.
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

// A port on 127.0.0.1 that nothing listens on now.
int freePort()
{
    // The port in the address is left at 0, which makes bind() choose a free one; getsockname()
    // then reads which it was. 0 comes back when any of the calls fails.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    // The port is given up here so that the server can bind it.
    if (fd >= 0)
        close(fd);
    return port;
}

// Waits for a server to accept a connection on the loopback port: 200 tries with 25 ms after each,
// so about five seconds before it gives up. Each try takes a new socket, as one whose connect()
// failed is not to be relied on for another.
bool listening(int port)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        const bool connected = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0)
            close(fd);
        if (connected)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

// Whether a FUSE file system is mounted at the path, waited for a while:
// some drivers put themselves in the background before the mount is done.
bool fuseMountedAt(const std::string& path)
{
    constexpr unsigned long kFuse = 0x65735546;
    for (int attempt = 0; attempt < 200; ++attempt) {
        struct statfs system {};
        // Until the mount is done, statfs() describes the file system that holds the empty mount
        // point, so success alone proves nothing and the type has to be compared.
        if (statfs(path.c_str(), &system) == 0 && static_cast<unsigned long>(system.f_type) == kFuse)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

// Replaces what the file held. The temporary stream is closed at the end of the statement, so a
// program started next reads the whole text.
void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::trunc) << text;
}

// The one Samba server of this machine's tests listens on 127.0.0.1's own
// port, which smbnetfs cannot be told otherwise: a test that needs it waits
// for the one before it to be done.
constexpr const char* kSambaLock = "/tmp/pairsweep-tests-samba.lock";
// Shared by smbpasswd, the smbnetfs settings and rclone, which must agree. It passes through
// outputOf() and a quoted settings value, so it must contain no quotes.
constexpr const char* kSambaPassword = "pairsweep";

// 0 stands for a path that cannot be looked up.
ino_t inodeAt(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

}  // namespace

// True only for a program that was found, ran to its end and exited with 0.
bool runProgram(const std::vector<std::string>& command)
{
    return ranWell(spawn(command));
}

// The switch has no default, so a compiler can warn when a format is added without a name; the
// return after it serves values outside the enumeration.
std::string formatName(CardFormat format)
{
    switch (format) {
    case CardFormat::Fat: return "fat";
    case CardFormat::Exfat: return "exfat";
    case CardFormat::Ntfs: return "ntfs";
    case CardFormat::Sshfs: return "sshfs";
    case CardFormat::Smbnetfs: return "smbnetfs";
    case CardFormat::Rclone: return "rclone";
    case CardFormat::Btrfs: return "btrfs";
    case CardFormat::Xfs: return "xfs";
    }
    return "card";
}

// Decides between the two ways a card is made: these three need a server and an exported folder,
// the others an image file.
bool isShare(CardFormat format)
{
    return format == CardFormat::Sshfs || format == CardFormat::Smbnetfs || format == CardFormat::Rclone;
}

// With smbnetfs the card lies two folders below the mount point, as mountShare() sets root_, so
// the top of the mount is not the card's own folder.
bool offersTrash(CardFormat format)
{
    return format != CardFormat::Smbnetfs;
}

// Names the formats that do, so a new format counts as having no hard links until it is added.
// offersTrash() and refusesNoReplace() name the exceptions instead: a new format gets true from
// them.
bool makesHardLinks(CardFormat format)
{
    return format == CardFormat::Ntfs || format == CardFormat::Sshfs || format == CardFormat::Btrfs
           || format == CardFormat::Xfs;
}

// The two exceptions are mounted by the kernel's own drivers; the other formats go through FUSE.
bool refusesNoReplace(CardFormat format)
{
    return format != CardFormat::Btrfs && format != CardFormat::Xfs;
}

// The message for formats where refusesNoReplace() is false.
std::string noClaimOn(CardFormat format)
{
    return formatName(format) + " renames without ever replacing a file in one call: no name is claimed there";
}

// The message for formats where offersTrash() is false.
std::string noTrashOn(CardFormat format)
{
    return formatName(format) + " offers no trash: the top of its mount is the network, where no folder can be made";
}

// The message for formats where makesHardLinks() is true.
std::string noCopyBackOn(CardFormat format)
{
    return formatName(format) + " makes hard links: a file comes back by one there, never by a copy";
}

bool forgetCardEntries(const std::string& folder)
{
    // A changed inode number is the sign that the folder was looked up afresh. Where a file system
    // gives the folder the same number every time, the answer is false after ten tries, about half
    // a second.
    const ino_t before = inodeAt(folder);
    for (int attempt = 0; attempt < 10; ++attempt) {
        ::sync();
        // Asks the kernel to free its cached directory entries and inodes. It can free only clean
        // ones, hence the sync() before. A refused write is not noticed here, but shows as an
        // unchanged number.
        std::ofstream("/proc/sys/vm/drop_caches") << "2\n";
        if (inodeAt(folder) != before)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Does not throw for a missing tool or right: mounted_ stays false and whyNot_ says what was
// lacking, so that a test can be skipped with the reason.
FatCard::FatCard(CardFormat format)
    : format_(format)
{
    if (geteuid() != 0) {
        whyNot_ = "mounting a card image needs root";
        return;
    }
    if (access("/dev/fuse", R_OK | W_OK) != 0) {
        whyNot_ = "no /dev/fuse here";
        return;
    }
    scratch_.folder("card");
    root_ = scratch_.path("card");
    if (!isShare(format_)) {
        mounted_ = mount("card0.img");
        return;
    }
    exported_ = scratch_.path("export0");
    scratch_.folder("export0");
    // The order matters: the client needs a server that answers. When the server does not start,
    // mountShare() is not tried and whyNot_ keeps the server's reason.
    mounted_ = startServer(exported_) && mountShare();
}

bool FatCard::mount(const std::string& imageName)
{
    // The sizes below are in MiB, as a shift by 20 multiplies by 1,048,576: 16 << 20 is 16,777,216
    // bytes. The file is sparse, so it takes up disk space only for what is written to it.
    const std::string image = scratch_.path(imageName);
    // The least each file system takes.
    scratch_.sparseFile(imageName, format_ == CardFormat::Btrfs ? std::int64_t{256} << 20
                                   : format_ == CardFormat::Xfs ? std::int64_t{320} << 20
                                                                : std::int64_t{16} << 20);
    // These two are handled apart because their tools take other options and the kernel mounts
    // them itself.
    if (format_ == CardFormat::Btrfs || format_ == CardFormat::Xfs) {
        const bool btrfs = format_ == CardFormat::Btrfs;
        if (!runProgram({btrfs ? "mkfs.btrfs" : "mkfs.xfs", "-q", "-f", image})) {
            whyNot_ = btrfs ? "mkfs.btrfs (btrfs-progs) could not make a disk image"
                            : "mkfs.xfs (xfsprogs) could not make a disk image";
            return false;
        }
        if (!mountImage(image)) {
            whyNot_ =
                std::string("the kernel could not mount the ") + (btrfs ? "btrfs" : "xfs") + " image on a loop device";
            return false;
        }
        return true;
    }
    // The NTFS tool needs -F because the image is an ordinary file and not a block device.
    const bool made = format_ == CardFormat::Fat ? runProgram({"mkfs.vfat", "-n", "CARD", image})
                      : format_ == CardFormat::Exfat
                          ? runProgram({"mkfs.exfat", "-L", "CARD", image})
                          : runProgram({"mkfs.ntfs", "-F", "-Q", "-q", "-L", "DRIVE", image});
    if (!made) {
        whyNot_ = format_ == CardFormat::Fat     ? "mkfs.vfat (dosfstools) could not make a card image"
                  : format_ == CardFormat::Exfat ? "mkfs.exfat (exfatprogs) could not make a card image"
                                                 : "mkfs.ntfs (ntfs-3g) could not make a drive image";
        return false;
    }
    if (!mountImage(image)) {
        whyNot_ = format_ == CardFormat::Fat     ? "fusefat could not mount the card image"
                  : format_ == CardFormat::Exfat ? "exfat-fuse could not mount the card image on a loop device"
                                                 : "ntfs-3g could not mount the drive image";
        return false;
    }
    return true;
}

// Mounts an image without formatting it, so putBack() can use it to bring back a card with its
// files. It leaves whyNot_ to the caller.
bool FatCard::mountImage(const std::string& image)
{
    // exfat-fuse reads a block device: the image goes on a loop device,
    // which goes again when the card is unmounted.
    if (format_ == CardFormat::Fat)
        return runProgram({"fusefat", "-o", "rw+", image, root()});
    // ntfs-3g may return before its mount is there, hence the wait.
    if (format_ == CardFormat::Ntfs)
        return runProgram({"ntfs-3g", image, root()}) && fuseMountedAt(root());
    if (format_ == CardFormat::Btrfs || format_ == CardFormat::Xfs)
        return runProgram({"mount", "-o", "loop", image, root()});
    return runProgram({"mount", "-t", "exfat-fuse", "-o", "loop", image, root()});
}

// Sets server_, and port_ for sshd. It is called again for another Samba share, so keys and
// folders are made the first time and reused, while the settings are written anew. The sshd branch
// makes no use of exported: there the client names the folder when it mounts.
bool FatCard::startServer(const std::string& exported)
{
    if (format_ == CardFormat::Sshfs) {
        if (access("/usr/sbin/sshd", X_OK) != 0) {
            whyNot_ = "no sshd here (openssh-server)";
            return false;
        }
        ::mkdir("/run/sshd", 0755);
        const std::string keys = scratch_.path("keys");
        if (!scratch_.exists("keys")) {
            scratch_.folder("keys", 0700);
            if (!runProgram({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", keys + "/host"})
                || !runProgram({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", keys + "/client"})) {
                whyNot_ = "ssh-keygen (openssh-client) could not make the keys";
                return false;
            }
            // The client's public key becomes the whole list of accepted keys; mountShare() logs
            // in with its private half.
            std::ifstream in(keys + "/client.pub");
            std::ofstream(keys + "/authorized") << in.rdbuf();
        }
        port_ = freePort();
        // The client logs in as root with its key, which prohibit-password still allows.
        // StrictModes is off because sshd would otherwise judge the owners and modes of the
        // scratch folders. The built-in sftp server saves looking for a helper program.
        writeText(keys + "/sshd_config", "ListenAddress 127.0.0.1\nPort " + std::to_string(port_) + "\nHostKey " + keys
                                             + "/host\nAuthorizedKeysFile " + keys
                                             + "/authorized\nPermitRootLogin prohibit-password\n"
                                               "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                                               "UsePAM no\nStrictModes no\nPidFile none\n"
                                               "Subsystem sftp internal-sftp\n");
        // sshd wants to be started by its full path, as it executes itself again. -D keeps it in
        // the foreground, so server_ is the server and not a parent that has gone.
        server_ = spawnServer({"/usr/sbin/sshd", "-D", "-f", keys + "/sshd_config"});
        if (!server_ || !listening(port_) || !stillRunning(server_)) {
            whyNot_ = "sshd would not start on 127.0.0.1";
            return false;
        }
        return true;
    }
    // Samba, for smbnetfs and rclone alike.
    if (access("/usr/sbin/smbd", X_OK) != 0) {
        whyNot_ = "no smbd here (samba)";
        return false;
    }
    // Taken once and kept while cards are replaced. A flock() belongs to the open file: opening
    // and locking again here would wait for this object's own first lock without end.
    if (serverLock_ < 0) {
        // O_CLOEXEC keeps the descriptor from the server started below, which would otherwise hold
        // the lock on after this object closed it.
        serverLock_ = ::open(kSambaLock, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (serverLock_ < 0 || flock(serverLock_, LOCK_EX) != 0) {
            whyNot_ = "the tests' Samba server could not be had";
            return false;
        }
        endStaleSambaServers();
    }
    const std::string samba = scratch_.path("samba");
    // "samba" comes first in the list, as the others lie inside it.
    if (!scratch_.exists("samba"))
        for (const char* folder : {"samba", "samba/run", "samba/lock", "samba/state", "samba/cache", "samba/private"})
            scratch_.folder(folder, 0700);
    // Every folder Samba writes to is set to the scratch tree, which keeps the machine's own Samba
    // data out of it. The exported path is part of this text, so another folder needs new settings
    // and a new start.
    writeText(samba + "/smb.conf",
              "[global]\n  server role = standalone server\n  interfaces = 127.0.0.1\n"
              "  bind interfaces only = yes\n  smb ports = 445\n  disable netbios = yes\n"
              "  log level = 0\n  log file = "
                  + samba + "/log\n  pid directory = " + samba + "/run\n  lock directory = " + samba
                  + "/lock\n  state directory = " + samba + "/state\n  cache directory = " + samba
                  + "/cache\n  private dir = " + samba + "/private\n  ncalrpc dir = " + samba
                  + "/run/ncalrpc\n[photos]\n  path = " + exported + "\n  read only = no\n  force user = root\n");
    // Two equal lines, since smbpasswd -s reads the password and its repetition from standard
    // input.
    writeText(samba + "/password", std::string(kSambaPassword) + "\n" + kSambaPassword + "\n");
    if (!ranWell(spawn({"smbpasswd", "-c", samba + "/smb.conf", "-s", "-a", "root"}, samba + "/password"))) {
        whyNot_ = "smbpasswd (samba) could not add the share's user";
        return false;
    }
    // --foreground keeps server_ the real server; --no-process-group keeps it in the group that
    // spawnServer() made, which stopServer() signals as a whole.
    server_ = spawnServer({"smbd", "--foreground", "--no-process-group", "-s", samba + "/smb.conf"});
    if (!server_ || !listening(445) || !stillRunning(server_)) {
        whyNot_ = "smbd would not start on 127.0.0.1:445 (another server there?)";
        return false;
    }
    return true;
}

void FatCard::stopServer()
{
    if (server_ > 0) {
        // The negative number signals the whole group, and with it the processes smbd or sshd
        // started there. The next call reaches the server itself even if it leads no group.
        kill(-server_, SIGTERM);
        kill(server_, SIGTERM);
        int status = 0;
        // Waiting reaps the server and makes sure it has ended before another is started on the
        // same port.
        waitpid(server_, &status, 0);
    }
    // Makes a further call do nothing, such as the destructor's after a failed replacement.
    server_ = 0;
}

// Mounts the running server's share at the scratch tree's "card" and points root_ at its files.
// startServer() must have succeeded before, as this uses its port, keys or share user.
bool FatCard::mountShare()
{
    const std::string point = scratch_.path("card");
    switch (format_) {
    case CardFormat::Sshfs:
        // The host key is made for this tree alone, so it is accepted unseen and not added to the
        // user's known hosts. BatchMode makes ssh fail where it would otherwise stop and ask.
        if (!runProgram({"sshfs", "-p", std::to_string(port_), "-o",
                         "IdentityFile=" + scratch_.path("keys/client")
                             + ",StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes",
                         "root@127.0.0.1:" + exported_, point})
            || !fuseMountedAt(point)) {
            whyNot_ = "sshfs could not mount the share";
            return false;
        }
        root_ = point;
        return true;
    case CardFormat::Smbnetfs: {
        // smbnetfs takes its settings from the user's home only.
        const std::string home = scratch_.path("home");
        if (!scratch_.exists("home")) {
            scratch_.folder("home", 0700);
            scratch_.folder("home/.smb", 0700);
        }
        writeText(home + "/.smb/smb.conf", "[global]\n  client min protocol = SMB2\n");
        writeText(home + "/.smb/smbnetfs.conf", std::string("auth \"127.0.0.1\" \"root\" \"") + kSambaPassword
                                                    + "\"\nhost 127.0.0.1 WORKGROUP visible=true\n"
                                                      "show_$_shares \"false\"\n");
        ::chmod((home + "/.smb/smbnetfs.conf").c_str(), 0600);
        // PATH is given along with HOME because this list replaces the whole environment.
        const std::vector<std::string> environment{"HOME=" + home, "PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
        // smbnetfs shows hosts as folders and their shares below them; the last part must equal
        // the share's name in smb.conf.
        root_ = point + "/127.0.0.1/photos";
        struct stat status {};
        bool reached = false;
        if (ranWell(spawn({"smbnetfs", point}, "/dev/null", &environment)) && fuseMountedAt(point))
            for (int attempt = 0; attempt < 200 && !reached; ++attempt) {
                // The mount can be there before the share behind it answers, so the share's folder
                // is polled as well, for about five seconds.
                reached = ::stat(root_.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
                if (!reached)
                    std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
        if (!reached) {
            whyNot_ = "smbnetfs could not reach the share";
            return false;
        }
        return true;
    }
    case CardFormat::Rclone: {
        // rclone expects a password in its own obscured form, which it has to produce itself
        // first.
        const std::string obscured = outputOf({"rclone", "obscure", kSambaPassword});
        if (obscured.empty()
            || !runProgram({"rclone", "--config", scratch_.path("rclone.conf"), "mount",
                            ":smb,host=127.0.0.1,user=root,pass=" + obscured + ":photos", point, "--daemon"})
            || !fuseMountedAt(point)) {
            whyNot_ = "rclone could not mount the share";
            return false;
        }
        root_ = point;
        return true;
    }
    // Not reached for image formats: each caller asks isShare() first.
    default: return false;
    }
}

// The same file as seen on the server's own disk: "sub/a.jpg" becomes the exported folder followed
// by "/sub/a.jpg". Empty for a card from an image, which has no exported folder.
std::string FatCard::serverPath(const std::string& relative) const
{
    return exported_.empty() ? std::string() : exported_ + "/" + relative;
}

// For a share this is just a name: no image file is made.
std::string FatCard::image() const
{
    return scratch_.path("card" + std::to_string(cards_) + ".img");
}

bool FatCard::unmount() const
{
    // A card whose driver has gone is taken out all the same.
    const std::string point = scratch_.path("card");
    // Tried from the mildest on, stopping at the first success: the FUSE way, the ordinary one,
    // and last the lazy one, which detaches a mount that is still busy.
    return runProgram({"fusermount", "-u", point}) || runProgram({"umount", point})
           || runProgram({"umount", "-l", point});
}

bool FatCard::replaceByAnotherCard()
{
    // The old card must go first, as the new one takes the same mount point. If it cannot be
    // unmounted, nothing has changed yet.
    if (!mounted_ || !unmount())
        return false;
    // A new number gives a new image or export, so the old card's files are left as they were.
    ++cards_;
    if (!isShare(format_)) {
        mounted_ = mount("card" + std::to_string(cards_) + ".img");
        return mounted_;
    }
    // Another share at the same place: the server serves another folder.
    exported_ = scratch_.path("export" + std::to_string(cards_));
    scratch_.folder("export" + std::to_string(cards_));
    // Samba has the exported folder in its settings and must be started anew; sshd can go on,
    // since sshfs names the folder itself.
    if (format_ != CardFormat::Sshfs) {
        stopServer();
        if (!startServer(exported_))
            return mounted_ = false;
    }
    mounted_ = mountShare();
    return mounted_;
}

// Finds the FUSE process behind the mount from its command line, or 0. For btrfs and xfs there is
// none, as the kernel serves them.
pid_t FatCard::driver() const
{
    const std::string wanted = image();
    const std::string point = scratch_.path("card");
    pid_t found = 0;
    forEachProcess([&](pid_t pid, const std::string& command) {
        const bool driver = command.starts_with("fusefat") || command.starts_with("mount.exfat-fuse")
                            || command.starts_with("exfat-fuse") || command.starts_with("ntfs-3g")
                            || command.starts_with("sshfs") || command.starts_with("smbnetfs")
                            || command.starts_with("rclone");
        // The NUL byte matches the end of an argument: without it, a mount point ending in "/card"
        // would also be found in "/card0.img". The mount point is tried too, because a driver on a
        // loop device is not given the image's name.
        if (driver
            && (command.find(wanted + '\0') != std::string::npos || command.find(point + '\0') != std::string::npos))
            found = pid;
    });
    return found;
}

bool FatCard::putBack()
{
    // The result is ignored: the card may already be out, or its driver gone.
    unmount();
    if (isShare(format_)) {
        mounted_ = mountShare();
        return mounted_;
    }
    // The current number, not a new one: the same image is mounted again, unformatted, with its
    // files.
    const std::string name = "card" + std::to_string(cards_) + ".img";
    mounted_ = mountImage(scratch_.path(name));
    return mounted_;
}

FatCard::~FatCard()
{
    // Unmounted while the server still answers. The Samba lock goes last, so the next test to get
    // it finds the port free.
    if (mounted_)
        unmount();
    stopServer();
    if (serverLock_ >= 0)
        ::close(serverLock_);
}

void FatCard::folder(const std::string& relative) const
{
    // On a share the folder is made on the server's disk and not through the mount. Its parent
    // must exist; a folder that is already there is an error.
    const std::string path = isShare(format_) ? serverPath(relative) : root() + "/" + relative;
    if (::mkdir(path.c_str(), 0755) != 0)
        throw std::runtime_error("cannot make " + relative + " on the card");
}

void FatCard::file(const std::string& relative, std::size_t size, long modified) const
{
    // A share's files are made on its server's disk, as a camera's import
    // there would: a Samba server that wrote them itself would stamp them
    // anew a moment after their last write.
    const std::string path = isShare(format_) ? serverPath(relative) : root() + "/" + relative;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot make " + relative + " on the card");
    const std::string data(size, 'x');
    // A short write counts as failure, since the file would not have the size asked for.
    const bool written = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
    const bool closed = ::close(fd) == 0;
    // Dated once it is closed: a Samba server stamps a file with the time
    // its last write reached it, which may be its close.
    const timespec times[2] = {{modified, 0}, {modified, 0}};
    const bool dated = ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
    // Judged only now, so that the descriptor is closed before an exception leaves.
    if (!written || !closed || !dated)
        throw std::runtime_error("cannot write " + relative + " on the card");
}

// Unlike file(), this sets no date: the file keeps the time of writing.
void FatCard::write(const std::string& relative, const std::string& bytes) const
{
    const std::string path = isShare(format_) ? serverPath(relative) : root() + "/" + relative;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Pushes the buffered bytes out while an error can still be reported; the stream's destructor
    // would drop it silently.
    if (!out.flush())
        throw std::runtime_error("cannot write " + relative + " on the card");
}

}  // namespace pairsweep::testing
