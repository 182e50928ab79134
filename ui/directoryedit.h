// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The folder field: a text box with a browse button glued to its right edge.
// Its folder is exactly what was typed or set, nothing added or removed.
#pragma once

#include <QLineEdit>
#include <QToolButton>

#include <functional>
#include <optional>
#include <string>

class DirectoryEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(int buttonWidth READ buttonWidth WRITE setButtonWidth)

public:
    explicit DirectoryEdit(QWidget* parent = nullptr);

    // The folder as bytes. One that was set is kept byte for byte while the
    // field still shows it, since its text cannot carry bytes that are not
    // UTF-8; once the user edits the field, the folder is the text typed.
    std::string directory() const;
    void setDirectory(const std::string& folder);

    int buttonWidth() const { return buttonWidth_; }
    void setButtonWidth(int width);
    QToolButton* button() const { return button_; }

    // Where the select-folder dialog starts and which name it presets.
    struct BrowseRequest {
        QString initialDir;
        QString fileName;
        QString title;
    };
    BrowseRequest browseRequest() const;

    // Runs the select-folder dialog and takes the folder chosen, by its
    // bytes; where they cannot be found for sure, the field stays as it was
    // and folderNotTaken() says why.
    void browse();

signals:
    void folderNotTaken(const QString& why);

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Runs the select-folder dialog; the chosen folder, or nothing when the
    // user cancels. A seam, as tform1.h describes them; the field is made by
    // the form description, so a test replaces it through its friend.
    std::function<std::optional<QString>(const BrowseRequest&)> selectFolder_;
    friend class FolderDialogStandIn;

    void placeButton();

    QToolButton* button_;
    int buttonWidth_ = 23;
    std::optional<std::string> setBytes_;  // the folder last set, until edited
    QString setText_;                      // how the field showed it
};
