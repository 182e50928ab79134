// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Capture data read from the headers of photo files, including broken and
// truncated ones as a failing card hands them over, and when two files hold
// the same shot by it.
#include "capture.h"
#include "capturefiles.h"
#include "header.h"
#include "temptree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace pairsweep {
namespace {

using testing::CaptureTags;
using testing::TempTree;
using Outcome = HeaderRead::Outcome;

// All five fields are filled, so a reader that loses or mixes up one of them fails the comparison
// with expected(). The cases below vary one field of it at a time through the with... helpers.
const CaptureTags kShot{"2024:05:01 10:00:00", "42", "NIKON CORPORATION", "NIKON D850", "3004567"};

// Turns the tags written into a test file into the capture the reader must give back. The fields
// are set by position, so their order here must stay that of Capture. Where the reader has to trim
// or refuse a text, the caller passes the tags as they should come out, such as withTime(kShot,
// "") for a time with dashes.
Capture expected(const CaptureTags& tags)
{
    return {tags.time, tags.subSeconds, tags.make, tags.model, tags.serial};
}

// The header read of a file holding these bytes, through its descriptor.
HeaderRead readThroughFile(const std::string& bytes, FileKind kind)
{
    // The folder must outlive the open call, for the path leads into it; the read itself goes
    // through the descriptor alone.
    TempTree tree;
    tree.write("f", bytes);
    const int fd = ::open(tree.path("f").c_str(), O_RDONLY);
    // EXPECT, not ASSERT, for an ASSERT returns without a value and so compiles only in functions
    // that return void.
    EXPECT_GE(fd, 0);
    // The source is told the size of the bytes just written and works on fd, so fd may be closed
    // only after readHeader has returned.
    DescriptorSource source(fd, static_cast<std::int64_t>(bytes.size()));
    const HeaderRead read = readHeader(source, kind);
    ::close(fd);
    return read;
}

// The same read from memory, for tests that look at the result and the count of reads but not at
// the descriptor. The source is handed a bare pointer and a length, so the string must live until
// readHeader returns; it does, being the caller's argument.
HeaderRead readBytes(const std::string& bytes, FileKind kind)
{
    MemorySource source(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return readHeader(source, kind);
}

// A JPEG stream whose Exif segment follows an APP0 segment this long.
std::string jpegAfterApp0(std::size_t app0, const CaptureTags& tags)
{
    // Built whole first, then joined without its first two bytes: the new stream brings its own
    // start of image, and a second one amid the segments would not be a well-formed JPEG stream.
    const std::string jpeg = testing::jpegWithCapture(tags);
    std::string out("\xFF\xD8\xFF\xE0", 4);
    // A JPEG segment's length is big-endian and counts its own two bytes, hence the + 2. For 9000
    // it is 9002, written as 0x23 0x2A, and the Exif segment then starts at byte 2 + 2 + 2 + 9000
    // = 9006. That is beyond two windows of 4096 bytes, so a reader held to two reads has to jump
    // over APP0 by its length instead of reading through it.
    out.push_back(static_cast<char>((app0 + 2) >> 8));
    out.push_back(static_cast<char>((app0 + 2) & 0xFF));
    out += std::string(app0, 'J');
    return out + jpeg.substr(2);
}

// Takes the tags by value, so the shared constant stays as it is and calls can be nested to change
// several fields. The text is a std::string, which lets NUL bytes inside a model reach the file.
CaptureTags withModel(CaptureTags tags, const std::string& model)
{
    tags.model = model;
    return tags;
}

CaptureTags withMake(CaptureTags tags, const std::string& make)
{
    tags.make = make;
    return tags;
}

// Serves both sides of a case: the odd time goes into the file, and an empty one into what is
// expected. The other fields stay, so a refused time must cost the time alone; the fraction "42"
// is still expected.
CaptureTags withTime(CaptureTags tags, const std::string& time)
{
    tags.time = time;
    return tags;
}

// A segment of that marker holding these bytes.
std::string segment(unsigned char marker, const std::string& payload)
{
    std::string out{'\xFF', static_cast<char>(marker)};
    // The length counts its own two bytes but not the marker: "JFIF" gives 6, and the whole
    // segment takes 8 bytes. The payload may hold at most 65533 bytes, or the length no longer
    // fits its two bytes.
    out.push_back(static_cast<char>((payload.size() + 2) >> 8));
    out.push_back(static_cast<char>((payload.size() + 2) & 0xFF));
    return out + payload;
}

// The length is given because the text ends in two NUL bytes; built from the literal alone, the
// string would stop after "Exif".
const std::string kExifHeader("Exif\0\0", 6);
// A start of scan with an empty header, some scan bytes and the end of image, for a stream put
// together by hand. The first literal needs its length, since its third byte is NUL; the filler
// holds no 0xFF and so no marker.
const std::string kImageData = std::string("\xFF\xDA\x00\x02", 4) + std::string(64, '\x55') + "\xFF\xD9";

// A JPEG stream with these bytes between its start of image and the
// segments of a stream written with these tags, its Exif segment first.
std::string jpegAfter(const std::string& before, const CaptureTags& tags)
{
    // The bytes go in right after the start of image, so the given segments or fill bytes come
    // before the Exif segment of the tags. Trailing 0xFF bytes run into the 0xFF of that segment's
    // marker, which JPEG allows as fill.
    return "\xFF\xD8" + before + testing::jpegWithCapture(tags).substr(2);
}

// Fill bytes before each of a few APP0 segments, and before the segment
// after them: more markers and fill bytes together than the bound of
// segments, fewer segments.
std::string fillBeforeEverySegment()
{
    // Six rounds of 4 fill bytes and one segment, then 4 more, make 28 fill bytes but just 6
    // segments. A reader that counted each fill byte as a segment would give up before it came to
    // the Exif segment.
    std::string out;
    for (int i = 0; i < 6; ++i)
        out += std::string(4, '\xFF') + segment(0xE0, "JFIF");
    return out + std::string(4, '\xFF');
}

std::string app0Segments(int count)
{
    // Each segment is 8 bytes long, so 16 of them end at byte 130 of the stream, well within the
    // first read. In that case it is the number of segments, not the distance, that keeps the
    // reader from the Exif segment.
    std::string out;
    for (int i = 0; i < count; ++i)
        out += segment(0xE0, "JFIF");
    return out;
}

// The limits on reading are given in multiples of this. The CRW test further down counts exact
// bytes by it, so it must match the size of the reader's own reads.
constexpr std::size_t kWindow = 4096;

// One file and all that its header read must yield. The two last members have defaults, so a case
// names them only when it expects another outcome or more than one window.
struct Header {
    const char* name;
    std::string bytes;
    FileKind kind;
    Capture capture;
    // Data says that the format was understood, not that a field was found: a JPEG file without
    // Exif is expected to give Data with an empty capture.
    Outcome outcome = Outcome::Data;
    // The most it may take to read: the first 4 KiB, and one more window of
    // 4 KiB for each structure that lies beyond them.
    std::size_t mostRead = kWindow;
};

class CaptureFromHeader : public ::testing::TestWithParam<Header> {};

// The capture is compared as a whole, so a field filled from stray bytes fails a case just as a
// missing one does. The cost is checked too, for a right answer got by reading much of the file
// would be a loss on slow cards.
TEST_P(CaptureFromHeader, readsWhatTheHeaderSaysAndNothingElse)
{
    const HeaderRead read = readThroughFile(GetParam().bytes, GetParam().kind);
    EXPECT_EQ(read.outcome, GetParam().outcome);
    EXPECT_EQ(read.capture, GetParam().capture);
    // A file that is no photo, or of a format that is not read, is still a read that worked; an
    // error number belongs to a failed read.
    EXPECT_EQ(read.error, 0);
    EXPECT_LE(read.bytesRead, GetParam().mostRead);
    // Rounded up to whole windows: 4096 bytes allow one read, 8192 two. For an empty file the
    // limit is 0, and (0 + 4095) / 4096 is 0 as well, so it must be judged by its size without a
    // read.
    EXPECT_LE(read.reads, (GetParam().mostRead + kWindow - 1) / kWindow);
    // The count is of bytes received, not of bytes asked for: the text file of 19 bytes must not
    // be counted as a window of 4096.
    EXPECT_LE(read.bytesRead, GetParam().bytes.size());
}

// The names become part of the test names, so each must be unique and made of letters, digits or
// underscores. Literals with NUL bytes carry their length, or they would be cut at the first. The
// outcomes differ on purpose: X3F and MRW headers are Unread, while videos, text and zeros are
// NotAPhoto. The kind matters as well: a JPEG stream is accepted as a RAW file, but a TIFF or CRW
// file is not accepted as a JPEG file.
INSTANTIATE_TEST_SUITE_P(
    Headers, CaptureFromHeader,
    ::testing::Values(
        Header{"jpegWithEveryTag", testing::jpegWithCapture(kShot), FileKind::Jpeg, expected(kShot)},
        Header{"jpegWithTheTimeOnly",
               testing::jpegWithCapture({"2023:11:02 08:15:00", "", "", "", ""}),
               FileKind::Jpeg,
               {"2023:11:02 08:15:00", "", "", "", ""}},
        Header{"jpegExifSegmentBeyondTheFirstRead", jpegAfterApp0(9000, kShot), FileKind::Jpeg, expected(kShot),
               Outcome::Data, 2 * kWindow},
        Header{"jpegWithoutExif", std::string("\xFF\xD8\xFF\xDA\x00\x02xx\xFF\xD9", 10), FileKind::Jpeg, {}},
        Header{"fillBytesBeforeTheExifSegment", jpegAfter(std::string(16, '\xFF'), kShot), FileKind::Jpeg,
               expected(kShot)},
        Header{"fillBytesBeforeEverySegment", jpegAfter(fillBeforeEverySegment(), kShot), FileKind::Jpeg,
               expected(kShot)},
        Header{"fillBytesBeyondTheirBoundSayNothing",
               jpegAfter(std::string(9000, '\xFF'), kShot),
               FileKind::Jpeg,
               {},
               Outcome::Data,
               2 * kWindow},
        Header{"exifSegmentBeyondTheBoundOfSegments", jpegAfter(app0Segments(16), kShot), FileKind::Jpeg, {}},
        Header{"emptyExifSegmentBeforeTheOneThatSays", jpegAfter(segment(0xE1, kExifHeader), kShot), FileKind::Jpeg,
               expected(kShot)},
        Header{"exifSegmentWithoutATiffBeforeTheOneThatSays",
               jpegAfter(segment(0xE1, kExifHeader + "no TIFF structure here"), kShot), FileKind::Jpeg,
               expected(kShot)},
        Header{"exifSegmentOfAnEmptyIfdBeforeTheOneThatSays",
               jpegAfter(segment(0xE1, kExifHeader + testing::exifTiff({})), kShot), FileKind::Jpeg, expected(kShot)},
        Header{"onlyAnEmptyExifSegment", "\xFF\xD8" + segment(0xE1, kExifHeader) + kImageData, FileKind::Jpeg, {}},
        Header{"makeEndsAtItsFirstNul",
               testing::jpegWithCapture(withMake(kShot, std::string("NIKON CORPORATION\0\x01junk", 23))),
               FileKind::Jpeg, expected(kShot)},
        Header{"shortModelEndsAtItsFirstNul", testing::tiffRawWithCapture(withModel(kShot, std::string("Z\0\x01", 3))),
               FileKind::Raw, expected(withModel(kShot, "Z"))},
        Header{"paddedTextsAreTrimmed",
               testing::tiffRawWithCapture(withModel(withMake(kShot, "NIKON CORPORATION   "),
                                                     std::string(" NIKON D850\0\0", 13))),
               FileKind::Raw, expected(kShot)},
        Header{"timeEndsAtItsFirstNul",
               testing::jpegWithCapture(withTime(kShot, std::string("2024:05:01 10:00:00\0\x01", 21))), FileKind::Jpeg,
               expected(kShot)},
        Header{"timeWithDashesIsNone", testing::jpegWithCapture(withTime(kShot, "2024-05-01 10:00:00")), FileKind::Jpeg,
               expected(withTime(kShot, ""))},
        Header{"timeWithATIsNone", testing::tiffRawWithCapture(withTime(kShot, "2024:05:01T10:00:00")), FileKind::Raw,
               expected(withTime(kShot, ""))},
        Header{"timeWithMixedSeparatorsIsNone", testing::tiffRawWithCapture(withTime(kShot, "2024 05-01:10T00 00")),
               FileKind::Raw, expected(withTime(kShot, ""))},
        Header{"timeOfBlanksIsNone", testing::tiffRawWithCapture(withTime(kShot, "    :  :     :  :  ")), FileKind::Raw,
               expected(withTime(kShot, ""))},
        Header{"clockNeverSet",
               testing::jpegWithCapture({"0000:00:00 00:00:00", "", "NIKON CORPORATION", "", ""}),
               FileKind::Jpeg,
               {"", "", "NIKON CORPORATION", "", ""}},
        Header{"rawClockNeverSet",
               testing::tiffRawWithCapture({"0000:00:00 00:00:00", "", "NIKON CORPORATION", "", "3004567"}),
               FileKind::Raw,
               {"", "", "NIKON CORPORATION", "", "3004567"}},
        Header{"littleEndianTiffRaw", testing::tiffRawWithCapture(kShot), FileKind::Raw, expected(kShot)},
        Header{"bigEndianTiffRaw", testing::tiffRawWithCapture(kShot, 8192, true), FileKind::Raw, expected(kShot)},
        Header{"tiffRawLargerThanItsHead", testing::tiffRawWithCapture(kShot, 3 << 20), FileKind::Raw, expected(kShot)},
        Header{"serialAfterALargeMakerNote", testing::tiffRawWithMakerNote(kShot, 200 * 1024), FileKind::Raw,
               expected(kShot), Outcome::Data, 2 * kWindow},
        Header{"jpegStreamAsRaw", testing::jpegWithCapture(kShot), FileKind::Raw, expected(kShot)},
        Header{"fujifilmRaf", testing::rafWithCapture(kShot), FileKind::Raw, expected(kShot)},
        Header{"canonCr3", testing::cr3WithCapture(kShot), FileKind::Raw, expected(kShot)},
        Header{"panasonicRw2OfAnotherModel", testing::rw2WithCapture(withModel(kShot, "DC-G9")), FileKind::Raw,
               expected(withModel(kShot, "DC-G9"))},
        Header{"olympusOrf", testing::orfWithCapture(kShot), FileKind::Raw, expected(kShot)},
        Header{"canonCrw",
               testing::crwWithCapture({"2003:12:24 18:30:07", "", "Canon", "Canon EOS 300D DIGITAL", ""}),
               FileKind::Raw,
               {"2003:12:24 18:30:07", "", "Canon", "Canon EOS 300D DIGITAL", ""},
               Outcome::Data,
               2 * kWindow},
        Header{
            "canonCrwWithItsPropertiesBetweenImageAndPreview",
            testing::crwWithCapture({"2003:12:24 18:30:07", "", "Canon", "Canon EOS 300D DIGITAL", ""}, 20000, 100000),
            FileKind::Raw,
            {"2003:12:24 18:30:07", "", "Canon", "Canon EOS 300D DIGITAL", ""},
            Outcome::Data,
            3 * kWindow},
        Header{"sigmaX3f",
               std::string("FOVb\x00\x00\x04\x00", 8) + std::string(4000, '\x11'),
               FileKind::Raw,
               {},
               Outcome::Unread},
        Header{"minoltaMrw",
               std::string("\0MRM\0\0\x10\0", 8) + std::string(4000, '\x11'),
               FileKind::Raw,
               {},
               Outcome::Unread},
        Header{"asfVideoAsRaw", testing::asfHeader(), FileKind::Raw, {}, Outcome::NotAPhoto},
        Header{"mp4VideoAsRaw",
               std::string("\0\0\0\x18"
                           "ftypisom\0\0\x02\0isommp41",
                           24)
                   + std::string(2000, '\0'),
               FileKind::Raw,
               {},
               Outcome::NotAPhoto},
        Header{"emptyRaw", std::string(), FileKind::Raw, {}, Outcome::NotAPhoto, 0},
        Header{"emptyJpeg", std::string(), FileKind::Jpeg, {}, Outcome::NotAPhoto, 0},
        Header{"rawOfZeros", std::string(20000, '\0'), FileKind::Raw, {}, Outcome::NotAPhoto},
        Header{"jpegOfZeros", std::string(20000, '\0'), FileKind::Jpeg, {}, Outcome::NotAPhoto},
        Header{"tiffTakenForAJpeg", testing::tiffRawWithCapture(kShot), FileKind::Jpeg, {}, Outcome::NotAPhoto},
        Header{"crwTakenForAJpeg", testing::crwWithCapture(kShot), FileKind::Jpeg, {}, Outcome::NotAPhoto},
        Header{"textFile", std::string("not a photo at all\n"), FileKind::Raw, {}, Outcome::NotAPhoto}),
    [](const ::testing::TestParamInfo<Header>& header) { return std::string(header.param.name); });

// Truncated and damaged headers, as a failing card or an interrupted copy
// leaves them: the parser must take every one of them without reading out of
// bounds (the sanitizer runs watch that), and whatever it reads is a capture
// time in the camera's form or nothing.
TEST(CaptureFromBrokenHeaders, everyTruncationAndDamageGivesNoDataOrWellFormedData)
{
    // One sample of each layout the parser has a path for, with small image data where the builder
    // takes a size, since each is written to disk many times over.
    const std::vector<std::pair<std::string, FileKind>> originals{
        {testing::jpegWithCapture(kShot), FileKind::Jpeg},
        {jpegAfterApp0(300, kShot), FileKind::Jpeg},
        {testing::tiffRawWithCapture(kShot, 64), FileKind::Raw},
        {testing::tiffRawWithCapture(kShot, 64, true), FileKind::Raw},
        {testing::rafWithCapture(kShot), FileKind::Raw},
        {testing::cr3WithCapture(kShot, 64), FileKind::Raw},
        {testing::rw2WithCapture(kShot), FileKind::Raw},
        {testing::orfWithCapture(kShot), FileKind::Raw},
        {testing::crwWithCapture(kShot), FileKind::Raw},
        {jpegAfter(std::string(16, '\xFF') + segment(0xE1, kExifHeader), kShot), FileKind::Jpeg},
    };
    // A fixed start value, so that a failing burst comes back the same on the next run.
    std::uint64_t state = 20261215;
    const auto random = [&](std::uint64_t below) {
        // A linear congruential step whose overflow is wanted: unsigned arithmetic wraps modulo
        // 2^64. The result is taken from the upper 31 bits, for the low bits of such a generator
        // repeat after short periods. The bound must not be 0.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::size_t>((state >> 33) % below);
    };
    std::size_t cases = 0;
    std::size_t withData = 0;
    // Runs for each damaged file. It cannot know which fields survived the damage, so it checks
    // what must hold for any input and counts the files that still gave a time.
    const auto check = [&](const std::string& bytes, FileKind kind) {
        const HeaderRead read = readThroughFile(bytes, kind);
        const Capture& capture = read.capture;
        ++cases;
        withData += capture.time.empty() ? 0 : 1;
        // 19 is the length of "2024:05:01 10:00:00"; a time cut short by the damage must come out
        // empty, not as a part of one.
        EXPECT_TRUE(capture.time.empty() || capture.time.size() == 19) << capture.time;
        // Damage is never a failed read, nor a format of another kind.
        EXPECT_TRUE(read.outcome == Outcome::Data || read.outcome == Outcome::NotAPhoto);
        // A file refused as no photo must not hand over fields picked up before it was refused.
        EXPECT_TRUE(read.outcome == Outcome::Data || capture == Capture{});
        // Damaged offsets and lengths can point anywhere, so the total read has to stay bounded
        // even where they lead from one place to the next.
        EXPECT_LE(read.bytesRead, kHeaderReadLimit);
    };
    for (const auto& [original, kind] : originals) {
        // Damage falls within the first 400 bytes, where a sample is that long. Such a sample
        // gives 400 truncations, 4 * 400 changed bytes and 300 bursts, 2300 files in all.
        const std::size_t end = std::min<std::size_t>(original.size(), 400);
        for (std::size_t length = 0; length < end; ++length)
            check(original.substr(0, length), kind);
        // Single bytes set to what breaks parsers most, then bursts of noise.
        for (std::size_t at = 0; at < end; ++at)
            for (const char value : {'\x00', '\xFF', '\x7F', '\x80'}) {
                // Starts from the undamaged bytes each time, so a failure is due to this one byte
                // and not to a sum of earlier changes.
                std::string damaged = original;
                damaged[at] = value;
                check(damaged, kind);
            }
        for (int burst = 0; burst < 300; ++burst) {
            std::string damaged = original;
            // Up to 8 bytes change, fewer if a position is drawn twice. Since C++17 the right side
            // of an assignment is evaluated first, so the value is drawn before the position and
            // the fixed start value gives the same files everywhere.
            for (int i = 0; i < 8; ++i)
                damaged[random(end)] = static_cast<char>(random(256));
            check(damaged, kind);
        }
    }
    // The whole files gave their data, so the loop did reach the parser.
    EXPECT_GT(withData, originals.size());
    EXPECT_GT(cases, 5000u);
}

// Bytes that cannot be read from failFrom on, as a failing card or a
// dropped share gives them.
class FailingSource : public HeaderSource {
public:
    FailingSource(std::string bytes, std::int64_t failFrom)
        : bytes_(std::move(bytes))
        , failFrom_(failFrom)
    {
    }
    // Gives the full size although part of the bytes cannot be read, as a file system does: the
    // reader learns of the failure from read() alone.
    std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }
    bool read(std::int64_t offset, std::size_t length, std::vector<unsigned char>& out, int& error) override
    {
        // Refuses the whole read if it touches a byte at or beyond failFrom_. With 4096, a read of
        // bytes 0 to 4095 still works, as 0 + 4096 is not greater, and one that reaches any
        // further fails; with 0, the first read fails.
        if (offset + static_cast<std::int64_t>(length) > failFrom_) {
            error = EIO;
            return false;
        }
        // Reads before the failing part go to the same memory source as the other tests use, so
        // short reads at the end of the bytes behave alike. It only points into bytes_ and lives
        // for this call.
        MemorySource memory(reinterpret_cast<const unsigned char*>(bytes_.data()), bytes_.size());
        return memory.read(offset, length, out, error);
    }

private:
    std::string bytes_;
    std::int64_t failFrom_;
};

struct Failure {
    const char* name;
    std::string bytes;
    std::int64_t failFrom;
};

class CaptureFromFailingRead : public ::testing::TestWithParam<Failure> {};

// What a failed read hid may be the very field that tells two shots apart:
// the read fails, it never says nothing.
TEST_P(CaptureFromFailingRead, failsWhereverTheReadFails)
{
    FailingSource source(GetParam().bytes, GetParam().failFrom);
    const HeaderRead read = readHeader(source, FileKind::Raw);
    EXPECT_EQ(read.outcome, Outcome::Failed);
    EXPECT_EQ(read.error, EIO);
    // What was read before the failure is dropped as well. With the serial beyond the first
    // window, the time and the model may already be known, and a capture of those alone could pass
    // for the same shot.
    EXPECT_EQ(read.capture, Capture{});
}

// A limit of one window lets the first read succeed and fails the one that follows a pointer out
// of it; 0 fails at once. The JPEG stream is read as a RAW file here, since the test uses that
// kind for all cases.
INSTANTIATE_TEST_SUITE_P(
    Failures, CaptureFromFailingRead,
    ::testing::Values(Failure{"atTheFirstRead", testing::tiffRawWithCapture(kShot), 0},
                      Failure{"atTheSerialAfterAMakerNote", testing::tiffRawWithMakerNote(kShot, 200 * 1024), kWindow},
                      Failure{"atAnExifSegmentBeyondTheFirstRead", jpegAfterApp0(9000, kShot), kWindow},
                      Failure{"atTheTableAtTheEndOfACrw", testing::crwWithCapture(kShot), kWindow},
                      Failure{"atTheCr3Boxes", testing::cr3WithCapture(kShot), 0}),
    [](const ::testing::TestParamInfo<Failure>& failure) { return std::string(failure.param.name); });

TEST(CaptureFromDescriptor, failsWithTheSystemsReasonWhenTheDescriptorCannotBeRead)
{
    TempTree tree;
    tree.write("f", testing::tiffRawWithCapture(kShot));
    // Opening for writing succeeds, but read calls on such a descriptor fail with EBADF, which
    // gives a real system error without a broken disk.
    const int fd = ::open(tree.path("f").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // The size only has to be above 0: an empty file is judged without a read, and then the error
    // would never arise.
    DescriptorSource source(fd, 20000);
    const HeaderRead read = readHeader(source, FileKind::Raw);
    ::close(fd);
    EXPECT_EQ(read.outcome, Outcome::Failed);
    EXPECT_EQ(read.error, EBADF);
}

// A CR3 file is read through the descriptor it was opened as, even when no
// name leads to it any more, and only its metadata boxes are read: not its
// previews, not its image data.
TEST(CaptureFromDescriptor, readsACr3FileThroughItsDescriptorWithinTheFirstRead)
{
    TempTree tree;
    // 2 MiB of image data, so that the limit of 4096 bytes below proves that the image was left
    // alone.
    const std::string cr3 = testing::cr3WithCapture(kShot, 2 << 20);
    tree.write("IMG_0001.CR3", cr3);
    const int fd = ::open(tree.path("IMG_0001.CR3").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // The file's data stay until the last descriptor is closed, but a reader that opened the file
    // again by its name would now fail.
    ASSERT_EQ(::unlink(tree.path("IMG_0001.CR3").c_str()), 0);
    DescriptorSource source(fd, static_cast<std::int64_t>(cr3.size()));
    const HeaderRead read = readHeader(source, FileKind::Raw);
    ::close(fd);
    EXPECT_EQ(read.outcome, Outcome::Data);
    EXPECT_EQ(read.capture, expected(kShot));
    EXPECT_LE(read.bytesRead, kWindow);
}

// Make and Model of an RW2 file are IFD0's own: another body's RW2 file
// beside a JPEG file is another photo.
TEST(CaptureFromHeaders, anRw2FileOfAnotherModelIsAnotherPhoto)
{
    const HeaderRead jpeg = readBytes(testing::jpegWithCapture(kShot), FileKind::Jpeg);
    const HeaderRead raw = readBytes(testing::rw2WithCapture(withModel(kShot, "DC-G9")), FileKind::Raw);
    EXPECT_EQ(sameShot(jpeg.capture, raw.capture), SameShot::Different);
    // The counterpart: the same builder with the same model is Proven, so the result above comes
    // from the model alone and not from something an RW2 file lacks.
    EXPECT_EQ(sameShot(jpeg.capture, readBytes(testing::rw2WithCapture(kShot), FileKind::Raw).capture),
              SameShot::Proven);
}

// A CRW file's capture data lies in its image properties, which its root
// table at the end of the file points to: two reads, the first 4 KiB and the
// last, where they lie in either, and one more where they lie between.
TEST(CaptureFromHeaders, aCrwFileTakesOneReadMoreWhereItsPropertiesLieBetweenItsEnds)
{
    // Without fraction and serial, as the table's CRW cases expect none from such a file.
    const CaptureTags canon{"2003:12:24 18:30:07", "", "Canon", "Canon EOS 300D DIGITAL", ""};
    struct Layout {
        std::size_t image;
        std::size_t preview;
        std::size_t reads;
    };
    // The properties lie between the image and the preview. With no preview they fall into the
    // last 4 KiB, with no image into the first, and two reads do. With 20000 bytes on one side and
    // 3 MiB on the other they are more than 4096 bytes from either end, which costs the third
    // read.
    for (const Layout& layout : {Layout{8192, 0, 2}, Layout{3 << 20, 0, 2}, Layout{0, 3 << 20, 2},
                                 Layout{20000, 3 << 20, 3}, Layout{3 << 20, 20000, 3}}) {
        const HeaderRead read = readBytes(testing::crwWithCapture(canon, layout.image, layout.preview), FileKind::Raw);
        EXPECT_EQ(read.capture, expected(canon)) << layout.image << " " << layout.preview;
        // Exact, where the table above sets only upper limits: a needless read would show here,
        // and so would one saved by skipping the root table.
        EXPECT_EQ(read.reads, layout.reads) << layout.image << " " << layout.preview;
        // Every read is a full window, 8192 bytes for two and 12288 for three; the smallest layout
        // is larger than two windows, so the first and the last do not overlap.
        EXPECT_EQ(read.bytesRead, layout.reads * kWindow) << layout.image << " " << layout.preview;
    }
}

// What a JPEG file begins with, as its header read keeps it, is what reading
// the file afresh finds, whatever its length against the bytes the digest
// covers: the proof of a move compares the two. A byte changed among them
// is seen, one beyond them is not looked at.
TEST(ContentFromHeader, isWhatReadingTheFileAfreshFinds)
{
    const std::string photo = testing::jpegWithCapture(kShot);
    // Gives exactly the length asked for: the photo filled up with 'j', or cut off if it is
    // longer. The header at the front stays that of a real JPEG file.
    const auto longerThan = [&](std::size_t length) {
        std::string bytes = photo;
        bytes.resize(length, 'j');
        return bytes;
    };
    // The lengths around kContentBytes catch a limit that is off by one; the empty file and the
    // single byte show that a digest is due even where there is no header to read.
    const std::vector<std::string> files{"",
                                         "x",
                                         photo,
                                         longerThan(kContentBytes - 1),
                                         longerThan(kContentBytes),
                                         longerThan(kContentBytes + 1),
                                         longerThan(3 * kContentBytes)};
    TempTree tree;
    // Both functions under test look the file up by name within this open folder, so it stays open
    // until the last round.
    const int folder = ::open(tree.root().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    for (const std::string& bytes : files) {
        SCOPED_TRACE(bytes.size());
        tree.write("DSC_0001.jpg", bytes);
        const CapturedFile read = captureEntry(folder, "DSC_0001.jpg", FileKind::Jpeg);
        ASSERT_TRUE(read.read());
        ContentDigest afresh;
        int error = 0;
        ASSERT_TRUE(contentOfEntry(folder, "DSC_0001.jpg", afresh, error)) << error;
        EXPECT_EQ(read.content, afresh);
        // The digest records how many bytes it covers, so a short file is not taken for a longer
        // one with the same beginning.
        EXPECT_EQ(read.content.length, std::min(bytes.size(), kContentBytes));
        // An empty file has no byte to change, and the index below would wrap around from 0 - 1.
        if (bytes.empty())
            continue;
        std::string changed = bytes;
        // Flips one bit of the last byte covered: the file's own last byte if it is short, byte
        // kContentBytes - 1 if not. A digest that stopped one byte early would miss it.
        changed[std::min(bytes.size(), kContentBytes) - 1] ^= 1;
        tree.write("DSC_0001.jpg", changed);
        EXPECT_NE(captureEntry(folder, "DSC_0001.jpg", FileKind::Jpeg).content, read.content);
        // Only a strictly longer file has a byte at index kContentBytes, the first one not
        // covered.
        if (bytes.size() > kContentBytes) {
            // Starts again from the original bytes, or the covered byte changed above would still
            // differ and the digests could not be equal.
            changed = bytes;
            changed[kContentBytes] ^= 1;
            tree.write("DSC_0001.jpg", changed);
            EXPECT_EQ(captureEntry(folder, "DSC_0001.jpg", FileKind::Jpeg).content, read.content);
        }
    }
    ::close(folder);
}

// Two captures and the verdict on them, given directly, so that the comparison is tested apart
// from the reading of files.
struct Pair {
    const char* name;
    Capture jpeg;
    Capture raw;
    SameShot same;
};

class SameShotTable : public ::testing::TestWithParam<Pair> {};

TEST_P(SameShotTable, comparesWhatBothFilesSay)
{
    EXPECT_EQ(sameShot(GetParam().jpeg, GetParam().raw), GetParam().same);
}

// The values of kShot, but as a finished capture: nothing here passes through the reader, not even
// its check of the time's form.
const Capture kOne{"2024:05:01 10:00:00", "42", "NIKON CORPORATION", "NIKON D850", "3004567"};

// The pointer to member picks the field, so one helper serves them all. It works on a copy, and
// calls nest to change two fields, as for another body at another time.
Capture with(Capture capture, std::string Capture::*field, const std::string& value)
{
    capture.*field = value;
    return capture;
}

// The rules the cases pin down: one field that differs where both files have it makes them
// Different, while a field only one file has counts for neither side. Proven also needs a time in
// both, since one body takes many photos. Fractions compare as decimals, so "42" equals "420" but
// not "43". A time in another form counts as none, so even two equal ones prove nothing.
INSTANTIATE_TEST_SUITE_P(
    Pairs, SameShotTable,
    ::testing::Values(
        Pair{"theSameShot", kOne, kOne, SameShot::Proven},
        Pair{"twoBodiesAtAnotherTime", kOne,
             with(with(kOne, &Capture::time, "2024:05:01 14:23:10"), &Capture::serial, "3009999"), SameShot::Different},
        Pair{"anotherBodyAtTheSameSecond", kOne, with(kOne, &Capture::serial, "3009999"), SameShot::Different},
        Pair{"anotherModel", kOne, with(kOne, &Capture::model, "NIKON Z 8"), SameShot::Different},
        Pair{"anotherFractionOfTheSecond", kOne, with(kOne, &Capture::subSeconds, "43"), SameShot::Different},
        Pair{"fractionWrittenWithMoreDigits", kOne, with(kOne, &Capture::subSeconds, "420"), SameShot::Proven},
        Pair{"serialOnlyInOne", kOne, with(kOne, &Capture::serial, ""), SameShot::Proven},
        Pair{"timeOnlyInTheJpeg", kOne, with(kOne, &Capture::time, ""), SameShot::Unknown},
        Pair{"noDataAtAll", {}, {}, SameShot::Unknown},
        Pair{"aTimeInAnotherFormSaysNothing", kOne, with(kOne, &Capture::time, "2024-05-01 10:00:00"),
             SameShot::Unknown},
        Pair{"twoTimesInAnotherFormSayNothing", with(kOne, &Capture::time, "2024-05-01 10:00:00"),
             with(kOne, &Capture::time, "2024-05-01 10:00:00"), SameShot::Unknown},
        Pair{"theCounterWrappedMonthsApart",
             {"2024:11:20 09:00:00", "", "", "", ""},
             {"2024:03:02 17:45:00", "", "", "", ""},
             SameShot::Different}),
    [](const ::testing::TestParamInfo<Pair>& pair) { return std::string(pair.param.name); });

}  // namespace
}  // namespace pairsweep
