// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "directoryedit.h"

#include "chosenfolder.h"
#include "fsrules.h"
#include "pathencoding.h"
#include "shownpath.h"

#include <QFileDialog>
#include <QStyle>

namespace {

// Gives back the toolkit's text for the folder, not its bytes; browse() looks the bytes up
// afterwards. An accepted dialog with nothing selected counts as cancelled.
std::optional<QString> runSelectFolderDialog(QWidget* owner, const DirectoryEdit::BrowseRequest& request)
{
    QFileDialog dialog(owner, request.title, request.initialDir);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

}  // namespace

// With a parent, the button is the field's sibling and lies beside it; without one, it is a child
// and covers the field's right end. placeButton() tells the two apart by the button's parent.
DirectoryEdit::DirectoryEdit(QWidget* parent)
    : QLineEdit(parent)
    , button_(new QToolButton(parent ? parent : this))
{
    button_->setObjectName("editPathButton");
    button_->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    button_->setToolTip(tr("Browse for a folder"));
    button_->setAccessibleName(tr("Choose a folder"));
    button_->setAccessibleDescription(tr("Opens a dialog to choose the folder to scan"));
    // Part of the field, as in most folder fields: not a tab stop of its own.
    button_->setFocusPolicy(Qt::NoFocus);
    // window() is asked at each call, so the dialog belongs to whatever window holds the field by
    // then.
    selectFolder_ = [this](const BrowseRequest& request) { return runSelectFolderDialog(window(), request); };
    connect(button_, &QToolButton::clicked, this, &DirectoryEdit::browse);
    // textEdited comes from the user's edits but not from setText(), so setDirectory() can fill
    // the field without losing the bytes it has just stored.
    connect(this, &QLineEdit::textEdited, this, [this] { setBytes_.reset(); });
    placeButton();
}

std::string DirectoryEdit::directory() const
{
    // A setText() from elsewhere emits no textEdited, so the stored bytes count only while the
    // text still matches.
    if (setBytes_ && text() == setText_)
        return *setBytes_;
    // Typed text names the folder in the locale's encoding.
    return pairsweep::toSystemPath(text().toStdString());
}

void DirectoryEdit::setDirectory(const std::string& folder)
{
    // Typed text that already names this folder stays as typed.
    if (directory() == folder)
        return;
    // Both are stored before setText(), whose textChanged may lead a slot to call directory() at
    // once.
    setBytes_ = folder;
    setText_ = shownPath(folder);
    setText(setText_);
}

void DirectoryEdit::setButtonWidth(int width)
{
    buttonWidth_ = width;
    placeButton();
}

DirectoryEdit::BrowseRequest DirectoryEdit::browseRequest() const
{
    // One trailing slash is dropped for the folder check alone: "/a/b/" is checked as "/a/b",
    // while "/" stays whole.
    const std::string field = directory();
    std::string folder = field;
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // The dialog takes its starting folder as text, which it reads as
    // UTF-8: a folder whose bytes do not come back from that starts in the
    // nearest folder above it that does, never in a namesake.
    if (!folder.empty() && pairsweep::isFolder(folder))
        return {toolkitPathNear(field), QString(), QString()};
    // Text that names no folder becomes the name preset in the dialog.
    return {QString(), text(), QString()};
}

void DirectoryEdit::browse()
{
    const std::optional<QString> chosen = selectFolder_(browseRequest());
    if (!chosen)
        return;
    const ChosenFolder found = findChosenFolder(*chosen);
    switch (found.outcome) {
    case ChosenFolder::Outcome::Found: setDirectory(found.path); return;
    case ChosenFolder::Outcome::Ambiguous:
        // One arg() call fills both places, so a "%2" within a folder's name is not replaced.
        emit folderNotTaken(QStringLiteral("Folder not taken: more than one name in %1 reads as \"%2\"")
                                .arg(shownPath(found.parent), found.part));
        return;
    case ChosenFolder::Outcome::Gone:
        emit folderNotTaken(
            QStringLiteral("Folder not taken: \"%1\" is gone from %2").arg(found.part, shownPath(found.parent)));
        return;
    }
}

void DirectoryEdit::moveEvent(QMoveEvent* event)
{
    // A sibling button does not move along with the field by itself.
    QLineEdit::moveEvent(event);
    placeButton();
}

void DirectoryEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    placeButton();
}

// For a field at x 10, 200 wide, with a 23 wide button, a child starts at 177 in the field's
// coordinates, a sibling at 210 in the parent's.
void DirectoryEdit::placeButton()
{
    if (button_->parentWidget() == this)
        button_->setGeometry(width() - buttonWidth_, 0, buttonWidth_, height());
    else
        button_->setGeometry(x() + width(), y(), buttonWidth_, height());
}
