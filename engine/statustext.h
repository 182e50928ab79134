// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Every sentence the status line shows, built in one place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pairsweep {

// "Scanning " and a folder's completed path.
std::string scanningText(const std::string& completedPath);
// "Scanning ", a subfolder's path without its final "/", and " ... ".
std::string enteringText(const std::string& path);
// "12 JPEG file(s) found. Total file size: 57.31 MB"; with sidecar files
// listed, "3 RAW file(s) and 2 sidecar file(s) found. Total file size: …"
std::string foundText(const char* kind, std::size_t count, std::int64_t totalSize, std::size_t sidecars = 0);

enum class Removal { Delete, Trash };
// "12 JPEG file(s) deleted", "3 RAW file(s) moved to the trash", "3 RAW
// file(s) and 2 sidecar file(s) moved to the trash"
std::string removedText(const char* kind, std::size_t count, Removal removal, std::size_t sidecars = 0);

}  // namespace pairsweep
