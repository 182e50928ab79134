// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// A Clean that can be undone: the delete confirmation's "Move to Trash"
// moves the listed files to the desktop's trash, each with its record, as
// the command line's --trash does; Yes still deletes.
#include "windowtest.h"

#include "temptree.h"
#include "twopairs.h"

#include <QMessageBox>
#include <QTimer>

#include <fstream>
#include <sstream>

#include <unistd.h>

using pairsweep::testing::TempTree;
using pairsweep::testing::TwoPairs;

namespace {

std::string contentsOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The user's data folder, holding the home trash, in a folder of its own on
// the mount of the trees the tests clean.
struct Desktop {
    TempTree home;
    ScopedEnvironment data{"XDG_DATA_HOME", home.path("data")};
    std::string trashed(const std::string& name) const { return home.path("data/Trash/files/" + name); }
    std::string record(const std::string& name) const { return home.path("data/Trash/info/" + name + ".trashinfo"); }
};

}  // namespace

class WindowTrashTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void theAnswerDecidesWhereTheListedFilesGo_data()
    {
        QTest::addColumn<DeleteAnswer>("answer");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("inTrash");
        QTest::addColumn<bool>("atTheirNames");
        QTest::newRow("Yes deletes") << DeleteAnswer::Yes << "2 JPEG file(s) deleted" << false << false;
        QTest::newRow("Move to Trash") << DeleteAnswer::MoveToTrash << "2 JPEG file(s) moved to the trash" << true
                                       << false;
        QTest::newRow("Cancel") << DeleteAnswer::Cancel << "2 JPEG file(s) found. Total file size: 2.86 MB" << false
                                << true;
    }

    void theAnswerDecidesWhereTheListedFilesGo()
    {
        QFETCH(DeleteAnswer, answer);
        QFETCH(QString, status);
        QFETCH(bool, inTrash);
        QFETCH(bool, atTheirNames);
        TwoPairs pairs;
        const Desktop desktop;
        WindowUnderTest form;
        scanFolder(form, pairs.tree.root());
        form.confirmation = [answer] { return answer; };
        QTest::mouseClick(form.Clean, Qt::LeftButton);

        QCOMPARE(form.StatusBar1->simpleText(), status);
        QCOMPARE(form.lbFiles->model()->rowCount(), atTheirNames ? 2 : 0);
        for (const std::string name : {"a.jpg", "b.jpg"}) {
            QCOMPARE(pairs.tree.exists(name), atTheirNames);
            QCOMPARE(::access(desktop.trashed(name).c_str(), F_OK) == 0, inTrash);
            if (inTrash) {
                // Restorable: the record names where the file came from.
                const std::string record = contentsOf(desktop.record(name));
                QVERIFY2(record.starts_with("[Trash Info]\nPath=" + pairs.tree.path(name) + "\nDeletionDate="),
                         record.c_str());
                QCOMPARE(contentsOf(desktop.trashed(name)).size(), name == "a.jpg" ? 1000000u : 2000000u);
            }
        }
        for (const char* kept : {"a.NEF", "b.NEF", "c.jpg", "c.CR2"})
            QVERIFY2(pairs.tree.exists(kept), kept);
        QCOMPARE(form.Clean->text(), QString("Clean"));
    }

    // A file whose RAW file went since the scan is not moved: it stays at its
    // name and in the list, and the status line says so.
    void moveToTrashChecksEachFileAsYesDoes()
    {
        TwoPairs pairs;
        const Desktop desktop;
        WindowUnderTest form;
        scanFolder(form, pairs.tree.root());
        QCOMPARE(::unlink(pairs.tree.path("b.NEF").c_str()), 0);
        form.confirmation = [] { return DeleteAnswer::MoveToTrash; };
        QTest::mouseClick(form.Clean, Qt::LeftButton);

        QCOMPARE(form.StatusBar1->simpleText(),
                 QString("1 JPEG file(s) moved to the trash. 1 JPEG file(s) stayed in the list"));
        QCOMPARE(listedRows(form), QStringList({q(pairs.tree.path("b.jpg"))}));
        QVERIFY(pairs.tree.exists("b.jpg"));
        QVERIFY(::access(desktop.trashed("b.jpg").c_str(), F_OK) != 0);
        QVERIFY(::access(desktop.record("b.jpg").c_str(), F_OK) != 0);
        QVERIFY(::access(desktop.trashed("a.jpg").c_str(), F_OK) == 0);
    }

    // The real box: Yes, Move to Trash and Cancel in that order, Yes the
    // default, and below the details what each button does.
    void theRealConfirmationOffersMoveToTrashBetweenYesAndCancel()
    {
        TwoPairs pairs;
        const Desktop desktop;
        WindowUnderTest form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        scanFolder(form, pairs.tree.root());

        QStringList seen;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            QAbstractButton* yes = box->button(QMessageBox::Yes);
            QAbstractButton* cancel = box->button(QMessageBox::Cancel);
            auto* trash = box->findChild<QPushButton*>("moveToTrash");
            if (!yes || !cancel || !trash)
                return;
            seen << trash->text() << box->informativeText();
            const int y = yes->mapToGlobal(QPoint()).x(), t = trash->mapToGlobal(QPoint()).x(),
                      c = cancel->mapToGlobal(QPoint()).x();
            seen << (y < t && t < c ? "in order" : "out of order");
            seen << (box->defaultButton() == yes ? "Yes default" : "another default");
            QTest::mouseClick(trash, Qt::LeftButton);
        });
        QTest::mouseClick(form.Clean, Qt::LeftButton);
        QCOMPARE(seen, QStringList({"Move to Trash",
                                    "2 JPEG file(s), 2.86 MB, found in " + q(pairs.tree.root())
                                        + " beside their NEF files.\n\nYes deletes them for good. Move to Trash moves "
                                          "them to the trash, from where the file manager can restore them. Cancel "
                                          "leaves them all where they are.",
                                    "in order", "Yes default"}));
        QCOMPARE(form.StatusBar1->simpleText(), QString("2 JPEG file(s) moved to the trash"));
        QVERIFY(::access(desktop.trashed("a.jpg").c_str(), F_OK) == 0);
    }
};

WINDOW_TEST_MAIN(WindowTrashTest)
#include "window_trash_test.moc"
