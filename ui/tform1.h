// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The main window: its controls come from the form description; its handlers
// read the controls, call the engine and write the results back.
//
// The controls are the window's own. Code outside it (the tests, the
// benchmark) finds a control by its object name, which the form description
// fixes: findChild<QPushButton*>("Scan"), findChild<QListView*>("lbFiles").
//
// Seams: what a test must not do for real (a modal box, a menu that blocks,
// starting another program) is a protected virtual method that does the real
// thing, and that a test's subclass of the window overrides. Nothing that
// merely holds the window can swap them.
#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Ui {
class TForm1;
}
namespace pairsweep {
struct ScanResult;
}
class AnchorLayout;
class FileListModel;
class QMenu;
class QScreen;
class RemovalRelay;
class RowTip;
class QTimer;
class WindowOperations;

class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // A folder handed over by the desktop becomes the folder to scan. The
    // names are paths as bytes, exactly as the desktop delivered them.
    void FormDropFiles(const std::vector<std::string>& fileNames);
    // Hands names to FormDropFiles once the window has been shown, as a
    // desktop does with the items it opens the program on.
    void deliverWhenShown(const std::vector<std::string>& fileNames);

    // The byte total of the listed files, right after a scan; 0 before any.
    std::int64_t totalSize() const { return TotalSize; }

    // What the delete confirmation tells below its question: how many files
    // go, their size and where the list was made.
    QString deleteConfirmationDetails() const;

    // The delete confirmation's answers, one a button.
    enum class DeleteAnswer { Cancel, Yes, MoveToTrash };

protected:
    // Asks the delete confirmation.
    virtual DeleteAnswer confirmDelete();
    // Opens the file list's context menu at a global position, and returns
    // once it has closed.
    virtual void openPopupMenu(const QPoint& position);
    // Opens a path with the desktop's default application; throws
    // pairsweep::OpenerError where no opener can be started.
    virtual bool openDocument(const std::string& path);

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The handlers the controls are connected to, and the scan behind Scan.
    void FormCreate();
    void ScanClick();
    void CleanClick();
    pairsweep::ScanResult ScanFolder(const std::string& folder);
    void lbFilesMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void PopupMenu1Popup();
    void popupOpenFileClick();
    void popupOpenDirClick();
    // Hands the path to the opener; where none can be started, says so.
    void open(const std::string& path);
    // Takes the selected row off the list, its file untouched.
    void popupKeepFileClick();

    void placeOnDesktop();
    void fitFrameToScreen();
    // The room a window has on this screen: its area less panels and docks.
    static QSize roomOn(const QScreen& screen);
    // The selected entry's path, or nothing when no entry is selected.
    std::optional<std::string> selectedFile();
    // Says after the scan's count and total what it could not read or why it
    // may have found nothing.
    // Returns the folders it could not read, for the status line's tooltip.
    QString tellWhatTheScanMissed(const pairsweep::ScanResult& result, const std::string& folder);
    void fitRowIcons();
    // The tooltip of the row at this point of the list, or none off a row.
    void showRowTip(const QPoint& at, const QPoint& globalPosition);
    // Moves the tip to the row under the pointer, or hides it off the rows.
    void followPointerWithRowTip();
    // While a row that stayed in Clean is selected, the status line tells why.
    void lbFilesSelectionChanged();

    std::unique_ptr<Ui::TForm1> ui;
    QMenu* PopupMenu1;
    FileListModel* files_;
    RowTip* rowTip_;
    QTimer* tipFollow_;
    // How long the pointer stays on a row before its photo is read ahead.
    QTimer* restOnRow_;
    static constexpr int kRestMilliseconds = 150;
    std::unique_ptr<WindowOperations> operations_;
    std::unique_ptr<AnchorLayout> anchors_;
    std::int64_t TotalSize = 0;
    std::size_t keptOut_ = 0;  // rows taken off the list since the scan
    bool placed_ = false;
    bool checkFrame_ = false;  // until the first paint after placing
    int scansRunning_ = 0;
    RemovalRelay* removal_ = nullptr;  // while Clean runs
    std::vector<std::string> namesWhenShown_;
    // What the list was made with: the folder as it was scanned, the
    // extension and the two flags as Scan was pressed.
    struct ListMadeWith {
        std::string folder;
        QString extension;
        bool subfolders = false;
        bool matchCase = true;
    } listMadeWith_;
    // The status text before a selected row's reason was added, and with it.
    QString textBeforeReason_;
    QString textWithReason_;
};

// The one window, set as soon as its construction begins.
extern TForm1* Form1;
