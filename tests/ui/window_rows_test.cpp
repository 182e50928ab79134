// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Each row of the list as a photographer meets it: spared with Keep This File
// or the Delete key, its name always in view under a long folder, and its
// tooltip with the path, the size, the capture time and the photo.
#include "windowtest.h"

#include "temptree.h"

#include <QMap>
#include <QTimer>

using pairsweep::testing::TempTree;

namespace {

// Three pairs, a.jpg, b.jpg and c.jpg of 1000, 2000 and 3000 bytes, scanned.
struct ThreePairs {
    ThreePairs()
    {
        for (const auto& [name, size] : {std::pair("a", 1000), std::pair("b", 2000), std::pair("c", 3000)}) {
            tree.file(std::string(name) + ".jpg", size);
            tree.file(std::string(name) + ".NEF", 1);
        }
        form.menuOpener = [this](const QPoint& position) {
            form.PopupMenu1->popup(position);  // not modal: the test goes on
            form.PopupMenu1->hide();
        };
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            qFatal("the window was never shown");
        scanFolder(form, tree.root());
        listed = listedRows(form);
    }
    int rowOf(const std::string& name) const { return static_cast<int>(listed.indexOf(q(tree.path(name)))); }
    QPoint rowCenter(int row) const { return form.lbFiles->visualRect(form.lbFiles->model()->index(row, 0)).center(); }
    void rightClick(int row) { QTest::mouseClick(form.lbFiles->viewport(), Qt::RightButton, {}, rowCenter(row)); }
    TempTree tree;
    WindowUnderTest form;
    QStringList listed;
};

}  // namespace

class WindowRowsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void keepThisFileTakesTheRowOffAndLeavesItsFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("the menu's Keep This File") << "menu";
        QTest::newRow("the Delete key") << "Delete";
    }

    void keepThisFileTakesTheRowOffAndLeavesItsFile()
    {
        QFETCH(QString, how);
        ThreePairs pairs;
        WindowUnderTest& form = pairs.form;
        const int b = pairs.rowOf("b.jpg");
        pairs.rightClick(b);
        QVERIFY(form.popupKeepFile->isEnabled());
        if (how == "menu") {
            form.popupKeepFile->trigger();
        } else {
            form.lbFiles->setFocus();
            QTest::keyClick(form.lbFiles, Qt::Key_Delete);
        }

        QStringList left = pairs.listed;
        left.removeAt(b);
        QCOMPARE(listedRows(form), left);
        QCOMPARE(form.StatusBar1->simpleText(),
                 QString("2 JPEG file(s) found. Total file size: 3.91 KB. 1 JPEG file(s) "
                         "kept: off the list, and left untouched"));
        QVERIFY(pairs.tree.exists("b.jpg"));
        // What Clean would take now.
        QVERIFY(form.deleteConfirmationDetails().startsWith("2 JPEG file(s), 3.91 KB, found in "));

        // Clean takes what is left, and only that.
        form.confirmation = [] { return DeleteAnswer::Yes; };
        QTest::mouseClick(form.Clean, Qt::LeftButton);
        QCOMPARE(form.StatusBar1->simpleText(), QString("2 JPEG file(s) deleted"));
        QVERIFY(pairs.tree.exists("b.jpg"));
        QVERIFY(!pairs.tree.exists("a.jpg") && !pairs.tree.exists("c.jpg"));
    }

    // Delete pressed again and again spares one row after another: the next
    // row is selected each time, and the count follows.
    void theDeleteKeyGoesOnWithTheNextRow()
    {
        ThreePairs pairs;
        WindowUnderTest& form = pairs.form;
        form.lbFiles->setFocus();
        form.lbFiles->selectionModel()->setCurrentIndex(form.lbFiles->model()->index(0, 0),
                                                        QItemSelectionModel::ClearAndSelect);
        QTest::keyClick(form.lbFiles, Qt::Key_Delete);
        QTest::keyClick(form.lbFiles, Qt::Key_Delete);
        QCOMPARE(listedRows(form), pairs.listed.mid(2));
        const QMap<QString, QString> sizes{{"a.jpg", "1000 bytes"}, {"b.jpg", "1.95 KB"}, {"c.jpg", "2.93 KB"}};
        QCOMPARE(form.StatusBar1->simpleText().section(". ", 0, 1),
                 "1 JPEG file(s) found. Total file size: " + sizes.value(pairs.listed.at(2).section('/', -1)));
        QVERIFY(form.StatusBar1->simpleText().endsWith("2 JPEG file(s) kept: off the list, and left untouched"));
        QTest::keyClick(form.lbFiles, Qt::Key_Delete);
        QCOMPARE(form.lbFiles->model()->rowCount(), 0);
        QCOMPARE(form.StatusBar1->simpleText(), QString("0 JPEG file(s) found. Total file size: 0 bytes. 3 JPEG "
                                                        "file(s) kept: off the list, and left untouched"));
        // With nothing selected, Delete does nothing.
        QTest::keyClick(form.lbFiles, Qt::Key_Delete);
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
            QVERIFY(pairs.tree.exists(name));
    }

    void withoutASelectionKeepThisFileIsDisabledAndDoesNothing()
    {
        ThreePairs pairs;
        WindowUnderTest& form = pairs.form;
        const QString status = form.StatusBar1->simpleText();
        QTest::mouseClick(form.lbFiles->viewport(), Qt::RightButton, {}, pairs.rowCenter(2) + QPoint(0, 60));
        QVERIFY(!form.popupKeepFile->isEnabled());
        form.popupKeepFile->setEnabled(true);
        form.popupKeepFile->trigger();
        QCOMPARE(listedRows(form), pairs.listed);
        QCOMPARE(form.StatusBar1->simpleText(), status);
    }
};

WINDOW_TEST_MAIN(WindowRowsTest)
#include "window_rows_test.moc"
