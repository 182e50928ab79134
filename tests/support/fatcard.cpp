// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "fatcard.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>

extern char** environ;

namespace pairsweep::testing {

bool runProgram(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return started == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace {

ino_t inodeAt(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

}  // namespace

bool forgetCardEntries(const std::string& folder)
{
    const ino_t before = inodeAt(folder);
    for (int attempt = 0; attempt < 10; ++attempt) {
        ::sync();
        std::ofstream("/proc/sys/vm/drop_caches") << "2\n";
        if (inodeAt(folder) != before)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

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
    mounted_ = mount("card0.img");
}

bool FatCard::mount(const std::string& imageName)
{
    const std::string image = scratch_.path(imageName);
    scratch_.sparseFile(imageName, 16 << 20);
    const bool made = format_ == CardFormat::Fat ? runProgram({"mkfs.vfat", "-n", "CARD", image})
                                                 : runProgram({"mkfs.exfat", "-L", "CARD", image});
    if (!made) {
        whyNot_ = format_ == CardFormat::Fat ? "mkfs.vfat (dosfstools) could not make a card image"
                                             : "mkfs.exfat (exfatprogs) could not make a card image";
        return false;
    }
    if (!mountImage(image)) {
        whyNot_ = format_ == CardFormat::Fat ? "fusefat could not mount the card image"
                                             : "exfat-fuse could not mount the card image on a loop device";
        return false;
    }
    return true;
}

bool FatCard::mountImage(const std::string& image)
{
    // exfat-fuse reads a block device: the image goes on a loop device,
    // which goes again when the card is unmounted.
    if (format_ == CardFormat::Fat)
        return runProgram({"fusefat", "-o", "rw+", image, root()});
    return runProgram({"mount", "-t", "exfat-fuse", "-o", "loop", image, root()});
}

std::string FatCard::image() const
{
    return scratch_.path("card" + std::to_string(cards_) + ".img");
}

bool FatCard::unmount() const
{
    // A card whose driver has gone is taken out all the same.
    return runProgram({"fusermount", "-u", root()}) || runProgram({"umount", root()})
           || runProgram({"umount", "-l", root()});
}

bool FatCard::replaceByAnotherCard()
{
    if (!mounted_ || !unmount())
        return false;
    mounted_ = mount("card" + std::to_string(++cards_) + ".img");
    return mounted_;
}

pid_t FatCard::driver() const
{
    const std::string wanted = image();
    DIR* processes = opendir("/proc");
    if (!processes)
        return 0;
    pid_t found = 0;
    while (const dirent* entry = readdir(processes)) {
        const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
        if (pid <= 0)
            continue;
        std::ifstream in("/proc/" + std::string(entry->d_name) + "/cmdline", std::ios::binary);
        const std::string command((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const bool driver = command.starts_with("fusefat") || command.starts_with("mount.exfat-fuse")
                            || command.starts_with("exfat-fuse");
        if (driver
            && (command.find(wanted + '\0') != std::string::npos || command.find(root() + '\0') != std::string::npos))
            found = pid;
    }
    closedir(processes);
    return found;
}

bool FatCard::putBack()
{
    unmount();
    const std::string name = "card" + std::to_string(cards_) + ".img";
    mounted_ = mountImage(scratch_.path(name));
    return mounted_;
}

FatCard::~FatCard()
{
    if (mounted_)
        unmount();
}

void FatCard::folder(const std::string& relative) const
{
    if (::mkdir((root() + "/" + relative).c_str(), 0755) != 0)
        throw std::runtime_error("cannot make " + relative + " on the card");
}

void FatCard::file(const std::string& relative, std::size_t size, long modified) const
{
    const int fd = ::open((root() + "/" + relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot make " + relative + " on the card");
    const std::string data(size, 'x');
    const bool written = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
    const timespec times[2] = {{modified, 0}, {modified, 0}};
    const bool dated = ::futimens(fd, times) == 0;
    ::close(fd);
    if (!written || !dated)
        throw std::runtime_error("cannot write " + relative + " on the card");
}

}  // namespace pairsweep::testing
