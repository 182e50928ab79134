// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "tform1.h"

#include "accessiblecombobox.h"
#include "accessiblewindow.h"
#include "anchorlayout.h"
#include "busywindow.h"
#include "filelistmodel.h"
#include "fsrules.h"
#include "opener.h"
#include "placement.h"
#include "removal.h"
#include "removalrelay.h"
#include "rowtip.h"
#include "scan.h"
#include "shownpath.h"
#include "sizetext.h"
#include "statustext.h"
#include "trash.h"
#include "ui_tform1.h"
#include "windowoperations.h"
#include "windowtexts.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <utility>

TForm1* Form1 = nullptr;

namespace {

// Shows the list's held-back changes when a handler ends, however it ends.
struct SettleOnExit {
    FileListModel& files;
    ~SettleOnExit() { files.settle(); }
};

// Lays dialog buttons out in the order they were given, whatever the
// desktop's habit.
class ButtonsInGivenOrder : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_DialogButtonLayout)
            return QDialogButtonBox::WinLayout;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// The local path a URL names, as bytes. toLocalFile() decodes the path as
// UTF-8 and turns bytes that are not into U+FFFD, losing the folder; the
// percent-encoded form still holds every byte.
std::optional<std::string> localPathBytes(const QUrl& url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    // As toLocalFile() does for a named host.
    if (!url.host().isEmpty())
        path.prepend("//" + url.host(QUrl::FullyEncoded).toLatin1());
    return path.toStdString();
}

// The names of a drop in their order, up to the first that is no local path,
// so that the first name delivered is always the first name dropped.
std::vector<std::string> droppedNames(const QMimeData& data)
{
    std::vector<std::string> names;
    for (const QUrl& url : data.urls()) {
        std::optional<std::string> path = localPathBytes(url);
        if (!path)
            break;
        names.push_back(std::move(*path));
    }
    return names;
}

// The delete confirmation: Yes, Move to Trash and Cancel in that order, Yes
// the default, Escape for Cancel, and what goes below the question.
TForm1::DeleteAnswer askDeleteConfirmation(QWidget* parent, const QString& details)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Delete Files?"),
                    QString::fromStdString(pairsweep::removalQuestion("JPEG", pairsweep::Removal::Delete)),
                    QMessageBox::NoButton, parent);
    box.setInformativeText(details + "\n\n" + deleteButtonsText());
    QPushButton* yes = box.addButton(QMessageBox::Yes);
    // Between the two, by its role.
    QPushButton* trash = box.addButton(QStringLiteral("Move to Trash"), QMessageBox::AcceptRole);
    trash->setObjectName("moveToTrash");
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(yes);
    box.setEscapeButton(cancel);
    if (auto* buttons = box.findChild<QDialogButtonBox*>()) {
        auto* order = new ButtonsInGivenOrder;
        order->setParent(buttons);
        buttons->setStyle(order);
    }
    box.exec();
    if (box.clickedButton() == yes)
        return TForm1::DeleteAnswer::Yes;
    if (box.clickedButton() == trash)
        return TForm1::DeleteAnswer::MoveToTrash;
    return TForm1::DeleteAnswer::Cancel;
}

// Rows as wide as the list shows them, so that a long path is elided in its
// middle and its file name stays in view, instead of running off the right.
class RowsAsWideAsTheList : public QStyledItemDelegate {
public:
    explicit RowsAsWideAsTheList(QAbstractItemView& view)
        : QStyledItemDelegate(&view)
        , view_(view)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize hint = QStyledItemDelegate::sizeHint(option, index);
        hint.setWidth(std::min(hint.width(), view_.viewport()->width()));
        return hint;
    }

