#include "deletion.h"

#include "pathencoding.h"

#include <cerrno>

#include <unistd.h>

namespace pairsweep {

bool deleteFile(const std::string& path)
{
    return unlink(toSystemPath(path).c_str()) == 0;
}

void DeleteListedFiles(CleanWindow& window)
{
    std::size_t deleted = 0;
    // From the end, so that removing an entry moves only entries already done.
    for (std::size_t position = window.fileCount(); position-- > 0;) {
        if (deleteFile(window.fileAt(position))) {
            window.removeFileAt(position);
            ++deleted;
        } else {
            window.deletionFailed(position, errno);
        }
    }
    window.setStatusText(std::to_string(deleted) + " JPEG file(s) deleted");
}

}  // namespace pairsweep
