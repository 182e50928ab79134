// The file list's right click and menu, the document opener behind it, and
// folders handed to the window.
#include "windowtest.h"

#include "opener.h"
#include "temptree.h"

#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>

#include <fstream>

#include <unistd.h>

using pairsweep::testing::TempTree;

namespace {

// A window listing five files (paths only; the rows need no files).
struct ListedWindow {
    ListedWindow()
    {
        for (int i = 0; i < 5; ++i)
            form.appendFile({"/photos/IMG_000" + std::to_string(i) + ".jpg", {}});
        form.fileList().settle();
        form.openPopupMenu = [this](const QPoint& position) {
            ++menusOpened;
            form.PopupMenu1->popup(position);  // not modal: the test goes on
            form.PopupMenu1->hide();
        };
        form.openDocument = [this](const std::string& path) {
            opened.push_back(path);
            return true;
        };
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }
    QPoint rowCenter(int row) const { return form.lbFiles->visualRect(form.lbFiles->model()->index(row, 0)).center(); }
    QPoint belowLastRow() const { return rowCenter(4) + QPoint(0, 40); }
    QList<int> selectedRows() const
    {
        QList<int> rows;
        for (const QModelIndex& index : form.lbFiles->selectionModel()->selectedIndexes())
            rows << index.row();
        return rows;
    }
    void rightClick(const QPoint& at) { QTest::mouseClick(form.lbFiles->viewport(), Qt::RightButton, {}, at); }

    TForm1 form;
    int menusOpened = 0;
    std::vector<std::string> opened;
};

}  // namespace

class WindowMenuTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        tree_.folder("folder");
        tree_.file("file.jpg");
        tree_.link("folder", "link");
    }

    void rightReleaseSelectsTheEntryUnderThePointer()
    {
        ListedWindow window;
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
        window.rightClick(window.belowLastRow());
        QCOMPARE(window.selectedRows(), QList<int>({3}));
        QVERIFY(window.form.popupOpenFile->isEnabled());
        window.form.popupOpenDir->trigger();
        QCOMPARE(window.opened, std::vector<std::string>{"/photos/"});
    }

    void otherButtonsDoNothingThroughTheMouseUpHandler()
    {
        ListedWindow window;
        window.form.lbFilesMouseUp(Qt::LeftButton, {}, window.rowCenter(1).x(), window.rowCenter(1).y());
        window.form.lbFilesMouseUp(Qt::MiddleButton, {}, window.rowCenter(2).x(), window.rowCenter(2).y());
        QCOMPARE(window.selectedRows(), QList<int>());
        // The list's own handling of a left click still selects.
        QTest::mouseClick(window.form.lbFiles->viewport(), Qt::LeftButton, {}, window.rowCenter(1));
        QCOMPARE(window.selectedRows(), QList<int>({1}));
        QCOMPARE(window.menusOpened, 0);
    }

    void menuItemsAreDisabledWithoutASelectionAndThenDoNothing()
    {
        ListedWindow window;
        window.rightClick(window.belowLastRow());
        QCOMPARE(window.menusOpened, 1);
        QVERIFY(!window.form.popupOpenFile->isEnabled() && !window.form.popupOpenDir->isEnabled());
        window.form.popupOpenFileClick();
        window.form.popupOpenDirClick();
        QVERIFY(window.opened.empty());

        TForm1 empty;
        empty.openPopupMenu = [&](const QPoint& position) { empty.PopupMenu1->popup(position); };
        empty.show();
        QTest::mouseClick(empty.lbFiles->viewport(), Qt::RightButton, {}, QPoint(10, 10));
        QVERIFY(!empty.popupOpenFile->isEnabled());
        empty.PopupMenu1->hide();
    }

    void openFolderOfAnEntryListedFromTheRootOpensTheRoot()
    {
        ListedWindow window;
        window.form.appendFile({"/IMG_0001.jpg", {}});
        window.form.fileList().settle();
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
        tree.file("it's \"my\" photo\xff.NEF");
        tree.folder("bin");
        {
            std::ofstream script(tree.path(std::string("bin/") + pairsweep::kDesktopOpener));
            script << "#!/bin/sh\n{ echo \"$#\"; printf '%s\\n' \"$1\"; } >> '" << tree.path("log") << "'\n";
        }
        tree.chmod(std::string("bin/") + pairsweep::kDesktopOpener, 0755);
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", q(tree.path("bin") + ":/usr/bin:/bin").toUtf8());

        TForm1 form;
        form.openPopupMenu = [&](const QPoint&) {};
        scanFolder(form, tree.root());
        QTest::mouseClick(form.lbFiles->viewport(), Qt::RightButton, {},
                          form.lbFiles->visualRect(form.lbFiles->model()->index(0, 0)).center());
        form.popupOpenFile->trigger();
        auto log = [&] {
            std::ifstream in(tree.path("log"));
            return QByteArray::fromStdString(std::string(std::istreambuf_iterator<char>(in), {}));
        };
        QTRY_COMPARE(log(), QByteArray::fromStdString("1\n" + tree.path(name) + "\n"));

        // Gone since the scan: nothing is started, nothing is shown.
        QCOMPARE(::unlink(tree.path(name).c_str()), 0);
        form.popupOpenFile->trigger();
        form.popupOpenDir->trigger();
        QTRY_COMPARE(log(), QByteArray::fromStdString("1\n" + tree.path(name) + "\n1\n" + tree.root() + "/\n"));
        qputenv("PATH", oldPath);
    }

    void aMissingOpenerReachesTheErrorBox()
    {
        TempTree tree;
        tree.file("a.jpg");
        tree.file("a.NEF");
        QStringList errors;
        askUnhandledError = [&](const QString&, const QString& text) { return errors << text, true; };
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", q(tree.path("no-such-folder")).toUtf8());

        TForm1 form;
        form.openPopupMenu = [&](const QPoint& position) { form.PopupMenu1->popup(position); };
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        scanFolder(form, tree.root());
        QTest::mouseClick(form.lbFiles->viewport(), Qt::RightButton, {},
                          form.lbFiles->visualRect(form.lbFiles->model()->index(0, 0)).center());
        // Chosen with the keyboard, through the toolkit's own dispatch.
        QTest::keyClick(form.PopupMenu1, Qt::Key_Down);
        QTest::keyClick(form.PopupMenu1, Qt::Key_Return);
        qputenv("PATH", oldPath);

        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.front(), unhandledErrorText(QString("program file not found ") + pairsweep::kDesktopOpener));
        QCOMPARE(listedRows(form).size(), 1);
        QCOMPARE(form.lbFiles->selectionModel()->selectedIndexes().size(), 1);
    }

    void aDeliveredFolderBecomesTheFolderToScan_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("field");
        const QString folder = q(tree_.path("folder"));
        const QString file = q(tree_.path("file.jpg"));
        const QString link = q(tree_.path("link"));
        QTest::newRow("nothing") << QStringList() << "before";
        QTest::newRow("a file") << QStringList({file}) << "before";
        QTest::newRow("a missing path") << QStringList({q(tree_.path("missing"))}) << "before";
        QTest::newRow("a folder then a file") << QStringList({folder, file}) << folder;
        QTest::newRow("a file then a folder") << QStringList({file, folder}) << "before";
        QTest::newRow("a folder with a trailing slash") << QStringList({folder + "/"}) << folder + "/";
        QTest::newRow("a link to a folder") << QStringList({link}) << link;
    }

    void aDeliveredFolderBecomesTheFolderToScan()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, field);
        TForm1 form;
        form.editPath->setDirectory("before");
        form.appendFile({"/kept.jpg", {}});
        form.fileList().settle();
        form.setStatusText("1 JPEG file(s) found. Total file size: 0 bytes");
        form.Clean->setEnabled(false);

        form.FormDropFiles(names);
        QCOMPARE(form.editPath->Directory(), field);
        QCOMPARE(listedRows(form), QStringList({"/kept.jpg"}));
        QCOMPARE(form.StatusBar1->simpleText(), QString("1 JPEG file(s) found. Total file size: 0 bytes"));
        QVERIFY(!form.Clean->isEnabled());
    }

    void theFolderAlreadyShownIsLeftAlone()
    {
        TForm1 form;
        const QString folder = q(tree_.path("folder"));
        form.editPath->setDirectory(folder);
        form.editPath->setCursorPosition(3);
        form.FormDropFiles({folder});
        QCOMPARE(form.editPath->Directory(), folder);
        QCOMPARE(form.editPath->cursorPosition(), 3);
    }

    void aFolderDroppedOnTheWindowIsDelivered()
    {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(q(tree_.path("folder"))), QUrl::fromLocalFile(q(tree_.path("file.jpg")))});
        QDragEnterEvent enter(QPoint(200, 300), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&form, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(200, 300), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&form, &drop);
        QCOMPARE(form.editPath->Directory(), q(tree_.path("folder")));
    }

    void namesGivenAtLaunchArriveOnceTheWindowIsShown()
    {
        TForm1 form;
        form.deliverWhenShown({q(tree_.path("folder")), q(tree_.path("file.jpg"))});
        QCoreApplication::processEvents();
        QCOMPARE(form.editPath->Directory(), QString());
        form.show();
        QTRY_COMPARE(form.editPath->Directory(), q(tree_.path("folder")));
    }

private:
    TempTree tree_;
};

WINDOW_TEST_MAIN(WindowMenuTest)
#include "window_menu_test.moc"