private:
    QAbstractItemView& view_;
};

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TForm1>())
{
    Form1 = this;
    // The icon lives in this static library; the linker keeps it only when
    // something asks for it.
    Q_INIT_RESOURCE(pairsweep);
    nameComboBoxesByTheirAccessibleName();
    presentAsWindow("TForm1");
    try {
        ui->setupUi(this);
        setWindowTitle(windowTitle().arg(QStringLiteral(PAIRSWEEP_VERSION)));

        files_ = new FileListModel(this);
        ui->lbFiles->setModel(files_);
        ui->lbFiles->setItemDelegate(new RowsAsWideAsTheList(*ui->lbFiles));
        ui->lbFiles->setTextElideMode(Qt::ElideMiddle);
        rowTip_ = new RowTip(this);
        // Over the tip itself the list gets no moves of the pointer: where it
        // is decides, looked at a few times a second while the tip shows.
        tipFollow_ = new QTimer(this);
        tipFollow_->setInterval(100);
        connect(tipFollow_, &QTimer::timeout, this, &TForm1::followPointerWithRowTip);
        restOnRow_ = new QTimer(this);
        restOnRow_->setSingleShot(true);
        restOnRow_->setInterval(kRestMilliseconds);
        connect(restOnRow_, &QTimer::timeout, this, [this] {
            const QModelIndex entry = ui->lbFiles->indexAt(ui->lbFiles->viewport()->mapFromGlobal(QCursor::pos()));
            if (entry.isValid() && !removal_)
                rowTip_->readAhead(files_->at(static_cast<std::size_t>(entry.row())));
        });
        operations_ = std::make_unique<WindowOperations>(*ui, *files_);

        // An editable combo box completes "cr" to "CRW" and adds typed text
        // as an item on Return; the extension must stay exactly as typed.
        ui->comboExtension->setCompleter(nullptr);
        ui->comboExtension->setInsertPolicy(QComboBox::NoInsert);

        // A line edit takes a drop itself and inserts the drag's text, which
        // on X11 is the folder's "file:///..." URL. Declining drops there
        // lets the toolkit hand them to the window, like every other control.
        ui->editPath->setAcceptDrops(false);
        ui->comboExtension->lineEdit()->setAcceptDrops(false);

        PopupMenu1 = new QMenu(this);
        PopupMenu1->setObjectName("PopupMenu1");
        PopupMenu1->addAction(ui->popupOpenFile);
        PopupMenu1->addAction(ui->popupOpenDir);
        PopupMenu1->addAction(ui->popupKeepFile);

        connect(ui->Scan, &QPushButton::clicked, this, &TForm1::ScanClick);
        // Enter in the folder field or the extension box scans, as Scan does,
        // and as Scan does nothing while it is disabled. Enter on a button
        // presses it (see eventFilter).
        connect(ui->editPath, &QLineEdit::returnPressed, ui->Scan, &QPushButton::click);
        connect(ui->comboExtension->lineEdit(), &QLineEdit::returnPressed, ui->Scan, &QPushButton::click);
        for (QAbstractButton* button :
             {static_cast<QAbstractButton*>(ui->Scan), static_cast<QAbstractButton*>(ui->Clean),
              static_cast<QAbstractButton*>(ui->editPath->button())})
            button->installEventFilter(this);
        connect(ui->editPath, &DirectoryEdit::folderNotTaken, ui->StatusBar1, &StatusLine::setSimpleText);
        connect(ui->Clean, &QPushButton::clicked, this, &TForm1::CleanClick);
        connect(PopupMenu1, &QMenu::aboutToShow, this, &TForm1::PopupMenu1Popup);
        connect(ui->popupOpenFile, &QAction::triggered, this, &TForm1::popupOpenFileClick);
        connect(ui->popupOpenDir, &QAction::triggered, this, &TForm1::popupOpenDirClick);
        connect(ui->popupKeepFile, &QAction::triggered, this, &TForm1::popupKeepFileClick);
        // The menu key still opens the menu; a mouse opens it on the right
        // button's release, after lbFilesMouseUp (see eventFilter).
        connect(ui->lbFiles, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& position) { openPopupMenu(ui->lbFiles->viewport()->mapToGlobal(position)); });
        // Moves over the rows, for the tip to follow the pointer.
        ui->lbFiles->viewport()->setMouseTracking(true);
        ui->lbFiles->viewport()->installEventFilter(this);
        ui->lbFiles->installEventFilter(this);
        fitRowIcons();
        connect(ui->lbFiles->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &TForm1::lbFilesSelectionChanged);

        anchors_ = std::make_unique<AnchorLayout>(this);
        anchors_->apply();
        ui->editPath->setFocus();
        FormCreate();
    } catch (...) {
        Form1 = nullptr;
        throw;
    }
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::FormCreate()
{
    Form1->setCursor(Qt::ArrowCursor);
    Form1->setMinimumSize(Form1->width(), Form1->height() - 300);
}

