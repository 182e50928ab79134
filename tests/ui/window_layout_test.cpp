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
    const QSize natural = control->sizeHint();
    design.setHeight(std::max(design.height(), natural.height()));
    if (qobject_cast<const QCheckBox*>(control))
        design.setWidth(std::max(design.width(), natural.width()));
    return design;
}

}  // namespace

class WindowLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void startsWithTheDescribedControlsAndContent()
    {
        WindowUnderTest form;
        QCOMPARE(Form1, static_cast<TForm1*>(&form));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        QCOMPARE(form.windowTitle(), QString("Pairsweep ver " PAIRSWEEP_VERSION));
        QCOMPARE(form.size(), QSize(460, 575));
        QCOMPARE(form.cursor().shape(), Qt::ArrowCursor);
        const QImage icon(":/icons/pairsweep.png");
        QCOMPARE(icon.size(), QSize(32, 32));
        const QImage shown = form.windowIcon().pixmap(QSize(32, 32)).toImage();
        QCOMPARE(shown.size(), QSize(32, 32));
        const QColor cross = shown.pixelColor(24, 24), picture = shown.pixelColor(8, 10);
        QVERIFY2(cross.red() > 150 && cross.green() < 80 && cross.blue() < 80, "red cross at the lower right");
        QVERIFY2(picture.blue() > 200 && picture.red() < picture.blue(), "light-blue picture");

        const QRect desktop = form.screen()->virtualGeometry();
        QCOMPARE(form.pos(),
                 QPoint(desktop.x() + (desktop.width() - 460) / 2, desktop.y() + (desktop.height() - 575) / 2));

        const std::pair<QWidget*, QRect> places[] = {
            {form.editPath, fitted(form.editPath, {24, 36, 384, 22})},
            {form.cbSubfolders, fitted(form.cbSubfolders, {24, 72, 137, 18})},
            {form.comboExtension, fitted(form.comboExtension, {232, 69, 100, 21})},
            {form.Scan, {24, 112, 75, 25}},
            {form.Clean, {120, 112, 75, 25}},
            {form.lbFiles, {24, 160, 412, 368}},
        };
        for (const auto& [control, place] : places)
            QCOMPARE(control->geometry(), place);
        QCOMPARE(form.editPath->button()->geometry(), QRect(408, 36, 23, form.editPath->height()));
        QCOMPARE(form.StatusBar1->geometry().bottom(), 574);
        QCOMPARE(form.StatusBar1->width(), 460);

        QCOMPARE(b(form.editPath->directory()), QByteArray());
        QVERIFY(!form.cbSubfolders->isChecked());
        QCOMPARE(form.cbSubfolders->text(), QString("Include subfolders"));
        QCOMPARE(form.comboExtension->currentText(), QString("NEF"));
        QCOMPARE(form.comboExtension->currentIndex(), 0);
        QStringList items;
        for (int i = 0; i < form.comboExtension->count(); ++i)
            items << form.comboExtension->itemText(i);
        QCOMPARE(items, QStringList({"NEF", "CRW", "CR2", "RAF", "RW2"}));
        QCOMPARE(form.lbFiles->model()->rowCount(), 0);
        QCOMPARE(form.lbFiles->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(form.StatusBar1->simpleText(), QString("Ready"));
        QVERIFY(form.Scan->isEnabled());
        QVERIFY(form.Clean->isEnabled());
        QVERIFY(!form.Scan->isDefault() && !form.Clean->isDefault());
        QCOMPARE(form.focusWidget(), static_cast<QWidget*>(form.editPath));
        QCOMPARE(form.totalSize(), std::int64_t{0});
        QCOMPARE(form.PopupMenu1->actions(), QList<QAction*>({form.popupOpenFile, form.popupOpenDir}));
        QCOMPARE(form.popupOpenFile->text(), QString("Open File"));
        QCOMPARE(form.popupOpenDir->text(), QString("Open Folder"));
    }

    void controlsCarryTheirNamesAsObjectNames()
    {
        WindowUnderTest form;
        for (const char* name : {"editPath", "cbSubfolders", "comboExtension", "Scan", "Clean", "lbFiles", "StatusBar1",
                                 "PopupMenu1", "popupOpenFile", "popupOpenDir"})
            QVERIFY2(form.findChild<QObject*>(name), name);
    }

    void tabMovesThroughTheControlsInOrder()
    {
        WindowUnderTest form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.editPath));
        const QList<QWidget*> order = {form.cbSubfolders, form.comboExtension, form.Scan,
                                       form.Clean,        form.lbFiles,        form.editPath};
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
        QTRY_COMPARE(form.size(), size);
        const int dw = size.width() - 460, dh = size.height() - 575;

        QCOMPARE(form.editPath->geometry(), fitted(form.editPath, QRect(24, 36, 384 + dw, 22)));
        QCOMPARE(form.editPath->button()->geometry(), QRect(408 + dw, 36, 23, form.editPath->height()));
        QCOMPARE(form.lbFiles->geometry(), QRect(24, 160, 412 + dw, 368 + dh));
        QCOMPARE(form.width() - form.lbFiles->geometry().right() - 1, 24);
        QCOMPARE(form.height() - form.lbFiles->geometry().bottom() - 1, 47);
        QCOMPARE(form.StatusBar1->geometry(),
                 QRect(0, size.height() - form.StatusBar1->height(), size.width(), form.StatusBar1->height()));
        QCOMPARE(form.cbSubfolders->geometry(), fitted(form.cbSubfolders, QRect(24, 72, 137, 18)));
        QCOMPARE(form.comboExtension->geometry(), fitted(form.comboExtension, QRect(232, 69, 100, 21)));
        QCOMPARE(form.Scan->geometry(), QRect(24, 112, 75, 25));
        QCOMPARE(form.Clean->geometry(), QRect(120, 112, 75, 25));
    }

    // A larger font (a desktop's setting, another platform theme) must not
    // cut off "Include subfolders" or the text of the fields.
    void controlsThatFitTheirTextDoSoAtEveryFontSize_data()
    {
        QTest::addColumn<int>("pixels");
        QTest::newRow("small") << 9;
        QTest::newRow("usual") << 13;
        QTest::newRow("large") << 22;
        QTest::newRow("very large") << 32;
    }

    void controlsThatFitTheirTextDoSoAtEveryFontSize()
    {
        QFETCH(int, pixels);
        WindowUnderTest form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QFont font = form.font();
        font.setPixelSize(pixels);
        form.setFont(font);

        // The caption's whole width, beside the indicator.
        QStyleOptionButton option;
        option.initFrom(form.cbSubfolders);
        option.text = form.cbSubfolders->text();
        const int caption =
            form.cbSubfolders->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, form.cbSubfolders).left()
            + form.cbSubfolders->fontMetrics().horizontalAdvance(option.text);
        QTRY_COMPARE(form.cbSubfolders->geometry(), fitted(form.cbSubfolders, QRect(24, 72, 137, 18)));
        QVERIFY2(form.cbSubfolders->width() >= caption, "the check box's caption fits");
        QCOMPARE(form.editPath->geometry(), fitted(form.editPath, QRect(24, 36, 384, 22)));
        // The extension box keeps its place unless the check box needs the
        // room; it never covers the caption.
        const QRect combo = fitted(form.comboExtension, QRect(232, 69, 100, 21));
        QCOMPARE(form.comboExtension->geometry(),
                 combo.translated(std::max(0, form.cbSubfolders->geometry().right() + 8 - combo.left()), 0));
        QVERIFY2(form.comboExtension->x() > form.cbSubfolders->geometry().right(), "nothing covers the caption");
        for (QWidget* control : {static_cast<QWidget*>(form.cbSubfolders), static_cast<QWidget*>(form.editPath),
                                 static_cast<QWidget*>(form.comboExtension)})
            QVERIFY2(control->height() >= control->fontMetrics().height(), control->objectName().toLatin1());
        QCOMPARE(form.editPath->button()->geometry(),
                 QRect(form.editPath->geometry().right() + 1, 36, 23, form.editPath->height()));
    }

    // The window starts centred on the desktop, all screens together.
    void startsCentredOnTheDesktop_data()
    {
        QTest::addColumn<QRect>("desktop");
        QTest::addColumn<QPoint>("position");
        QTest::newRow("one screen") << QRect(0, 0, 1920, 1080) << QPoint(730, 252);
        QTest::newRow("two screens: across both") << QRect(0, 0, 3840, 1080) << QPoint(1690, 252);
        QTest::newRow("a screen left of the primary") << QRect(-1920, 0, 3840, 1080) << QPoint(-230, 252);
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
        QTest::newRow("fits the screen, reaches under a bottom panel")
            << QRect(0, 0, 1024, 600) << QRect(QPoint(281, 10), framed) << QPoint(281, 4);
        QTest::newRow("past the left edge")
            << QRect(0, 0, 1920, 1080) << QRect(QPoint(-100, 200), framed) << QPoint(0, 200);
        QTest::newRow("past the right edge")
            << QRect(0, 0, 1920, 1080) << QRect(QPoint(1700, 200), framed) << QPoint(1920 - 462, 200);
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
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), name);
        QVERIFY(!accessible->text(QAccessible::Description).isEmpty());
    }

    void cannotBecomeSmallerThanTheMinimumAndHasNoMaximum()
    {
        WindowUnderTest form;
        QCOMPARE(form.minimumSize(), QSize(460, 275));
        QCOMPARE(form.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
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
        for (QWidget* target : {static_cast<QWidget*>(&form), static_cast<QWidget*>(form.lbFiles),
                                static_cast<QWidget*>(form.StatusBar1)}) {
            QStatusTipEvent tip("Open the selected file");
            QApplication::sendEvent(target, &tip);
        }
        form.popupOpenFile->setStatusTip("a status tip");
        form.popupOpenFile->hover();
        QCOMPARE(form.StatusBar1->simpleText(), QString("3 JPEG file(s) found. Total file size: 3.00 MB"));
        QVERIFY(form.StatusBar1->findChild<QLabel*>("StatusBar1Text")->isVisible());
    }

    void comboBoxKeepsTypedTextExactly_data()
    {
        QTest::addColumn<QString>("typed");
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
        form.comboExtension->lineEdit()->selectAll();
        QTest::keyClicks(form.comboExtension->lineEdit(), typed);
        QCOMPARE(form.comboExtension->currentText(), typed);
        QTest::keyClick(form.comboExtension->lineEdit(), Qt::Key_Return);
        form.Scan->setFocus();  // editing finished
        QCOMPARE(form.comboExtension->currentText(), typed);
        QCOMPARE(form.comboExtension->count(), 5);

        // The scan takes the typed text as the companion's extension: only
        // the JPEG beside a companion of exactly that extension is listed,
        // none beside one of the box's items.
        pairsweep::testing::TempTree tree;
        tree.file("typed.jpg");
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
        form.editPath->selectFolder = [&](const DirectoryEdit::BrowseRequest& request) {
            asked.push_back(request);
            return answer;
        };
        auto browse = [&] { QTest::mouseClick(form.editPath->button(), Qt::LeftButton); };

        form.editPath->setDirectory((photos + "/").toStdString());
        answer = std::nullopt;
        browse();
        QCOMPARE(asked.back().initialDir, photos + "/");
        QCOMPARE(asked.back().fileName, QString());
        QCOMPARE(q(form.editPath->directory()), photos + "/");  // cancelled: unchanged

        form.editPath->setDirectory(missing.toStdString());
        browse();
        QCOMPARE(asked.back().initialDir, QString());
        QCOMPARE(asked.back().fileName, missing);

        answer = photos;
        browse();
        QCOMPARE(q(form.editPath->directory()), photos);
        QCOMPARE(asked.size(), std::size_t{3});
    }

    void errorBoxTextAddsAFullStopWhereMissing()
    {
        const QString tail = "\n\nPress OK to ignore and risk data corruption.\nPress Cancel to kill the program.";
        QCOMPARE(unhandledErrorText("Out of memory"), "Out of memory." + tail);
        QCOMPARE(unhandledErrorText("Access violation."), "Access violation." + tail);
        QCOMPARE(unhandledErrorText(""), tail);
    }

    void cancelInTheErrorBoxEndsTheProgramAtOnceWithStatusZero()
    {
        const pid_t child = fork();
        if (child == 0) {
            application().askUnhandledError = [](const QString&, const QString&) { return false; };
            application().reportUnhandledError("Disk on fire");
            _exit(3);  // only if Cancel did not end the program
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    void anErrorEscapingAHandlerReachesTheErrorBoxAndOkCarriesOn()
    {
        QStringList titles, texts;
        ScopedValue<decltype(Application::askUnhandledError)> errorBox(application().askUnhandledError,
                                                                       [&](const QString& title, const QString& text) {
                                                                           titles << title;
                                                                           texts << text;
                                                                           return true;
                                                                       });
        WindowUnderTest form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.confirmDelete = []() -> bool { throw std::runtime_error("Disk on fire"); };
        QTest::mouseClick(form.Clean, Qt::LeftButton);
        QCOMPARE(texts.size(), 1);
        QCOMPARE(titles.front(), QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
        QVERIFY(texts.front().startsWith("Disk on fire.\n\nPress OK"));

        // Back in the event loop, the window still answers.
        form.confirmDelete = [] { return false; };
        QTest::mouseClick(form.Clean, Qt::LeftButton);
        QCOMPARE(texts.size(), 1);
        QCOMPARE(form.StatusBar1->simpleText(), QString("Ready"));
    }
};

WINDOW_TEST_MAIN(WindowLayoutTest)
#include "window_layout_test.moc"
