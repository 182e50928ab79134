// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Small path rules shared by the scan, the window and the opener. Paths are
// the file system's bytes. None of them throws or prints: a failure is an
// answer of false.
#pragma once

#include <string>
#include <string_view>

namespace pairsweep {

// Empty becomes "/", a path ending in "/" stays, anything else gets "/" added.
std::string completeFolderPath(std::string_view path);

// What a JPEG file's name ends in, byte for byte: only ".jpg" in lower case
// is taken by the program's own rule (the camera rules take more spellings).
inline constexpr std::string_view kJpegEnding = ".jpg";

// The JPEG path with its final ".jpg" replaced by "." and the extension,
// which is used exactly as given.
std::string companionPath(std::string_view jpegPath, std::string_view extension);

// access(F_OK): any kind of entry counts, a link only when its target exists.
bool pathExists(const std::string& path);

// stat() shows a directory.
bool isFolder(const std::string& path);

// Up to and including the last "/"; empty when there is none.
std::string folderPart(std::string_view path);

}  // namespace pairsweep