void TForm1::ScanClick()
{
    // A scan started while another lets events through replaces it: the one
    // interrupted stops as soon as this one is done, adding nothing more.
    operations_->scanStarting();
    rowTip_->forget();
    files_->clear();
    ui->Clean->setEnabled(false);
    TotalSize = 0;
    keptOut_ = 0;
    const std::string folder = ui->editPath->directory();
    listMadeWith_ = {folder, ui->comboExtension->currentText(), ui->cbSubfolders->isChecked(),
                     ui->cbMatchCase->isChecked()};

    ++scansRunning_;
    struct Running {
        int& scans;
        ~Running() { --scans; }
    } running{scansRunning_};
    SettleOnExit settle{*files_};
    // Ended by another Scan, or by closing the window: that is all.
    const pairsweep::ScanResult result = ScanFolder(folder);
    if (!result.completed)
        return;
    TotalSize = result.totalSize;
    if (files_->count() > 0)
        ui->Clean->setEnabled(true);
    const QString unreadable = tellWhatTheScanMissed(result, folder);
    // A camera's card names its files DSC_0001.JPG: a scan that passed over
    // such names says why they are not listed.
    if (result.otherJpegNames > 0)
        ui->StatusBar1->setWholeText(withSentence(
            ui->StatusBar1->simpleText(),
            QString::fromStdString(pairsweep::otherJpegNamesText(
                result.otherJpegNames, "while \"Match case\" is ticked", "untick it to take every spelling"))));
    // A Clean that was stopped outright (the program killed, the card pulled)
    // may have left a file aside: the scan that put it back says so.
    if (result.putBack > 0)
        ui->StatusBar1->setWholeText(withSentence(ui->StatusBar1->simpleText(), putBackText(result.putBack)));
    if (result.leftAside > 0)
        ui->StatusBar1->setWholeText(withSentence(ui->StatusBar1->simpleText(), leftAsideText(result.leftAside)));
    if (!unreadable.isEmpty())
        ui->StatusBar1->setDetails(unreadable);
}

QString TForm1::tellWhatTheScanMissed(const pairsweep::ScanResult& result, const std::string& folder)
{
    QString details;
    // A folder that could not be read is no empty folder: the first is
    // named here, and the others in the status line's tooltip.
    const std::vector<std::pair<QString, QString>>& unreadable = operations_->unreadableFolders();
    if (result.unreadableFolders > 0 && !unreadable.empty()) {
        const bool scannedFolder = operations_->firstUnreadablePath() == pairsweep::completeFolderPath(folder);
        ui->StatusBar1->setWholeText(
            withSentence(ui->StatusBar1->simpleText(),
                         unreadableFoldersText(result.unreadableFolders, unreadable.front().first,
                                               unreadable.front().second, result.firstUnreadableError, scannedFolder)));
        details = unreadableFoldersList(unreadable, result.unreadableFolders);
    }
    // A card's root holds only DCIM: nothing is found there without its
    // subfolders, and unless the names' case explains it, nothing else would
    // say why.
    if (files_->count() == 0 && result.subfoldersNotSearched > 0 && result.otherJpegNames == 0)
        ui->StatusBar1->setWholeText(
            withSentence(ui->StatusBar1->simpleText(), subfoldersNotSearchedText(result.subfoldersNotSearched)));
    // ".NEF" typed for "NEF" finds nothing, and nothing else would say why.
    if (files_->count() == 0) {
        const QString unlikely =
            QString::fromStdString(pairsweep::unlikelyExtensionText(listMadeWith_.extension.toStdString()));
        if (!unlikely.isEmpty())
            ui->StatusBar1->setWholeText(withSentence(ui->StatusBar1->simpleText(), unlikely));
    }
    return details;
}

