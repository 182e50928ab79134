// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The file list's right click and menu, the document opener behind it, and
// folders handed to the window.
#include "windowtest.h"

#include "fakeopener.h"
#include "opener.h"
#include "temptree.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

using pairsweep::testing::FakeOpener;
using pairsweep::testing::TempTree;

namespace {

// "café" as ISO 8859-1 writes it: a name that is not UTF-8.
const std::string kLatin1 = "caf\xe9";

// Fields of /proc/<pid>/stat after the command name.
std::istringstream statFields(pid_t pid)
{
    // A missing or unreadable process leaves the line empty, so the returned stream holds nothing
    // and both readers below keep their starting values.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name stands in parentheses and may contain spaces and parentheses itself, so the
    // last ')' marks its end. From "12 (a) b) S 1" this leaves "S 1".
    const auto close = line.rfind(')');
    return std::istringstream(close == std::string::npos ? std::string() : line.substr(close + 2));
}

// The state letter is the first field after the name. A failed read leaves '?', which no caller
// can mistake for 'Z', the letter of a process that has ended but has not been reaped.
char processState(pid_t pid)
{
    char state = '?';
    statFields(pid) >> state;
    return state;
}

// The parent's id follows the state letter, so the state has to be read first to get past it. If
// that read fails, the second one changes nothing and -1 is returned.
pid_t parentOf(pid_t pid)
{
    char state = '?';
    pid_t parent = -1;
    statFields(pid) >> state >> parent;
    return parent;
}

// A window listing five files (paths only; the rows need no files).
struct ListedWindow {
    // The window is really shown because the tests click at positions taken from the laid-out
    // rows. A failed QVERIFY here leaves only this constructor: the failure is recorded, but the
    // test function itself goes on.
    ListedWindow()
    {
        for (int i = 0; i < 5; ++i)
            listPath(*form.files, "/photos/IMG_000" + std::to_string(i) + ".jpg");
        form.files->settle();
        form.menuOpener = [this](const QPoint& position) {
            ++menusOpened;
            menuAt = position;
            form.PopupMenu1->popup(position);  // not modal: the test goes on
            // An open popup takes over mouse and keyboard input, so it is closed before the test's
            // next step. Its actions can still be triggered directly.
            form.PopupMenu1->hide();
        };
        // Records the path and answers true, so no program is started for paths that exist only as
        // text.
        form.documentOpener = [this](const std::string& path) {
            opened.push_back(path);
            return true;
        };
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }
    // The result is in viewport coordinates, which is why the mouse events below go to the list's
    // viewport and not to the list itself.
    QPoint rowCenter(int row) const { return form.lbFiles->visualRect(form.lbFiles->model()->index(row, 0)).center(); }
    // Counts on row 4 being the last one. The 40 pixels must be more than half a row's height, yet
    // still end inside the viewport.
    QPoint belowLastRow() const { return rowCenter(4) + QPoint(0, 40); }
    QList<int> selectedRows() const
    {
        QList<int> rows;
        for (const QModelIndex& index : form.lbFiles->selectionModel()->selectedIndexes())
            rows << index.row();
        return rows;
    }
    void rightClick(const QPoint& at) { QTest::mouseClick(form.lbFiles->viewport(), Qt::RightButton, {}, at); }

    WindowUnderTest form;
    int menusOpened = 0;
    QPoint menuAt;  // global
    // Paths in the order they were handed over, so comparing the whole vector also catches a
    // second, unwanted opening.
    std::vector<std::string> opened;
};

}  // namespace

