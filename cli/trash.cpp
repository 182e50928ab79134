#include "trash.h"

#include <cerrno>
#include <memory>

#include <gio/gio.h>

namespace pairsweep::cli {
namespace {

// What errno value comes closest to GIO's error, for the exit status and
// for callers that only speak errno.
int errnoFor(const GError& error)
{
    if (error.domain != G_IO_ERROR)
        return EIO;
    switch (error.code) {
    case G_IO_ERROR_NOT_FOUND: return ENOENT;
    case G_IO_ERROR_PERMISSION_DENIED: return EACCES;
    case G_IO_ERROR_NOT_SUPPORTED: return ENOTSUP;
    case G_IO_ERROR_IS_DIRECTORY: return EISDIR;
    case G_IO_ERROR_NO_SPACE: return ENOSPC;
    case G_IO_ERROR_READ_ONLY: return EROFS;
    default: return EIO;
    }
}

}  // namespace

int moveToTrash(const std::string& systemPath, std::string& reason)
{
    const std::unique_ptr<GFile, decltype(&g_object_unref)> file(g_file_new_for_path(systemPath.c_str()),
                                                                 g_object_unref);
    GError* raw = nullptr;
    if (g_file_trash(file.get(), nullptr, &raw))
        return 0;
    const std::unique_ptr<GError, decltype(&g_error_free)> error(raw, g_error_free);
    reason = error->message;
    return errnoFor(*error);
}

}  // namespace pairsweep::cli
