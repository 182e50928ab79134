// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "filelistmodel.h"

#include "shownpath.h"

#include <algorithm>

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
    const auto row = static_cast<std::size_t>(index.row());
    // Readable and one line per path; the row keeps the bytes themselves
    // for deleting and opening.
    if (role == Qt::DisplayRole)
        return shownPath(files_.systemPath(row));
    if (role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole) {
        const std::string* reason = failureAt(row);
        if (role == Qt::AccessibleDescriptionRole)
            return reason ? shownPath(*reason) : QVariant();
        return reason ? shownPath(files_.systemPath(row)) + '\n' + shownPath(*reason)
                      : shownPath(files_.systemPath(row));
    }
    return {};
}

std::string FileListModel::at(std::size_t position)
{
    if (!removals_.empty() && position >= removals_.back())
        settleRemovals();
    return files_.systemPath(position);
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
    failures_.clear();
    failureReasons_.clear();
    shown_ = 0;
    endResetModel();
}

void FileListModel::setDeletionFailure(std::size_t position, const std::string& reason)
{
    if (!removals_.empty() && position >= removals_.back())
        settleRemovals();
    if (position >= files_.size())
        return;
    // A pass gives the same few reasons over and over, most often the one
    // given last.
    auto known = std::find(failureReasons_.rbegin(), failureReasons_.rend(), reason);
    if (known == failureReasons_.rend()) {
        failureReasons_.push_back(reason);
        known = failureReasons_.rbegin();
    }
    const auto index = static_cast<std::uint32_t>(failureReasons_.rend() - known - 1);
    // A pass runs from the last row to the first, so a new failure goes at
    // the end.
    const auto at = std::lower_bound(failures_.begin(), failures_.end(), position, isAbove);
    if (at != failures_.end() && at->position == position)
        at->reason = index;
    else
        failures_.insert(at, {position, index});
}

bool FileListModel::isAbove(const Failure& failure, std::size_t position)
{
    return failure.position > position;
}

const std::string* FileListModel::failureAt(std::size_t position) const
{
    const auto at = std::lower_bound(failures_.begin(), failures_.end(), position, isAbove);
    if (at == failures_.end() || at->position != position)
        return nullptr;
    return &failureReasons_[at->reason];
}

void FileListModel::moveFailuresPastRemovals()
{
    if (failures_.empty() || removals_.empty())
        return;
    // Both lists run from the highest position down. Walked from the lowest
    // up, each failure moves down by the number of removals below it, and
    // goes with its row when that row is removed.
    std::vector<Failure> kept;
    kept.reserve(failures_.size());
    auto removal = removals_.rbegin();
    std::size_t below = 0;
    for (auto failure = failures_.rbegin(); failure != failures_.rend(); ++failure) {
        for (; removal != removals_.rend() && *removal < failure->position; ++removal)
            ++below;
        if (removal != removals_.rend() && *removal == failure->position)
            continue;
        kept.push_back({failure->position - below, failure->reason});
    }
    std::reverse(kept.begin(), kept.end());
    failures_ = std::move(kept);
    if (failures_.empty())
        failureReasons_.clear();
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
    moveFailuresPastRemovals();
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
