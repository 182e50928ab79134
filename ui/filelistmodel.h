// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The file list: each row one listed file, kept as the exact bytes the scan
// found, with what a removal checks, and decoded only for display.
//
// A scan appends up to hundreds of thousands of rows and the removal pass
// removes them one by one; telling the view about each row would cost more
// than the file-system work. So appends and removals are held back and
// reported in runs by settle(), which the window calls before it lets the
// toolkit repaint and at the end of each command. count(), at() and the
// edits always see the list as it logically stands.
#pragma once

#include "listedfiles.h"

#include <QAbstractListModel>

#include <cstdint>
#include <string>
#include <vector>

class FileListModel : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    std::size_t count() const { return files_.size() - removals_.size(); }
    // The row's path, the file system's bytes, for opening.
    std::string at(std::size_t position);
    void append(const std::shared_ptr<const pairsweep::ScannedFolder>& folder, const pairsweep::FoundFile& file);
    void removeAt(std::size_t position);
    void clear();
    // The row at this position stayed in a removal pass, for this reason (a
    // text in the locale's encoding). It keeps the reason until it is
    // removed, the list is cleared or a later pass gives another one.
    void setDeletionFailure(std::size_t position, const std::string& reason);
    // Reports held-back changes to the views.
    void settle();
    // The rows as the removal pass reads them: settled first, so that
    // positions are those of the list as it stands.
    const pairsweep::ListedFiles& files();

private:
    void settleRemovals();
    void settleAppends();
    void moveFailuresPastRemovals();
    const std::string* failureAt(std::size_t position) const;

    struct Failure {
        std::size_t position;
        std::uint32_t reason;  // index into failureReasons_
    };
    // The order of failures_, for searching it.
    static bool isAbove(const Failure& failure, std::size_t position);

    pairsweep::ListedFiles files_;
    std::size_t shown_ = 0;  // rows the views have been told of
    // Positions removed but not yet reported, each below the one before, so
    // none of them moves another and they are positions in files_ as well.
    std::vector<std::size_t> removals_;
    // Rows that stayed in a removal pass, highest position first (the order
    // in which the pass meets them), and each distinct reason once.
    std::vector<Failure> failures_;
    std::vector<std::string> failureReasons_;
};
