// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Shared helpers of the window tests: a main() that uses the program's own
// application object, the window with its controls found by name, and guards
// that put what a test replaced back however the test ends.
#pragma once

#include "application.h"
#include "directoryedit.h"
#include "errorbox.h"
#include "filelistmodel.h"
#include "scopedenvironment.h"
#include "statusline.h"
#include "tform1.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>

#include <functional>
#include <optional>
#include <string>
#include <utility>

// The program's application object, with the error box a test may answer
// instead of the user.
class TestApplication : public Application {
public:
    using Application::Application;
    // Unset, the real box.
    std::function<bool(const QString& title, const QString& text)> errorBox;

protected:
    bool askUnhandledError(const QString& title, const QString& text) override
    {
        return errorBox ? errorBox(title, text) : Application::askUnhandledError(title, text);
    }
};

#define WINDOW_TEST_MAIN(TestClass)                                                                                    \
    int main(int argc, char* argv[])                                                                                   \
    {                                                                                                                  \
        TestApplication application(argc, argv);                                                                       \
        TestClass test;                                                                                                \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }

// The application object that WINDOW_TEST_MAIN created.
inline TestApplication& application()
{
    return *static_cast<TestApplication*>(QCoreApplication::instance());
}

// Answers the folder field's select-folder dialog in place of the user.
class FolderDialogStandIn {
public:
    static void answer(DirectoryEdit& field,
                       std::function<std::optional<QString>(const DirectoryEdit::BrowseRequest&)> dialog)
    {
        field.selectFolder_ = std::move(dialog);
    }
};

// The window's child of that object name and type. The window keeps its
// controls to itself; their names are what code outside may rely on.
template <typename Control>
Control* childNamed(const QObject& window, const char* name)
{
    auto* child = window.findChild<Control*>(QString::fromLatin1(name));
    if (!child)
        qFatal("The window has no %s named %s", Control::staticMetaObject.className(), name);
    return child;
}

// The real window, with its controls and its file list at hand under their
// object names.
class WindowUnderTest : public TForm1 {
public:
    DirectoryEdit* const editPath = childNamed<DirectoryEdit>(*this, "editPath");
    QCheckBox* const cbSubfolders = childNamed<QCheckBox>(*this, "cbSubfolders");
    QComboBox* const comboExtension = childNamed<QComboBox>(*this, "comboExtension");
    QCheckBox* const cbMatchCase = childNamed<QCheckBox>(*this, "cbMatchCase");
    QPushButton* const Scan = childNamed<QPushButton>(*this, "Scan");
    QPushButton* const Clean = childNamed<QPushButton>(*this, "Clean");
    QListView* const lbFiles = childNamed<QListView>(*this, "lbFiles");
    StatusLine* const StatusBar1 = childNamed<StatusLine>(*this, "StatusBar1");
    QMenu* const PopupMenu1 = childNamed<QMenu>(*this, "PopupMenu1");
    QAction* const popupOpenFile = childNamed<QAction>(*this, "popupOpenFile");
    QAction* const popupOpenDir = childNamed<QAction>(*this, "popupOpenDir");
    QAction* const popupKeepFile = childNamed<QAction>(*this, "popupKeepFile");
    // The list's rows as the scan and Clean see them: exact bytes.
    FileListModel* const files = qobject_cast<FileListModel*>(lbFiles->model());

    // What the test answers, shows or opens instead of the window; unset,
    // the window's own (which a test must not reach).
    std::function<DeleteAnswer()> confirmation;
    std::function<void(const QPoint&)> menuOpener;
    std::function<bool(const std::string&)> documentOpener;

protected:
    DeleteAnswer confirmDelete() override { return confirmation ? confirmation() : TForm1::confirmDelete(); }
    void openPopupMenu(const QPoint& position) override
    {
        if (menuOpener)
            menuOpener(position);
        else
            TForm1::openPopupMenu(position);
    }
    bool openDocument(const std::string& path) override
    {
        return documentOpener ? documentOpener(path) : TForm1::openDocument(path);
    }
};

using DeleteAnswer = TForm1::DeleteAnswer;

inline QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Bytes as QtTest can compare and print them.
inline QByteArray b(const std::string& bytes)
{
    return QByteArray::fromStdString(bytes);
}

using pairsweep::testing::ScopedEnvironment;

// Gives a variable another value for one scope.
template <typename T>
class ScopedValue {
public:
    ScopedValue(T& target, T value)
        : target_(target)
        , saved_(std::exchange(target, std::move(value)))
    {
    }
    ~ScopedValue() { target_ = std::move(saved_); }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    T& target_;
    T saved_;
};

// Puts a folder into the field and clicks Scan, as a user would.
inline void scanFolder(WindowUnderTest& form, const std::string& folder)
{
    form.editPath->setDirectory(folder);
    QTest::mouseClick(form.Scan, Qt::LeftButton);
}

// The rows of the file list as the view shows them.
// Lists a path as a row without a scan: the row's file need not exist.
inline void listPath(FileListModel& files, const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const auto folder = std::make_shared<const pairsweep::ScannedFolder>(
        pairsweep::ScannedFolder{path.substr(0, slash + 1), pairsweep::FolderIdentity{},
                                 std::make_shared<const pairsweep::MatchRule>(pairsweep::MatchRule::companion("NEF"))});
    files.append(folder, {path.substr(slash + 1), {}, 0});
}

// Drags the data over the window to a point and lets go, handing the events
// to the window as the window system does, so that the toolkit picks the
// control under the pointer that takes the drop. True when it was taken.
inline bool dragAndDrop(WindowUnderTest& form, const QMimeData& data, QPoint at)
{
    QWindow* window = form.windowHandle();
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(window, &enter);
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, {});
    move.setAccepted(enter.isAccepted());
    QCoreApplication::sendEvent(window, &move);
    if (!move.isAccepted()) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(window, &leave);
        return false;
    }
    QDropEvent drop(at, actions, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(window, &drop);
    return drop.isAccepted();
}

inline QStringList listedRows(WindowUnderTest& form)
{
    QStringList rows;
    QAbstractItemModel* model = form.lbFiles->model();
    for (int row = 0; row < model->rowCount(); ++row)
        rows << model->index(row, 0).data().toString();
    return rows;
}
