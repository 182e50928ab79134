// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Capture data read from the headers of photo files, including broken and
// truncated ones as a failing card hands them over, and when two files hold
// the same shot by it.
#include "capture.h"
#include "capturefiles.h"
#include "temptree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pairsweep {
namespace {

using testing::CaptureTags;
using testing::TempTree;

const CaptureTags kShot{"2024:05:01 10:00:00", "42", "NIKON CORPORATION", "NIKON D850", "3004567"};

Capture expected(const CaptureTags& tags)
{
    return {tags.time, tags.subSeconds, tags.make, tags.model, tags.serial};
}

// The capture data of a file holding these bytes.
Capture captureOfBytes(const std::string& bytes, FileKind kind)
{
    TempTree tree;
    tree.file("f");
    const int fd = ::open(tree.path("f").c_str(), O_RDWR);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    const Capture capture = captureOf(fd, static_cast<std::int64_t>(bytes.size()), kind);
    ::close(fd);
    return capture;
}

// A JPEG stream whose Exif segment follows an APP0 segment this long.
std::string jpegAfterApp0(std::size_t app0, const CaptureTags& tags)
{
    const std::string jpeg = testing::jpegWithCapture(tags);
    std::string out("\xFF\xD8\xFF\xE0", 4);
    out.push_back(static_cast<char>((app0 + 2) >> 8));
    out.push_back(static_cast<char>((app0 + 2) & 0xFF));
    out += std::string(app0, 'J');
    return out + jpeg.substr(2);
}

// A Fujifilm RAW file: its header gives where its JPEG preview, which holds
// the capture data, lies.
std::string rafWithCapture(const CaptureTags& tags)
{
    std::string out = "FUJIFILMCCD-RAW 0201FF383501";
    out.resize(160, '\0');
    const std::uint32_t offset = 160;
    const std::string preview = testing::jpegWithCapture(tags);
    for (int i = 0; i < 4; ++i)
        out[84 + i] = static_cast<char>((offset >> (24 - 8 * i)) & 0xFF);
    for (int i = 0; i < 4; ++i)
        out[88 + i] = static_cast<char>((preview.size() >> (24 - 8 * i)) & 0xFF);
    return out + preview + std::string(4096, 'R');
}

struct Header {
    const char* name;
    std::string bytes;
    FileKind kind;
    Capture capture;
};

class CaptureFromHeader : public ::testing::TestWithParam<Header> {};

TEST_P(CaptureFromHeader, readsWhatTheHeaderSaysAndNothingElse)
{
    EXPECT_EQ(captureOfBytes(GetParam().bytes, GetParam().kind), GetParam().capture);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, CaptureFromHeader,
    ::testing::Values(
        Header{"jpegWithEveryTag", testing::jpegWithCapture(kShot), FileKind::Jpeg, expected(kShot)},
        Header{"jpegWithTheTimeOnly",
               testing::jpegWithCapture({"2023:11:02 08:15:00", "", "", "", ""}),
               FileKind::Jpeg,
               {"2023:11:02 08:15:00", "", "", "", ""}},
        Header{"jpegExifSegmentBeyondTheFirstRead", jpegAfterApp0(9000, kShot), FileKind::Jpeg, expected(kShot)},
        Header{"jpegWithoutExif", std::string("\xFF\xD8\xFF\xDA\x00\x02xx\xFF\xD9", 10), FileKind::Jpeg, {}},
        Header{"clockNeverSet",
               testing::jpegWithCapture({"0000:00:00 00:00:00", "", "NIKON CORPORATION", "", ""}),
               FileKind::Jpeg,
               {"", "", "NIKON CORPORATION", "", ""}},
        Header{"littleEndianTiffRaw", testing::tiffRawWithCapture(kShot), FileKind::Raw, expected(kShot)},
        Header{"bigEndianTiffRaw", testing::tiffRawWithCapture(kShot, 8192, true), FileKind::Raw, expected(kShot)},
        Header{"tiffRawLargerThanItsHead", testing::tiffRawWithCapture(kShot, 3 << 20), FileKind::Raw, expected(kShot)},
        Header{"fujifilmRaf", rafWithCapture(kShot), FileKind::Raw, expected(kShot)},
        Header{"canonCr3", testing::cr3WithCapture(kShot), FileKind::Raw, expected(kShot)},
        Header{"rawOfZeros", std::string(20000, '\0'), FileKind::Raw, {}},
        Header{"jpegOfZeros", std::string(20000, '\0'), FileKind::Jpeg, {}},
        Header{"tiffTakenForAJpeg", testing::tiffRawWithCapture(kShot), FileKind::Jpeg, {}},
        Header{"textFile", std::string("not a photo at all\n"), FileKind::Raw, {}}),
    [](const ::testing::TestParamInfo<Header>& header) { return std::string(header.param.name); });

// Truncated and damaged headers, as a failing card or an interrupted copy
// leaves them: the parser must take every one of them without reading out of
// bounds (the sanitizer runs watch that), and whatever it reads is a capture
// time in the camera's form or nothing.
TEST(CaptureFromBrokenHeaders, everyTruncationAndDamageGivesNoDataOrWellFormedData)
{
    const std::vector<std::pair<std::string, FileKind>> originals{
        {testing::jpegWithCapture(kShot), FileKind::Jpeg},
        {jpegAfterApp0(300, kShot), FileKind::Jpeg},
        {testing::tiffRawWithCapture(kShot, 64), FileKind::Raw},
        {testing::tiffRawWithCapture(kShot, 64, true), FileKind::Raw},
        {rafWithCapture(kShot), FileKind::Raw},
        {testing::cr3WithCapture(kShot, 64), FileKind::Raw},
    };
    std::uint64_t state = 20261215;
    const auto random = [&](std::uint64_t below) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::size_t>((state >> 33) % below);
    };
    std::size_t cases = 0;
    std::size_t withData = 0;
    const auto check = [&](const std::string& bytes, FileKind kind) {
        const Capture capture = captureOfBytes(bytes, kind);
        ++cases;
        withData += capture.time.empty() ? 0 : 1;
        EXPECT_TRUE(capture.time.empty() || capture.time.size() == 19) << capture.time;
    };
    for (const auto& [original, kind] : originals) {
        const std::size_t end = std::min<std::size_t>(original.size(), 400);
        for (std::size_t length = 0; length < end; ++length)
            check(original.substr(0, length), kind);
        // Single bytes set to what breaks parsers most, then bursts of noise.
        for (std::size_t at = 0; at < end; ++at)
            for (const char value : {'\x00', '\xFF', '\x7F', '\x80'}) {
                std::string damaged = original;
                damaged[at] = value;
                check(damaged, kind);
            }
        for (int burst = 0; burst < 300; ++burst) {
            std::string damaged = original;
            for (int i = 0; i < 8; ++i)
                damaged[random(end)] = static_cast<char>(random(256));
            check(damaged, kind);
        }
    }
    // The whole files gave their data, so the loop did reach the parser.
    EXPECT_GT(withData, originals.size());
    EXPECT_GT(cases, 5000u);
}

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

const Capture kOne{"2024:05:01 10:00:00", "42", "NIKON CORPORATION", "NIKON D850", "3004567"};

Capture with(Capture capture, std::string Capture::*field, const std::string& value)
{
    capture.*field = value;
    return capture;
}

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
        Pair{"theCounterWrappedMonthsApart",
             {"2024:11:20 09:00:00", "", "", "", ""},
             {"2024:03:02 17:45:00", "", "", "", ""},
             SameShot::Different}),
    [](const ::testing::TestParamInfo<Pair>& pair) { return std::string(pair.param.name); });

}  // namespace
}  // namespace pairsweep
