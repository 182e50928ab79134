// The deletion pass: the one place where the program changes the file system.
#pragma once

#include "windowops.h"

#include <string>

namespace pairsweep {

// unlink() on the path: true when the entry is gone. Never removes a
// folder, and a link goes itself, never its target.
bool deleteFile(const std::string& path);

// Deletes every listed file from the last entry to the first, removes the
// entries of the files it deleted and writes "N JPEG file(s) deleted".
void DeleteListedFiles(CleanWindow& window);

}  // namespace pairsweep
