// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The embedded picture and the capture time a listed photo shows in its
// tooltip, from files laid out as cameras write them and as a hostile file
// may lie about them.
#include "capturefiles.h"
#include "preview.h"
#include "temptree.h"

#include <gtest/gtest.h>

#include <string>

namespace pairsweep {
namespace {

using testing::ThumbnailLayout;

// A JPEG stream of its own, as small as one gets: SOI, a few bytes, EOI.
const std::string kPicture = std::string("\xFF\xD8\xFF\xDB", 4) + std::string(300, '\x11') + "\xFF\xD9";
// The photo: SOI, JFIF's segment, image data, EOI.
const std::string kPhoto = std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 20)
                           + std::string("\xFF\xDA\x00\x02", 4) + std::string(4000, '\x33') + "\xFF\xD9";

// Gives the found picture as a string, so tests can compare it byte for byte with kPicture. A
// refused picture comes back as an empty vector and so as an empty string, which is what the
// negative cases expect.
std::string thumbnailOf(const std::string& bytes)
{
    MemorySource source(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    const std::vector<unsigned char> picture = exifThumbnail(source);
    return {picture.begin(), picture.end()};
}

// The usual layout, changed as given.
template <typename Change>
ThumbnailLayout laidOut(Change change)
{
    // Starts from the default layout, so each case differs from the little_endian one only in the
    // field it sets. The change must take its argument by reference; one taking a copy would leave
    // the layout as it was.
    ThumbnailLayout layout;
    change(layout);
    return layout;
}

// The name ends up in the test's name, where GoogleTest accepts only letters, digits and
// underscores, and no duplicates.
struct Case {
    const char* name;
    ThumbnailLayout layout;
    bool found;
};

// Its instances run under the prefix Layouts/, so the plain tests of the same suite name below
// form a suite of their own and need no parameter.
class EmbeddedPicture : public ::testing::TestWithParam<Case> {};

TEST_P(EmbeddedPicture, isTakenOnlyWhereWhatTheFileSaysOfItHolds)
{
    const std::string file = testing::withExifThumbnail(kPhoto, kPicture, GetParam().layout);
    EXPECT_EQ(thumbnailOf(file), GetParam().found ? kPicture : std::string());
}

// Each refused case breaks one thing. A JPEG segment holds at most 65535 bytes, so a shift of
// 100000 always leads outside it, and 60000 entries of 12 bytes each would need 720000. The length
// 0x7FFFFFFF is the largest signed 32-bit value: adding an offset to it in that type would
// overflow, so a careless bounds check could pass it.
INSTANTIATE_TEST_SUITE_P(
    Layouts, EmbeddedPicture,
    ::testing::Values(
        Case{"little_endian", {}, true},
        Case{"big_endian", laidOut([](ThumbnailLayout& l) { l.bigEndian = true; }), true},
        Case{"with_a_capture_time", laidOut([](ThumbnailLayout& l) { l.time = "2026:12:20 14:03:55"; }), true},
        Case{"offset_past_the_segment", laidOut([](ThumbnailLayout& l) { l.offsetShift = 100000; }), false},
        Case{"offset_into_the_tiff_header", laidOut([](ThumbnailLayout& l) { l.offsetShift = -106; }), false},
        Case{"length_past_the_segment", laidOut([](ThumbnailLayout& l) { l.recordedLength = 0x7FFFFFFF; }), false},
        Case{"length_too_short_for_a_stream", laidOut([](ThumbnailLayout& l) { l.recordedLength = 2; }), false},
        Case{"ifd0_names_itself_as_the_next", laidOut([](ThumbnailLayout& l) { l.nextIfdIsIfd0 = true; }), false},
        Case{"ifd1_claims_too_many_entries", laidOut([](ThumbnailLayout& l) { l.entriesRecorded = 60000; }), false},
        Case{"ifd1_claims_no_entries", laidOut([](ThumbnailLayout& l) { l.entriesRecorded = 0; }), false}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

TEST(EmbeddedPicture, anythingButAJpegStreamIsNoPicture)
{
    // Here the default layout is sound and only the picture's bytes are wrong, so the refusal must
    // come from looking at the stream itself.
    EXPECT_EQ(thumbnailOf(testing::withExifThumbnail(kPhoto, std::string(300, '\x11'))), std::string());
    EXPECT_EQ(thumbnailOf(kPhoto), std::string());
    EXPECT_EQ(thumbnailOf(""), std::string());
    EXPECT_EQ(thumbnailOf("GIF89a"), std::string());
}

// Cut short anywhere, a file gives its picture whole or none at all.
TEST(EmbeddedPicture, everyTruncationGivesThePictureWholeOrNothing)
{
    const std::string file = testing::withExifThumbnail(
        kPhoto, kPicture, laidOut([](ThumbnailLayout& l) { l.time = "2026:12:20 14:03:55"; }));
    // The first size at which all 306 bytes of the picture are there. What follows it in the file
    // may be missing without costing the picture.
    const std::size_t pictureEnds = file.find(kPicture) + kPicture.size();
    // The upper bound is included, so the uncut file is tried as well.
    for (std::size_t size = 0; size <= file.size(); ++size) {
        const std::string picture = thumbnailOf(file.substr(0, size));
        EXPECT_EQ(picture, size >= pictureEnds ? kPicture : std::string()) << size;
    }
}

TEST(PhotoPreview, readsTheSizeTheCaptureTimeAndThePictureOfARegularFile)
{
    testing::TempTree tree;
    tree.write("DSC_0001.JPG", testing::withExifThumbnail(kPhoto, kPicture, laidOut([](ThumbnailLayout& l) {
                                                              l.time = "2026:12:20 14:03:55";
                                                          })));
    tree.write("plain.jpg", kPhoto);
    tree.link("DSC_0001.JPG", "linked.jpg");
    tree.folder("folder.jpg");
    tree.fifo("fifo.jpg");

    const PhotoPreview photo = readPhotoPreview(tree.path("DSC_0001.JPG"));
    EXPECT_EQ(photo.state, PhotoPreview::State::Read);
    EXPECT_EQ(photo.captureTime, "2026:12:20 14:03:55");
    EXPECT_EQ(std::string(photo.thumbnail.begin(), photo.thumbnail.end()), kPicture);
    // The size is that of the whole file: 4026 bytes of photo, 306 of picture and 116 added around
    // it make 4448.
    EXPECT_EQ(photo.size, static_cast<std::int64_t>(kPhoto.size() + kPicture.size() + 106 + 10));
    EXPECT_TRUE(photo.file.isOpen());

    // A link is followed to its file, so it shows the same capture time.
    const PhotoPreview linked = readPhotoPreview(tree.path("linked.jpg"));
    EXPECT_EQ(linked.state, PhotoPreview::State::Read);
    EXPECT_EQ(linked.captureTime, "2026:12:20 14:03:55");

    // A photo without Exif data still counts as read; the missing time and picture are no failure.
    const PhotoPreview plain = readPhotoPreview(tree.path("plain.jpg"));
    EXPECT_EQ(plain.state, PhotoPreview::State::Read);
    EXPECT_EQ(plain.captureTime, "");
    EXPECT_TRUE(plain.thumbnail.empty());
    EXPECT_TRUE(plain.file.isOpen());

    // Never opened for reading: no wait on a FIFO.
    EXPECT_EQ(readPhotoPreview(tree.path("fifo.jpg")).state, PhotoPreview::State::NotAFile);
    EXPECT_EQ(readPhotoPreview(tree.path("folder.jpg")).state, PhotoPreview::State::NotAFile);
    // A missing file is told apart from a folder or FIFO: it fails and keeps the system's error
    // number.
    const PhotoPreview gone = readPhotoPreview(tree.path("gone.jpg"));
    EXPECT_EQ(gone.state, PhotoPreview::State::Failed);
    EXPECT_EQ(gone.error, ENOENT);
    EXPECT_FALSE(gone.file.isOpen());
}

}  // namespace
}  // namespace pairsweep
