// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "filelistmodel.h"

#include "shownpath.h"
#include "sizetext.h"

#include <QApplication>
#include <QStyle>

#include <algorithm>
#include <functional>
#include <span>

namespace {

// Beyond this many runs of removed rows, one reset of the list costs less
// than telling the view of each run, each of which moves every row after it.
constexpr std::size_t kMostRunsReportedOneByOne = 32;

// How many of these positions, each below the one before, are at or below
// this one.
std::size_t countAtOrBelow(std::span<const std::size_t> descending, std::size_t position)
{
    return static_cast<std::size_t>(
        descending.end() - std::lower_bound(descending.begin(), descending.end(), position, std::greater<>()));
}

// The position of the index-th entry (from 0) that is none of these
// positions, each below the one before. With the removed positions in
// rising order r(0) < r(1) < ..., the answer is index + j for the least j
// with r(j) - j > index; r(j) - j never falls, so j is found by halving.
std::size_t positionSkipping(std::span<const std::size_t> descending, std::size_t index)
{
    std::size_t low = 0;
    std::size_t high = descending.size();
    while (low < high) {
        const std::size_t j = low + (high - low) / 2;
        const std::size_t removed = descending[descending.size() - 1 - j];
        if (removed - j > index)
            high = j;
        else
            low = j + 1;
    }
    return index + low;
}

}  // namespace

int FileListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(appendsShown_ - removalsShown_);
}

QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const std::size_t position = positionOfShown(static_cast<std::size_t>(index.row()));
    // Readable and one line per path; the row keeps the bytes themselves
    // for deleting and opening.
    if (role == Qt::DisplayRole)
        return shownPath(files_.systemPath(position));
    // A row that stayed in a removal pass stands out without a pointer on it.
    if (role == Qt::DecorationRole) {
        if (!failureAt(position))
            return {};
        if (stayedIcon_.isNull())
            stayedIcon_ = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        return stayedIcon_;
    }
    if (role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole) {
        const std::string* reason = failureAt(position);
        if (role == Qt::AccessibleDescriptionRole)
            return reason ? shownPath(*reason) : QVariant();
        return reason ? shownPath(files_.systemPath(position)) + '\n' + shownPath(*reason)
                      : shownPath(files_.systemPath(position));
    }
    return {};
}

std::string FileListModel::at(std::size_t position)
{
    showChanges();
    return files_.systemPath(positionOfShown(position));
}

std::int64_t FileListModel::sizeAt(std::size_t position)
{
    showChanges();
    return sizes_[positionOfShown(position)];
}

const pairsweep::ListedFiles& FileListModel::files()
{
    settle();
    return files_;
}

void FileListModel::append(const std::shared_ptr<const pairsweep::ScannedFolder>& folder,
                           const pairsweep::FoundFile& file)
{
    if (!removed_.empty())
        settle();
    files_.append(folder, file);
    sizes_.push_back(file.size);
}

std::int64_t FileListModel::listedBytes() const
{
    std::vector<bool> removed(sizes_.size());
    for (const std::size_t position : removed_)
        removed[position] = true;
    std::int64_t total = 0;
    for (std::size_t position = 0; position < sizes_.size(); ++position)
        if (!removed[position])
            total = pairsweep::addSize(total, sizes_[position]);
    return total;
}

void FileListModel::removeAt(std::size_t position)
{
    showAppends();
    std::size_t removed = positionOfListed(position);
    // Out of the pass's order: what was removed so far goes first, so that
    // the held positions keep falling. A pass never comes here.
    if (!removed_.empty() && removed > removed_.back()) {
        settle();
        removed = position;
    }
    if (removed >= files_.size())
        return;
    removed_.push_back(removed);
}

void FileListModel::clear()
{
    beginResetModel();
    files_.clear();
    sizes_.clear();
    appendsShown_ = 0;
    removed_.clear();
    removalsShown_ = 0;
    failures_.clear();
    failureReasons_.clear();
    endResetModel();
}

void FileListModel::setDeletionFailure(std::size_t position, const std::string& reason)
{
    const std::size_t stays = positionOfListed(position);
    if (stays >= files_.size())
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
    const auto at = std::lower_bound(failures_.begin(), failures_.end(), stays, isAbove);
    if (at != failures_.end() && at->position == stays)
        at->reason = index;
    else
        failures_.insert(at, {stays, index});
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

std::size_t FileListModel::positionOfListed(std::size_t position) const
{
    return positionSkipping(removed_, position);
}

std::size_t FileListModel::positionOfShown(std::size_t row) const
{
    return positionSkipping(std::span(removed_).first(removalsShown_), row);
}

bool FileListModel::showChanges()
{
    const bool removals = showRemovals();
    const bool appends = showAppends();
    return removals || appends;
}

void FileListModel::settle()
{
    showChanges();
    if (removed_.empty())
        return;
    // The views already miss these rows: taking them out of files_ changes
    // no row that they show, and tells them nothing.
    std::vector<bool> marked(files_.size());
    for (const std::size_t position : removed_)
        marked[position] = true;
    if (!failures_.empty()) {
        std::vector<Failure> kept;
        kept.reserve(failures_.size());
        for (const Failure& failure : failures_)
            if (!marked[failure.position])
                kept.push_back({failure.position - countAtOrBelow(removed_, failure.position), failure.reason});
        failures_ = std::move(kept);
        if (failures_.empty())
            failureReasons_.clear();
    }
    files_.removeMarked(marked);
    std::size_t kept = 0;
    for (std::size_t position = 0; position < sizes_.size(); ++position)
        if (!marked[position])
            sizes_[kept++] = sizes_[position];
    sizes_.resize(kept);
    removed_.clear();
    removalsShown_ = 0;
    appendsShown_ = files_.size();
}

bool FileListModel::showAppends()
{
    if (appendsShown_ == files_.size())
        return false;
    const int first = rowCount();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(files_.size() - appendsShown_) - 1);
    appendsShown_ = files_.size();
    endInsertRows();
    return true;
}

bool FileListModel::showRemovals()
{
    if (removalsShown_ == removed_.size())
        return false;
    // Runs of neighbouring positions, highest first, so that the rows of
    // each run are still where the views have them when it is reported.
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t i = removalsShown_; i < removed_.size();) {
        const std::size_t last = removed_[i];
        std::size_t first = last;
        while (i + 1 < removed_.size() && removed_[i + 1] == first - 1)
            first = removed_[++i];
        ++i;
        runs.emplace_back(first, last);
    }
    if (runs.size() > kMostRunsReportedOneByOne) {
        beginResetModel();
        removalsShown_ = removed_.size();
        endResetModel();
        return true;
    }
    for (const auto& [first, last] : runs) {
        const std::size_t row = first - countAtOrBelow(std::span(removed_).first(removalsShown_), first);
        beginRemoveRows(QModelIndex(), static_cast<int>(row), static_cast<int>(row + last - first));
        removalsShown_ += last - first + 1;
        endRemoveRows();
    }
    return true;
}

void FileListModel::restamp(const std::vector<std::pair<std::size_t, pairsweep::EntryStamp>>& stamps)
{
    for (const auto& [position, stamp] : stamps)
        files_.restamp(position, stamp);
}