void TForm1::CleanClick()
{
    // While Clean works, the button reads "Stop": the pass ends after the
    // file in hand.
    if (removal_) {
        removal_->stop();
        return;
    }
    rowTip_->hide();
    const DeleteAnswer answer = confirmDelete();
    if (answer == DeleteAnswer::Cancel)
        return;
    const pairsweep::Removal removal = answer == DeleteAnswer::MoveToTrash ? pairsweep::Removal::Trash
                                                                           : pairsweep::Removal::Delete;
    // The pass runs on a thread of its own while the window repaints, its
    // rows leaving as their files go and the status line counting them. Until
    // it ends the window takes no input but a press of Stop (or Escape), as
    // while the confirmation was open, and its controls show it: nothing may
    // start a scan or touch the list that the pass reads.
    const QString caption = ui->Clean->text();
    ui->Clean->setText(QStringLiteral("Stop"));
    const BusyWindow busy(*this, operations_->inputControls(), ui->Clean);
    const QString before = ui->StatusBar1->simpleText();
    SettleOnExit settle{*files_};
    const pairsweep::ListedFiles& listed = files_->files();
    RemovalRelay relay(*operations_);
    connect(&relay, &RemovalRelay::told, this, [this] { operations_->showRemovalProgress(); });
    removal_ = &relay;
    struct Running {
        TForm1& form;
        const QString& caption;
        ~Running()
        {
            form.removal_ = nullptr;
            form.operations_->removalEnded();
            form.ui->Clean->setText(caption);
        }
    } running{*this, caption};
    operations_->removalStarting(listed.size(), removal);
    std::vector<std::string> otherMountTrashes;
    pairsweep::RemovalResult result;
    try {
        result = relay.run([&listed, removal, &otherMountTrashes](pairsweep::RemovalProgress& progress) {
            if (removal == pairsweep::Removal::Delete)
                return pairsweep::DeleteListedFiles(listed, progress);
            // As the command line's --trash: each file with its record, in
            // the trash of the user the program runs as.
            pairsweep::TrashAct toTrash;
            pairsweep::RemovalResult moved = pairsweep::RemoveListedFiles(listed, progress, toTrash);
            otherMountTrashes = toTrash.stillTakingRoom();
            return moved;
        });
        // A file that went back under its name is known by its status now,
        // so that Clean may take it again.
        files_->restamp(result.cameBack);
    } catch (...) {
        // What the pass did stays done and shown; the status line says what
        // it said before, since no count of the pass can be trusted.
        ui->StatusBar1->setSimpleText(before);
        throw;
    }
    QString text = ui->StatusBar1->simpleText();
    if (result.stopped) {
        text = withSentence(text, stoppedText(operations_->notReached()));
        if (const std::size_t kept = operations_->kept())
            text = withSentence(text, stayedText(kept));
    } else if (const std::size_t stayed = files_->count()) {
        text = withSentence(text, stayedText(stayed));
    }
    for (const std::string& trash : otherMountTrashes)
        text = withSentence(text, otherMountTrashText(shownPath(trash)));
    if (text != ui->StatusBar1->simpleText())
        ui->StatusBar1->setWholeText(text);
}

QString TForm1::deleteConfirmationDetails() const
{
    // The folder as the user would type it: no "/" at its end but for "/".
    const auto shownFolder = [](const std::string& folder) {
        std::string completed = pairsweep::completeFolderPath(folder);
        if (completed.size() > 1)
            completed.pop_back();
        return shownPath(completed);
    };
    ListedScan scan;
    scan.files = files_->count();
    scan.size = QString::fromStdString(pairsweep::FormatSize(files_->listedBytes()));
    scan.folder = shownFolder(listMadeWith_.folder);
    scan.extension = listMadeWith_.extension;
    scan.subfolders = listMadeWith_.subfolders;
    scan.anyCase = !listMadeWith_.matchCase;
    // What goes is what the list holds, whatever the controls show now.
    const std::string folderNow = ui->editPath->directory();
    std::optional<QString> otherFolder;
    if (pairsweep::completeFolderPath(folderNow) != pairsweep::completeFolderPath(listMadeWith_.folder))
        otherFolder = shownFolder(folderNow);
    std::optional<QString> otherExtension;
    if (ui->comboExtension->currentText() != listMadeWith_.extension)
        otherExtension = ui->comboExtension->currentText();
    return deleteDetailsText(scan, otherFolder, otherExtension);
}

