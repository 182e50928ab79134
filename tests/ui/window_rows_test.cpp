// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Each row of the list as a photographer meets it: spared with Keep This File
// or the Delete key, its name always in view under a long folder, and its
// tooltip with the path, the size, the capture time and the photo.
#include "windowtest.h"

#include "capturefiles.h"
#include "sizetext.h"
#include "temptree.h"

#include <QBuffer>
#include <QCursor>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>

#include <unistd.h>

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

// A JPEG stream of a picture of one colour.
std::string jpegOf(QSize size, Qt::GlobalColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes.toStdString();
}

// The tip of the row, as the pointer resting on it asks for it.
void restOn(WindowUnderTest& form, int row)
{
    const QPoint at = form.lbFiles->visualRect(form.lbFiles->model()->index(row, 0)).center();
    QHelpEvent help(QEvent::ToolTip, at, form.lbFiles->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(form.lbFiles->viewport(), &help);
}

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

    // While a scan still adds rows, counting and totalling them as it goes,
    // no row is taken off: the count and total it ends with stay true.
    void noRowIsKeptWhileAScanRuns()
    {
        TempTree tree;
        tree.file("top.jpg", 100);
        tree.file("top.NEF", 1);
        for (const char* sub : {"s1", "s2"}) {
            tree.folder(sub);
            tree.file(std::string(sub) + "/p.jpg", 10);
            tree.file(std::string(sub) + "/p.NEF", 1);
        }
        WindowUnderTest form;
        form.menuOpener = [&](const QPoint& position) {
            form.PopupMenu1->popup(position);
            form.PopupMenu1->hide();
        };
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.cbSubfolders->setChecked(true);
        form.editPath->setDirectory(tree.root());
        bool tried = false, enabled = true;
        const QMetaObject::Connection watch =
            connect(form.StatusBar1, &StatusLine::simpleTextChanged, &form, [&](const QString& text) {
                if (tried || !text.endsWith(" ... "))
                    return;
                tried = true;
                QTimer::singleShot(0, &form, [&] {
                    const QPoint at = form.lbFiles->visualRect(form.lbFiles->model()->index(0, 0)).center();
                    QTest::mouseClick(form.lbFiles->viewport(), Qt::RightButton, {}, at);
                    enabled = form.popupKeepFile->isEnabled();
                    form.popupKeepFile->trigger();
                    QTest::keyClick(form.lbFiles, Qt::Key_Delete);
                });
            });
        QTest::mouseClick(form.Scan, Qt::LeftButton);
        disconnect(watch);
        QVERIFY(tried);
        QVERIFY(!enabled);
        QCOMPARE(form.lbFiles->model()->rowCount(), 3);
        QCOMPARE(form.StatusBar1->simpleText(), QString("3 JPEG file(s) found. Total file size: 120 bytes"));
    }

    // Where the pointer comes to rest on a row, its photo is read before its
    // tip is asked for: the tip shows it at once.
    void aPhotoRestedOnIsReadBeforeItsTipIsAskedFor()
    {
        TempTree tree;
        tree.write("DSC_0001.jpg", jpegOf(QSize(1200, 800), Qt::blue));
        tree.file("DSC_0001.NEF", 1);
        WindowUnderTest form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        scanFolder(form, tree.root());
        auto* tip = childNamed<QFrame>(form, "rowTip");
        auto* picture = childNamed<QLabel>(form, "rowTipPhoto");
        QSignalSpy read(tip, SIGNAL(lookRead()));

        const QPoint at = form.lbFiles->visualRect(form.lbFiles->model()->index(0, 0)).center();
        const QPoint global = form.lbFiles->viewport()->mapToGlobal(at);
        QCursor::setPos(global);
        QMouseEvent move(QEvent::MouseMove, at, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form.lbFiles->viewport(), &move);
        QVERIFY(read.wait(5000));
        QVERIFY(!tip->isVisible());

        restOn(form, 0);
        QVERIFY(tip->isVisible());
        QVERIFY(!picture->isHidden());
        QCOMPARE(read.count(), 1);
    }

    // Under a long folder name the rows end in their file names: they are
    // as wide as the list and elided in the middle, never cut off at the
    // right, and the list never scrolls sideways.
    void aLongPathIsElidedInTheMiddle()
    {
        TempTree tree;
        const std::string folder =
            "2026-12-20 Hochzeit M\u00fcller-L\u00fcdenscheidt Standesamt/NIKON D750 Body 2/DCIM/100NIKON";
        for (std::size_t slash = 0; slash != std::string::npos;) {
            slash = folder.find('/', slash + 1);
            tree.folder(folder.substr(0, slash));
        }
        for (const char* name : {"DSC_0001", "DSC_0002"}) {
            tree.file(folder + "/" + name + ".jpg", 10);
            tree.file(folder + "/" + name + ".NEF", 1);
        }
        WindowUnderTest form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.cbSubfolders->setChecked(true);
        scanFolder(form, tree.root());
        QCOMPARE(form.lbFiles->model()->rowCount(), 2);

        const QString path = form.lbFiles->model()->index(0, 0).data().toString();
        const int viewport = form.lbFiles->viewport()->width();
        QVERIFY2(form.lbFiles->fontMetrics().horizontalAdvance(path) > viewport, "the path is longer than the list");
        QCOMPARE(form.lbFiles->textElideMode(), Qt::ElideMiddle);
        const QRect row = form.lbFiles->visualRect(form.lbFiles->model()->index(0, 0));
        QVERIFY2(row.width() <= viewport, qPrintable(QString("%1 > %2").arg(row.width()).arg(viewport)));
        QCOMPARE(form.lbFiles->horizontalScrollBar()->maximum(), 0);
        // What the row shows at that width keeps its file name.
        const QString shown = form.lbFiles->fontMetrics().elidedText(path, Qt::ElideMiddle, row.width() - 8);
        QVERIFY2(shown.endsWith(path.section('/', -1)) && shown.contains(QChar(0x2026)), qPrintable(shown));

        // Wider, the rows follow.
        form.resize(form.width() + 300, form.height());
        QTRY_VERIFY(form.lbFiles->visualRect(form.lbFiles->model()->index(0, 0)).width() > row.width());
    }

    void theTipShowsThePathTheSizeTheTimeAndThePhoto_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("taken");
        QTest::addColumn<int>("photoColour");  // Qt::GlobalColor, or 0 for none
        QTest::newRow("the embedded picture") << "embedded"
                                              << "Taken 2026-12-20 14:03:55" << int(Qt::red);
        QTest::newRow("the photo scaled down") << "plain"
                                               << "" << int(Qt::blue);
        QTest::newRow("no JPEG stream") << "garbage"
                                        << "" << 0;
        QTest::newRow("gone since the scan") << "gone"
                                             << "" << 0;
        QTest::newRow("a folder since the scan") << "folder"
                                                 << "" << 0;
    }

    void theTipShowsThePathTheSizeTheTimeAndThePhoto()
    {
        QFETCH(QString, file);
        QFETCH(QString, taken);
        QFETCH(int, photoColour);
        TempTree tree;
        // The photo is blue; the picture the camera embedded in it is red,
        // to tell which of them shows.
        const std::string photo = jpegOf(QSize(1200, 800), Qt::blue);
        pairsweep::testing::ThumbnailLayout layout;
        layout.time = "2026:12:20 14:03:55";
        const std::string bytes =
            file == "embedded"  ? pairsweep::testing::withExifThumbnail(photo, jpegOf(QSize(160, 120), Qt::red), layout)
            : file == "garbage" ? std::string(5000, 'x')
                                : photo;
        tree.write("DSC_0001.jpg", bytes);
        tree.file("DSC_0001.NEF", 1);
        WindowUnderTest form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        scanFolder(form, tree.root());
        if (file == "gone" || file == "folder")
            QCOMPARE(::unlink(tree.path("DSC_0001.jpg").c_str()), 0);
        if (file == "folder")
            tree.folder("DSC_0001.jpg");

        auto* tip = childNamed<QFrame>(form, "rowTip");
        auto* text = childNamed<QLabel>(form, "rowTipText");
        auto* picture = childNamed<QLabel>(form, "rowTipPhoto");
        QSignalSpy shown(tip, SIGNAL(lookRead()));
        restOn(form, 0);
        // The text shows at once; what must be read comes later, from
        // another thread, and the window has not waited for it.
        QVERIFY(tip->isVisible());
        // The size as the status line writes sizes.
        const QString base =
            q(tree.path("DSC_0001.jpg")) + "\n" + q(pairsweep::FormatSize(static_cast<std::int64_t>(bytes.size())));
        QCOMPARE(text->text(), base);
        QVERIFY(picture->isHidden());
        QVERIFY(shown.wait(5000));

        QCOMPARE(text->text(), taken.isEmpty() ? base : base + "\n" + taken);
        QCOMPARE(!picture->isHidden(), photoColour != 0);
        if (photoColour != 0) {
            const QImage image = picture->pixmap().toImage();
            QVERIFY(image.width() <= 256 && image.height() <= 256);
            QVERIFY(image.width() >= 120);
            const QColor middle = image.pixelColor(image.width() / 2, image.height() / 2);
            if (photoColour == int(Qt::red))
                QVERIFY2(middle.red() > 200 && middle.blue() < 60, qPrintable(middle.name()));
            else
                QVERIFY2(middle.blue() > 200 && middle.red() < 60, qPrintable(middle.name()));
        }
        // Shown again, it needs no second reading.
        tip->hide();
        restOn(form, 0);
        QCOMPARE(text->text(), taken.isEmpty() ? base : base + "\n" + taken);
        QCOMPARE(!picture->isHidden(), photoColour != 0);

        // Off the rows, it goes.
        const QPoint below(10, form.lbFiles->viewport()->height() - 5);
        QMouseEvent move(QEvent::MouseMove, below, form.lbFiles->viewport()->mapToGlobal(below), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form.lbFiles->viewport(), &move);
        QVERIFY(!tip->isVisible());
    }
};

WINDOW_TEST_MAIN(WindowRowsTest)
#include "window_rows_test.moc"