// Qt Test runs each private slot as a test, and a slot named with _data supplies the rows for the
// test of the same name. Each test builds its own window, while the folder tree is shared.
class WindowMenuTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Test windows come and go, and closing the last one would otherwise ask the application
        // to quit, which could end the event loops that later tests wait in.
        QApplication::setQuitOnLastWindowClosed(false);
        tree_.folder("folder");
        tree_.file("file.jpg");
        tree_.link("folder", "link");
        // The file system takes this name as plain bytes. Text made from it cannot be turned back
        // into the same bytes, which is what several tests below depend on.
        tree_.folder(kLatin1);
        tree_.file(kLatin1 + "/p.jpg");
        // The scan of this folder further down expects p.jpg, with this file beside it, to be the
        // one entry listed.
        tree_.file(kLatin1 + "/p.NEF", 1);
    }

    void rightReleaseSelectsTheEntryUnderThePointer()
    {
        ListedWindow window;
        // With row 0 current beforehand, the click has to move the selection: the expected {2}
        // rules out both an unchanged {0} and an extended {0, 2}.
        window.form.lbFiles->setCurrentIndex(window.form.lbFiles->model()->index(0, 0));
        window.rightClick(window.rowCenter(2));
        QCOMPARE(window.selectedRows(), QList<int>({2}));
        QCOMPARE(window.menusOpened, 1);
        QVERIFY(window.form.popupOpenFile->isEnabled() && window.form.popupOpenDir->isEnabled());
        window.form.popupOpenFile->trigger();
        QCOMPARE(window.opened, std::vector<std::string>{"/photos/IMG_0002.jpg"});
    }

    void rightReleaseBelowTheLastEntryKeepsTheSelectionTheMenuActsOn()
    {
        ListedWindow window;
        window.rightClick(window.rowCenter(3));
        // This click hits no entry, so the selection of row 3 has to survive it for the menu to
        // have something to act on.
        window.rightClick(window.belowLastRow());
        QCOMPARE(window.selectedRows(), QList<int>({3}));
        QVERIFY(window.form.popupOpenFile->isEnabled());
        window.form.popupOpenDir->trigger();
        // The folder is the listed path up to and including its last slash: "/photos/IMG_0003.jpg"
        // gives "/photos/".
        QCOMPARE(window.opened, std::vector<std::string>{"/photos/"});
    }

    void otherButtonsDoNothingThroughTheMouseUpHandler()
    {
        ListedWindow window;
        // Releases alone, without the press the list itself would act on.
        QTest::mouseRelease(window.form.lbFiles->viewport(), Qt::LeftButton, {}, window.rowCenter(1));
        QTest::mouseRelease(window.form.lbFiles->viewport(), Qt::MiddleButton, {}, window.rowCenter(2));
        QCOMPARE(window.selectedRows(), QList<int>());
        // The list's own handling of a left click still selects.
        QTest::mouseClick(window.form.lbFiles->viewport(), Qt::LeftButton, {}, window.rowCenter(1));
        QCOMPARE(window.selectedRows(), QList<int>({1}));
        // Checked last, so that it covers both lone releases and the full left click.
        QCOMPARE(window.menusOpened, 0);
    }

    // The keyboard's way to the menu besides the menu key: it opens at the
    // current row and acts on the selected entry.
    void shiftF10OpensTheMenuAtTheCurrentRow_data()
    {
        // The modifiers travel as a plain int, a type that test data columns know without
        // registration, and are turned back into flags for the key click.
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("opens");
        QTest::newRow("Shift+F10") << int(Qt::ShiftModifier) << true;
        QTest::newRow("F10 alone") << int(Qt::NoModifier) << false;
        // Shift is held here as well, so a check that merely looked for Shift among the modifiers
        // would wrongly open the menu.
        QTest::newRow("Ctrl+Shift+F10") << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
    }

    void shiftF10OpensTheMenuAtTheCurrentRow()
    {
        QFETCH(int, modifiers);
        QFETCH(bool, opens);
        ListedWindow window;
        QListView* list = window.form.lbFiles;
        list->setFocus();
        list->setCurrentIndex(list->model()->index(0, 0));
        // Two steps down from row 0 make row 2 current, away from the first row, so a menu that
        // simply opened at the top of the list would fail the position check.
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(window.selectedRows(), QList<int>({2}));

        QTest::keyClick(list, Qt::Key_F10, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(window.menusOpened, opens ? 1 : 0);
        if (!opens)
            return;
        // The row's rectangle is in viewport coordinates and the recorded position is global, so
        // the rectangle is mapped before comparing. Any point within the row is accepted.
        const QRect row = list->visualRect(list->model()->index(2, 0));
        QVERIFY2(QRect(list->viewport()->mapToGlobal(row.topLeft()), row.size()).contains(window.menuAt),
                 "the menu opens over the current row");
        QVERIFY(window.form.popupOpenFile->isEnabled());
        window.form.popupOpenFile->trigger();
        QCOMPARE(window.opened, std::vector<std::string>{"/photos/IMG_0002.jpg"});
    }

    void menuItemsAreDisabledWithoutASelectionAndThenDoNothing()
    {
        ListedWindow window;
        window.rightClick(window.belowLastRow());
        // The menu still opens when nothing is selected; only its items are disabled.
        QCOMPARE(window.menusOpened, 1);
        QVERIFY(!window.form.popupOpenFile->isEnabled() && !window.form.popupOpenDir->isEnabled());
        // Were they chosen all the same, they would find nothing to open.
        for (QAction* item : {window.form.popupOpenFile, window.form.popupOpenDir}) {
            // Triggering a disabled action does nothing, so each item is enabled by force to reach
            // its handler and show that the handler copes with an empty selection too.
            item->setEnabled(true);
            item->trigger();
        }
        QVERIFY(window.opened.empty());

        // A second window without any files covers the empty list, where no row exists that a
        // click could hit.
        WindowUnderTest empty;
        empty.menuOpener = [&](const QPoint& position) { empty.PopupMenu1->popup(position); };
        empty.show();
        QTest::mouseClick(empty.lbFiles->viewport(), Qt::RightButton, {}, QPoint(10, 10));
        QVERIFY(!empty.popupOpenFile->isEnabled());
        // This window's menu opener leaves the popup open, unlike the one in ListedWindow, so it
        // is closed here before the window goes away.
        empty.PopupMenu1->hide();
    }

    void openFolderOfAnEntryListedFromTheRootOpensTheRoot()
    {
        ListedWindow window;
        // This becomes the sixth row, index 5, after the five from the constructor. Its only slash
        // is the leading one, so cutting the slash off with the name would leave an empty path
        // instead of "/".
        listPath(*window.form.files, "/IMG_0001.jpg");
        window.form.files->settle();
        window.rightClick(window.rowCenter(5));
        window.form.popupOpenDir->trigger();
        QCOMPARE(window.opened, std::vector<std::string>{"/"});
    }

    void theRealOpenerGetsTheListedPathUnchanged()
    {
        TempTree tree;
        // Quotes, an apostrophe, spaces, and a byte that is not UTF-8.
        const std::string name = "it's \"my\" photo\xff.jpg";
        tree.file(name);
        tree.file("it's \"my\" photo\xff.NEF", 1);
        const FakeOpener opener(tree);
        // The opener is looked up along PATH, so pointing PATH at the fake one keeps the desktop's
        // own opener from being started.
        ScopedEnvironment path("PATH", opener.searchPath());

        WindowUnderTest form;
        // The right click is needed only to select the row; the actions are triggered directly, so
        // no menu has to appear.
        form.menuOpener = [&](const QPoint&) {};
        scanFolder(form, tree.root());
        QTest::mouseClick(form.lbFiles->viewport(), Qt::RightButton, {},
                          form.lbFiles->visualRect(form.lbFiles->model()->index(0, 0)).center());
        form.popupOpenFile->trigger();
        // Reads the log afresh on every call. The opener runs as a separate process and writes at
        // its own pace, so the comparisons below retry instead of looking once.
        auto log = [&] { return QByteArray::fromStdString(opener.log()); };
        QTRY_COMPARE(log(), QByteArray::fromStdString("1\n" + tree.path(name) + "\n"));

        // Gone since the scan: nothing is started, nothing is shown.
        QCOMPARE(::unlink(tree.path(name).c_str()), 0);
        form.popupOpenFile->trigger();
        form.popupOpenDir->trigger();
        // Opening the folder gives the wait an entry to end on. Had the action for the deleted
        // file started anything, its entry would make the log differ from these two; waiting for
        // "no change" alone would pass at once.
        QTRY_COMPARE(log(), QByteArray::fromStdString("1\n" + tree.path(name) + "\n1\n" + tree.root() + "/\n"));
    }

    // Where no opener can be started, nothing is at risk: the status line
    // says so plainly, and no error box speaks of data corruption.
    void anOpenerThatCannotBeStartedIsToldOnTheStatusLine_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("status");
        QTest::newRow("not installed") << false
                                       << QString(
                                              "Nothing was opened: the desktop's opener %1 is not installed (the "
                                              "package xdg-utils has it)")
                                              .arg(pairsweep::kDesktopOpener);
        // The %1 stays open here because the full path lies in a temporary tree that the test
        // itself creates; the row above can fill in the bare program name already.
        QTest::newRow("not executable") << true << "Nothing was opened: the desktop's opener %1 cannot be run";
    }

    void anOpenerThatCannotBeStartedIsToldOnTheStatusLine()
    {
        QFETCH(bool, installed);
        QFETCH(QString, status);
        TempTree tree;
        tree.file("a.jpg");
        tree.file("a.NEF", 1);
        tree.folder("bin");
        // Found along PATH, but without execute permission.
        if (installed)
            tree.file(std::string("bin/") + pairsweep::kDesktopOpener);
        QStringList errors;
        // Collects the text of any error box and, through the comma operator, answers true, so the
        // test neither blocks on a box nor misses one.
        ScopedValue<decltype(TestApplication::errorBox)> errorBox(
            application().errorBox, [&](const QString&, const QString& text) { return errors << text, true; });
        // Only the tree's own folder is searched, so an opener installed on the machine running
        // the test cannot be found. In the first row that folder is empty.
        ScopedEnvironment path("PATH", tree.path("bin"));

        WindowUnderTest form;
        // The popup stays open, because the item is chosen below by sending keys to it.
        form.menuOpener = [&](const QPoint& position) { form.PopupMenu1->popup(position); };
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        scanFolder(form, tree.root());
        QTest::mouseClick(form.lbFiles->viewport(), Qt::RightButton, {},
                          form.lbFiles->visualRect(form.lbFiles->model()->index(0, 0)).center());
        // Chosen with the keyboard, through the toolkit's own dispatch.
        QTest::keyClick(form.PopupMenu1, Qt::Key_Down);
        QTest::keyClick(form.PopupMenu1, Qt::Key_Return);

        QCOMPARE(errors, QStringList());
        QCOMPARE(form.StatusBar1->simpleText(),
                 installed ? status.arg(q(tree.path(std::string("bin/") + pairsweep::kDesktopOpener))) : status);
        // The failed start must not disturb the window: the entry is still listed and still
        // selected.
        QCOMPARE(listedRows(form).size(), 1);
        QCOMPARE(form.lbFiles->selectionModel()->selectedIndexes().size(), 1);
    }

    void aDeliveredFolderBecomesTheFolderToScan_data()
    {
        QTest::addColumn<QByteArrayList>("names");
        QTest::addColumn<QByteArray>("field");
        const QByteArray folder = b(tree_.path("folder"));
        const QByteArray file = b(tree_.path("file.jpg"));
        const QByteArray link = b(tree_.path("link"));
        QTest::newRow("nothing") << QByteArrayList() << QByteArray("before");
        QTest::newRow("a file") << QByteArrayList({file}) << QByteArray("before");
        QTest::newRow("a missing path") << QByteArrayList({b(tree_.path("missing"))}) << QByteArray("before");
        // Together with the next row this fixes the rule that the first path decides: a folder in
        // front is taken, while one behind a file is ignored and the field keeps "before".
        QTest::newRow("a folder then a file") << QByteArrayList({folder, file}) << folder;
        QTest::newRow("a file then a folder") << QByteArrayList({file, folder}) << QByteArray("before");
        // The path is taken as delivered: the trailing slash stays, and in the next row the link
        // is not replaced by the folder it leads to.
        QTest::newRow("a folder with a trailing slash") << QByteArrayList({folder + "/"}) << folder + "/";
        QTest::newRow("a link to a folder") << QByteArrayList({link}) << link;
        QTest::newRow("a folder whose name is not UTF-8")
            << QByteArrayList({b(tree_.path(kLatin1))}) << b(tree_.path(kLatin1));
    }

    void aDeliveredFolderBecomesTheFolderToScan()
    {
        QFETCH(QByteArrayList, names);
        QFETCH(QByteArray, field);
        WindowUnderTest form;
        form.editPath->setDirectory("before");
        listPath(*form.files, "/kept.jpg");
        form.files->settle();
        // The status text and the disabled button are set by hand, so that any rescan or reset set
        // off by the delivery would show up in the checks at the end.
        form.StatusBar1->setSimpleText("1 JPEG file(s) found. Total file size: 0 bytes");
        form.Clean->setEnabled(false);

        std::vector<std::string> delivered;
        for (const QByteArray& name : names)
            delivered.push_back(name.toStdString());
        // Paths are delivered as byte strings, without a detour through text that would lose a
        // name that is not UTF-8.
        form.FormDropFiles(delivered);
        QCOMPARE(b(form.editPath->directory()), field);
        QCOMPARE(listedRows(form), QStringList({"/kept.jpg"}));
        QCOMPARE(form.StatusBar1->simpleText(), QString("1 JPEG file(s) found. Total file size: 0 bytes"));
        QVERIFY(!form.Clean->isEnabled());
    }

    void theFolderAlreadyShownIsLeftAlone()
    {
        WindowUnderTest form;
        const std::string folder = tree_.path("folder");
        form.editPath->setDirectory(folder);
        // Setting a line edit's text moves its cursor to the end, so a cursor still at 3
        // afterwards shows that the field was not written again.
        form.editPath->setCursorPosition(3);
        form.FormDropFiles({folder});
        QCOMPARE(b(form.editPath->directory()), b(folder));
        QCOMPARE(form.editPath->cursorPosition(), 3);
    }

    // Where a folder dragged from a file manager is let go. "" is a spot of
    // the window that no control covers.
    void aFolderDroppedOnAnyControlOnlySetsTheFolderField_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("the window") << "";
        QTest::newRow("the folder field") << "editPath";
        QTest::newRow("the folder field's browse button") << "editPathButton";
        QTest::newRow("the extension box") << "comboExtension";
        QTest::newRow("the file list") << "lbFiles";
        QTest::newRow("the status line") << "StatusBar1";
    }

    void aFolderDroppedOnAnyControlOnlySetsTheFolderField()
    {
        QFETCH(QString, target);
        WindowUnderTest form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.editPath->setDirectory("/before");
        // A cursor in the middle of "/before" makes it visible if the field inserts the dropped
        // text by itself instead of having the folder replaced as a whole.
        form.editPath->setCursorPosition(3);
        listPath(*form.files, "/kept.jpg");
        form.files->settle();
        form.StatusBar1->setSimpleText("1 JPEG file(s) found. Total file size: 0 bytes");
        form.Clean->setEnabled(false);

        // Stays null for the bare window. The extension box and the list are replaced by their
        // inner widgets, since childAt() returns the innermost child at a point.
        QWidget* over = nullptr;
        if (target == "comboExtension")
            over = form.comboExtension->lineEdit();
        else if (target == "lbFiles")
            over = form.lbFiles->viewport();
        else if (!target.isEmpty())
            over = form.findChild<QWidget*>(target);
        // Without a target, a fixed spot is used that is meant to hit no control; the comparison
        // below confirms this, as both pointers must then be null.
        const QPoint at = over ? over->mapTo(&form, over->rect().center()) : QPoint(420, 120);
        QWidget* under = form.childAt(at);
        // The label inside the status line is the status line's own.
        if (target == "StatusBar1" && under && under->parentWidget() == over)
            under = over;
        // Guards the test itself: after a change of layout it fails here instead of quietly
        // dropping on another control.
        QCOMPARE(under, over);

        // As an X11 drag from a file manager carries it: the URL list and
        // the same URLs as text.
        QMimeData data;
        // The folder comes first because only the first path is considered; the file behind it
        // must leave no trace.
        data.setUrls({QUrl::fromLocalFile(q(tree_.path("folder"))), QUrl::fromLocalFile(q(tree_.path("file.jpg")))});
        data.setText(QUrl::fromLocalFile(q(tree_.path("folder"))).toString() + "\r\n"
                     + QUrl::fromLocalFile(q(tree_.path("file.jpg"))).toString() + "\r\n");
        QVERIFY(dragAndDrop(form, data, at));

        QCOMPARE(b(form.editPath->directory()), b(tree_.path("folder")));
        QCOMPARE(form.editPath->text(), q(tree_.path("folder")));
        // An editable box accepts dropped text of its own accord, so its text and its index are
        // both checked for being untouched.
        QCOMPARE(form.comboExtension->currentText(), QString("NEF"));
        QCOMPARE(form.comboExtension->currentIndex(), 0);
        QCOMPARE(listedRows(form), QStringList({"/kept.jpg"}));
        QCOMPARE(form.StatusBar1->simpleText(), QString("1 JPEG file(s) found. Total file size: 0 bytes"));
        QVERIFY(!form.Clean->isEnabled());
    }

    void aDroppedFolderWhoseNameIsNotUtf8IsScannedByItsBytes()
    {
        WindowUnderTest form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The URL list exactly as it arrives from another program.
        QMimeData data;
        // Percent encoding works on the bytes and spares the slashes, so the name arrives as
        // "caf%E9". Building the URL from text would already have lost that byte.
        const QByteArray encoded = "file://" + b(tree_.path(kLatin1)).toPercentEncoding("/") + "\r\n";
        data.setData("text/uri-list", encoded);
        data.setText(QString::fromLatin1(encoded));
        QVERIFY(dragAndDrop(form, data, form.editPath->mapTo(&form, form.editPath->rect().center())));

        // The field keeps the folder's bytes apart from what it shows: directory() still ends in
        // the byte E9, while the text has U+FFFD in its place.
        QCOMPARE(b(form.editPath->directory()), b(tree_.path(kLatin1)));
        QCOMPARE(form.editPath->text(), q(tree_.root()) + QString::fromUtf16(u"/caf\uFFFD"));
        QTest::mouseClick(form.Scan, Qt::LeftButton);
        QCOMPARE(form.files->count(), std::size_t{1});
        // Finding this file proves that the scan used the bytes, since no folder exists under the
        // name that the field shows.
        QCOMPARE(b(form.files->at(0)), b(tree_.path(kLatin1) + "/p.jpg"));
        QCOMPARE(listedRows(form), QStringList({q(tree_.root()) + QString::fromUtf16(u"/caf\uFFFD/p.jpg")}));

        // Once edited, the field holds what it shows, like any typed folder.
        form.editPath->setFocus();
        QTest::keyClick(form.editPath, Qt::Key_End);
        QTest::keyClick(form.editPath, Qt::Key_Slash);
        // The typed slash ends the link to the original bytes: U+FFFD is now encoded as itself, EF
        // BF BD in UTF-8, and the result names a different path.
        QCOMPARE(b(form.editPath->directory()), (q(tree_.root()) + QString::fromUtf16(u"/caf\uFFFD/")).toUtf8());
    }

    void launchArgumentsReachTheFieldAsBytesOnceTheWindowIsShown_data()
    {
        QTest::addColumn<QByteArrayList>("arguments");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("none") << QByteArrayList() << QByteArray();
        QTest::newRow("a folder and a file")
            << QByteArrayList({b(tree_.path("folder")), b(tree_.path("file.jpg"))}) << b(tree_.path("folder"));
        QTest::newRow("a folder whose name is not UTF-8")
            << QByteArrayList({b(tree_.path(kLatin1))}) << b(tree_.path(kLatin1));
        QTest::newRow("a file") << QByteArrayList({b(tree_.path("file.jpg"))}) << QByteArray();
    }

    void launchArgumentsReachTheFieldAsBytesOnceTheWindowIsShown()
    {
        QFETCH(QByteArrayList, arguments);
        QFETCH(QByteArray, field);
        // The argv pointers point into these arrays, so storage must neither change nor go away
        // while argv is in use.
        QByteArrayList storage = QByteArrayList({"pairsweep"}) + arguments;
        std::vector<char*> argv;
        for (QByteArray& argument : storage)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        WindowUnderTest form;
        // The count leaves out the closing null pointer, as for main(): without arguments argv
        // holds two entries and 1 is passed. The program's name comes first and must not be taken
        // for a path.
        deliverLaunchArguments(form, static_cast<int>(argv.size() - 1), argv.data());
        // Gives a delivery that came too early its chance to happen, so the empty field below
        // shows that it really waits for the window.
        QCoreApplication::processEvents();
        QCOMPARE(b(form.editPath->directory()), QByteArray());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCoreApplication::processEvents();
        QCOMPARE(b(form.editPath->directory()), field);
    }

    // The select-folder dialog answers with text, which cannot hold every
    // name's bytes: the folder taken is the one whose name the dialog showed,
    // found by its bytes, or none where two names read the same (a name with
    // U+FFFD itself, and one that is not UTF-8, which a desktop's dialog shows
    // with U+FFFD).
    void aFolderChosenInTheDialogIsTakenByItsBytes_data()
    {
        QTest::addColumn<QByteArrayList>("folders");
        QTest::addColumn<QByteArray>("chosen");
        QTest::addColumn<bool>("taken");
        const QByteArray utf8 = "caf\xc3\xa9";
        const QByteArray latin1 = "caf\xe9";
        // U+FEFF in UTF-8. A text conversion that drops it as a mark would turn the name into that
        // of its namesake.
        const QByteArray bom = "\xef\xbb\xbf";
        QTest::newRow("UTF-8 beside its Latin-1 namesake") << QByteArrayList({utf8, latin1}) << utf8 << true;
        QTest::newRow("a byte-order mark in front of a namesake")
            << QByteArrayList({utf8, bom + utf8}) << bom + utf8 << true;
        // The plain "photos" has no "inner", so losing the mark on the upper folder would lead to
        // a path that does not exist.
        QTest::newRow("below a folder whose name starts with a byte-order mark")
            << QByteArrayList({bom + "photos", bom + "photos/inner", "photos"}) << bom + "photos/inner" << true;
        // Both names read as "caf" followed by U+FFFD, so the answer cannot tell which folder was
        // meant and neither may be taken.
        QTest::newRow("a replacement character beside a name that is not UTF-8")
            << QByteArrayList({"caf\xef\xbf\xbd", latin1}) << QByteArray("caf\xef\xbf\xbd") << false;
    }

    void aFolderChosenInTheDialogIsTakenByItsBytes()
    {
        QFETCH(QByteArrayList, folders);
        QFETCH(QByteArray, chosen);
        QFETCH(bool, taken);
        TempTree tree;
        for (const QByteArray& folder : folders)
            tree.folder(folder.toStdString());
        // What the dialog answers: the path as it lists it, each part as it
        // shows that part among the entries of the folder above.
        QString answer = QString::fromStdString(tree.root());
        // Grows in step with the answer: bytes holds the real path and answer the path as shown.
        // For "photos/inner" the loop runs twice, and the second listing is that of the folder
        // reached in the first.
        std::string bytes = tree.root();
        for (const QByteArray& part : chosen.split('/')) {
            const QStringList listed = QDir(answer).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            bytes += "/" + part.toStdString();
            const QString shown = QFileInfo(QFile::decodeName(QByteArray::fromStdString(bytes))).fileName();
            // Makes sure that the prepared answer is one a dialog could give: the name has to
            // appear in the folder's listing in just this form.
            QVERIFY2(listed.contains(shown), qPrintable(listed.join(", ")));
            answer += "/" + shown;
        }
        WindowUnderTest form;
        form.editPath->setDirectory("before");
        FolderDialogStandIn::answer(*form.editPath,
                                    [&](const DirectoryEdit::BrowseRequest&) { return std::optional(answer); });
        QTest::mouseClick(form.editPath->button(), Qt::LeftButton);
        if (taken) {
            QCOMPARE(b(form.editPath->directory()), b(tree.path(chosen.toStdString())));
            QCOMPARE(form.StatusBar1->simpleText(), QString("Ready"));
        } else {
            // A refused choice leaves the field as it was, and the status line names the folder
            // above and the ambiguous name as it was shown.
            QCOMPARE(b(form.editPath->directory()), QByteArray("before"));
            QCOMPARE(form.StatusBar1->simpleText(),
                     QString("Folder not taken: more than one name in %1 reads as \"%2\"")
                         .arg(q(tree.root()), answer.section('/', -1)));
        }
    }

    // The real dialog, driven as a user would: where the field's folder has
    // a name that the dialog cannot take as text, it starts in the folder
    // above, never in a namesake; the folder picked from its list is the
    // one taken.
    void theRealDialogStartsInTheFieldsFolderAndGivesThePickedOne()
    {
        TempTree tree;
        tree.folder("caf\xe9");
        tree.folder("caf\xc3\xa9");
        WindowUnderTest form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.editPath->setDirectory(tree.path("caf\xe9"));
        QString startedIn, picked;
        // Queued before the click, because the click does not return until the dialog is closed;
        // the timer fires inside the dialog's own event loop. If no file dialog is active,
        // startedIn stays empty and the comparison below fails.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            startedIn = dialog->directory().absolutePath();
            auto* list = dialog->findChild<QListView*>("listView");
            // The dialog reads its folders on a thread of its own, and
            // lists only the folder whose name is UTF-8.
            QTRY_VERIFY(list && list->model()->rowCount(list->rootIndex()) == 1);
            const QModelIndex only = list->model()->index(0, 0, list->rootIndex());
            picked = only.data().toString();
            list->setCurrentIndex(only);
            auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
            QVERIFY(buttons && buttons->button(QDialogButtonBox::Open));
            // Closing the dialog ends its event loop, and the mouse click further down returns.
            buttons->button(QDialogButtonBox::Open)->click();
        });
        QTest::mouseClick(form.editPath->button(), Qt::LeftButton);
        // The field pointed at the folder ending in the byte E9, so starting in the root shows
        // that the dialog moved up one level rather than into the UTF-8 name.
        QCOMPARE(startedIn, q(tree.root()));
        QCOMPARE(picked, QString::fromUtf8("caf\xc3\xa9"));
        QCOMPARE(b(form.editPath->directory()), b(tree.path("caf\xc3\xa9")));
    }

    void theOpenerIsNeitherWaitedForNorOurChild()
    {
        TempTree tree;
        tree.file("a.jpg");
        tree.file("a.NEF", 1);
        tree.folder("bin");
        const std::string opener = std::string("bin/") + pairsweep::kDesktopOpener;
        {
            // Says who it is, then sleeps far longer than any test runs.
            std::ofstream script(tree.path(opener));
            // The id is written under another name and then renamed, so once "pid" exists it is
            // complete. The exec keeps the shell's process id, which makes the recorded number
            // that of the sleeper.
            script << "#!/bin/sh\necho $$ > '" << tree.path("pid.new") << "'\nmv '" << tree.path("pid.new") << "' '"
                   << tree.path("pid") << "'\nexec sleep 3600\n";
        }
        tree.chmod(opener, 0755);
        // The tree's folder comes first so that this script is the opener found; the system
        // folders are still needed for mv and sleep.
        ScopedEnvironment path("PATH", tree.path("bin") + ":/usr/bin:/bin");

        WindowUnderTest form;
        form.menuOpener = [](const QPoint&) {};
        scanFolder(form, tree.root());
        QTest::mouseClick(form.lbFiles->viewport(), Qt::RightButton, {},
                          form.lbFiles->visualRect(form.lbFiles->model()->index(0, 0)).center());
        form.popupOpenFile->trigger();

        QTRY_VERIFY(tree.exists("pid"));
        pid_t sleeper = 0;
        std::ifstream(tree.path("pid")) >> sleeper;
        // Also guards the calls to kill(): an id of 0 or a negative one would address a whole
        // group of processes.
        QVERIFY(sleeper > 0);
        // The destructor runs on every way out, including the early return of a failed check, so
        // the sleeper does not linger for an hour.
        struct Reap {
            pid_t pid;
            ~Reap() { ::kill(pid, SIGKILL); }
        } reap{sleeper};
        // Back here while the opener still sleeps: it was not waited for.
        QCOMPARE(::kill(sleeper, 0), 0);
        QVERIFY(processState(sleeper) != 'Z');
        // And it is no child of ours, so nothing here has to reap it.
        QCOMPARE(::waitpid(sleeper, nullptr, WNOHANG), pid_t(-1));
        QCOMPARE(errno, ECHILD);
        QVERIFY(parentOf(sleeper) != ::getpid());
    }

private:
    // Filled once in initTestCase(), before the _data functions build their paths from it. The
    // tests only read it, and those that change files make a tree of their own.
    TempTree tree_;
};

WINDOW_TEST_MAIN(WindowMenuTest)
#include "window_menu_test.moc"