TForm1::DeleteAnswer TForm1::confirmDelete()
{
    return askDeleteConfirmation(this, deleteConfirmationDetails());
}

void TForm1::openPopupMenu(const QPoint& position)
{
    PopupMenu1->exec(position);
}

bool TForm1::openDocument(const std::string& path)
{
    return pairsweep::openDocument(path);
}

void TForm1::lbFilesSelectionChanged()
{
    // Clean's own texts show while it runs.
    if (removal_)
        return;
    QString reason;
    const QModelIndexList selected = ui->lbFiles->selectionModel()->selectedIndexes();
    if (!selected.isEmpty())
        reason = selected.constFirst().data(Qt::AccessibleDescriptionRole).toString();
    // The reason of the row selected before goes, unless another text has
    // taken the line since.
    const bool reasonShown = !textWithReason_.isEmpty() && ui->StatusBar1->simpleText() == textWithReason_;
    const QString base = reasonShown ? textBeforeReason_ : ui->StatusBar1->simpleText();
    textWithReason_.clear();
    if (reason.isEmpty()) {
        if (reasonShown)
            ui->StatusBar1->setWholeText(base);
        return;
    }
    textBeforeReason_ = base;
    textWithReason_ = withSentence(base, selectedStayedText(reason));
    ui->StatusBar1->setWholeText(textWithReason_);
}

void TForm1::lbFilesMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers /*shift*/, int x, int y)
{
    if (button != Qt::RightButton)
        return;
    const QModelIndex entry = ui->lbFiles->indexAt(QPoint(x, y));
    if (entry.isValid())
        ui->lbFiles->selectionModel()->setCurrentIndex(entry, QItemSelectionModel::ClearAndSelect);
}

void TForm1::PopupMenu1Popup()
{
    const bool selected = selectedFile().has_value();
    ui->popupOpenFile->setEnabled(selected);
    ui->popupOpenDir->setEnabled(selected);
    // A scan still adding to the list counts and totals it as it goes.
    ui->popupKeepFile->setEnabled(selected && scansRunning_ == 0);
}

void TForm1::popupOpenFileClick()
{
    if (const std::optional<std::string> file = selectedFile())
        open(*file);
}

void TForm1::popupOpenDirClick()
{
    if (const std::optional<std::string> file = selectedFile())
        open(pairsweep::folderPart(*file));
}

void TForm1::open(const std::string& path)
{
    // Nothing is at risk when no opener can be started: the status line
    // says so, not the box for errors that might have left things amiss.
    try {
        openDocument(path);
    } catch (const pairsweep::OpenerError& error) {
        ui->StatusBar1->setWholeText(openerFailedText(error.reason(), shownPath(error.program())));
    }
}

void TForm1::popupKeepFileClick()
{
    const QModelIndexList selected = ui->lbFiles->selectionModel()->selectedIndexes();
    if (selected.isEmpty() || removal_ || scansRunning_ > 0)
        return;
    const int row = selected.constFirst().row();
    rowTip_->hide();
    SettleOnExit settle{*files_};
    files_->removeAt(static_cast<std::size_t>(row));
    files_->settle();
    ++keptOut_;
    // The count and total are those of what Clean would take now.
    ui->StatusBar1->setWholeText(
        withSentence(QString::fromStdString(pairsweep::foundText("JPEG", files_->count(), files_->listedBytes())),
                     keptOutText(keptOut_)));
    // The next row is at hand, for the next press of Delete.
    if (files_->count() > 0) {
        const int next = std::min(row, static_cast<int>(files_->count()) - 1);
        ui->lbFiles->selectionModel()->setCurrentIndex(files_->index(next), QItemSelectionModel::ClearAndSelect);
    }
}

void TForm1::FormDropFiles(const std::vector<std::string>& fileNames)
{
    if (fileNames.empty())
        return;
    const std::string& first = fileNames.front();
    if (pairsweep::isFolder(first))
        ui->editPath->setDirectory(first);
}

void TForm1::deliverWhenShown(const std::vector<std::string>& fileNames)
{
    if (fileNames.empty())
        return;
    if (isVisible())
        QTimer::singleShot(0, this, [this, fileNames] { FormDropFiles(fileNames); });
    else
        namesWhenShown_ = fileNames;
}

