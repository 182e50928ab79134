#include "tform1.h"

#include "deletion.h"
#include "scan.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>

TForm1* Form1 = nullptr;

namespace {

// Thrown out of a scan when the window has been closed while the scan let
// events run, so that the program ends instead of walking on unseen.
struct ScanAbandoned {};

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
        confirmDelete = [this] { return askDeleteConfirmation(this); };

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

    struct Running {
        TForm1& form;
        explicit Running(TForm1& f) : form(f) { ++form.scansRunning_; }
        ~Running()
        {
            --form.scansRunning_;
            form.files_->settle();
        }
    } running(*this);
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
    pairsweep::DeleteListedFiles(*this);
    files_->settle();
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

void TForm1::appendFile(const std::string& path)
{
    files_->append(path);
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

std::string TForm1::fileAt(std::size_t position)
{
    return files_->at(position);
}

void TForm1::removeFileAt(std::size_t position)
{
    files_->removeAt(position);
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
