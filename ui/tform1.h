// The main window: its controls come from the form description; its handlers
// read the controls, call the engine and write the results back.
#pragma once

#include "anchorlayout.h"
#include "filelistmodel.h"
#include "ui_tform1.h"
#include "windowops.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class TForm1 : public QWidget, public Ui::TForm1, public pairsweep::ScanWindow, public pairsweep::CleanWindow {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    QMenu* PopupMenu1;
    std::int64_t TotalSize = 0;

    void FormCreate();
    void ScanClick();
    void CleanClick();
    void ScanFolder(const std::string& folder);
    void lbFilesMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void PopupMenu1Popup();
    void popupOpenFileClick();
    void popupOpenDirClick();
    void FormDropFiles(const QStringList& fileNames);

    // Hands names to FormDropFiles once the window has been shown, as a
    // desktop does with the items it opens the program on.
    void deliverWhenShown(const QStringList& fileNames);

    // Asks the delete confirmation; true for Yes. Tests replace it.
    std::function<bool()> confirmDelete;
    // The real confirmation box, as confirmDelete shows it.
    static bool askDeleteConfirmation(QWidget* parent);
    // Opens the context menu at a global position. Tests replace it.
    std::function<void(const QPoint&)> openPopupMenu;
    // Opens a path with the desktop's default application.
    std::function<bool(const std::string&)> openDocument;

    FileListModel& fileList() { return *files_; }

    // The engine's window operations.
    void setStatusText(const std::string& text) override;
    std::string companionExtension() override;
    void appendFile(const pairsweep::ListedFile& file) override;
    std::size_t fileCount() override;
    bool includeSubfolders() override;
    void processEvents() override;
    pairsweep::ListedFile fileAt(std::size_t position) override;
    void removeFileAt(std::size_t position) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void centerOnDesktop();
    // The selected entry's path, or nothing when no entry is selected.
    std::optional<std::string> selectedFile();

    FileListModel* files_;
    std::unique_ptr<AnchorLayout> anchors_;
    QElapsedTimer shownRowsAge_;  // since rows were last shown during a scan
    bool placed_ = false;
    int scansRunning_ = 0;
    bool closing_ = false;
    QStringList namesWhenShown_;
};

// The one window, set as soon as its construction begins.
extern TForm1* Form1;