void TForm1::fitRowIcons()
{
    // The mark of a row that stayed is as tall as the row's text, so that
    // rows keep their height and the mark is never cut off.
    const int height = ui->lbFiles->fontMetrics().height();
    ui->lbFiles->setIconSize(QSize(height, height));
}

void TForm1::showRowTip(const QPoint& at, const QPoint& globalPosition)
{
    const QModelIndex entry = ui->lbFiles->indexAt(at);
    if (!entry.isValid()) {
        rowTip_->hide();
        return;
    }
    const auto position = static_cast<std::size_t>(entry.row());
    QString text = entry.data(Qt::DisplayRole).toString() + "\n"
                   + QString::fromStdString(pairsweep::FormatSize(files_->sizeAt(position)));
    const QString reason = entry.data(Qt::AccessibleDescriptionRole).toString();
    if (!reason.isEmpty())
        text += "\n" + reason;
    rowTip_->showFor(entry.row(), files_->at(position), text, globalPosition);
    tipFollow_->start();
}

void TForm1::followPointerWithRowTip()
{
    if (!rowTip_->isVisible()) {
        tipFollow_->stop();
        return;
    }
    const QPoint global = QCursor::pos();
    const QPoint at = ui->lbFiles->viewport()->mapFromGlobal(global);
    if (!ui->lbFiles->viewport()->rect().contains(at)) {
        rowTip_->hide();
        tipFollow_->stop();
    } else if (ui->lbFiles->indexAt(at).row() != rowTip_->row()) {
        showRowTip(at, global);
    }
}

std::optional<std::string> TForm1::selectedFile()
{
    const QModelIndexList selected = ui->lbFiles->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return std::nullopt;
    return files_->at(static_cast<std::size_t>(selected.constFirst().row()));
}

pairsweep::ScanResult TForm1::ScanFolder(const std::string& folder)
{
    // However the scan ends, a wait it was in is over.
    struct WaitEnds {
        WindowOperations& operations;
        ~WaitEnds() { operations.waitEnded(); }
    } waitEnds{*operations_};
    return pairsweep::ScanFolder(folder, *operations_, *operations_, *operations_);
}

bool TForm1::event(QEvent* event)
{
    // A control's natural size changed (another font or style): controls
    // that fit their text are placed again.
    if (event->type() == QEvent::LayoutRequest && anchors_)
        anchors_->apply();
    // By its first paint the window is framed and mapped, and its frame's
    // size is known: the title bar may now be found above the screen.
    if (event->type() == QEvent::Paint && checkFrame_) {
        checkFrame_ = false;
        QTimer::singleShot(0, this, &TForm1::fitFrameToScreen);
    }
    return QWidget::event(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // Enter on a focused button presses it, as Space does. Held down, it
    // presses once.
    if (event->type() == QEvent::KeyPress
        && (watched == ui->Scan || watched == ui->Clean || watched == ui->editPath->button())) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        if (!key->isAutoRepeat())
            static_cast<QAbstractButton*>(watched)->click();
        return true;
    }
    if (watched == ui->lbFiles && event->type() == QEvent::FontChange)
        fitRowIcons();
    if (watched == ui->lbFiles && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Delete on a row keeps its file, as the menu's Keep This File does.
        if (key->key() == Qt::Key_Delete && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            popupKeepFileClick();
            return true;
        }
        // Shift+F10 is the other key for a context menu; it opens the menu
        // just where the menu key does, at the current row.
        if (key->key() != Qt::Key_F10 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::ShiftModifier)
            return false;
        const QPoint at = ui->lbFiles->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, ui->lbFiles->mapToGlobal(at), key->modifiers());
        QCoreApplication::sendEvent(ui->lbFiles, &menu);
        return true;
    }
    if (watched != ui->lbFiles->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ToolTip: {
        const auto* help = static_cast<QHelpEvent*>(event);
        showRowTip(help->pos(), help->globalPos());
        return true;
    }
    case QEvent::MouseMove: {
        // Where the pointer comes to rest, the photo is read before its tip
        // is asked for.
        restOnRow_->start();
        // Onto another row the tip follows at once, as tooltips do once one
        // shows; off the rows it goes.
        if (rowTip_->row() < 0)
            return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex entry = ui->lbFiles->indexAt(mouse->position().toPoint());
        if (entry.row() != rowTip_->row())
            showRowTip(mouse->position().toPoint(), mouse->globalPosition().toPoint());
        return false;
    }
    case QEvent::Leave:
        // Also where the pointer went onto the tip, which may lie over the
        // list: the pointer's place decides.
        followPointerWithRowTip();
        return false;
    case QEvent::Wheel:
    case QEvent::Hide: rowTip_->hide(); return false;
    case QEvent::Resize:
        // Rows are as wide as the list: they are laid out again at its new
        // width.
        ui->lbFiles->doItemsLayout();
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        rowTip_->hide();
        // The list would change its selection on a right press (a Ctrl+right
        // press even deselects); the release decides instead.
        return static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
    case QEvent::ContextMenu:
        // Sent on the press; the menu opens on the release.
        return static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Mouse;
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        lbFilesMouseUp(mouse->button(), mouse->modifiers(), at.x(), at.y());
        if (mouse->button() != Qt::RightButton)
            return false;
        openPopupMenu(mouse->globalPosition().toPoint());
        return true;
    }
    default: return QWidget::eventFilter(watched, event);
    }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    event->acceptProposedAction();
    FormDropFiles(droppedNames(*event->mimeData()));
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (anchors_)
        anchors_->apply();
}

