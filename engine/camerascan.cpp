// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "camerascan.h"

#include "folder.h"
#include "fsrules.h"
#include "pathencoding.h"
#include "sizetext.h"

#include <algorithm>
#include <unordered_set>

#include <sys/stat.h>

namespace pairsweep {
namespace {

// Leaves bytes outside A to Z alone, whatever the locale, so multi-byte characters are never
// altered.
char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool endsWith(std::string_view name, std::string_view ending, bool ignoreCase)
{
    // Without this check the subtraction below would wrap around for a name shorter than the
    // ending.
    if (name.size() < ending.size())
        return false;
    const std::string_view tail = name.substr(name.size() - ending.size());
    if (!ignoreCase)
        return tail == ending;
    return std::equal(tail.begin(), tail.end(), ending.begin(),
                      [](char a, char b) { return asciiLower(a) == asciiLower(b); });
}

// One entry of a folder, read once and kept while the folder is handled.
struct Item {
    // The bytes the folder gave, used for matching and for system calls; the converted name serves
    // status texts.
    std::string systemName;
    std::string name;  // UTF-8
    // A DT_ value from the listing. DT_UNKNOWN is possible, so code that needs certainty must stat
    // or open the entry.
    unsigned char type;
};

// Walks folders recursively: scan reads a whole listing, hands it to listPairs or listOrphans,
// then descends. Both first collect the stems of one kind in a set, then go through the items
// again and pass matches to list. The sets hold views into the items' names, so the items must not
// change or go away while a set is in use. Window, total and rules are references and must outlive
// the object.
class CameraScan {
public:
    CameraScan(ScanWindow& window, std::int64_t& totalSize, const CameraRules& rules)
        : window_(window)
        , totalSize_(totalSize)
        , rules_(rules)
    {
        // Names are compared in the file system's own bytes, so that two
        // names the locale's encoding shows alike are never taken for one.
        for (const std::string& extension : rules.rawExtensions)
            systemExtensions_.push_back(toSystemPath(extension));
    }

    void run(const std::string& folder)
    {
        const std::string path = completeFolderPath(folder);
        window_.setStatusText("Scanning " + path);
        const std::string systemPath = toSystemPath(path);
        Folder start = Folder::open(systemPath);
        scan(start, path, systemPath);
    }

private:
    void scan(Folder& folder, const std::string& path, const std::string& systemPath)
    {
        const std::vector<Item> items = readItems(folder);
        if (rules_.orphans)
            listOrphans(folder, items, path, systemPath);
        else
            listPairs(folder, items, path, systemPath);

        // Count and size cover everything listed so far, not this folder alone.
        window_.setStatusText(std::to_string(window_.fileCount()) + (rules_.orphans ? " RAW" : " JPEG")
                              + " file(s) found. Total file size: " + FormatSize(totalSize_));

        // Asked anew in each folder, so a change of the flag during the scan takes effect at the
        // next one.
        if (!window_.includeSubfolders())
            return;
        for (const Item& item : items) {
            // Hidden folders are never entered; links are refused by the open.
            if (item.systemName.front() == '.' || (item.type != DT_DIR && item.type != DT_UNKNOWN))
                continue;
            const std::string subfolderSystemPath = systemPath + item.systemName + "/";
            // Measured with the trailing slash; a folder that does not fit is skipped with all
            // below it.
            if (!fitsPathLimit(subfolderSystemPath))
                continue;
            Folder subfolder = folder.openSubfolder(item.systemName.c_str());
            // An entry of unknown type that is no folder ends here too, as does a folder that
            // cannot be opened; the scan goes on with the next item.
            if (!subfolder.isOpen())
                continue;
            const std::string subfolderPath = path + item.name;
            window_.setStatusText("Scanning " + subfolderPath + " ... ");
            window_.processEvents();
            window_.setStatusText("Scanning " + subfolderPath + "/");
            scan(subfolder, subfolderPath + "/", subfolderSystemPath);
        }
    }

    static std::vector<Item> readItems(Folder& folder)
    {
        std::vector<Item> items;
        FolderEntry entry{};
        while (folder.nextEntry(entry)) {
            const std::string_view name = entry.name;
            if (name == "." || name == "..")
                continue;
            items.push_back({std::string(name), fromSystemPath(name), entry.type});
        }
        return items;
    }

