// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "filelistmodel.h"

#include "shownpath.h"

int FileListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(shown_);
}

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(shown_))
        return {};
    const std::string& path = files_[static_cast<std::size_t>(index.row())].path;
    // Readable and one line per path; the row keeps the bytes themselves
    // for deleting and opening.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return shownPath(path);
    return {};
}

const pairsweep::ListedFile& FileListModel::listedAt(std::size_t position)
{
    if (!removals_.empty() && position >= removals_.back())
        settleRemovals();
    return files_.at(position);
}

void FileListModel::append(pairsweep::ListedFile file)
{
    settleRemovals();
    files_.push_back(std::move(file));
}

void FileListModel::removeAt(std::size_t position)
{
    settleAppends();
    if (!removals_.empty() && position >= removals_.back())
        settleRemovals();
    if (position >= files_.size())
        return;
    removals_.push_back(position);
}

void FileListModel::clear()
{
    beginResetModel();
    files_.clear();
    removals_.clear();
    shown_ = 0;
    endResetModel();
}

void FileListModel::settle()
{
    settleRemovals();
    settleAppends();
}

void FileListModel::settleAppends()
{
    if (shown_ == files_.size())
        return;
    beginInsertRows(QModelIndex(), static_cast<int>(shown_), static_cast<int>(files_.size() - 1));
    shown_ = files_.size();
    endInsertRows();
}

void FileListModel::settleRemovals()
{
    // Runs of neighbouring positions, highest first, so that each run's
    // positions are still valid when it is reported.
    std::size_t i = 0;
    while (i < removals_.size()) {
        const std::size_t last = removals_[i];
        std::size_t first = last;
        while (i + 1 < removals_.size() && removals_[i + 1] == first - 1)
            first = removals_[++i];
        ++i;
        // removeAt() reported every append first: these rows are all shown.
        beginRemoveRows(QModelIndex(), static_cast<int>(first), static_cast<int>(last));
        files_.erase(files_.begin() + static_cast<std::ptrdiff_t>(first),
                     files_.begin() + static_cast<std::ptrdiff_t>(last) + 1);
        shown_ -= last - first + 1;
        endRemoveRows();
    }
    removals_.clear();
}
