// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The window while the file system keeps it waiting, as a slow card or share
// does: run with the failing-calls library preloaded, which makes reading a
// chosen folder slow, and holds removals until the test lets them through.
#include "windowtest.h"

#include "windowtexts.h"

#include "removalgate.h"
#include "temptree.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>

#include <optional>
#include <string>
#include <vector>

using pairsweep::testing::RemovalGate;
using pairsweep::testing::TempTree;

namespace {

// A folder of pairs p0..p(count-1), with the window showing it scanned and
// Yes as the answer to the delete confirmation.
struct ScannedPairs {
    explicit ScannedPairs(int count)
    {
        for (int i = 0; i < count; ++i) {
            tree.file("p" + std::to_string(i) + ".jpg");
            tree.file("p" + std::to_string(i) + ".NEF", 1);
        }
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            qFatal("the window was never shown");
        scanFolder(form, tree.root());
        listed = listedRows(form);
        form.confirmation = [] { return DeleteAnswer::Yes; };
    }
    int jpegFilesLeft() const
    {
        int left = 0;
        for (const QString& row : listed)
            left += tree.exists(row.section('/', -1).toStdString());
        return left;
    }
    // The listed files not deleted yet: at their names, or taken from them
    // by the pass and not yet gone.
    int jpegFilesNotDeleted() const
    {
        int left = jpegFilesLeft();
        for (const std::string& entry : pairsweep::testing::directoryOrder(tree.root()))
            if (entry.starts_with(".pairsweep-aside-"))
                left += static_cast<int>(pairsweep::testing::directoryOrder(tree.path(entry)).size());
        return left;
    }
    TempTree tree;
    WindowUnderTest form;
    QStringList listed;
};

// The controls that take the user's input, by name, enabled or not.
QStringList enabledControls(WindowUnderTest& form)
{
    QStringList enabled;
    const std::vector<std::pair<const char*, QWidget*>> controls{{"editPath", form.editPath},
                                                                 {"browse", form.editPath->button()},
                                                                 {"cbSubfolders", form.cbSubfolders},
                                                                 {"comboExtension", form.comboExtension},
                                                                 {"cbMatchCase", form.cbMatchCase},
                                                                 {"Scan", form.Scan},
                                                                 {"Clean", form.Clean},
                                                                 {"lbFiles", form.lbFiles}};
    for (const auto& [name, control] : controls)
        if (control->isEnabled())
            enabled << name;
    return enabled;
}

const QStringList kAllControls{"editPath",    "browse", "cbSubfolders", "comboExtension",
                               "cbMatchCase", "Scan",   "Clean",        "lbFiles"};

// Lets every removal through however a step that holds them ends, so that
// a failed check cannot leave Clean waiting for ever.
struct OpensAtEnd {
    RemovalGate& gate;
    ~OpensAtEnd() { gate.open(); }
};

}  // namespace

class WindowSlowCardTest : public QObject {
    Q_OBJECT

private slots:
    // A card whose folder fails part way through its reading, as when it is
    // pulled, is named with the system's reason, never taken for a folder
    // that holds less.
    void aFolderWhoseReadingFailsIsNamedWithTheSystemsReason_data()
    {
        QTest::addColumn<bool>("fromAbove");
        QTest::newRow("below the folder scanned") << true;
        QTest::newRow("the folder scanned") << false;
    }

