// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "trash.h"

#include <memory>

#include <gio/gio.h>

namespace pairsweep::cli {

std::optional<std::string> moveToTrash(const std::string& systemPath)
{
    const std::unique_ptr<GFile, decltype(&g_object_unref)> file(g_file_new_for_path(systemPath.c_str()),
                                                                 g_object_unref);
    GError* raw = nullptr;
    if (g_file_trash(file.get(), nullptr, &raw))
        return std::nullopt;
    const std::unique_ptr<GError, decltype(&g_error_free)> error(raw, g_error_free);
    return std::string(error->message);
}

}  // namespace pairsweep::cli
