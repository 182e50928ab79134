// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The capture data of a photo file, read by a parser of our own that knows
// only the few formats and tags the same-shot check needs, with every loop,
// read and allocation bounded: a header on a card is hostile input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pairsweep {

// What a photo's header says of its shot.
struct Capture {
    std::string time;        // DateTimeOriginal, "YYYY:MM:DD HH:MM:SS"
    std::string subSeconds;  // SubSecTimeOriginal
    std::string make;
    std::string model;
    std::string serial;  // the body's serial number
    bool operator==(const Capture&) const = default;
};

// What a file is listed as: a JPEG file is read only as a JPEG stream.
enum class FileKind { Jpeg, Raw };

// Where the reader's bytes come from: an open file, or memory (tests, the
// fuzz target).
class HeaderSource {
public:
    virtual ~HeaderSource() = default;
    virtual std::int64_t size() const = 0;
    // Up to length bytes at offset into out (fewer only at the end); false on
    // a read error, with the errno value in error.
    virtual bool read(std::int64_t offset, std::size_t length, std::vector<unsigned char>& out, int& error) = 0;
};

// Bytes held by the caller, who keeps them alive while they are read.
class MemorySource : public HeaderSource {
public:
    MemorySource(const unsigned char* data, std::size_t size);
    std::int64_t size() const override;
    bool read(std::int64_t offset, std::size_t length, std::vector<unsigned char>& out, int& error) override;

private:
    const unsigned char* data_;
    std::size_t size_;
};

// An open file of that size, read with pread at the offsets asked for:
// never through a path, so the file read is the one the descriptor holds.
// The descriptor stays the caller's.
class DescriptorSource : public HeaderSource {
public:
    DescriptorSource(int fd, std::int64_t size);
    std::int64_t size() const override;
    bool read(std::int64_t offset, std::size_t length, std::vector<unsigned char>& out, int& error) override;

private:
    int fd_;
    std::int64_t size_;
};

// The most a header read takes from one file, whatever the file says.
inline constexpr std::size_t kHeaderReadLimit = std::size_t{1024} * 1024;

struct HeaderRead {
    enum class Outcome {
        Data,  // a photo format we read; capture holds what it says (any field may be empty, all empty = it says nothing)
        Unread,     // a photo format we recognise but do not read capture data from (X3F, MRW)
        NotAPhoto,  // empty, truncated or broken beyond reading its structure, or not a photo format at all
        Failed,     // the file could not be read (error holds errno)
    };
    Outcome outcome = Outcome::NotAPhoto;
    int error = 0;
    Capture capture;
    std::size_t bytesRead = 0;  // what was read, for tests and benchmarks
    std::size_t reads = 0;      // in how many reads
};

// The capture data of a file of that kind, its format told by its first
// bytes: a JPEG file is read only as a JPEG stream; a RAW file as JPEG, the
// TIFF family (NEF, CR2, DNG, ARW, PEF, ORF, RW2, …), RAF, CR3 or CRW.
HeaderRead readHeader(HeaderSource& source, FileKind kind);

// Whether a text is a capture time as Exif writes it, exactly
// "YYYY:MM:DD HH:MM:SS" ("2024:05:01 10:00:00"): digits, and a colon or one
// blank where shown. Any other form says nothing, and so do the zeros of a
// camera whose clock was never set. The only times readHeader() gives, so
// that two times are equal exactly when their texts are.
bool isCaptureTime(const std::string& time);

}  // namespace pairsweep