    // JPEG files in directory order, each listed when a RAW file of its stem
    // is in the same listing.
    void listPairs(const Folder& folder, const std::vector<Item>& items, const std::string& path,
                   const std::string& systemPath)
    {
        std::unordered_set<std::string_view> rawStems;
        // The name is tested first, so only names with a RAW extension cost a stat. A folder
        // called "A.NEF" adds no stem.
        for (const Item& item : items)
            if (const auto stem = rawStem(item.systemName, systemExtensions_, rules_.ignoreCase);
                stem && regularFileSize(folder, item))
                rawStems.insert(*stem);
        if (rawStems.empty())
            return;
        for (const Item& item : items) {
            const auto stem = jpegStem(item.systemName, rules_.ignoreCase);
            // Stems are compared byte for byte even when case is ignored: "img_1.JPG" pairs with
            // "img_1.nef" but not with "IMG_1.nef".
            if (stem && rawStems.count(*stem))
                list(folder, item, path, systemPath);
        }
    }

    // RAW files in directory order whose stem no JPEG name in the listing has,
    // only where at least one JPEG file is.
    void listOrphans(const Folder& folder, const std::vector<Item>& items, const std::string& path,
                     const std::string& systemPath)
    {
        std::unordered_set<std::string_view> jpegStems;
        bool holdsJpegFile = false;
        for (const Item& item : items) {
            if (const auto stem = jpegStem(item.systemName, true)) {
                // The stem counts even if the entry is no regular file: a dangling link "A.jpg"
                // still keeps "A.NEF" off the list. It does not make the folder one that holds a
                // JPEG file, though.
                jpegStems.insert(*stem);
                // Once one regular JPEG file is found, the short circuit spares the remaining
                // names their stat.
                holdsJpegFile = holdsJpegFile || regularFileSize(folder, item);
            }
        }
        if (!holdsJpegFile)
            return;
        for (const Item& item : items) {
            const auto stem = rawStem(item.systemName, systemExtensions_, rules_.ignoreCase);
            if (stem && !jpegStems.count(*stem))
                list(folder, item, path, systemPath);
        }
    }

    // The last filter for both listings. Callers have matched only the name, so whether the entry
    // is a regular file is settled here, and the total grows only for files handed to the window.
    void list(const Folder& folder, const Item& item, const std::string& path, const std::string& systemPath)
    {
        // A file whose path the system refuses could not be deleted.
        if (!fitsPathLimit(systemPath + item.systemName))
            return;
        const auto size = regularFileSize(folder, item);
        if (!size)
            return;
        window_.appendFile(listedFile(path, systemPath, item.systemName, folder.identity()));
        totalSize_ = addSize(totalSize_, *size);
    }

    // The size of a regular file or of the regular file a link leads to.
    static std::optional<std::int64_t> regularFileSize(const Folder& folder, const Item& item)
    {
        // The listed type rules out folders and devices without a stat; links and unknown types
        // need one to be decided.
        if (item.type != DT_REG && item.type != DT_LNK && item.type != DT_UNKNOWN)
            return std::nullopt;
        struct stat status {};
        // Flag 0 follows links, so a link yields its target's size, and a dangling one yields
        // nothing.
        if (fstatat(folder.fd(), item.systemName.c_str(), &status, 0) != 0 || !S_ISREG(status.st_mode))
            return std::nullopt;
        return static_cast<std::int64_t>(status.st_size);
    }

    ScanWindow& window_;
    std::int64_t& totalSize_;
    const CameraRules& rules_;
    std::vector<std::string> systemExtensions_;
};

}  // namespace

// The result is a view into name and lives no longer than it. The name ".jpg" gives an empty stem,
// which is still a value and not nothing.
std::optional<std::string_view> jpegStem(std::string_view name, bool ignoreCase)
{
    for (const std::string_view ending : {std::string_view(".jpg"), std::string_view(".jpeg")}) {
        if (endsWith(name, ending, ignoreCase))
            return name.substr(0, name.size() - ending.size());
        // With exact matching only ".jpg" is tried, so "a.jpeg" has no stem then.
        if (!ignoreCase)
            break;
    }
    return std::nullopt;
}

std::optional<std::string_view> rawStem(std::string_view name, const std::vector<std::string>& extensions,
                                        bool ignoreCase)
{
    for (const std::string& extension : extensions) {
        // The name must be longer than the extension to leave room for the dot; otherwise the
        // length computed below would wrap around.
        if (name.size() <= extension.size() || !endsWith(name, extension, ignoreCase))
            continue;
        const std::string_view stem = name.substr(0, name.size() - extension.size() - 1);
        // For "A.NEF" and "NEF" the stem length is 5 - 3 - 1 = 1 and name[1] is the dot, giving
        // "A". For "ANEF" it is 0 and name[0] is "A", so the next extension is tried.
        if (name[stem.size()] == '.')
            return stem;
    }
    return std::nullopt;
}

void ScanCameraFolder(ScanWindow& window, std::int64_t& totalSize, const std::string& folder, const CameraRules& rules)
{
    CameraScan(window, totalSize, rules).run(folder);
}

}  // namespace pairsweep
