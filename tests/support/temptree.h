// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Small file trees built at run time in a temporary folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pairsweep::testing {

class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    // The tree's root, without a trailing "/".
    const std::string& root() const { return root_; }
    // root() + "/" + relative
    std::string path(const std::string& relative) const;

    void folder(const std::string& relative, unsigned mode = 0755) const;
    void file(const std::string& relative, std::int64_t size = 0) const;      // of 'x' bytes
    void write(const std::string& relative, const std::string& bytes) const;  // a file holding these bytes
    void sparseFile(const std::string& relative, std::int64_t size) const;
    void link(const std::string& target, const std::string& relative) const;
    void fifo(const std::string& relative) const;
    void chmod(const std::string& relative, unsigned mode) const;
    void rename(const std::string& from, const std::string& to) const;
    bool exists(const std::string& relative) const;  // lstat, so links count themselves

private:
    std::string root_;
};

// Names in the order readdir delivers them, "." and ".." left out.
std::vector<std::string> directoryOrder(const std::string& folder);

// Open file descriptors of this process.
int openDescriptorCount();

}  // namespace pairsweep::testing
