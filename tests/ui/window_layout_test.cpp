// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The main window as it starts: controls, places, anchoring, the folder
// field's browse button, the combo box's typed text, and the error box.
#include "windowtest.h"

#include "placement.h"
#include "temptree.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QStatusTipEvent>
#include <QStyleOptionButton>
#include <QToolButton>

#include <algorithm>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// The place of a control that fits its text: the design's place, grown to the
// control's natural height where the design's is smaller, and a check box to
// its natural width as well.
QRect fitted(const QWidget* control, QRect design)
{
    // The rectangle comes in by value and only its bottom and right edges move, so the design's
    // corner stays put. A check box designed 137 by 18 with a natural size of 150 by 21 becomes
    // 150 by 21; a combo box of 100 by 21 whose natural size is 120 by 24 becomes 100 by 24, its
    // width left alone.
    const QSize natural = control->sizeHint();
    design.setHeight(std::max(design.height(), natural.height()));
    if (qobject_cast<const QCheckBox*>(control))
        design.setWidth(std::max(design.width(), natural.width()));
    return design;
}

}  // namespace

// Qt Test runs the private slots as test cases, and a slot ending in _data supplies the rows its
// namesake fetches by column name. Tests that need a window build their own, so no state of one
// carries over to the next, and those that measure places show it first and wait until it is
// exposed. The numbers throughout start from the design's size of 460 by 575: change that size, or
// a control's place in it, and the start, resize, minimum and centring tests have to change
// together.
class WindowLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void startsWithTheDescribedControlsAndContent()
    {
        WindowUnderTest form;
        // Form1 must point at this window as soon as the constructor is done. The cast is there
        // because QCOMPARE wants both operands of one type.
        QCOMPARE(Form1, static_cast<TForm1*>(&form));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        QCOMPARE(form.windowTitle(), QString("Pairsweep ver " PAIRSWEEP_VERSION));
        QCOMPARE(form.size(), QSize(460, 575));
        QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
        const QImage icon(":/icons/pairsweep.png");
        QCOMPARE(icon.size(), QSize(32, 32));
        // The sizes are checked before any pixel is read, so that (24, 24) and (8, 10) lie inside
        // the image. The colours are tested by thresholds rather than exact values, which leaves
        // room for small changes to the picture.
        const QImage shown = form.windowIcon().pixmap(QSize(32, 32)).toImage();
        QCOMPARE(shown.size(), QSize(32, 32));
        const QColor cross = shown.pixelColor(24, 24), picture = shown.pixelColor(8, 10);
        QVERIFY2(cross.red() > 150 && cross.green() < 80 && cross.blue() < 80, "red cross at the lower right");
        QVERIFY2(picture.blue() > 200 && picture.red() < picture.blue(), "light-blue picture");

        // The virtual geometry spans all screens, so with two of them side by side the window may
        // start across both. On a single desktop of 1920 by 1080 the expected corner is (1920 -
        // 460) / 2 = 730 and (1080 - 575) / 2 = 252, the half pixel dropped.
        const QRect desktop = form.screen()->virtualGeometry();
        QCOMPARE(form.pos(),
                 QPoint(desktop.x() + (desktop.width() - 460) / 2, desktop.y() + (desktop.height() - 575) / 2));

        // The first four controls are expected at the design's place grown to their text; the two
        // buttons and the list are expected at exactly the design's rectangle.
        const std::pair<QWidget*, QRect> places[] = {
            {form.editPath, fitted(form.editPath, {24, 36, 384, 22})},
            {form.cbSubfolders, fitted(form.cbSubfolders, {24, 72, 137, 18})},
            {form.comboExtension, fitted(form.comboExtension, {232, 69, 100, 21})},
            {form.cbMatchCase, fitted(form.cbMatchCase, {344, 72, 92, 18})},
            {form.Scan, {24, 112, 75, 25}},
            {form.Clean, {120, 112, 75, 25}},
            {form.lbFiles, {24, 160, 412, 368}},
        };
        for (const auto& [control, place] : places)
            QCOMPARE(control->geometry(), place);
        // The button begins where the field ends, 24 + 384 = 408, and takes the field's actual
        // height rather than the design's 22, so the two stay level when the field's natural
        // height is larger.
        QCOMPARE(form.editPath->button()->geometry(), QRect(408, 36, 23, form.editPath->height()));
        // QRect::bottom() is the last row inside the rectangle, y + height - 1, so a status line
        // flush with the bottom of a window 575 high ends at 574.
        QCOMPARE(form.StatusBar1->geometry().bottom(), 574);
        QCOMPARE(form.StatusBar1->width(), 460);

        QCOMPARE(b(form.editPath->directory()), QByteArray());
        QVERIFY(!form.cbSubfolders->isChecked());
        QCOMPARE(form.cbSubfolders->text(), QString("Include subfolders"));
        // Ticked, it changes nothing of what a scan takes.
        QVERIFY(form.cbMatchCase->isChecked());
        QCOMPARE(form.cbMatchCase->text(), QString("Match case"));
        QCOMPARE(form.comboExtension->currentText(), QString("NEF"));
        QCOMPARE(form.comboExtension->currentIndex(), 0);
        QStringList items;
        for (int i = 0; i < form.comboExtension->count(); ++i)
            items << form.comboExtension->itemText(i);
        // The order counts as well as the content: NEF comes first and is the item selected at the
        // start.
        QCOMPARE(items, QStringList({"NEF", "CRW", "CR2", "RAF", "RW2"}));
        QCOMPARE(form.lbFiles->model()->rowCount(), 0);
        QCOMPARE(form.lbFiles->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(form.StatusBar1->simpleText(), QString("Ready"));
        QVERIFY(form.Scan->isEnabled());
        QVERIFY(form.Clean->isEnabled());
        QVERIFY(!form.Scan->isDefault() && !form.Clean->isDefault());
        // QWidget::focusWidget() names the child that has or would get the focus even while the
        // window is inactive, so being exposed is enough here. The Tab test asks QApplication
        // instead and has to wait for activation.
        QCOMPARE(form.focusWidget(), static_cast<QWidget*>(form.editPath));
        QCOMPARE(form.totalSize(), std::int64_t{0});
        // The two opening items first, then Keep This File.
        QCOMPARE(form.PopupMenu1->actions(),
                 QList<QAction*>({form.popupOpenFile, form.popupOpenDir, form.popupKeepFile}));
        QCOMPARE(form.popupKeepFile->text(), QString("Keep This File"));
        QCOMPARE(form.popupOpenFile->text(), QString("Open File"));
        QCOMPARE(form.popupOpenDir->text(), QString("Open Folder"));
    }

    void controlsCarryTheirNamesAsObjectNames()
    {
        WindowUnderTest form;
        // The window is never shown here, so the names have to be set by the time it is
        // constructed. The name doubles as the failure message, which tells which control was not
        // found.
        for (const char* name : {"editPath", "cbSubfolders", "comboExtension", "cbMatchCase", "Scan", "Clean",
                                 "lbFiles", "StatusBar1", "PopupMenu1", "popupOpenFile", "popupOpenDir"})
            QVERIFY2(form.findChild<QObject*>(name), name);
    }

    void tabMovesThroughTheControlsInOrder()
    {
        WindowUnderTest form;
        form.show();
        // QApplication::focusWidget() is null while no window of the program is active, so waiting
        // for exposure alone would not do before the keys are sent.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.editPath));
        // "Match case" goes with the extension, right after it.
        const QList<QWidget*> order = {form.cbSubfolders, form.comboExtension, form.cbMatchCase, form.Scan,
                                       form.Clean,        form.lbFiles,        form.editPath};
        // Each Tab goes to whatever holds the focus at that moment, so the test stops at the first
        // wrong step. The list has to let Tab through instead of using it to move among its rows,
        // and ending at the folder field again shows that the cycle closes with the browse button
        // left out of it.
        for (QWidget* next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    void resizingKeepsTheAnchoredDistances_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("wider") << QSize(700, 575);
        QTest::newRow("taller") << QSize(460, 900);
        QTest::newRow("both") << QSize(1234, 777);
        QTest::newRow("minimum") << QSize(460, 275);
    }

    void resizingKeepsTheAnchoredDistances()
    {
        QFETCH(QSize, size);
        WindowUnderTest form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.resize(size);
        // A window system may carry out a resize later than the call, so the test waits for the
        // new size before it measures any control.
        QTRY_COMPARE(form.size(), size);
        // The differences from the design's size are all that the stretching controls should gain
        // or lose. For "both" they are 774 and 202, so the list becomes 1186 by 570; for "minimum"
        // they are 0 and -300, which leaves the list 68 high.
        const int dw = size.width() - 460, dh = size.height() - 575;

        QCOMPARE(form.editPath->geometry(), fitted(form.editPath, QRect(24, 36, 384 + dw, 22)));
        QCOMPARE(form.editPath->button()->geometry(), QRect(408 + dw, 36, 23, form.editPath->height()));
        QCOMPARE(form.lbFiles->geometry(), QRect(24, 160, 412 + dw, 368 + dh));
        // The margins are measured on their own as well: 460 - 24 - 412 = 24 at the right and 575
        // - 160 - 368 = 47 at the bottom. The extra 1 is needed because right() and bottom() name
        // the last pixel inside the rectangle.
        QCOMPARE(form.width() - form.lbFiles->geometry().right() - 1, 24);
        QCOMPARE(form.height() - form.lbFiles->geometry().bottom() - 1, 47);
        QCOMPARE(form.StatusBar1->geometry(),
                 QRect(0, size.height() - form.StatusBar1->height(), size.width(), form.StatusBar1->height()));
        // These controls are anchored to the top left, so neither difference enters their places.
        QCOMPARE(form.cbSubfolders->geometry(), fitted(form.cbSubfolders, QRect(24, 72, 137, 18)));
        QCOMPARE(form.comboExtension->geometry(), fitted(form.comboExtension, QRect(232, 69, 100, 21)));
        QCOMPARE(form.cbMatchCase->geometry(), fitted(form.cbMatchCase, QRect(344, 72, 92, 18)));
        QCOMPARE(form.Scan->geometry(), QRect(24, 112, 75, 25));
        QCOMPARE(form.Clean->geometry(), QRect(120, 112, 75, 25));
    }

    // A larger font (a desktop's setting, another platform theme) must not
    // cut off any caption, the fields' text or the status line's count and
    // total, and no control may cover another: controls grow and push those
    // beside and below them aside.
    void controlsThatFitTheirTextDoSoAtEveryFontSize_data()
    {
        QTest::addColumn<int>("pixels");
        // The sizes are in pixels so that the result does not hang on the screen's resolution; the
        // rows named in points are converted at 96 dots per inch, where 16 pt is 21.3 pixels and
        // 20 pt is 26.7.
        QTest::newRow("small") << 9;
        QTest::newRow("usual") << 13;
        QTest::newRow("16 pt") << 21;
        QTest::newRow("20 pt") << 27;
        QTest::newRow("very large") << 32;
    }

    void controlsThatFitTheirTextDoSoAtEveryFontSize()
    {
        QFETCH(int, pixels);
        WindowUnderTest form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The font changes after the window is up, so this tests that the controls are laid out
        // anew, not only that they start out right. The new layout may come with a later event,
        // hence the waiting check below before anything is measured.
        QFont font = form.font();
        font.setPixelSize(pixels);
        form.setFont(font);
        const QString count = "128 JPEG file(s) found. Total file size: 1023.99 MB";
        form.StatusBar1->setSimpleText(count);
        QTRY_VERIFY(form.cbSubfolders->height() >= form.cbSubfolders->sizeHint().height());
        QTest::qWait(100);  // the status line shows its last text

        // Each caption's whole width, beside the check box's indicator or
        // between the button's margins.
        QStyleOptionButton option;
        // The option must describe this very check box, font and state included, or the style
        // would work out the contents' place for another one. The left edge of the contents is the
        // room taken by the indicator and its gap: with a left edge of 20 and a text 110 wide, the
        // box needs 130.
        option.initFrom(form.cbSubfolders);
        option.text = form.cbSubfolders->text();
        const int caption =
            form.cbSubfolders->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, form.cbSubfolders).left()
            + form.cbSubfolders->fontMetrics().horizontalAdvance(option.text);
        QVERIFY2(form.cbSubfolders->width() >= caption, "the check box's caption fits");
        QVERIFY2(form.cbSubfolders->height() >= form.cbSubfolders->sizeHint().height(), "the check box is tall enough");
        QVERIFY2(form.cbMatchCase->width() >= form.cbMatchCase->sizeHint().width(), "Match case's caption fits");
        QVERIFY2(form.cbMatchCase->height() >= form.cbMatchCase->sizeHint().height(), "Match case is tall enough");
        for (QPushButton* button : {form.Scan, form.Clean}) {
            // The caption needs 8 pixels to spare beyond its own width, so that it does not touch
            // the button's edges.
            QVERIFY2(button->width() >= button->fontMetrics().horizontalAdvance(button->text()) + 8,
                     qPrintable(button->text()));
            QVERIFY2(button->height() >= button->sizeHint().height(), qPrintable(button->text()));
        }
        for (QWidget* control : {static_cast<QWidget*>(form.editPath), static_cast<QWidget*>(form.comboExtension)})
            QVERIFY2(control->height() >= control->sizeHint().height(), control->objectName().toLatin1());
        QCOMPARE(form.editPath->button()->geometry(),
                 QRect(form.editPath->geometry().right() + 1, form.editPath->y(), 23, form.editPath->height()));

        // The count and total show whole, on as many lines as they take.
        const auto* label = form.StatusBar1->findChild<QLabel*>("StatusBar1Text");
        QCOMPARE(label->text(), count);
        // The rectangle is as wide as the label but 10000 high, so only the width makes the text
        // wrap and the result is the height all its lines need. A text somewhat wider than the
        // label comes back two lines high, and the label must be at least that high.
        const QRect wrapped =
            label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 10000), Qt::TextWordWrap, count);
        QVERIFY2(label->height() >= wrapped.height() && label->width() >= wrapped.width(), "the count fits the label");
        // However many lines it takes, the status line stays at the window's bottom edge, so it
        // grows upwards and the list has to make room.
        QCOMPARE(form.StatusBar1->geometry().bottom(), form.height() - 1);

        // Nothing covers anything else, and each stays where the design puts
        // it in relation to the others.
        const std::pair<const char*, QRect> places[] = {
            {"folder field", form.editPath->geometry().united(form.editPath->button()->geometry())},
            {"check box", form.cbSubfolders->geometry()},
            {"extension box", form.comboExtension->geometry()},
            {"Match case", form.cbMatchCase->geometry()},
            {"Scan", form.Scan->geometry()},
            {"Clean", form.Clean->geometry()},
            {"list", form.lbFiles->geometry()},
            {"status line", form.StatusBar1->geometry()},
        };
        // The window's current size is used, not the design's, since a large font may have made
        // the window itself grow.
        for (const auto& [name, place] : places)
            QVERIFY2(QRect(QPoint(), form.size()).contains(place), name);
        // Starting j after i compares each pair once, 28 pairs for the 8 places, and never a place
        // with itself. The folder field and its button count as one place. Rectangles that merely
        // touch share no pixel and do not intersect.
        for (std::size_t i = 0; i < std::size(places); ++i)
            for (std::size_t j = i + 1; j < std::size(places); ++j)
                QVERIFY2(!places[i].second.intersects(places[j].second),
                         qPrintable(QString("%1 and %2").arg(places[i].first, places[j].first)));
        // bottom() and right() are the last row and column a control owns, so a strict comparison
        // with the next control's y or x allows the two to touch but not to share a pixel.
        QVERIFY(form.editPath->geometry().bottom() < form.cbSubfolders->y());
        QVERIFY(form.editPath->geometry().bottom() < form.comboExtension->y());
        QVERIFY(form.cbSubfolders->geometry().right() < form.comboExtension->x());
        QVERIFY(form.comboExtension->geometry().bottom() < form.Scan->y());
        // Right of the extension box on its row while it fits there, else
        // right below it; above the list either way.
        QVERIFY(form.cbMatchCase->x() > form.comboExtension->geometry().right()
                || form.cbMatchCase->y() > form.comboExtension->geometry().bottom());
        QVERIFY(form.cbMatchCase->geometry().bottom() < form.lbFiles->y());
        QVERIFY(form.Scan->geometry().right() < form.Clean->x());
        QCOMPARE(form.Scan->y(), form.Clean->y());
        QVERIFY(form.Scan->geometry().bottom() < form.lbFiles->y());
        QVERIFY(form.lbFiles->geometry().bottom() < form.StatusBar1->y());
    }

    // A text longer than the status line has room for, such as a deep
    // folder's path while a scan runs, is shortened in its middle instead
    // of making the line taller, and shows whole as the line's tooltip.
    void aLongStatusTextIsShortenedInItsMiddle()
    {
        WindowUnderTest form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const int height = form.StatusBar1->height();
        // The path is repeated to about 300 characters, far more than fit on one line of a window
        // 460 pixels wide.
        const QString path = "Scanning /media/card/" + QString("DCIM/100CANON/").repeated(20);
        form.StatusBar1->setSimpleText(path);
        QTest::qWait(100);
        const auto* label = form.StatusBar1->findChild<QLabel*>("StatusBar1Text");
        // Both ends of the text must survive with an ellipsis, U+2026, between them: the start
        // tells what is going on and the end tells which folder it has reached.
        QVERIFY(label->text().startsWith("Scanning /media/card/"));
        QVERIFY(label->text().endsWith("100CANON/"));
        QVERIFY(label->text().contains(QChar(0x2026)));
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
        QCOMPARE(form.StatusBar1->toolTip(), path);
        QCOMPARE(form.StatusBar1->height(), height);
        // Only the label is shortened. simpleText() still gives back the text as it was set, so
        // code that reads the status never sees the ellipsis.
        QCOMPARE(form.StatusBar1->simpleText(), path);

        // A text that fits must undo what the long one caused: it shows whole, and the tooltip is
        // cleared rather than left with the old path.
        form.StatusBar1->setSimpleText("3 JPEG file(s) found. Total file size: 3.00 MB");
        QTest::qWait(100);
        QCOMPARE(label->text(), QString("3 JPEG file(s) found. Total file size: 3.00 MB"));
        QCOMPARE(form.StatusBar1->toolTip(), QString());
    }

    // The window starts centred on the desktop, all screens together.
    void startsCentredOnTheDesktop_data()
    {
        QTest::addColumn<QRect>("desktop");
        QTest::addColumn<QPoint>("position");
        QTest::newRow("one screen") << QRect(0, 0, 1920, 1080) << QPoint(730, 252);
        QTest::newRow("two screens: across both") << QRect(0, 0, 3840, 1080) << QPoint(1690, 252);
        // The desktop's own origin is added after halving: -1920 + (3840 - 460) / 2 = -1920 + 1690
        // = -230.
        QTest::newRow("a screen left of the primary") << QRect(-1920, 0, 3840, 1080) << QPoint(-230, 252);
        // C++ integer division rounds toward zero, so (500 - 575) / 2 = -75 / 2 is -37. Halving by
        // a shift would give -38 and fail this row.
        QTest::newRow("smaller than the window") << QRect(0, 0, 800, 500) << QPoint(170, -37);
        QTest::newRow("odd sizes round toward zero") << QRect(0, 0, 801, 400) << QPoint(170, -87);
    }

    void startsCentredOnTheDesktop()
    {
        QFETCH(QRect, desktop);
        QFETCH(QPoint, position);
        QCOMPARE(centredOnDesktop(desktop, QSize(460, 575)), position);
    }

    // Where the frame sticks out of the area that panels leave, it moves in;
    // where it is larger than that area, its title bar goes to the area's top
    // edge, and it stays where it was along an axis where it fits.
    void theFrameIsKeptWithinTheAvailableArea_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QPoint>("position");
        // 460 by 575 with a 1 pixel border and a 20 pixel title bar.
        const QSize framed(462, 596);
        QTest::newRow("within: stays") << QRect(0, 0, 1920, 1040) << QRect(QPoint(729, 232), framed)
                                       << QPoint(729, 232);
        QTest::newRow("1600x1000 at scale 2: title bar above the screen")
            << QRect(0, 0, 800, 500) << QRect(QPoint(169, -58), framed) << QPoint(169, 0);
        QTest::newRow("too low, panel on top")
            << QRect(0, 32, 800, 468) << QRect(QPoint(169, -58), framed) << QPoint(169, 32);
        // The frame would end at 10 + 596 = 606, 6 rows past the area, so it moves up by just
        // those 6 to 4 and not to the top edge.
        QTest::newRow("fits the screen, reaches under a bottom panel")
            << QRect(0, 0, 1024, 600) << QRect(QPoint(281, 10), framed) << QPoint(281, 4);
        QTest::newRow("past the left edge")
            << QRect(0, 0, 1920, 1080) << QRect(QPoint(-100, 200), framed) << QPoint(0, 200);
        QTest::newRow("past the right edge")
            << QRect(0, 0, 1920, 1080) << QRect(QPoint(1700, 200), framed) << QPoint(1920 - 462, 200);
        // Larger than the area along both axes, the frame cannot fit either way, so its left and
        // top edges win: it goes to the area's corner at (48, 0), and its right and bottom parts
        // stick out. This step only moves a frame; making it smaller is tested further down.
        QTest::newRow("too narrow and too low, panel on the left")
            << QRect(48, 0, 352, 300) << QRect(QPoint(-31, -158), framed) << QPoint(48, 0);
    }

    void theFrameIsKeptWithinTheAvailableArea()
    {
        QFETCH(QRect, available);
        QFETCH(QRect, frame);
        QFETCH(QPoint, position);
        QCOMPARE(keptWithin(available, frame), position);
    }

    // Where the design's size does not fit the room on a screen, the window
    // opens as large as fits, along that axis only.
    void theWindowOpensAsLargeAsFits_data()
    {
        QTest::addColumn<QSize>("room");
        QTest::addColumn<QSize>("size");
        QTest::newRow("a large screen") << QSize(1920, 1040) << QSize(460, 575);
        QTest::newRow("just enough") << QSize(460, 575) << QSize(460, 575);
        // The room is counted in logical pixels: 1366 by 768 at scale 2 is 683 by 384. The width
        // of 460 fits and stays, while the height of 575 is cut to 384.
        QTest::newRow("1366x768 at scale 2") << QSize(683, 384) << QSize(460, 384);
        QTest::newRow("1366x768 at scale 1.5, a pixel kept") << QSize(910, 511) << QSize(460, 511);
        QTest::newRow("narrow and low") << QSize(400, 240) << QSize(400, 240);
    }

    void theWindowOpensAsLargeAsFits()
    {
        QFETCH(QSize, room);
        QFETCH(QSize, size);
        QCOMPARE(fittedSize(QSize(460, 575), room), size);
    }

    // Once the frame is known: a frame that fits is only moved in; one
    // larger than its screen's room is made as large as that room along the
    // axis where it is larger, and fills it from edge to edge.
    void theFrameIsFittedToItsScreen_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("room");
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("fitted");
        const QSize framed(462, 596);
        QTest::newRow("fits: stays") << QRect(0, 0, 1920, 1040) << QRect(0, 0, 1920, 1040)
                                     << QRect(QPoint(729, 232), framed) << QRect(QPoint(729, 232), framed);
        // The height of 405 exceeds 384, so it is cut to 384 and the top moves from -20 to 0. The
        // width fits, so x and the width stay as they were.
        QTest::newRow("too high: as high as the screen")
            << QRect(0, 0, 683, 384) << QRect(0, 0, 683, 384) << QRect(110, -20, 462, 405) << QRect(110, 0, 462, 384);
        QTest::newRow("too high, panel on top") << QRect(0, 32, 800, 568) << QRect(0, 32, 800, 568)
                                                << QRect(QPoint(169, 2), framed) << QRect(169, 32, 462, 568);
        QTest::newRow("too wide and too high") << QRect(48, 0, 352, 300) << QRect(48, 0, 352, 300)
                                               << QRect(QPoint(-31, -158), framed) << QRect(48, 0, 352, 300);
        // This row shows why two rectangles are passed. The frame, 800 high, would fit the whole
        // area of 1080 but not its own screen's 768, and it is the room that decides: the height
        // becomes 768 and the top 0. Along x it fits, so 2372 stays.
        QTest::newRow("the lower of two screens") << QRect(0, 0, 3286, 1080) << QRect(1920, 0, 1366, 768)
                                                  << QRect(2372, 84, 462, 800) << QRect(2372, 0, 462, 768);
    }

    void theFrameIsFittedToItsScreen()
    {
        QFETCH(QRect, available);
        QFETCH(QRect, room);
        QFETCH(QRect, frame);
        // This local variable is the expected frame and hides the helper function of the same name
        // within this test.
        QFETCH(QRect, fitted);
        QCOMPARE(fittedFrame(available, room, frame), fitted);
    }

    // What a screen reader announces for each control.
    void controlsHaveAccessibleNamesAndDescriptions_data()
    {
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("name");
        QTest::newRow("folder field") << "editPath"
                                      << "Folder to scan";
        QTest::newRow("browse button") << "editPathButton"
                                       << "Choose a folder";
        QTest::newRow("extension box") << "comboExtension"
                                       << "RAW file extension";
        QTest::newRow("file list") << "lbFiles"
                                   << "JPEG files with a RAW file beside them";
        QTest::newRow("check box") << "cbSubfolders"
                                   << "Include subfolders";
        QTest::newRow("Scan") << "Scan"
                              << "Scan";
        QTest::newRow("Clean") << "Clean"
                               << "Clean";
    }

    void controlsHaveAccessibleNamesAndDescriptions()
    {
        QFETCH(QString, objectName);
        QFETCH(QString, name);
        WindowUnderTest form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* control = form.findChild<QWidget*>(objectName);
        QVERIFY(control);
        // The interface belongs to Qt's accessibility cache, so the test must not delete it.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), name);
        // The description's wording is left open; it only has to exist. The name is compared
        // exactly.
        QVERIFY(!accessible->text(QAccessible::Description).isEmpty());
    }

    // A screen reader finds the main window as a window with its title (a
    // "frame" on AT-SPI), holding the controls, and no other widget so.
    void theMainWindowIsAWindowToAScreenReader()
    {
        WindowUnderTest form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form);
        QVERIFY(window);
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), form.windowTitle());
        // indexOfChild() gives -1 for an interface that is not a direct child, so the Scan button
        // has to hang directly below the window in the accessible tree.
        QVERIFY(window->indexOfChild(QAccessible::queryAccessibleInterface(form.Scan)) >= 0);
        QCOMPARE(QAccessible::queryAccessibleInterface(form.StatusBar1)->role(), QAccessible::StatusBar);
    }

    void cannotBecomeSmallerThanTheMinimumAndHasNoMaximum()
    {
        WindowUnderTest form;
        QCOMPARE(form.minimumSize(), QSize(460, 275));
        // QWIDGETSIZE_MAX is the value Qt uses for "no maximum", so comparing with it shows that
        // no limit was set.
        QCOMPARE(form.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // A request below the minimum is not refused but raised to it along both axes. The list
        // takes the whole loss in height: 368 - (575 - 275) = 68.
        form.resize(200, 100);
        QTRY_COMPARE(form.size(), QSize(460, 275));
        QCOMPARE(form.lbFiles->height(), 68);
    }

    void statusTextSurvivesStatusTips()
    {
        WindowUnderTest form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.StatusBar1->setSimpleText("3 JPEG file(s) found. Total file size: 3.00 MB");
        // Qt passes an unhandled status tip up from a widget to its parents, and a QMainWindow by
        // default shows it in its status bar. Sending it to the window, the list and the status
        // line covers different starting points of that path.
        for (QWidget* target : {static_cast<QWidget*>(&form), static_cast<QWidget*>(form.lbFiles),
                                static_cast<QWidget*>(form.StatusBar1)}) {
            QStatusTipEvent tip("Open the selected file");
            QApplication::sendEvent(target, &tip);
        }
        form.popupOpenFile->setStatusTip("a status tip");
        form.popupOpenFile->hover();
        QCOMPARE(form.StatusBar1->simpleText(), QString("3 JPEG file(s) found. Total file size: 3.00 MB"));
        // The text alone would not prove enough: a temporary message in a QStatusBar hides the
        // bar's ordinary widgets while the stored text stays the same. The label must therefore
        // still be visible.
        QVERIFY(form.StatusBar1->findChild<QLabel*>("StatusBar1Text")->isVisible());
    }

    void comboBoxKeepsTypedTextExactly_data()
    {
        QTest::addColumn<QString>("typed");
        // Each row is a text that an editable combo box might alter: "cr" could be completed to
        // CRW or CR2, "nef" turned into the item NEF, "ORF" added to the list, and ".dng "
        // stripped of its dot or blank.
        QTest::newRow("prefix of an item") << "cr";
        QTest::newRow("item in other case") << "nef";
        QTest::newRow("new extension") << "ORF";
        QTest::newRow("with dot and blank") << ".dng ";
    }

    void comboBoxKeepsTypedTextExactly()
    {
        QFETCH(QString, typed);
        WindowUnderTest form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.comboExtension->setFocus();
        // Selecting everything first makes the typed keys replace the NEF that the box starts with
        // instead of being added to it.
        form.comboExtension->lineEdit()->selectAll();
        QTest::keyClicks(form.comboExtension->lineEdit(), typed);
        QCOMPARE(form.comboExtension->currentText(), typed);
        // By default, Return in an editable QComboBox adds the text as a new item. The count of 5
        // below shows that it does not happen here, and leaving the box must not change the text
        // either.
        QTest::keyClick(form.comboExtension->lineEdit(), Qt::Key_Return);
        form.Scan->setFocus();  // editing finished
        QCOMPARE(form.comboExtension->currentText(), typed);
        QCOMPARE(form.comboExtension->count(), 5);

        // The scan takes the typed text as the companion's extension: only
        // the JPEG beside a companion of exactly that extension is listed,
        // none beside one of the box's items.
        pairsweep::testing::TempTree tree;
        tree.file("typed.jpg");
        // The text goes in untouched, so ".dng " makes a companion called "typed..dng " with two
        // dots and a trailing blank. In the "nef" row, NEF.jpg lies beside NEF.NEF and must still
        // not be listed, which shows that the extension is compared with its case.
        tree.file("typed." + typed.toStdString());
        for (const char* item : {"NEF", "CRW", "CR2", "RAF", "RW2"}) {
            tree.file(std::string(item) + ".jpg");
            tree.file(std::string(item) + "." + item);
        }
        scanFolder(form, tree.root());
        QCOMPARE(listedRows(form), QStringList({q(tree.path("typed.jpg"))}));
    }

    void browseStartsInTheFieldsFolderOrPresetsItsText()
    {
        pairsweep::testing::TempTree tree;
        tree.folder("photos");
        const QString photos = QString::fromStdString(tree.path("photos"));
        const QString missing = QString::fromStdString(tree.path("missing"));

        WindowUnderTest form;
        std::vector<DirectoryEdit::BrowseRequest> asked;
        std::optional<QString> answer;
        FolderDialogStandIn::answer(*form.editPath, [&](const DirectoryEdit::BrowseRequest& request) {
            asked.push_back(request);
            return answer;
        });
        auto browse = [&] { QTest::mouseClick(form.editPath->button(), Qt::LeftButton); };

        // A folder that exists becomes the dialog's starting folder, with its trailing slash kept
        // as typed, and the file name stays empty. An empty optional stands for a cancelled
        // dialog.
        form.editPath->setDirectory((photos + "/").toStdString());
        answer = std::nullopt;
        browse();
        QCOMPARE(asked.back().initialDir, photos + "/");
        QCOMPARE(asked.back().fileName, QString());
        QCOMPARE(q(form.editPath->directory()), photos + "/");  // cancelled: unchanged

        // A folder that does not exist cannot be opened, so the starting folder is left empty and
        // the field's text is offered as the name instead.
        form.editPath->setDirectory(missing.toStdString());
        browse();
        QCOMPARE(asked.back().initialDir, QString());
        QCOMPARE(asked.back().fileName, missing);

        answer = photos;
        browse();
        QCOMPARE(q(form.editPath->directory()), photos);
        // Three clicks gave three requests, so no click asked twice or went unanswered.
        QCOMPARE(asked.size(), std::size_t{3});
    }

    void errorBoxTextAddsAFullStopWhereMissing()
    {
        const QString tail = "\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.";
        QCOMPARE(unhandledErrorText("Out of memory"), "Out of memory." + tail);
        QCOMPARE(unhandledErrorText("Access violation."), "Access violation." + tail);
        // An empty message gets no full stop of its own; the text is then the tail alone, starting
        // with its blank lines.
        QCOMPARE(unhandledErrorText(""), tail);
    }

    void cancelInTheErrorBoxEndsTheProgramAtOnceWithStatusZero()
    {
        // Cancel ends the whole process, so it is tried in a forked child while the test itself
        // lives on. The replaced error box exists only in the child's copy of memory and needs no
        // restoring. Exit status 3 cannot be mistaken for the expected 0, and _exit() leaves
        // without running the exit handlers inherited from the parent.
        const pid_t child = fork();
        if (child == 0) {
            application().errorBox = [](const QString&, const QString&) { return false; };
            application().reportUnhandledError("Disk on fire");
            _exit(3);  // only if Cancel did not end the program
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        // The exit status has a meaning only when the child ended by exiting, so a death by signal
        // is ruled out first.
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    void anErrorEscapingAHandlerReachesTheErrorBoxAndOkCarriesOn()
    {
        QStringList titles, texts;
        // The replacement records what the box would have shown and returns true, the reply for
        // OK. It holds references to the two lists, which are declared before it and so outlive
        // it.
        ScopedValue<decltype(TestApplication::errorBox)> errorBox(application().errorBox,
                                                                  [&](const QString& title, const QString& text) {
                                                                      titles << title;
                                                                      texts << text;
                                                                      return true;
                                                                  });
        WindowUnderTest form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The return type has to be spelled out: a lambda that only throws would be taken to
        // return void and would not fit the callback.
        form.confirmation = []() -> DeleteAnswer { throw std::runtime_error("Disk on fire"); };
        QTest::mouseClick(form.Clean, Qt::LeftButton);
        // The count is checked right after the click, so the exception must have reached the error
        // box before mouseClick() returns, and only once.
        QCOMPARE(texts.size(), 1);
        QCOMPARE(titles.front(), QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
        QVERIFY(texts.front().startsWith("Disk on fire.\n\nPress OK"));

        // Back in the event loop, the window still answers.
        form.confirmation = [] { return DeleteAnswer::Cancel; };
        // The same button is clicked again with a harmless reply. No second error may appear, and
        // a cancelled cleaning leaves the status at "Ready".
        QTest::mouseClick(form.Clean, Qt::LeftButton);
        QCOMPARE(texts.size(), 1);
        QCOMPARE(form.StatusBar1->simpleText(), QString("Ready"));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so moc's output for it has to be included
// here, after the class is complete, or the program would not link.
WINDOW_TEST_MAIN(WindowLayoutTest)
#include "window_layout_test.moc"
