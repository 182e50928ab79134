#include "directoryedit.h"

#include "fsrules.h"

#include <QFileDialog>
#include <QStyle>

namespace {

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

DirectoryEdit::DirectoryEdit(QWidget* parent)
    : QLineEdit(parent)
    , button_(new QToolButton(parent ? parent : this))
{
    button_->setObjectName("editPathButton");
    button_->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    button_->setToolTip(tr("Browse for a folder"));
    // Part of the field, as in most folder fields: not a tab stop of its own.
    button_->setFocusPolicy(Qt::NoFocus);
    selectFolder = [this](const BrowseRequest& request) { return runSelectFolderDialog(window(), request); };
    connect(button_, &QToolButton::clicked, this, &DirectoryEdit::browse);
    placeButton();
}

void DirectoryEdit::setDirectory(const QString& directory)
{
    if (text() != directory)
        setText(directory);
}

void DirectoryEdit::setButtonWidth(int width)
{
    buttonWidth_ = width;
    placeButton();
}

DirectoryEdit::BrowseRequest DirectoryEdit::browseRequest() const
{
    QString folder = text();
    if (folder.endsWith('/') && folder.size() > 1)
        folder.chop(1);
    if (!text().isEmpty() && pairsweep::isFolder(folder.toStdString()))
        return {text(), QString(), QString()};
    return {QString(), text(), QString()};
}

void DirectoryEdit::browse()
{
    if (const std::optional<QString> chosen = selectFolder(browseRequest()))
        setDirectory(*chosen);
}

void DirectoryEdit::moveEvent(QMoveEvent* event)
{
    QLineEdit::moveEvent(event);
    placeButton();
}

void DirectoryEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    placeButton();
}

void DirectoryEdit::placeButton()
{
    if (button_->parentWidget() == this)
        button_->setGeometry(width() - buttonWidth_, 0, buttonWidth_, height());
    else
        button_->setGeometry(x() + width(), y(), buttonWidth_, height());
}
