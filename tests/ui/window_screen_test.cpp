// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The window on the screen it opens on, run once for each screen and scale
// factor that ctest sets up (a 1366x768 laptop screen at scale 1, 1.5 and 2,
// with window frames): it opens at the design's size, centred, where that
// fits, and as large as fits otherwise, frame and status line on screen.
#include "windowtest.h"

#include <QScreen>
#include <QWindow>

#include <cmath>

class WindowScreenTest : public QObject {
    Q_OBJECT

private slots:
    void opensWithinTheScreenItOpensOn()
    {
        WindowUnderTest form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QMargins frame = form.windowHandle()->frameMargins();
        QVERIFY2(!frame.isNull(), "the screen test runs with window frames");
        const QRect available = form.screen()->availableGeometry();
        // Until the frame is known the window is placed by its client area;
        // then it is fitted once more.
        QTRY_VERIFY2(available.contains(form.frameGeometry()), qPrintable(QString("frame %1,%2 %3x%4")
                                                                              .arg(form.frameGeometry().x())
                                                                              .arg(form.frameGeometry().y())
                                                                              .arg(form.frameGeometry().width())
                                                                              .arg(form.frameGeometry().height())));

        // Centred on the desktop, the area all screens span: each half of
        // what is left over, rounded toward zero.
        const QRect desktop = form.screen()->virtualGeometry();
        const QPoint centred(desktop.x() + (desktop.width() - 460) / 2, desktop.y() + (desktop.height() - 575) / 2);
        const QSize framed = QSize(460, 575).grownBy(frame);
        if (framed.height() <= available.height()) {
            QCOMPARE(form.size(), QSize(460, 575));
            QCOMPARE(form.pos(), centred);
        } else {
            // As wide as designed and centred across; as high as the screen
            // allows, to the pixel where the scale factor is whole.
            QCOMPARE(form.width(), 460);
            QCOMPARE(form.pos().x(), centred.x());
            const qreal ratio = form.screen()->devicePixelRatio();
            const int slack = available.height() - form.frameGeometry().height();
            QVERIFY2(slack >= 0 && slack <= (ratio == std::floor(ratio) ? 0 : 1), qPrintable(QString::number(slack)));
            QCOMPARE(form.frameGeometry().top(), available.top());
            QVERIFY(form.minimumHeight() <= form.height());
        }
        // The status line, with the count and total, is at the bottom of what
        // shows, below the list.
        QCOMPARE(form.StatusBar1->geometry().bottom(), form.height() - 1);
        QVERIFY(form.lbFiles->geometry().bottom() < form.StatusBar1->y());
        QVERIFY(form.lbFiles->height() > 0);
    }
};

WINDOW_TEST_MAIN(WindowScreenTest)
#include "window_screen_test.moc"
