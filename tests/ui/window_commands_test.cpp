// Scan and Clean driven from the real window, offscreen.
#include "windowtest.h"

#include "temptree.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

using pairsweep::testing::TempTree;

namespace {

// Every status text the window shows, in order.
struct StatusLog {
    explicit StatusLog(TForm1& form) : spy(form.StatusBar1, &StatusLine::simpleTextChanged) {}
    QStringList texts() const
    {
        QStringList all;
        for (const QList<QVariant>& call : spy)
            all << call.at(0).toString();
        return all;
    }
    QSignalSpy spy;
};

// Two pairs of 1,000,000 and 2,000,000 bytes, one JPEG without a companion.
struct TwoPairs {
    TwoPairs()
    {
        tree.file("a.jpg", 1000000);
        tree.file("a.NEF");
        tree.file("b.jpg", 2000000);
        tree.file("b.NEF");
        tree.file("c.jpg");
        tree.file("c.CR2");
    }
    TempTree tree;
};

}  // namespace

class WindowCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void scanListsPairsAndEnablesClean()
    {
        TwoPairs pairs;
        TForm1 form;
        StatusLog log(form);
        scanFolder(form, pairs.tree.root());

        QStringList rows = listedRows(form);
        rows.sort();
        QCOMPARE(rows, QStringList({q(pairs.tree.path("a.jpg")), q(pairs.tree.path("b.jpg"))}));
        QVERIFY(form.Clean->isEnabled());
        QCOMPARE(form.TotalSize, std::int64_t{3000000});
        QCOMPARE(log.texts(), QStringList({"Scanning " + q(pairs.tree.root()) + "/",
                                           "2 JPEG file(s) found. Total file size: 2.86 MB"}));
        // The label may take a moment to catch up, but shows the last text.
        QTRY_COMPARE(form.StatusBar1->findChild<QLabel*>("StatusBar1Text")->text(),
                     QString("2 JPEG file(s) found. Total file size: 2.86 MB"));
    }

    void scanOfAMissingFolderListsNothingAndDisablesClean()
    {
        TempTree tree;
        TForm1 form;
        form.cbSubfolders->setChecked(true);
        scanFolder(form, tree.path("absent"));
        QCOMPARE(form.lbFiles->model()->rowCount(), 0);
        QVERIFY(!form.Clean->isEnabled());
        QCOMPARE(form.StatusBar1->simpleText(), QString("0 JPEG file(s) found. Total file size: 0 bytes"));
    }

    void emptyFieldScansTheRootFolder()
    {
        // Subfolders off: only "/" itself is read, never the whole disk.
        TForm1 form;
        StatusLog log(form);
        QTest::mouseClick(form.Scan, Qt::LeftButton);
        QCOMPARE(log.texts().value(0), QString("Scanning /"));
        QCOMPARE(log.texts().size(), 2);
        for (const QString& row : listedRows(form))
            QCOMPARE(row.lastIndexOf('/'), 0);
        QCOMPARE(form.Clean->isEnabled(), form.lbFiles->model()->rowCount() > 0);
    }

    void aSecondScanClearsTheListBeforeListingAnew()
    {
        TwoPairs first;
        TempTree second;
        second.file("z.jpg", 10);
        second.file("z.NEF");

        TForm1 form;
        scanFolder(form, first.tree.root());
        QCOMPARE(form.lbFiles->model()->rowCount(), 2);

        int rowsWhenScanBegan = -1;
        connect(form.StatusBar1, &StatusLine::simpleTextChanged, &form, [&] {
            if (rowsWhenScanBegan < 0)
                rowsWhenScanBegan = form.lbFiles->model()->rowCount();
        });
        scanFolder(form, second.root());
        QCOMPARE(rowsWhenScanBegan, 0);
        QCOMPARE(listedRows(form), QStringList({q(second.path("z.jpg"))}));
        QCOMPARE(form.TotalSize, std::int64_t{10});
        QCOMPARE(form.StatusBar1->simpleText(), QString("1 JPEG file(s) found. Total file size: 10 bytes"));
    }

    void cleanThenCancelChangesNothing()
    {
        TwoPairs pairs;
        TForm1 form;
        scanFolder(form, pairs.tree.root());
        const QStringList before = listedRows(form);
        const QString status = form.StatusBar1->simpleText();

        int asked = 0;
        form.confirmDelete = [&] { return ++asked, false; };
        QTest::mouseClick(form.Clean, Qt::LeftButton);
        QCOMPARE(asked, 1);
        QCOMPARE(listedRows(form), before);
        QCOMPARE(form.StatusBar1->simpleText(), status);
        QVERIFY(form.Clean->isEnabled());
        QVERIFY(pairs.tree.exists("a.jpg") && pairs.tree.exists("b.jpg"));
    }

    void cleanThenYesDeletesTheListedFilesOnly()
    {
        TwoPairs pairs;
        TForm1 form;
        scanFolder(form, pairs.tree.root());
        // A changed extension after the scan does not change what is deleted.
        form.comboExtension->setEditText("CR2");

        form.confirmDelete = [] { return true; };
        QTest::mouseClick(form.Clean, Qt::LeftButton);
        QCOMPARE(form.lbFiles->model()->rowCount(), 0);
        QCOMPARE(form.StatusBar1->simpleText(), QString("2 JPEG file(s) deleted"));
        QVERIFY(form.Clean->isEnabled());
        QVERIFY(!pairs.tree.exists("a.jpg") && !pairs.tree.exists("b.jpg"));
        for (const char* kept : {"a.NEF", "b.NEF", "c.jpg", "c.CR2"})
            QVERIFY2(pairs.tree.exists(kept), kept);
        QCOMPARE(form.TotalSize, std::int64_t{3000000});
    }

    void cleanOnTheEmptyStartingListSaysZeroDeleted()
    {
        TForm1 form;
        form.confirmDelete = [] { return true; };
        QTest::mouseClick(form.Clean, Qt::LeftButton);
        QCOMPARE(form.StatusBar1->simpleText(), QString("0 JPEG file(s) deleted"));
    }

    void aSecondCleanRetriesExactlyTheEntriesLeft()
    {
        TwoPairs pairs;
        TForm1 form;
        scanFolder(form, pairs.tree.root());
        // Someone put a folder where b.jpg was: it cannot be unlinked.
        QCOMPARE(::unlink(pairs.tree.path("b.jpg").c_str()), 0);
        pairs.tree.folder("b.jpg");

        form.confirmDelete = [] { return true; };
        QTest::mouseClick(form.Clean, Qt::LeftButton);
        QCOMPARE(listedRows(form), QStringList({q(pairs.tree.path("b.jpg"))}));
        QCOMPARE(form.StatusBar1->simpleText(), QString("1 JPEG file(s) deleted"));
        QVERIFY(pairs.tree.exists("b.jpg"));

        QCOMPARE(::rmdir(pairs.tree.path("b.jpg").c_str()), 0);
        pairs.tree.file("b.jpg");
        QTest::mouseClick(form.Clean, Qt::LeftButton);
        QCOMPARE(form.lbFiles->model()->rowCount(), 0);
        QCOMPARE(form.StatusBar1->simpleText(), QString("1 JPEG file(s) deleted"));
        QVERIFY(!pairs.tree.exists("b.jpg"));
    }

    void theRealConfirmationAsksYesOrCancel_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("Return takes Yes") << int(Qt::Key_Return) << true;
        QTest::newRow("Escape takes Cancel") << int(Qt::Key_Escape) << false;
    }

    void theRealConfirmationAsksYesOrCancel()
    {
        QFETCH(int, key);
        QFETCH(bool, deleted);
        TwoPairs pairs;
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        scanFolder(form, pairs.tree.root());

        QString seen;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                seen = "no message box";
                return;
            }
            QAbstractButton* yes = box->button(QMessageBox::Yes);
            QAbstractButton* cancel = box->button(QMessageBox::Cancel);
            seen = box->windowTitle() + "|" + box->text() + "|" + QString::number(box->icon()) + "|"
                   + QString::number(box->buttons().size()) + "|"
                   + (yes && cancel && yes->mapToGlobal(QPoint()).x() < cancel->mapToGlobal(QPoint()).x()
                          ? "Yes before Cancel"
                          : "wrong buttons")
                   + "|" + (box->defaultButton() == yes ? "Yes default" : "other default");
            QTest::keyClick(box, Qt::Key(key));
        });
        QTest::mouseClick(form.Clean, Qt::LeftButton);
        QCOMPARE(seen, QString("Delete Files?|Are you sure you want to delete the listed JPEG files?\n\n"
                               "This operation cannot be undone.|%1|2|Yes before Cancel|Yes default")
                           .arg(int(QMessageBox::Question)));
        QCOMPARE(!pairs.tree.exists("a.jpg"), deleted);
        QCOMPARE(form.lbFiles->model()->rowCount(), deleted ? 0 : 2);
    }

    void aNameThatIsNotUtf8IsShownReadablyAndStillDeleted()
    {
        TempTree tree;
        const std::string name = "IMG\xff_1.jpg";
        tree.file(name);
        tree.file("IMG\xff_1.NEF");
        TForm1 form;
        scanFolder(form, tree.root());
        QCOMPARE(listedRows(form), QStringList({q(tree.root()) + "/IMG\uFFFD_1.jpg"}));
        QCOMPARE(form.fileAt(0).path, tree.path(name));

        form.confirmDelete = [] { return true; };
        QTest::mouseClick(form.Clean, Qt::LeftButton);
        QVERIFY(!tree.exists(name));
        QVERIFY(tree.exists("IMG\xff_1.NEF"));
    }

    void scanClickedAgainMidScanRunsWholeAndTheFirstCarriesOn()
    {
        TempTree tree;
        tree.file("top.jpg");
        tree.file("top.NEF");
        tree.folder("sub");
        tree.file("sub/s.jpg");
        tree.file("sub/s.NEF");
        TempTree other;
        other.file("o.jpg", 5);
        other.file("o.NEF");

        TForm1 form;
        form.cbSubfolders->setChecked(true);
        form.editPath->setDirectory(q(tree.root()));
        bool clicked = false;
        connect(form.StatusBar1, &StatusLine::simpleTextChanged, &form, [&](const QString& text) {
            if (clicked || !text.endsWith(" ... "))
                return;
            clicked = true;
            // Handled while the running scan lets events through.
            form.editPath->setDirectory(q(other.root()));
            QTimer::singleShot(0, form.Scan, [&] { QTest::mouseClick(form.Scan, Qt::LeftButton); });
        });
        QTest::mouseClick(form.Scan, Qt::LeftButton);

        QCOMPARE(listedRows(form), QStringList({q(other.path("o.jpg")), q(tree.path("sub/s.jpg"))}));
        QCOMPARE(form.TotalSize, std::int64_t{5});
        QVERIFY(form.Clean->isEnabled());
        QCOMPARE(form.StatusBar1->simpleText(), QString("2 JPEG file(s) found. Total file size: 5 bytes"));
    }

    void closingTheWindowMidScanStopsTheWalk()
    {
        TempTree tree;
        for (int i = 0; i < 20; ++i) {
            tree.folder("f" + std::to_string(i));
            tree.file("f" + std::to_string(i) + "/p.jpg");
            tree.file("f" + std::to_string(i) + "/p.NEF");
        }
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.cbSubfolders->setChecked(true);
        form.editPath->setDirectory(q(tree.root()));
        StatusLog log(form);
        bool closed = false;
        connect(form.StatusBar1, &StatusLine::simpleTextChanged, &form, [&](const QString& text) {
            if (!closed && text.endsWith(" ... ")) {
                closed = true;
                QTimer::singleShot(0, &form, &QWidget::close);
            }
        });
        QTest::mouseClick(form.Scan, Qt::LeftButton);
        QVERIFY(!form.isVisible());
        // Stopped at the first subfolder: its text, nothing after it.
        QCOMPARE(log.texts().size(), 3);
        QVERIFY(log.texts().last().endsWith(" ... "));
        QCOMPARE(form.lbFiles->model()->rowCount(), 0);
    }
};

WINDOW_TEST_MAIN(WindowCommandsTest)
#include "window_commands_test.moc"
