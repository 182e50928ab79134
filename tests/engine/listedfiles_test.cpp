// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The store of listed files: what goes in comes out, whatever its length or
// kind, and removals keep the order of what is left.
#include "listedfiles.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <sys/stat.h>

namespace pairsweep {
namespace {

constexpr std::uint64_t kDevice = 0x1234'5678'9abc'def0;

std::shared_ptr<const ScannedFolder> folderAt(const std::string& path, std::uint64_t device = 1)
{
    return std::make_shared<const ScannedFolder>(
        ScannedFolder{path, FolderIdentity{device, 2}, std::make_shared<const MatchRule>(MatchRule::companion("NEF"))});
}

EntryStamp stamp(std::uint64_t inode, std::uint32_t type)
{
    EntryStamp stamp;
    stamp.device = kDevice;
    stamp.inode = inode;
    stamp.size = -1;                      // whatever the file system says, even this
    stamp.modifiedSeconds = -2208988800;  // before 1970
    stamp.modifiedNanoseconds = 999'999'999;
    stamp.type = type;
    stamp.changed = 0xffff'ffff;
    return stamp;
}

TEST(ListedFiles, givesBackEveryNameAndStampAsListed)
{
    ListedFiles files;
    // Files on their folder's device, as files are, and files on a device
    // of their own, as a file mounted over a listed name is.
    const auto first = folderAt("/a/", kDevice);
    const auto second = folderAt("/b/");
    // Names of one and of two bytes' length, up to what FUSE allows and more.
    const std::size_t lengths[] = {1, 14, 127, 128, 255, 256, 1024, 20000};
    const std::uint32_t types[] = {S_IFREG, S_IFLNK, S_IFIFO, S_IFSOCK, S_IFCHR, S_IFBLK};
    std::vector<std::string> names;
    for (std::size_t i = 0; i < 3000; ++i) {
        const std::size_t length = lengths[i % std::size(lengths)];
        names.push_back(std::string(length, static_cast<char>('a' + i % 26)) + std::to_string(i));
        // Every third file carries the endings of its RAW files.
        files.append(i < 1500 ? first : second,
                     {names.back(), stamp(i, types[i % std::size(types)]), 0, false, i % 3 == 0 ? ".NEF/.dng" : ""});
    }
    ASSERT_EQ(files.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const ListedFiles::File file = files.at(i);
        EXPECT_EQ(file.systemName, names[i]) << i;
        EXPECT_EQ(file.rawEndings, i % 3 == 0 ? ".NEF/.dng" : "") << i;
        EXPECT_EQ(file.stamp, stamp(i, types[i % std::size(types)])) << i;
        EXPECT_EQ(&file.folder, i < 1500 ? first.get() : second.get()) << i;
        EXPECT_EQ(files.folderIndexAt(i), i < 1500 ? 0u : 1u) << i;
    }
    EXPECT_EQ(files.systemPath(1500), "/b/" + names[1500]);
    EXPECT_THROW(files.at(names.size()), std::out_of_range);
}

TEST(ListedFiles, removalsKeepTheOrderOfWhatIsLeft)
{
    ListedFiles files;
    const auto folder = folderAt("/p/");
    for (std::size_t i = 0; i < 10000; ++i)
        files.append(folder, {std::to_string(i), stamp(i, S_IFREG), 0, false, {}});

    std::vector<bool> marked(files.size());
    for (std::size_t i = 0; i < marked.size(); i += 3)
        marked[i] = true;
    files.removeMarked(marked);
    ASSERT_EQ(files.size(), 6666u);
    files.removeMarked({true, true});  // "1" and "2"
    ASSERT_EQ(files.size(), 6664u);
    EXPECT_EQ(files.at(0).systemName, "4");
    EXPECT_EQ(files.at(6663).systemName, "9998");
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_NE(std::stoul(std::string(files.at(i).systemName)) % 3, 0u) << i;

    files.clear();
    EXPECT_TRUE(files.empty());
    files.append(folder, {"again", stamp(7, S_IFREG), 0, false, {}});
    EXPECT_EQ(files.at(0).systemName, "again");
}

}  // namespace
}  // namespace pairsweep
