// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "filelistmodel.h"

#include "shownpath.h"

namespace {

// Beyond this many runs of removed rows, one reset of the list costs less
// than telling the view of each run, each of which moves every row after it.
constexpr std::size_t kMostRunsReportedOneByOne = 32;

}  // namespace

int FileListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(shown_);
}

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(shown_))
        return {};
    // Readable and one line per path; the row keeps the bytes themselves
    // for deleting and opening.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return shownPath(files_.path(static_cast<std::size_t>(index.row())));
    return {};
}

std::string FileListModel::at(std::size_t position)
{
    if (!removals_.empty() && position >= removals_.back())
        settleRemovals();
    return files_.path(position);
}

const pairsweep::ListedFiles& FileListModel::files()
{
    settle();
    return files_;
}

void FileListModel::append(const std::shared_ptr<const pairsweep::ScannedFolder>& folder,
                           const pairsweep::FoundFile& file)
{
    settleRemovals();
    files_.append(folder, file);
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
    if (removals_.empty())
        return;
    // Runs of neighbouring positions, highest first, so that each run's
    // positions are still valid when it is reported.
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = 0; i < removals_.size();) {
        const std::size_t last = removals_[i];
        std::size_t first = last;
        while (i + 1 < removals_.size() && removals_[i + 1] == first - 1)
            first = removals_[++i];
        ++i;
        runs.emplace_back(first, last);
    }
    removals_.clear();
    // removeAt() reported every append first: these rows are all shown.
    if (runs.size() > kMostRunsReportedOneByOne) {
        std::vector<bool> removed(files_.size());
        for (const auto& [first, last] : runs)
            for (std::size_t position = first; position <= last; ++position)
                removed[position] = true;
        beginResetModel();
        files_.removeMarked(removed);
        shown_ = files_.size();
        endResetModel();
        return;
    }
    for (const auto& [first, last] : runs) {
        beginRemoveRows(QModelIndex(), static_cast<int>(first), static_cast<int>(last));
        files_.removeRange(first, last);
        shown_ -= last - first + 1;
        endRemoveRows();
    }
}
