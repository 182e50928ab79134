#include "scan.h"

#include "fsrules.h"
#include "pathencoding.h"
#include "sizetext.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

namespace pairsweep {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

std::string foundText(std::size_t count, std::int64_t totalSize)
{
    return std::to_string(count) + " JPEG file(s) found. Total file size: " + FormatSize(totalSize);
}

}  // namespace

std::vector<std::string> subfoldersToEnter(const std::string& completedFolder)
{
    std::vector<std::string> subfolders;
    const std::unique_ptr<DIR, DirCloser> dir(opendir(toSystemPath(completedFolder).c_str()));
    if (!dir)
        return subfolders;
    while (const dirent* item = readdir(dir.get())) {
        // Hidden names, "." and ".." included, are never entered whatever
        // they are, so they need no status read.
        if (item->d_name[0] == '.')
            continue;
        // A type that readdir reports settles everything but a folder: only
        // a folder's own status (not a link's) can show a directory.
        if (item->d_type != DT_DIR && item->d_type != DT_UNKNOWN)
            continue;
        // The status must still be readable, as in the enumeration.
        struct stat status {};
        if (fstatat(dirfd(dir.get()), item->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISDIR(status.st_mode))
            continue;
        subfolders.push_back(completedFolder + fromSystemPath(item->d_name));
    }
    return subfolders;
}

void ScanFolder(ScanWindow& window, std::int64_t& totalSize, const std::string& folder)
{
    const std::string path = completeFolderPath(folder);
    window.setStatusText("Scanning " + path);

    {
        Enumeration jpegs;
        for (bool found = jpegs.start(path + "*.jpg", kJpegFilter); found; found = jpegs.next()) {
            const Entry& candidate = jpegs.entry();
            const std::string extension = window.companionExtension();
            // The companion of folder + name is folder + the name's companion.
            if (jpegs.existsInFolder(companionPath(candidate.name, extension))) {
                window.appendFile(path + candidate.name);
                totalSize += candidate.size;
            }
        }
    }

    window.setStatusText(foundText(window.fileCount(), totalSize));

    if (!window.includeSubfolders())
        return;

    const std::vector<std::string> subfolders = subfoldersToEnter(path);
    for (const std::string& subfolder : subfolders) {
        window.setStatusText("Scanning " + subfolder + " ... ");
        window.processEvents();
        ScanFolder(window, totalSize, subfolder);
    }
}

}  // namespace pairsweep
