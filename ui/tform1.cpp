#include "tform1.h"

#include "deletion.h"
#include "fsrules.h"
#include "opener.h"
#include "scan.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <utility>

TForm1* Form1 = nullptr;

namespace {

// Thrown out of a scan when the window has been closed while the scan let
// events run, so that the program ends instead of walking on unseen.
struct ScanAbandoned {};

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

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent)
{
    Form1 = this;
    // The icon lives in this static library; the linker keeps it only when
    // something asks for it.
    Q_INIT_RESOURCE(pairsweep);
    try {
        setupUi(this);

        files_ = new FileListModel(this);
        lbFiles->setModel(files_);

        // An editable combo box completes "cr" to "CRW" and adds typed text
        // as an item on Return; the extension must stay exactly as typed.
        comboExtension->setCompleter(nullptr);
        comboExtension->setInsertPolicy(QComboBox::NoInsert);

        PopupMenu1 = new QMenu(this);
        PopupMenu1->setObjectName("PopupMenu1");
        PopupMenu1->addAction(popupOpenFile);
        PopupMenu1->addAction(popupOpenDir);

        connect(Scan, &QPushButton::clicked, this, &TForm1::ScanClick);
        connect(Clean, &QPushButton::clicked, this, &TForm1::CleanClick);
        connect(PopupMenu1, &QMenu::aboutToShow, this, &TForm1::PopupMenu1Popup);
        connect(popupOpenFile, &QAction::triggered, this, &TForm1::popupOpenFileClick);
        connect(popupOpenDir, &QAction::triggered, this, &TForm1::popupOpenDirClick);
        // The menu key still opens the menu; a mouse opens it on the right
        // button's release, after lbFilesMouseUp (see eventFilter).
        connect(lbFiles, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
            openPopupMenu(lbFiles->viewport()->mapToGlobal(position));
        });
        lbFiles->viewport()->installEventFilter(this);
        confirmDelete = [this] { return askDeleteConfirmation(this); };
        openPopupMenu = [this](const QPoint& position) { PopupMenu1->exec(position); };
        openDocument = [](const std::string& path) { return pairsweep::openDocument(path); };

        anchors_ = std::make_unique<AnchorLayout>(this);
        anchors_->apply();
        editPath->setFocus();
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
    files_->clear();
    Clean->setEnabled(false);
    TotalSize = 0;
    const std::string folder = editPath->Directory().toStdString();

    ++scansRunning_;
    struct Running {
        int& scans;
        ~Running() { --scans; }
    } running{scansRunning_};
    SettleOnExit settle{*files_};
    try {
        ScanFolder(folder);
    } catch (const ScanAbandoned&) {
        return;
    }
    if (files_->count() > 0)
        Clean->setEnabled(true);
}

void TForm1::CleanClick()
{
    if (!confirmDelete())
        return;
    SettleOnExit settle{*files_};
    pairsweep::DeleteListedFiles(*this);
}

void TForm1::lbFilesMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers /*shift*/, int x, int y)
{
    if (button != Qt::RightButton)
        return;
    const QModelIndex entry = lbFiles->indexAt(QPoint(x, y));
    if (entry.isValid())
        lbFiles->selectionModel()->setCurrentIndex(entry, QItemSelectionModel::ClearAndSelect);
}

void TForm1::PopupMenu1Popup()
{
    const bool selected = selectedFile().has_value();
    popupOpenFile->setEnabled(selected);
    popupOpenDir->setEnabled(selected);
}

void TForm1::popupOpenFileClick()
{
    if (const std::optional<std::string> file = selectedFile())
        openDocument(*file);
}

void TForm1::popupOpenDirClick()
{
    if (const std::optional<std::string> file = selectedFile())
        openDocument(pairsweep::folderPart(*file));
}

void TForm1::FormDropFiles(const QStringList& fileNames)
{
    if (fileNames.isEmpty())
        return;
    const QString& first = fileNames.constFirst();
    if (pairsweep::isFolder(first.toStdString()))
        editPath->setDirectory(first);
}

void TForm1::deliverWhenShown(const QStringList& fileNames)
{
    if (fileNames.isEmpty())
        return;
    if (isVisible())
        QTimer::singleShot(0, this, [this, fileNames] { FormDropFiles(fileNames); });
    else
        namesWhenShown_ = fileNames;
}

std::optional<std::string> TForm1::selectedFile()
{
    const QModelIndexList selected = lbFiles->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return std::nullopt;
    return files_->at(static_cast<std::size_t>(selected.constFirst().row()));
}

void TForm1::ScanFolder(const std::string& folder)
{
    pairsweep::ScanFolder(*this, TotalSize, folder);
}

bool TForm1::askDeleteConfirmation(QWidget* parent)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Delete Files?"),
                    QStringLiteral("Are you sure you want to delete the listed JPEG files?\n\n"
                                   "This operation cannot be undone."),
                    QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(QMessageBox::Yes);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(yes);
    box.setEscapeButton(cancel);
    if (auto* buttons = box.findChild<QDialogButtonBox*>()) {
        auto* order = new ButtonsInGivenOrder;
        order->setParent(buttons);
        buttons->setStyle(order);
    }
    box.exec();
    return box.clickedButton() == yes;
}

void TForm1::setStatusText(const std::string& text)
{
    StatusBar1->setSimpleText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

std::string TForm1::companionExtension()
{
    return comboExtension->currentText().toStdString();
}

void TForm1::appendFile(const pairsweep::ListedFile& file)
{
    files_->append(file);
}

std::size_t TForm1::fileCount()
{
    return files_->count();
}

bool TForm1::includeSubfolders()
{
    return cbSubfolders->isChecked();
}

void TForm1::processEvents()
{
    // Showing new rows lays the whole list out again: a few times a second
    // keeps the list moving without costing more than the scan itself.
    if (!shownRowsAge_.isValid() || shownRowsAge_.elapsed() >= 100) {
        files_->settle();
        shownRowsAge_.start();
    }
    QCoreApplication::processEvents();
    if (closing_)
        throw ScanAbandoned();
}

pairsweep::ListedFile TForm1::fileAt(std::size_t position)
{
    return files_->listedAt(position);
}

void TForm1::removeFileAt(std::size_t position)
{
    files_->removeAt(position);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != lbFiles->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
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
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    QStringList names;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            names << url.toLocalFile();
    event->acceptProposedAction();
    FormDropFiles(names);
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
        centerOnDesktop();
        placed_ = true;
    }
    QWidget::showEvent(event);
    if (!namesWhenShown_.isEmpty()) {
        const QStringList names = std::exchange(namesWhenShown_, {});
        QTimer::singleShot(0, this, [this, names] { FormDropFiles(names); });
    }
}

void TForm1::closeEvent(QCloseEvent* event)
{
    // A scan in progress sits in a handler further up the stack; it stops at
    // its next look at the event queue.
    if (scansRunning_ > 0)
        closing_ = true;
    QWidget::closeEvent(event);
}

void TForm1::centerOnDesktop()
{
    const QRect desktop = screen()->virtualGeometry();
    move(desktop.x() + (desktop.width() - width()) / 2, desktop.y() + (desktop.height() - height()) / 2);
}