    void aFolderWhoseReadingFailsIsNamedWithTheSystemsReason()
    {
        QFETCH(bool, fromAbove);
        TempTree tree;
        tree.folder("card");
        for (const char* name : {"a", "b", "c", "d"}) {
            tree.file("card/" + std::string(name) + ".jpg");
            tree.file("card/" + std::string(name) + ".NEF", 1);
        }
        const ScopedEnvironment failing("PAIRSWEEP_FAIL_READDIR_IN", tree.path("card"));
        const ScopedEnvironment after("PAIRSWEEP_FAIL_READDIR_AFTER", "4");
        WindowUnderTest form;
        form.cbSubfolders->setChecked(true);
        scanFolder(form, fromAbove ? tree.root() : tree.path("card"));
        const QString card = q(tree.path("card"));
        QVERIFY2(form.StatusBar1->simpleText().endsWith(
                     ". 1 folder(s) could not be read: " + card
                     + (fromAbove ? ": Input/output error" : " cannot be read (Input/output error)")),
                 qPrintable(form.StatusBar1->simpleText()));
        QVERIFY(form.StatusBar1->simpleText().contains(QRegularExpression("^\\d+ JPEG file\\(s\\) found\\. ")));
        QCOMPARE(form.StatusBar1->toolTip(), "Folders that could not be read:\n" + card + ": Input/output error");
    }

    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // A scan waiting on a slow folder keeps the window painted and its
    // status line current, and lists the folder's files when they come.
    void aScanWaitingOnASlowFolderKeepsTheWindowPainted()
    {
        TempTree tree;
        tree.folder("card");
        for (const char* name : {"a", "b", "c"}) {
            tree.file("card/" + std::string(name) + ".jpg");
            tree.file("card/" + std::string(name) + ".NEF", 1);
        }
        // Each of its eight entries ("." and ".." included) takes 100 ms.
        const ScopedEnvironment slowFolder("PAIRSWEEP_SLOW_READDIR_IN", tree.path("card"));
        const ScopedEnvironment slowness("PAIRSWEEP_SLOW_READDIR_MS", "100");
        WindowUnderTest form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        struct Watch : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                paints += event->type() == QEvent::Paint;
                return false;
            }
        } watch;
        bool scanning = false;
        int repaintsWhileWaiting = 0;
        QString shownWhileWaiting;
        QStringList enabledWhileWaiting = kAllControls;
        QTimer ticks;
        connect(&ticks, &QTimer::timeout, &form, [&] {
            if (!scanning)
                return;
            // A part of the window comes into view again and must be painted.
            if (watch.paints > 0)
                ++repaintsWhileWaiting;
            watch.paints = 0;
            form.StatusBar1->update();
            shownWhileWaiting = form.StatusBar1->findChild<QLabel*>("StatusBar1Text")->text();
            enabledWhileWaiting = enabledControls(form);
        });
        form.StatusBar1->installEventFilter(&watch);
        ticks.start(50);
        form.editPath->setDirectory(tree.path("card"));
        scanning = true;
        QTest::mouseClick(form.Scan, Qt::LeftButton);
        scanning = false;

        QVERIFY2(repaintsWhileWaiting >= 3, qPrintable(QString::number(repaintsWhileWaiting)));
        QCOMPARE(shownWhileWaiting, "Scanning " + q(tree.path("card")) + "/");
        // While it waits the window takes no input, and shows it.
        QCOMPARE(enabledWhileWaiting, QStringList());
        QCOMPARE(form.files->count(), std::size_t{3});
        QCOMPARE(form.StatusBar1->simpleText(), QString("3 JPEG file(s) found. Total file size: 0 bytes"));
        QCOMPARE(enabledControls(form), kAllControls);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // While a removal takes its time, the window answers at once: it
    // repaints, the status line tells how far Clean is and the list loses
    // its rows as their files go, and its controls show that they take no
    // input, which nothing the user does reaches. Afterwards all is as it
    // was, the focus included.
    void cleanTellsHowFarItIsAndTakesNoInputMeanwhile()
    {
        ScannedPairs pairs(6);
        WindowUnderTest& form = pairs.form;
        const QString field = form.editPath->text();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.Clean->setFocus();
        RemovalGate gate;

        QString statusAtStart, statusAfterOne, captionMeanwhile;
        QStringList rowsAtStart, rowsAfterOne, enabledMeanwhile = kAllControls, errors;
        std::optional<Qt::CursorShape> cursor;
        int ticksWhileHeld = 0, paintsWhileHeld = 0, asked = 0, menus = 0;
        int leftAtStart = -1;
        bool arrived = false;
        // Had a click gone through, its error would be reported here, not in
        // a box that waits for an answer.
        ScopedValue<decltype(TestApplication::errorBox)> errorBox(
            application().errorBox, [&](const QString&, const QString& text) { return errors << text, true; });
        form.menuOpener = [&](const QPoint&) { ++menus; };
        struct Paints : QObject {
            int count = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                count += event->type() == QEvent::Paint;
                return false;
            }
        } paints;
        form.lbFiles->viewport()->installEventFilter(&paints);

        QTimer::singleShot(0, &form, [&] {
            const OpensAtEnd opens{gate};
            // The first file (the last listed) is in hand; its removal waits.
            arrived = gate.waitForArrival();
            if (!arrived)
                return;
            leftAtStart = pairs.jpegFilesNotDeleted();
            QTest::qWait(100);
            statusAtStart = form.StatusBar1->simpleText();
            rowsAtStart = listedRows(form);
            enabledMeanwhile = enabledControls(form);
            captionMeanwhile = form.Clean->text();
            if (const QCursor* busy = QApplication::overrideCursor())
                cursor = busy->shape();
            // The window's thread handles its events while the removal waits.
            QTimer ticks;
            connect(&ticks, &QTimer::timeout, [&] { ++ticksWhileHeld; });
            ticks.start(10);
            paints.count = 0;
            form.lbFiles->viewport()->update();
            form.confirmation = [&] { return ++asked, DeleteAnswer::Cancel; };
            // A click on Scan would clear the list the pass is reading;
            // typing, a row click and the menu key do nothing. Clean, which
            // reads Stop, is left alone here.
            QTest::mouseClick(form.Scan, Qt::LeftButton);
            QTest::keyClicks(form.editPath, "typed");
            QTest::keyClick(form.cbSubfolders, Qt::Key_Space);
            QTest::mouseClick(form.lbFiles->viewport(), Qt::LeftButton, {},
                              form.lbFiles->visualRect(form.lbFiles->model()->index(1, 0)).center());
            QTest::keyClick(form.lbFiles, Qt::Key_Menu);
            QTest::qWait(200);
            ticks.stop();
            paintsWhileHeld = paints.count;

            // The second file in hand, the first gone and told.
            gate.letOneThrough();
            if (!gate.waitForArrival()
                || !QTest::qWaitFor([&] { return form.StatusBar1->simpleText() != statusAtStart; }))
                return;
            statusAfterOne = form.StatusBar1->simpleText();
            rowsAfterOne = listedRows(form);
        });
        QTest::mouseClick(form.Clean, Qt::LeftButton);
        form.lbFiles->viewport()->removeEventFilter(&paints);

        QVERIFY(arrived);
        QCOMPARE(leftAtStart, 6);
        QCOMPARE(statusAtStart, QString("Deleting JPEG files: 0 of 6 done"));
        QCOMPARE(rowsAtStart, pairs.listed);
        // Only Stop takes a press, and the pointer shows a window at work
        // that still takes one.
        QCOMPARE(enabledMeanwhile, QStringList({"Clean"}));
        QCOMPARE(captionMeanwhile, QString("Stop"));
        QCOMPARE(cursor, std::optional<Qt::CursorShape>(Qt::BusyCursor));
        QVERIFY2(ticksWhileHeld >= 10, qPrintable(QString::number(ticksWhileHeld)));
        QVERIFY(paintsWhileHeld >= 1);
        // The pass goes from the last row up.
        QCOMPARE(statusAfterOne, QString("Deleting JPEG files: 1 of 6 done"));
        QCOMPARE(rowsAfterOne, pairs.listed.mid(0, 5));
        QCOMPARE(menus, 0);
        QCOMPARE(asked, 0);
        QCOMPARE(errors, QStringList());
        QCOMPARE(form.editPath->text(), field);
        QVERIFY(!form.cbSubfolders->isChecked());

        QCOMPARE(form.StatusBar1->simpleText(), QString("6 JPEG file(s) deleted"));
        QCOMPARE(form.lbFiles->model()->rowCount(), 0);
        QCOMPARE(pairs.jpegFilesLeft(), 0);
        for (int i = 0; i < 6; ++i)
            QVERIFY(pairs.tree.exists("p" + std::to_string(i) + ".NEF"));
        // Once Clean is over, the window takes input again, where it did.
        QCOMPARE(enabledControls(form), kAllControls);
        QCOMPARE(form.focusWidget(), static_cast<QWidget*>(form.Clean));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QTest::mouseClick(form.Scan, Qt::LeftButton);
        QCOMPARE(form.StatusBar1->simpleText(), QString("0 JPEG file(s) found. Total file size: 0 bytes"));
    }

    // Stop, or Escape, during Clean: the file in hand finishes its step (its
    // removal waits at the gate as the press comes), and the pass ends
    // there; the files not reached stay, listed and untouched.
    void stopEndsCleanAfterTheFileInHand_data()
    {
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("letThrough");  // removals let through before the press
        QTest::newRow("Stop with the first file in hand") << "Stop" << 0;
        QTest::newRow("Stop with the third file in hand") << "Stop" << 2;
        QTest::newRow("Escape with the focus on Stop") << "Escape on Stop" << 1;
        QTest::newRow("Escape anywhere in the window") << "Escape" << 1;
    }

    void stopEndsCleanAfterTheFileInHand()
    {
        QFETCH(QString, press);
        QFETCH(int, letThrough);
        ScannedPairs pairs(6);
        WindowUnderTest& form = pairs.form;
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.Clean->setFocus();
        RemovalGate gate;
        bool pressed = false;
        int inHand = -1;
        QString caption;
        QTimer::singleShot(0, &form, [&] {
            const OpensAtEnd opens{gate};
            for (int i = 0; i < letThrough; ++i) {
                if (!gate.waitForArrival())
                    return;
                gate.letOneThrough();
            }
            if (!gate.waitForArrival())
                return;
            inHand = pairs.jpegFilesNotDeleted();
            caption = form.Clean->text();
            if (press == "Stop")
                QTest::mouseClick(form.Clean, Qt::LeftButton);
            else if (press == "Escape on Stop")
                QTest::keyClick(form.Clean, Qt::Key_Escape);
            else
                QTest::keyClick(form.lbFiles, Qt::Key_Escape);
            pressed = true;
        });
        QTest::mouseClick(form.Clean, Qt::LeftButton);

        QVERIFY(pressed);
        QCOMPARE(caption, QString("Stop"));
        QCOMPARE(inHand, 6 - letThrough);
        const int gone = letThrough + 1;
        QCOMPARE(form.StatusBar1->simpleText(), QString("%1 JPEG file(s) deleted. Stopped: %2 listed file(s) left as "
                                                        "they were")
                                                    .arg(gone)
                                                    .arg(6 - gone));
        QCOMPARE(listedRows(form), pairs.listed.mid(0, 6 - gone));
        QCOMPARE(pairs.jpegFilesLeft(), 6 - gone);
        QCOMPARE(pairs.jpegFilesNotDeleted(), 6 - gone);
        for (int i = 0; i < 6; ++i)
            QVERIFY(pairs.tree.exists("p" + std::to_string(i) + ".NEF"));
        QCOMPARE(form.Clean->text(), QString("Clean"));
        QCOMPARE(enabledControls(form), kAllControls);
        // Clean takes the rest.
        QTest::mouseClick(form.Clean, Qt::LeftButton);
        QCOMPARE(form.StatusBar1->simpleText(), QString("%1 JPEG file(s) deleted").arg(6 - gone));
        QCOMPARE(pairs.jpegFilesLeft(), 0);
    }

    // Once Clean has run long enough to tell, it says about how long it
    // still takes.
    void cleanTellsTheTimeLeftOnceItCanBeEstimated()
    {
        ScannedPairs pairs(8);
        WindowUnderTest& form = pairs.form;
        const ScopedEnvironment slow("PAIRSWEEP_SLOW_REMOVALS_MS", "200");
        QStringList texts;
        connect(form.StatusBar1, &StatusLine::simpleTextChanged, &form, [&](const QString& text) { texts << text; });
        QTest::mouseClick(form.Clean, Qt::LeftButton);
        QCOMPARE(form.StatusBar1->simpleText(), QString("8 JPEG file(s) deleted"));
        // Each file takes two slowed calls (its withdrawal and its removal).
        const QStringList estimated =
            texts.filter(QRegularExpression("^Deleting JPEG files: [1-7] of 8 done, about "
                                            "[0-9]+ s left$"));
        QVERIFY2(!estimated.isEmpty(), qPrintable(texts.join('\n')));
        QVERIFY2(!texts.front().contains("left"), qPrintable(texts.front()));
    }

    // The time left as the progress text gives it.
    void theTimeLeftIsRoundedAsAnEstimate_data()
    {
        QTest::addColumn<long long>("milliseconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("under a second") << 300LL << "about 1 s left";
        QTest::newRow("seconds") << 7200LL << "about 8 s left";
        QTest::newRow("ten seconds") << 10000LL << "about 10 s left";
        QTest::newRow("to five seconds") << 38100LL << "about 40 s left";
        QTest::newRow("below a minute") << 57000LL << "about 55 s left";
        QTest::newRow("a minute") << 60000LL << "about 1 min left";
        QTest::newRow("minutes") << 200000LL << "about 3 min left";
    }

    void theTimeLeftIsRoundedAsAnEstimate()
    {
        QFETCH(long long, milliseconds);
        QFETCH(QString, text);
        QCOMPARE(timeLeftText(milliseconds), text);
    }

    // Closing the window during Clean finishes the file in hand and stops
    // there; the files not yet reached stay, and stay listed.
    void closingTheWindowDuringCleanStopsAfterTheFileInHand()
    {
        ScannedPairs pairs(5);
        WindowUnderTest& form = pairs.form;
        RemovalGate gate;
        bool closedWithSecondInHand = false;
        QTimer::singleShot(0, &form, [&] {
            const OpensAtEnd opens{gate};
            if (!gate.waitForArrival())
                return;
            gate.letOneThrough();
            if (!gate.waitForArrival())
                return;
            closedWithSecondInHand = form.close();
        });
        QTest::mouseClick(form.Clean, Qt::LeftButton);

        QVERIFY(closedWithSecondInHand);
        QVERIFY(!form.isVisible());
        QCOMPARE(form.StatusBar1->simpleText(),
                 QString("2 JPEG file(s) deleted. Stopped: 3 listed file(s) left as they were"));
        QCOMPARE(listedRows(form), pairs.listed.mid(0, 3));
        QCOMPARE(pairs.jpegFilesLeft(), 3);
        for (const QString& gone : pairs.listed.mid(3))
            QVERIFY(!pairs.tree.exists(gone.section('/', -1).toStdString()));
    }
};

WINDOW_TEST_MAIN(WindowSlowCardTest)
#include "window_slow_card_test.moc"
