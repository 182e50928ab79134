// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The header reader's fuzz target: any bytes, read as a JPEG file and as a
// RAW file, must give an answer within the reader's limits, and one that
// holds together. libFuzzer calls it (scripts/fuzz); the test build runs it
// over the seed corpus.
#include "header.h"
#include "preview.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// A file that was cut short after its size was taken: it says it is larger
// than what can be read of it.
class ShrunkSource : public pairsweep::HeaderSource {
public:
    ShrunkSource(const std::uint8_t* data, std::size_t size)
        : memory_(data, size / 2)
        , size_(static_cast<std::int64_t>(size))
    {
    }
    std::int64_t size() const override { return size_; }
    bool read(std::int64_t offset, std::size_t length, std::vector<unsigned char>& out, int& error) override
    {
        return memory_.read(offset, length, out, error);
    }

private:
    pairsweep::MemorySource memory_;
    std::int64_t size_;
};

// A card that fails every read reaching beyond a third of the file.
class FailingSource : public pairsweep::HeaderSource {
public:
    FailingSource(const std::uint8_t* data, std::size_t size)
        : memory_(data, size)
        , failFrom_(static_cast<std::int64_t>(size / 3))
    {
    }
    std::int64_t size() const override { return memory_.size(); }
    bool read(std::int64_t offset, std::size_t length, std::vector<unsigned char>& out, int& error) override
    {
        if (offset + static_cast<std::int64_t>(length) > failFrom_) {
            error = EIO;
            return false;
        }
        return memory_.read(offset, length, out, error);
    }

private:
    pairsweep::MemorySource memory_;
    std::int64_t failFrom_;
};

void checkFailing(pairsweep::HeaderSource& source, pairsweep::FileKind kind)
{
    using Outcome = pairsweep::HeaderRead::Outcome;
    const pairsweep::HeaderRead read = pairsweep::readHeader(source, kind);
    if (read.outcome == Outcome::Failed && (read.error != EIO || read.capture != pairsweep::Capture{}))
        std::abort();
}

void check(pairsweep::HeaderSource& source, std::size_t size, pairsweep::FileKind kind)
{
    using Outcome = pairsweep::HeaderRead::Outcome;
    const pairsweep::HeaderRead read = pairsweep::readHeader(source, kind);
    const bool holdsTogether = read.outcome != Outcome::Failed && read.error == 0
                               && read.bytesRead <= pairsweep::kHeaderReadLimit
                               && (read.outcome == Outcome::Data || read.capture == pairsweep::Capture{})
                               && (read.capture.time.empty() || pairsweep::isCaptureTime(read.capture.time))
                               && (size != 0 || (read.reads == 0 && read.outcome == Outcome::NotAPhoto));
    if (!holdsTogether)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (const auto kind : {pairsweep::FileKind::Jpeg, pairsweep::FileKind::Raw}) {
        pairsweep::MemorySource whole(data, size);
        check(whole, size, kind);
        ShrunkSource shrunk(data, size);
        check(shrunk, size, kind);
        FailingSource failing(data, size);
        checkFailing(failing, kind);
    }
    // The embedded picture, where one is found, is a JPEG stream of its own
    // that lies within the input.
    pairsweep::MemorySource whole(data, size);
    const std::vector<unsigned char> picture = pairsweep::exifThumbnail(whole);
    if (!picture.empty() && (picture.size() < 4 || picture.size() > size || picture[0] != 0xFF || picture[1] != 0xD8))
        std::abort();
    return 0;
}
