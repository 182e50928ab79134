// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// The window in a Latin-1 locale (ctest runs this suite with LC_ALL set to
// one), where "été" has two spellings side by side: the bytes a UTF-8 system
// wrote, and the locale's own. However a folder reaches the field, the folder
// scanned and cleaned is that very folder, never its namesake.
#include "windowtest.h"

#include "pathencoding.h"
#include "temptree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>

using pairsweep::testing::TempTree;

namespace {

const std::string kWrittenAsUtf8 = "\xc3\xa9t\xc3\xa9";
const std::string kWrittenAsLatin1 = "\xe9t\xe9";

}  // namespace

class WindowLatin1Test : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!pairsweep::systemEncodingDiffers())
            QSKIP("runs only in a Latin-1 locale, as ctest starts it");
    }

    void theFolderThatReachesTheFieldIsTheFolderCleaned_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("utf8");
        QTest::addColumn<QString>("shown");
        for (const char* way : {"dropped", "given at launch", "typed"}) {
            QTest::addRow("%s, written by a UTF-8 system", way) << way << true << QString::fromUtf8("Ã©tÃ©");
            QTest::addRow("%s, written in the locale's encoding", way) << way << false << QString::fromUtf8("été");
        }
        // The dialog lists only names that are UTF-8.
        QTest::addRow("chosen in the dialog, written by a UTF-8 system")
            << "chosen" << true << QString::fromUtf8("Ã©tÃ©");
    }

    void theFolderThatReachesTheFieldIsTheFolderCleaned()
    {
        QFETCH(QString, way);
        QFETCH(bool, utf8);
        QFETCH(QString, shown);
        TempTree tree;
        for (const std::string& name : {kWrittenAsUtf8, kWrittenAsLatin1}) {
            tree.folder(name);
            tree.file(name + "/p.jpg");
            tree.file(name + "/p.NEF", 1);
        }
        const std::string folder = tree.path(utf8 ? kWrittenAsUtf8 : kWrittenAsLatin1);
        const std::string namesake = tree.path(utf8 ? kWrittenAsLatin1 : kWrittenAsUtf8);

        WindowUnderTest form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        if (way == "dropped") {
            // As a file manager of a UTF-8 desktop or of this locale hands it
            // over: the folder's bytes, percent-encoded.
            QMimeData data;
            data.setData("text/uri-list", "file://" + b(folder).toPercentEncoding("/") + "\r\n");
            QVERIFY(dragAndDrop(form, data, form.editPath->mapTo(&form, form.editPath->rect().center())));
        } else if (way == "given at launch") {
            QByteArrayList storage = {"pairsweep", b(folder)};
            char* argv[] = {storage[0].data(), storage[1].data(), nullptr};
            deliverLaunchArguments(form, 2, argv);
            QCoreApplication::processEvents();
        } else if (way == "typed") {
            // The field shows each folder's name as this locale reads it;
            // typing that text names the same folder.
            form.editPath->setFocus();
            for (const QChar c : q(tree.root()) + "/" + shown) {
                QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QCoreApplication::sendEvent(form.editPath, &key);
            }
        } else {
            const QString answer = QFile::decodeName(b(folder));
            QVERIFY(QDir(q(tree.root())).entryList(QDir::Dirs).contains(QFileInfo(answer).fileName()));
            FolderDialogStandIn::answer(*form.editPath,
                                        [&](const DirectoryEdit::BrowseRequest&) { return std::optional(answer); });
            QTest::mouseClick(form.editPath->button(), Qt::LeftButton);
        }
        QCOMPARE(b(form.editPath->directory()), b(folder));
        QCOMPARE(form.editPath->text(), q(tree.root()) + "/" + shown);

        QTest::mouseClick(form.Scan, Qt::LeftButton);
        QCOMPARE(form.files->count(), std::size_t{1});
        QCOMPARE(b(form.files->at(0)), b(folder + "/p.jpg"));
        QCOMPARE(listedRows(form), QStringList({q(tree.root()) + "/" + shown + "/p.jpg"}));
        form.confirmation = [] { return DeleteAnswer::Yes; };
        QTest::mouseClick(form.Clean, Qt::LeftButton);
        QCOMPARE(form.StatusBar1->simpleText(), QString("1 JPEG file(s) deleted"));
        QCOMPARE(::access((folder + "/p.jpg").c_str(), F_OK), -1);
        QCOMPARE(::access((namesake + "/p.jpg").c_str(), F_OK), 0);
    }
};

WINDOW_TEST_MAIN(WindowLatin1Test)
#include "window_latin1_test.moc"
