// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The window while the file system keeps it waiting, as a slow card or share
// does: run with the failing-calls library preloaded, which makes reading a
// chosen folder slow.
#include "windowtest.h"

#include "temptree.h"

#include <QLabel>
#include <QTimer>

using pairsweep::testing::TempTree;

class WindowSlowCardTest : public QObject {
    Q_OBJECT

private slots:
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
        });
        form.StatusBar1->installEventFilter(&watch);
        ticks.start(50);
        form.editPath->setDirectory(tree.path("card"));
        scanning = true;
        QTest::mouseClick(form.Scan, Qt::LeftButton);
        scanning = false;

        QVERIFY2(repaintsWhileWaiting >= 3, qPrintable(QString::number(repaintsWhileWaiting)));
        QCOMPARE(shownWhileWaiting, "Scanning " + q(tree.path("card")) + "/");
        QCOMPARE(form.files->count(), std::size_t{3});
        QCOMPARE(form.StatusBar1->simpleText(), QString("3 JPEG file(s) found. Total file size: 0 bytes"));
        QVERIFY(form.Clean->isEnabled());
    }
};

WINDOW_TEST_MAIN(WindowSlowCardTest)
#include "window_slow_card_test.moc"
