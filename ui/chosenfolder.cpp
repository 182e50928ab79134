// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "chosenfolder.h"

#include "reading.h"

#include <QFile>

#include <optional>
#include <vector>

#include <sys/stat.h>

namespace {

// The names in a folder, "." and ".." left out; nothing when it cannot be
// read to its end.
std::optional<std::vector<std::string>> entriesOf(const std::string& folder)
{
    pairsweep::Folder opened = pairsweep::Folder::open(folder);
    if (!opened.isOpen())
        return std::nullopt;
    const pairsweep::Contents contents = pairsweep::readContents(opened);
    if (contents.error != 0)
        return std::nullopt;
    std::vector<std::string> names;
    names.reserve(contents.items.size());
    for (const pairsweep::Contents::Item& item : contents.items)
        names.emplace_back(contents.name(item));
    return names;
}

bool exists(const std::string& path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

}  // namespace

QString toolkitText(std::string_view bytes)
{
    // As a part of a path: only at the very start would the decoder take a
    // byte-order mark for one and drop it.
    return QFile::decodeName("/" + QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))).mid(1);
}

ChosenFolder findChosenFolder(const QString& chosen)
{
    ChosenFolder found;
    if (chosen.isEmpty())
        return found;
    std::string path = chosen.startsWith('/') ? "/" : "";
    const QStringList parts = chosen.split('/', Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const std::string folder = path.empty() ? "." : path;
        std::string name;
        if (part == "." || part == "..") {
            name = part.toStdString();
        } else if (const std::optional<std::vector<std::string>> entries = entriesOf(folder)) {
            int matches = 0;
            for (const std::string& entry : *entries) {
                if (toolkitText(entry) != part)
                    continue;
                ++matches;
                name = entry;
            }
            if (matches != 1) {
                found.outcome = matches == 0 ? ChosenFolder::Outcome::Gone : ChosenFolder::Outcome::Ambiguous;
                found.parent = folder;
                found.part = part;
                return found;
            }
        } else {
            // A folder that may be passed through but not read: the dialog
            // could not list it either, so the part was typed as text.
            name = QFile::encodeName(part).toStdString();
            if (!exists(path + name)) {
                found.parent = folder;
                found.part = part;
                return found;
            }
        }
        if (!path.empty() && path.back() != '/')
            path += '/';
        path += name;
    }
    found.outcome = ChosenFolder::Outcome::Found;
    found.path = path;
    return found;
}

QString toolkitPathNear(const std::string& path)
{
    std::string near = path;
    while (!near.empty()) {
        const QString text = toolkitText(near);
        if (QFile::encodeName(text).toStdString() == near)
            return text;
        const std::size_t slash = near.find_last_of('/', near.size() - 2);
        if (slash == std::string::npos)
            break;
        near.resize(slash == 0 ? 1 : slash);
    }
    return {};
}
