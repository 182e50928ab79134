// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The file list: each row one listed file, kept as the exact bytes the scan
// found, with what a removal checks, and decoded only for display.
//
// A scan appends up to hundreds of thousands of rows and the removal pass
// removes them one by one; telling the view about each row would cost more
// than the file-system work. So appends and removals are held back and
// reported in runs, which the window does before it lets the toolkit repaint
// and at the end of each command. count(), at() and the edits always see the
// list as it logically stands.
//
// The removal pass reads the listed files by position while it runs, so rows
// it removed are only hidden from the views until it is over: the files it
// reads stay where they were until settle() takes them out.
#pragma once

#include "listedfiles.h"

#include <QAbstractListModel>
#include <QIcon>

#include <cstdint>
#include <string>
#include <vector>

class FileListModel : public QAbstractListModel {
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    std::size_t count() const { return files_.size() - removed_.size(); }
    // The sizes of the files listed now added up, links followed, as the
    // scan found them.
    std::int64_t listedBytes() const;
    // The path of the row at this position, the file system's bytes, for
    // opening.
    std::string at(std::size_t position);
    // The size of the file of the row at this position, as the scan found it.
    std::int64_t sizeAt(std::size_t position);
    void append(const std::shared_ptr<const pairsweep::ScannedFolder>& folder, const pairsweep::FoundFile& file);
    // Positions are those of the list as it stands: for a pass that goes
    // from the last row to the first, the positions of files().
    void removeAt(std::size_t position);
    void clear();
    // The row at this position stayed in a removal pass, for this reason (a
    // text in the locale's encoding). It keeps the reason until it is
    // removed, the list is cleared or a later pass gives another one.
    void setDeletionFailure(std::size_t position, const std::string& reason);
    // Reports held-back changes to the views, without moving any of the
    // files that files() gave: safe while the removal pass runs. True when
    // there were any.
    bool showChanges();
    // Reports held-back changes and takes removed rows out of files(); only
    // once no removal pass reads them any more.
    void settle();
    // The rows as the removal pass reads them: settled first, so that
    // positions are those of the list as it stands.
    const pairsweep::ListedFiles& files();
    // Files a removal pass put back under their names, with their status
    // now; by the positions of files(), before removed rows are taken out.
    void restamp(const std::vector<std::pair<std::size_t, pairsweep::EntryStamp>>& stamps);

private:
    bool showAppends();
    bool showRemovals();
    // The position in files_ of the row at this position of the list as it
    // stands, or as the views show it.
    std::size_t positionOfListed(std::size_t position) const;
    std::size_t positionOfShown(std::size_t row) const;
    const std::string* failureAt(std::size_t position) const;

    struct Failure {
        std::size_t position;
        std::uint32_t reason;  // index into failureReasons_
    };
    // The order of failures_, for searching it.
    static bool isAbove(const Failure& failure, std::size_t position);

    pairsweep::ListedFiles files_;
    std::vector<std::int64_t> sizes_;  // beside files_, as the scan found them
    std::size_t appendsShown_ = 0;     // of files_, the first this many are known to the views
    // Positions in files_ removed but still held there, each below the one
    // before (the order in which a pass goes); the views know of the first
    // removalsShown_ of them, and show the others still.
    std::vector<std::size_t> removed_;
    std::size_t removalsShown_ = 0;
    // Rows that stayed in a removal pass, by position in files_, highest
    // first (the order in which the pass meets them), and each distinct
    // reason once.
    std::vector<Failure> failures_;
    std::vector<std::string> failureReasons_;
    mutable QIcon stayedIcon_;  // marks a row that stayed, once asked for
};