void TForm1::showEvent(QShowEvent* event)
{
    if (!placed_ && !event->spontaneous()) {
        placeOnDesktop();
        placed_ = true;
        checkFrame_ = true;
    }
    QWidget::showEvent(event);
    if (!namesWhenShown_.empty()) {
        std::vector<std::string> names = std::exchange(namesWhenShown_, {});
        QTimer::singleShot(0, this, [this, names = std::move(names)] { FormDropFiles(names); });
    }
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // A scan in progress sits in a handler further up the stack; it stops at
    // its next look at the event queue.
    if (scansRunning_ > 0)
        operations_->abandonScans();
    // Clean finishes the file in hand and stops, the rest staying listed.
    if (removal_)
        removal_->stop();
    QWidget::closeEvent(event);
}

void TForm1::placeOnDesktop()
{
    // Where the design's size fits the screen it opens on, the window has
    // that size; where it does not (a small screen, a large scale factor),
    // it opens as large as fits. The frame is not known yet: until the
    // window manager has framed the window, the client area stands for it.
    const QRect designed(centredOnDesktop(screen()->virtualGeometry(), size()), size());
    const QScreen* target = QGuiApplication::screenAt(designed.center());
    const QSize fits = fittedSize(size(), roomOn(target ? *target : *screen()));
    if (fits != size()) {
        setMinimumSize(minimumSize().boundedTo(fits));
        resize(fits);
    }
    const QRect centred(centredOnDesktop(screen()->virtualGeometry(), size()), size());
    move(keptWithin(screen()->availableVirtualGeometry(), centred));
}

QSize TForm1::roomOn(const QScreen& screen)
{
    QSize room = screen.availableGeometry().size();
    // At a fractional scale factor the frame's margins come rounded to whole
    // pixels, each up to half a pixel short: one pixel less keeps the whole
    // frame on the screen.
    const qreal ratio = screen.devicePixelRatio();
    if (ratio != std::floor(ratio))
        room -= QSize(1, 1);
    return room;
}

void TForm1::fitFrameToScreen()
{
    // Where the window manager put the frame, moved in only where it sticks
    // out of the available area (past a panel, or the screen's edge), and
    // made smaller where it is larger than the area, so that the title bar
    // and the status line can both be seen.
    const QRect client = geometry();
    const QMargins margins = windowHandle()->frameMargins();
    const QRect frame = client.marginsAdded(margins);
    const QRect room(screen()->availableGeometry().topLeft(), roomOn(*screen()));
    const QRect fitted = fittedFrame(screen()->availableVirtualGeometry(), room, frame);
    if (fitted == frame)
        return;
    const QRect fittedClient = fitted.marginsRemoved(margins);
    setMinimumSize(minimumSize().boundedTo(fittedClient.size()));
    setGeometry(fittedClient);
}
