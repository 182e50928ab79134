// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Scan and Clean driven from the real window, offscreen.
#include "windowtest.h"

#include "capturefiles.h"
#include "changedroot.h"
#include "matching.h"
#include "removalrelay.h"
#include "swappedfolder.h"
#include "temptree.h"
#include "twopairs.h"
#include "unprivileged.h"
#include "windowoperations.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using pairsweep::testing::SwappedFolder;
using pairsweep::testing::TempTree;
using pairsweep::testing::TwoPairs;

namespace {

// Every status text the window shows, in order.
struct StatusLog {
    // The spy listens from here on, so a text shown before the log was made is missing from it.
    // The tests make it after the window and before the scan they watch.
    explicit StatusLog(WindowUnderTest& form)
        : spy(form.StatusBar1, &StatusLine::simpleTextChanged)
    {
    }
    QStringList texts() const
    {
        QStringList all;
        // Each recorded call holds the signal's arguments, of which the first is the text.
        for (const QList<QVariant>& call : spy)
            all << call.at(0).toString();
        return all;
    }
    QSignalSpy spy;
};

// A pair at the top and one in each of two subfolders: with subfolders
// included, the scan lets events run before each subfolder.
struct PairsBelow {
    // The JPEG files are empty, so a full scan lists three files with a total of 0 bytes, and the
    // top folder alone gives one.
    PairsBelow()
    {
        tree.file("top.jpg");
        tree.file("top.NEF", 1);
        for (const char* sub : {"s1", "s2"}) {
            tree.folder(sub);
            tree.file(std::string(sub) + "/p.jpg");
            tree.file(std::string(sub) + "/p.NEF", 1);
        }
    }
    TempTree tree;
};

// Scans the folder with subfolders and runs during() from the event queue
// while the scan lets events through before its first subfolder.
void scanWithEventsBeforeTheFirstSubfolder(WindowUnderTest& form, const std::string& folder,
                                           std::function<void()> during)
{
    form.cbSubfolders->setChecked(true);
    form.editPath->setDirectory(folder);
    // Set at the first matching text, so during() is queued once even if the scan goes on to
    // further subfolders or during() itself starts another scan.
    bool posted = false;
    const QMetaObject::Connection watch =
        QObject::connect(form.StatusBar1, &StatusLine::simpleTextChanged, &form, [&](const QString& text) {
            // The texts ending in " ... " are the ones the scan shows as it comes to a subfolder,
            // while its opening text and its result end otherwise.
            if (posted || !text.endsWith(" ... "))
                return;
            posted = true;
            // Queued rather than called here: during() must run from the event queue, as a user's
            // click would, and not inside the signal that the scan is just sending.
            QTimer::singleShot(0, &form, during);
        });
    // The click returns when the scan has ended, so callers can compare the result right after
    // this function.
    QTest::mouseClick(form.Scan, Qt::LeftButton);
    // The connection holds references to this function's variables and would outlive them with the
    // window, so it ends here.
    QObject::disconnect(watch);
}

// What reaches the window's side of a removal pass, and whether all of it
// came on the thread the test runs on.
struct Recorded : pairsweep::RemovalProgress {
    // One line for each call in the order of arrival, such as "stays 3 kept", so that a test
    // compares order, positions and reasons in one go.
    QStringList calls;
    int elsewhere = 0;
    // Taken when the object is made, so it has to be made on the thread that the calls are
    // expected on.
    const std::thread::id thread = std::this_thread::get_id();
    void note(const QString& call)
    {
        // The comparison adds 1 for a call from another thread and 0 otherwise; a count is kept
        // because a failing check inside the callback could not end the test.
        elsewhere += std::this_thread::get_id() != thread;
        calls << call;
    }
    void removed(std::size_t position) override { note("removed " + QString::number(position)); }
    void stays(std::size_t position, const std::string& reason) override
    {
        note("stays " + QString::number(position) + " " + q(reason));
    }
    void mediumGone(std::size_t position, const std::string& reason) override
    {
        note("medium gone " + QString::number(position) + " " + q(reason));
    }
    void setStatusText(const std::string& text) override { note("text " + q(text)); }
};

// What report() returns, run in a forked child that has given up root for
// the user "nobody", so that folders without read permission refuse it as
// they refuse an ordinary user; nothing when the child could not drop root.
std::optional<std::string> reportAsNobody(const std::function<std::string()>& report)
{
    // The child's text comes back through this pipe, as memory written after the fork is not
    // shared with the parent.
    int channel[2];
    if (pipe(channel) != 0)
        return std::nullopt;
    // The child starts with a copy of the test's window and tree, so report() can go on using
    // objects made before the fork.
    const pid_t child = fork();
    if (child == 0) {
        ::close(channel[0]);
        // An empty text stands for a child that could not give up root, so report() has to return
        // at least one byte to count as an answer.
        const std::string text = pairsweep::testing::dropToNobody() ? report() : std::string();
        const bool written = !text.empty() && write(channel[1], text.data(), text.size()) == ssize_t(text.size());
        // Leaves without running destructors: the child's copies of the TempTree objects would
        // otherwise delete the folders that the parent still uses.
        _exit(written ? 0 : 1);
    }
    ::close(channel[1]);
    // The parent reads to the end before it waits. A text longer than the pipe holds would block
    // the child in write() while the parent waited for its exit. The end is seen only because the
    // parent has closed its own writing end just above.
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(got));
    ::close(channel[0]);
    int status = 0;
    // A failed fork, a child ended by a signal and a non-zero exit all give no text, so a part of
    // a report is not taken for the whole.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text;
}

// Clicks Clean on the shown window and answers the real confirmation with
// the key; its question and the line below it, as "question|details".
QString confirmationAnsweredWith(WindowUnderTest& form, Qt::Key key)
{
    QString seen = "no message box";
    // Queued before the click, because the click does not return while the message box is open.
    // The box's own event loop then runs this function, which finds the box and answers it.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Without a box the text set at the start is returned, and the caller's comparison fails
        // with those words.
        if (!box)
            return;
        // Read before the key is sent, since the key closes the box.
        seen = box->text() + "|" + box->informativeText();
        QTest::keyClick(box, key);
    });
    QTest::mouseClick(form.Clean, Qt::LeftButton);
    return seen;
}

// Written out here and not taken from the window, so that a change of the wording has to be made
// in both places.
const QString kQuestion = "Are you sure you want to delete the listed JPEG files?\n\nThis operation cannot be undone.";
// What the confirmation says of its buttons, below its details.
const QString kButtons =
    "\n\nYes deletes them for good. Move to Trash moves them to the trash, from where the file "
    "manager can restore them. Cancel leaves them all where they are.";

}  // namespace

// The tests act on a real window through its controls. Where form.confirmation is set, it answers
// in place of the message box; where it is left alone, the real box opens and a queued function
// presses its key. The last tests before the end leave the window out and drive RemovalRelay
// directly.
class WindowCommandsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests. Closing a window in one of them would otherwise ask the whole
    // application to quit while others are still to come.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // The extension is left as the window starts with it, and c.jpg with its CR2 file is not
    // listed: the starting extension is NEF. The total is 1,000,000 + 2,000,000 bytes, and
    // 3,000,000 / 1,048,576 gives the 2.86 MB of the status line.
    void scanListsPairsAndEnablesClean()
    {
        TwoPairs pairs;
        WindowUnderTest form;
        StatusLog log(form);
        scanFolder(form, pairs.tree.root());

        QStringList rows = listedRows(form);
        // The scan lists files in the folder's own order, which differs between file systems, so
        // the rows are sorted before they are compared.
        rows.sort();
        QCOMPARE(rows, QStringList({q(pairs.tree.path("a.jpg")), q(pairs.tree.path("b.jpg"))}));
        QVERIFY(form.Clean->isEnabled());
        QCOMPARE(form.totalSize(), std::int64_t{3000000});
        // The whole log is compared: without subfolders a scan writes an opening text and a result
        // and nothing between them.
        QCOMPARE(log.texts(), QStringList({"Scanning " + q(pairs.tree.root()) + "/",
                                           "2 JPEG file(s) found. Total file size: 2.86 MB"}));
        // The label may take a moment to catch up, but shows the last text.
        QTRY_COMPARE(form.StatusBar1->findChild<QLabel*>("StatusBar1Text")->text(),
                     QString("2 JPEG file(s) found. Total file size: 2.86 MB"));
    }

    void aScanPutsBackWhatAStoppedCleanLeftAsideAndSaysSo()
    {
        // What a Clean killed in the middle of a file's step leaves: the
        // file in the pass's private folder, and one whose name was taken
        // meanwhile.
        TwoPairs pairs;
        // The private folder is made by hand with a name of the form that a pass uses, and holds
        // one file whose old name is free and one whose old name is taken.
        pairs.tree.folder(".pairsweep-aside-0a1b2c3d");
        pairs.tree.rename("a.jpg", ".pairsweep-aside-0a1b2c3d/a.jpg");
        // Seven bytes against the 2,000,000 of the b.jpg in place: had this one replaced it, the
        // total below would not be 2.86 MB.
        pairs.tree.file(".pairsweep-aside-0a1b2c3d/b.jpg", 7);
        WindowUnderTest form;
        scanFolder(form, pairs.tree.root());

        // a.jpg could go back to its free name and is listed by the same scan; the other stays in
        // the private folder, as going back would overwrite a file.
        QVERIFY(pairs.tree.exists("a.jpg"));
        QVERIFY(pairs.tree.exists(".pairsweep-aside-0a1b2c3d/b.jpg"));
        QStringList rows = listedRows(form);
        rows.sort();
        QCOMPARE(rows, QStringList({q(pairs.tree.path("a.jpg")), q(pairs.tree.path("b.jpg"))}));
        // Both sentences appear, each with its own count, after the usual count and total.
        QCOMPARE(
            form.StatusBar1->simpleText(),
            QString("2 JPEG file(s) found. Total file size: 2.86 MB. 1 file(s) that a stopped Clean had taken from "
                    "their names are back in place. 1 file(s) that a stopped Clean had taken from their names "
                    "could not go back: they are in the folders named .pairsweep-aside-… beside them"));
    }

    // A folder that cannot be scanned lists nothing, and is not taken for
    // an empty one: after the count and total the status line says what is
    // wrong with it, and its tooltip names it with the system's reason.
    void scanOfAMissingFolderListsNothingAndDisablesClean_data()
    {
        // The name as typed and the name as shown are separate columns, because a slash typed at
        // the end does not appear in the message.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "absent"
                                 << "absent"
                                 << "does not exist"
                                 << "No such file or directory";
        QTest::newRow("missing, typed with a slash") << "absent/"
                                                     << "absent"
                                                     << "does not exist"
                                                     << "No such file or directory";
        // A plain file given as the folder gets another wording and another system reason than a
        // missing one.
        QTest::newRow("a file") << "plain"
                                << "plain"
                                << "is not a folder"
                                << "Not a directory";
    }

    void scanOfAMissingFolderListsNothingAndDisablesClean()
    {
        QFETCH(QString, typed);
        QFETCH(QString, folder);
        QFETCH(QString, said);
        QFETCH(QString, reason);
        TempTree tree;
        tree.file("plain");
        WindowUnderTest form;
        form.cbSubfolders->setChecked(true);
        scanFolder(form, tree.path(typed.toStdString()));
        QCOMPARE(form.lbFiles->model()->rowCount(), 0);
        QVERIFY(!form.Clean->isEnabled());
        const QString path = q(tree.path(folder.toStdString()));
        // The status line puts the fault in plain words, while the tooltip compared below it has
        // the system's text for the same folder.
        QCOMPARE(form.StatusBar1->simpleText(),
                 "0 JPEG file(s) found. Total file size: 0 bytes. 1 folder(s) could "
                 "not be read: "
                     + path + " " + said);
        QCOMPARE(form.StatusBar1->toolTip(), "Folders that could not be read:\n" + path + ": " + reason);

        // A folder that can be read takes the line back, tooltip and all.
        TwoPairs pairs;
        scanFolder(form, pairs.tree.root());
        QCOMPARE(form.StatusBar1->simpleText(), QString("2 JPEG file(s) found. Total file size: 2.86 MB"));
        QCOMPARE(form.StatusBar1->toolTip(), QString());
    }

    // As an ordinary user: a subfolder without read permission is counted
    // and named, the first in the sentence and all in the tooltip, and a
    // folder scanned that cannot be read is said to be so.
    void foldersThatCannotBeReadAreNamedWithTheSystemsReason()
    {
        TempTree tree;
        // Each locked folder holds a full pair, so a scan that got in after all would list more
        // than the single file of 3 bytes.
        for (const char* locked : {"one", "two"}) {
            tree.folder(locked);
            tree.file(std::string(locked) + "/x.jpg");
            tree.file(std::string(locked) + "/x.NEF", 1);
        }
        tree.folder("open");
        tree.file("open/b.jpg", 3);
        tree.file("open/b.NEF", 1);
        // The modes are taken away last, since an ordinary user could not create the files in a
        // folder of mode 0.
        tree.chmod("one", 0);
        tree.chmod("two", 0);
        // The status line names the folder that the scan met first, and that depends on the file
        // system. The expected order is therefore read from the folder itself, with the readable
        // one left out.
        std::vector<std::string> locked;
        for (const std::string& name : pairsweep::testing::directoryOrder(tree.root()))
            if (name != "open")
                locked.push_back(tree.path(name));
        QCOMPARE(locked.size(), std::size_t{2});

        WindowUnderTest form;
        form.cbSubfolders->setChecked(true);
        // The scans run in the child, where permission checks refuse; the parent compares the text
        // afterwards. The window is made before the fork and is used there as a copy.
        const std::optional<std::string> seen = reportAsNobody([&] {
            std::string text;
            // The first scan meets the locked folders on its way down, the second is pointed
            // straight at one of them.
            for (const std::string& folder : {tree.root(), tree.path("one")}) {
                scanFolder(form, folder);
                // Each scan adds its status, its tooltip and the state of Clean, one after the
                // other, so that a single comparison covers both scans.
                text += form.StatusBar1->simpleText().toStdString() + "\n" + form.StatusBar1->toolTip().toStdString()
                        + "\n" + (form.Clean->isEnabled() ? "Clean enabled" : "Clean disabled") + "\n";
            }
            return text;
        });
        QVERIFY2(seen, "the child could not give up root");
        const std::string first = locked[0], second = locked[1];
        // The two scans word the refusal differently: a subfolder is followed by a colon and the
        // reason, the scanned folder itself by "cannot be read" with the reason in brackets. Clean
        // stays enabled in the first, since open/b.jpg is listed.
        QCOMPARE(b(*seen),
                 b("1 JPEG file(s) found. Total file size: 3 bytes. 2 folder(s) could not be read, the first " + first
                   + ": Permission denied; the pointer resting on this line shows them all\n"
                     "Folders that could not be read:\n"
                   + first + ": Permission denied\n" + second
                   + ": Permission denied\n"
                     "Clean enabled\n"
                     "0 JPEG file(s) found. Total file size: 0 bytes. 1 folder(s) could not be read: "
                   + tree.path("one")
                   + " cannot be read (Permission denied)\n"
                     "Folders that could not be read:\n"
                   + tree.path("one") + ": Permission denied\nClean disabled\n"));
    }

    // Of a great many folders that cannot be read, the tooltip names the
    // first few and counts the rest.
    void theTooltipNamesTheFirstFoldersThatCannotBeReadAndCountsTheRest()
    {
        TempTree tree;
        // Taken from the window's own constant, so the test keeps fitting when that number is
        // changed.
        const std::size_t named = WindowOperations::kUnreadableFoldersNamed;
        // Three folders more than are named, so the last line has to read "and 3 more".
        for (std::size_t i = 0; i < named + 3; ++i) {
            tree.folder(std::to_string(i));
            tree.chmod(std::to_string(i), 0);
        }
        WindowUnderTest form;
        form.cbSubfolders->setChecked(true);
        const std::optional<std::string> seen = reportAsNobody([&] {
            scanFolder(form, tree.root());
            return form.StatusBar1->toolTip().toStdString();
        });
        QVERIFY2(seen, "the child could not give up root");
        const QStringList lines = q(*seen).split('\n');
        // The heading, one line for each named folder and the closing count: with ten named
        // folders that makes twelve lines.
        QCOMPARE(lines.size(), int(named) + 2);
        QCOMPARE(lines.front(), QString("Folders that could not be read:"));
        // One line is enough to check, and by its end only, since which folder comes first depends
        // on the file system.
        QVERIFY(lines[1].endsWith(": Permission denied"));
        QCOMPARE(lines.back(), QString("and 3 more"));
    }

    // An extension typed with its dot, as a mask or with blanks finds
    // nothing, and the status line says which RAW file was looked for.
    void anExtensionThatCannotBeMeantSaysWhatNameWasLookedFor_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("status");
        const QString none = "0 JPEG file(s) found. Total file size: 0 bytes";
        // Ends at the dot that the scan puts between name and extension, so a typed ".NEF" gives
        // "NAME..NEF" in the sentence.
        const QString lookedFor = none + ". The RAW file looked for beside \"NAME.jpg\" was \"NAME.";
        const QString taken = "\": the extension is taken without its dot, exactly as typed";
        QTest::newRow("with its dot") << ".NEF" << lookedFor + ".NEF" + taken + "; try NEF";
        QTest::newRow("as a mask") << "*.NEF" << lookedFor + "*.NEF" + taken + "; try NEF";
        QTest::newRow("a blank after it") << "NEF " << lookedFor + "NEF " + taken + "; try NEF";
        QTest::newRow("a blank before it") << " nef" << lookedFor + " nef" + taken + "; try nef";
        // No better extension is suggested here, as dropping dots, masks and blanks would not make
        // one of it.
        QTest::newRow("holding a slash") << "raw/NEF" << lookedFor + "raw/NEF" + taken;
        QTest::newRow("as meant") << "NEF"
                                  << "1 JPEG file(s) found. Total file size: 4 bytes";
        // A dotted extension is not refused: b..CR2 is exactly the name looked for beside b.jpg,
        // so the file is listed and no hint follows.
        QTest::newRow("dotted, and b..CR2 is there") << ".CR2"
                                                     << "1 JPEG file(s) found. Total file size: 5 bytes";
        // A plain extension that finds nothing gets no hint either, because the typed text gives
        // no sign of a slip.
        QTest::newRow("as meant, finding nothing") << "CR3" << none;
    }

    void anExtensionThatCannotBeMeantSaysWhatNameWasLookedFor()
    {
        QFETCH(QString, typed);
        QFETCH(QString, status);
        TempTree tree;
        tree.file("a.jpg", 4);
        tree.file("a.NEF", 1);
        tree.file("b.jpg", 5);
        tree.file("b..CR2", 1);
        WindowUnderTest form;
        // The box is emptied and typed into key by key, so that blanks and stars pass through
        // whatever the field does with input.
        form.comboExtension->lineEdit()->clear();
        QTest::keyClicks(form.comboExtension->lineEdit(), typed);
        // Makes sure that neither completion nor trimming has changed the typed text; otherwise
        // the scan would be given something else than the row says.
        QCOMPARE(form.comboExtension->currentText(), typed);
        scanFolder(form, tree.root());
        QCOMPARE(form.StatusBar1->simpleText(), status);
    }

    // Enter in the folder field or the extension box scans, as Scan does;
    // Enter on a focused button presses it.
    void enterScansFromTheFieldsAndPressesTheFocusedButton_data()
    {
        // The control is the name of a child widget, except "browse", which stands for the button
        // inside the folder field.
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("done");
        QTest::newRow("Return in the folder field") << "editPath" << int(Qt::Key_Return) << "scanned";
        QTest::newRow("Enter in the folder field") << "editPath" << int(Qt::Key_Enter) << "scanned";
        QTest::newRow("Return in the extension box") << "comboExtension" << int(Qt::Key_Return) << "scanned";
        QTest::newRow("Return on Scan") << "Scan" << int(Qt::Key_Return) << "scanned";
        QTest::newRow("Enter on Scan") << "Scan" << int(Qt::Key_Enter) << "scanned";
        // Nothing has been scanned at this point, yet Clean asks: a new window has it enabled with
        // an empty list.
        QTest::newRow("Return on Clean") << "Clean" << int(Qt::Key_Return) << "asked to delete";
        QTest::newRow("Return on the browse button") << "browse" << int(Qt::Key_Return) << "asked for a folder";
        QTest::newRow("Space on Scan, as before") << "Scan" << int(Qt::Key_Space) << "scanned";
        // A check box is no push button: Return on it neither scans nor presses anything.
        QTest::newRow("Return on the check box") << "cbSubfolders" << int(Qt::Key_Return) << "nothing";
    }

    void enterScansFromTheFieldsAndPressesTheFocusedButton()
    {
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(QString, done);
        TwoPairs pairs;
        WindowUnderTest form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.activateWindow();
        // Keyboard focus is given to the active window alone, so the focus set below would not
        // arrive without this wait.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.editPath->setDirectory(pairs.tree.root());
        // Collects what the key set off, in order. A key that did two things would leave "asked to
        // delete, scanned" here and fail the comparison.
        QStringList happened;
        form.confirmation = [&] {
            happened << "asked to delete";
            return DeleteAnswer::Cancel;
        };
        // Stands in for the folder dialog and returns no folder, so the field keeps the tree's
        // root.
        FolderDialogStandIn::answer(*form.editPath, [&](const DirectoryEdit::BrowseRequest&) -> std::optional<QString> {
            happened << "asked for a folder";
            return std::nullopt;
        });
        QWidget* target = control == "browse" ? form.editPath->button()
                                              : childNamed<QWidget>(form, qPrintable(control));
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
        // Sent to the widget that has the focus and not to the target, since a compound control
        // such as the extension box may hand its focus to an inner field.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        // The list starts empty and the tree has two NEF pairs, so a filled list shows that a scan
        // ran.
        if (form.files->count() > 0)
            happened << "scanned";
        QCOMPARE(happened.join(", "), done == "nothing" ? QString() : done);
        // A cancelled question and a dialog without an answer leave the starting text on the
        // status line.
        if (done == "scanned")
            QCOMPARE(form.StatusBar1->simpleText(), QString("2 JPEG file(s) found. Total file size: 2.86 MB"));
        else
            QCOMPARE(form.StatusBar1->simpleText(), QString("Ready"));
    }

    // A key held down presses a button once, not once for every repeat.
    void enterHeldDownOnCleanAsksOnce()
    {
        WindowUnderTest form;
        int asked = 0;
        form.confirmation = [&] {
            ++asked;
            return DeleteAnswer::Cancel;
        };
        // One real press and two that are marked as repeats, with no release between them, as a
        // held key sends them.
        for (const bool repeat : {false, true, true}) {
            // Built by hand, because QTest::keyClick sends a press with its release and no repeat
            // mark.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r", repeat);
            QCoreApplication::sendEvent(form.Clean, &press);
        }
        QCOMPARE(asked, 1);
    }

    // Below its own question, the confirmation says how many files go, their
    // size and the folder the list was made in, and says so where the field
    // or the extension now names something else.
    void theConfirmationNamesWhatGoesAndWhereTheListWasMade_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("subfolders");
        QTest::addColumn<QString>("details");
        // In these texts %1 is the folder that was scanned and %2 the other folder, both filled in
        // by the test.
        const QString listed = "2 JPEG file(s), 2.86 MB, found in %1";
        QTest::newRow("nothing changed") << "none" << false << listed + " beside their NEF files.";
        // The mention of subfolders comes from how the list was made, and this row has the box
        // ticked before the scan.
        QTest::newRow("with subfolders") << "none" << true << listed + " and its subfolders beside their NEF files.";
        // A slash at the end names the same folder, so no warning is added.
        QTest::newRow("the same folder typed with a slash") << "slash" << false << listed + " beside their NEF files.";
        QTest::newRow("another folder typed")
            << "typed" << false
            << listed + " beside their NEF files; the folder field now shows %2, which the list was not made in.";
        QTest::newRow("another folder dropped")
            << "dropped" << false
            << listed + " beside their NEF files; the folder field now shows %2, which the list was not made in.";
        QTest::newRow("another extension chosen")
            << "extension" << false
            << listed + " beside their NEF files; the extension now reads CR2, which the list was not made with.";
        QTest::newRow("both") << "both" << true
                              << listed
                                     + " and its subfolders beside their NEF files; the folder field now shows %2 and "
                                       "the extension reads CR2, neither of which the list was made with.";
        // Without a scan there is neither a folder nor a count to name, so one sentence takes the
        // place of all the details.
        QTest::newRow("nothing listed yet") << "no scan" << false << "No JPEG file is listed: nothing will be deleted.";
    }

    void theConfirmationNamesWhatGoesAndWhereTheListWasMade()
    {
        QFETCH(QString, change);
        QFETCH(bool, subfolders);
        QFETCH(QString, details);
        TwoPairs pairs;
        TempTree other;
        WindowUnderTest form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Set before the scan, because the details tell how the list was made and not how the box
        // stands later.
        form.cbSubfolders->setChecked(subfolders);
        if (change != "no scan")
            scanFolder(form, pairs.tree.root());
        if (change == "slash")
            form.editPath->setDirectory(pairs.tree.root() + "/");
        // The change comes after the scan in each of these branches: the list is already made, and
        // only the fields move away from it.
        if (change == "typed" || change == "both") {
            form.editPath->clear();
            QTest::keyClicks(form.editPath, q(other.root()));
        }
        if (change == "dropped")
            form.FormDropFiles({other.root()});
        // Chosen by its position in the box's list, which is another way in than typing over the
        // text.
        if (change == "extension" || change == "both")
            form.comboExtension->setCurrentIndex(form.comboExtension->findText("CR2"));

        // form.confirmation is not set in this test, so the real message box opens. Escape cancels
        // it, and the files and rows have to be as before.
        QCOMPARE(confirmationAnsweredWith(form, Qt::Key_Escape),
                 kQuestion + "|" + details.arg(q(pairs.tree.root()), q(other.root())) + kButtons);
        QVERIFY(pairs.tree.exists("a.jpg") && pairs.tree.exists("b.jpg"));
        QCOMPARE(form.lbFiles->model()->rowCount(), change == "no scan" ? 0 : 2);

        // Yes deletes what the list holds, whatever the field names now.
        if (change != "no scan") {
            // The question alone is compared, cut off at the first bar, as the details were
            // checked above.
            QCOMPARE(confirmationAnsweredWith(form, Qt::Key_Return).section('|', 0, 0), kQuestion);
            QVERIFY(!pairs.tree.exists("a.jpg") && !pairs.tree.exists("b.jpg"));
            // c.jpg stays even where the extension now reads CR2, which would match its companion:
            // the list decides, not the field.
            QVERIFY(pairs.tree.exists("a.NEF") && pairs.tree.exists("c.jpg"));
        }
    }

    // A row that stayed in Clean is marked, and tells why without a pointer
    // on it: on the status line while it is selected, and to a screen reader.
    void aRowThatStaysIsMarkedAndSaysWhyWhenSelected()
    {
        TempTree tree;
        // The sizes differ so that the total at the end can come from b.jpg alone.
        for (const auto& [name, size] : {std::pair("a", 1), std::pair("b", 2000), std::pair("c", 3)}) {
            tree.file(std::string(name) + ".jpg", size);
            tree.file(std::string(name) + ".NEF", 1);
        }
        WindowUnderTest form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        scanFolder(form, tree.root());
        QAbstractItemModel* rows = form.lbFiles->model();
        // No row carries a mark before a Clean has left one behind, so the mark found later comes
        // from that Clean.
        for (int row = 0; row < rows->rowCount(); ++row)
            QVERIFY(rows->index(row, 0).data(Qt::DecorationRole).isNull());
        // A folder takes the place of the listed file under the same name, which the check before
        // deletion has to notice.
        QCOMPARE(::unlink(tree.path("b.jpg").c_str()), 0);
        tree.folder("b.jpg");

        {
            // The answer is in place for this block only, so that the last comparison of the test
            // meets the real message box again.
            ScopedValue<std::function<DeleteAnswer()>> yes(form.confirmation, [] { return DeleteAnswer::Yes; });
            QTest::mouseClick(form.Clean, Qt::LeftButton);
        }
        QCOMPARE(listedRows(form), QStringList({q(tree.path("b.jpg"))}));
        const QString after = "2 JPEG file(s) deleted. 1 JPEG file(s) stayed in the list";
        QCOMPARE(form.StatusBar1->simpleText(), after);
        const QModelIndex stayed = rows->index(0, 0);
        QVERIFY(!qvariant_cast<QIcon>(stayed.data(Qt::DecorationRole)).isNull());
        // The mark fits the row, uncut.
        QVERIFY(form.lbFiles->iconSize().height() <= form.lbFiles->visualRect(stayed).height());
        // As high as a line of text, so marking a row does not make the rows taller.
        QCOMPARE(form.lbFiles->iconSize().height(), form.lbFiles->fontMetrics().height());

        const QString reason = pairsweep::kChangedSinceScan;
        // A click in the middle of the row selects it, which is what brings the reason to the
        // status line.
        QTest::mouseClick(form.lbFiles->viewport(), Qt::LeftButton, {}, form.lbFiles->visualRect(stayed).center());
        QCOMPARE(form.StatusBar1->simpleText(), after + ". The selected file stayed: " + reason);
        // Asks the list as a screen reader would: the name gives the path and the description
        // gives the reason, apart from each other.
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(form.lbFiles);
        QVERIFY(list && list->tableInterface());
        QAccessibleInterface* cell = list->tableInterface()->cellAt(0, 0);
        QVERIFY(cell);
        QCOMPARE(cell->text(QAccessible::Name), q(tree.path("b.jpg")));
        QCOMPARE(cell->text(QAccessible::Description), reason);

        // Without a selection the sentence about the file goes, and the result of the Clean stands
        // there again.
        form.lbFiles->clearSelection();
        QCOMPARE(form.StatusBar1->simpleText(), after);

        // What a second Clean would take: the one row left, at its size.
        form.cbSubfolders->setChecked(true);
        // 2000 / 1024 gives 1.95 KB, the size noted at the scan, although a folder has the name
        // now. The box ticked just before does not add "and its subfolders", since the list was
        // made without them.
        QCOMPARE(confirmationAnsweredWith(form, Qt::Key_Escape), kQuestion + "|1 JPEG file(s), 1.95 KB, found in "
                                                                     + q(tree.root()) + " beside their NEF files."
                                                                     + kButtons);
    }

    void emptyFieldScansTheRootFolder()
    {
        // Subfolders off: only "/" itself is read, never the whole disk; a
        // walk below it would have written a text per subfolder.
        WindowUnderTest form;
        StatusLog log(form);
        // Clicked directly, because scanFolder() would fill the field that has to stay empty here.
        QTest::mouseClick(form.Scan, Qt::LeftButton);
        QCOMPARE(log.texts().value(0), QString("Scanning /"));
        // The count and total, and then perhaps the same with what it did
        // not search.
        QVERIFY(log.texts().size() == 2 || log.texts().size() == 3);
        // What lies in the machine's root folder is unknown, so the texts are checked against the
        // rows that the list really holds.
        const int rows = form.lbFiles->model()->rowCount();
        for (const QString& text : log.texts().mid(1))
            QVERIFY(text.startsWith(QString("%1 JPEG file(s) found. Total file size: ").arg(rows)));
        QCOMPARE(form.Clean->isEnabled(), rows > 0);
    }

    void emptyFieldScansOnlyTheFilesDirectlyInTheRootFolder()
    {
        // A forked child makes this small tree its root folder and clicks
        // Scan there, so that what is listed from "/" can be checked.
        const pairsweep::testing::RootFolderTree root;
        const TempTree& tree = root.tree;
        WindowUnderTest form;
        StatusLog log(form);
        // The window and its log are made outside; the function given here runs with the tree as
        // "/" and brings back what it saw as text.
        const std::optional<std::string> seen = pairsweep::testing::runWithRootAt(tree.root(), [&] {
            QTest::mouseClick(form.Scan, Qt::LeftButton);
            std::string text;
            // The exact paths are taken from the list, where a root folder joined carelessly would
            // show as "//a.jpg".
            for (std::size_t i = 0; i < form.files->count(); ++i)
                text += form.files->at(i) + "\n";
            text += form.Clean->isEnabled() ? "Clean enabled\n" : "Clean disabled\n";
            for (const QString& status : log.texts())
                text += status.toStdString() + "\n";
            return text;
        });
        // The skip is for ordinary users only. For root a missing answer is a failure, and the
        // text in brackets below makes the comparison say so.
        if (!seen && ::geteuid() != 0)
            QSKIP("an ordinary user without user namespaces cannot give a scan another root folder");
        // A single comparison covers the list, the button and the status texts; a walk into
        // subfolders would add texts of its own.
        QCOMPARE(b(seen.value_or("(the child saw no root folder of its own)")),
                 QByteArray("/a.jpg\nClean enabled\nScanning /\n1 JPEG file(s) found. Total file size: 3 bytes\n"));
    }

    void aSecondScanClearsTheListBeforeListingAnew()
    {
        TwoPairs first;
        TempTree second;
        // One file of 10 bytes, so that neither its name nor its size can be mistaken for what the
        // first scan left.
        second.file("z.jpg", 10);
        second.file("z.NEF", 1);

        WindowUnderTest form;
        scanFolder(form, first.tree.root());
        QCOMPARE(form.lbFiles->model()->rowCount(), 2);

        // -1 marks that no text has come yet, so that only the first text of the second scan is
        // looked at.
        int rowsWhenScanBegan = -1;
        connect(form.StatusBar1, &StatusLine::simpleTextChanged, &form, [&] {
            if (rowsWhenScanBegan < 0)
                rowsWhenScanBegan = form.lbFiles->model()->rowCount();
        });
        scanFolder(form, second.root());
        // The list was empty when that scan wrote its first text, so old rows are not on view
        // under the new scan's name.
        QCOMPARE(rowsWhenScanBegan, 0);
        QCOMPARE(listedRows(form), QStringList({q(second.path("z.jpg"))}));
        // The total starts anew as well: 10, not 3,000,010.
        QCOMPARE(form.totalSize(), std::int64_t{10});
        QCOMPARE(form.StatusBar1->simpleText(), QString("1 JPEG file(s) found. Total file size: 10 bytes"));
    }

    void cleanThenCancelChangesNothing()
    {
        TwoPairs pairs;
        WindowUnderTest form;
        scanFolder(form, pairs.tree.root());
        // Rows and status are kept from before the question, to be compared with what is there
        // after Cancel.
        const QStringList before = listedRows(form);
        const QString status = form.StatusBar1->simpleText();

        int asked = 0;
        // The comma counts the question and then gives Cancel as the answer, so the test also
        // knows that it was asked once.
        form.confirmation = [&] { return ++asked, DeleteAnswer::Cancel; };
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
        WindowUnderTest form;
        scanFolder(form, pairs.tree.root());
        // A changed extension after the scan does not change what is deleted.
        form.comboExtension->setEditText("CR2");

        form.confirmation = [] { return DeleteAnswer::Yes; };
        QTest::mouseClick(form.Clean, Qt::LeftButton);
        QCOMPARE(form.lbFiles->model()->rowCount(), 0);
        QCOMPARE(form.StatusBar1->simpleText(), QString("2 JPEG file(s) deleted"));
        // Clean stays enabled although the list is empty now, the same state as in a new window.
        QVERIFY(form.Clean->isEnabled());
        QVERIFY(!pairs.tree.exists("a.jpg") && !pairs.tree.exists("b.jpg"));
        for (const char* kept : {"a.NEF", "b.NEF", "c.jpg", "c.CR2"})
            QVERIFY2(pairs.tree.exists(kept), kept);
        // The total belongs to the scan and is not lowered as files go: it still reads 3,000,000
        // with no row left.
        QCOMPARE(form.totalSize(), std::int64_t{3000000});
    }

    void cleanOnTheEmptyStartingListSaysZeroDeleted()
    {
        WindowUnderTest form;
        // Even with nothing listed the answer is taken and the pass runs, ending with its count of
        // zero.
        form.confirmation = [] { return DeleteAnswer::Yes; };
        QTest::mouseClick(form.Clean, Qt::LeftButton);
        QCOMPARE(form.StatusBar1->simpleText(), QString("0 JPEG file(s) deleted"));
    }

    void aSecondCleanRetriesExactlyTheEntriesLeft()
    {
        TwoPairs pairs;
        WindowUnderTest form;
        scanFolder(form, pairs.tree.root());
        // b.jpg's RAW file is away for a while: b.jpg may not go meanwhile.
        pairs.tree.rename("b.NEF", "b.NEF.away");

        // Stays set for both passes of this test.
        form.confirmation = [] { return DeleteAnswer::Yes; };
        QTest::mouseClick(form.Clean, Qt::LeftButton);
        QCOMPARE(listedRows(form), QStringList({q(pairs.tree.path("b.jpg"))}));
        // The missing RAW file kept b.jpg, while a.jpg went with its pair intact.
        QCOMPARE(form.StatusBar1->simpleText(), QString("1 JPEG file(s) deleted. 1 JPEG file(s) stayed in the list"));
        QVERIFY(pairs.tree.exists("b.jpg"));

        pairs.tree.rename("b.NEF.away", "b.NEF");
        QTest::mouseClick(form.Clean, Qt::LeftButton);
        QCOMPARE(form.lbFiles->model()->rowCount(), 0);
        // The second pass counts its own file alone: 1, not the 2 deleted in all. It also needs no
        // new scan, as the row stayed in the list.
        QCOMPARE(form.StatusBar1->simpleText(), QString("1 JPEG file(s) deleted"));
        QVERIFY(!pairs.tree.exists("b.jpg"));
    }

    // Typed as the RAW extension, "jpg" would make every JPEG file its own
    // companion: none is listed, and Clean has nothing to delete.
    void aJpegFileIsNeverItsOwnCompanionWhateverIsTyped()
    {
        TempTree tree;
        tree.file("lone.jpg");
        tree.file("pair.jpg");
        tree.file("pair.NEF", 1);
        // The link under the RAW name leads back to the JPEG file, so the companion would be the
        // very file to be deleted. With NEF typed it must not be listed either.
        tree.file("linked.jpg");
        tree.link("linked.jpg", "linked.NEF");
        WindowUnderTest form;
        form.comboExtension->setEditText("jpg");
        scanFolder(form, tree.root());
        // With jpg typed, three JPEG files would each find a companion in themselves; the list
        // stays empty.
        QCOMPARE(listedRows(form), QStringList());
        QCOMPARE(form.StatusBar1->simpleText(), QString("0 JPEG file(s) found. Total file size: 0 bytes"));

        form.comboExtension->setEditText("NEF");
        scanFolder(form, tree.root());
        QCOMPARE(listedRows(form), QStringList({q(tree.path("pair.jpg"))}));
        form.confirmation = [] { return DeleteAnswer::Yes; };
        QTest::mouseClick(form.Clean, Qt::LeftButton);
        // After the true pair has gone, the lone file and the linked one are still there.
        QVERIFY(tree.exists("lone.jpg") && tree.exists("linked.jpg") && !tree.exists("pair.jpg"));
    }

    // Clean acts only on what is still true: a row whose RAW file went since
    // the scan stays, and says so.
    void cleanLeavesAFileWhoseRawFileWentAndSaysWhy()
    {
        TwoPairs pairs;
        WindowUnderTest form;
        scanFolder(form, pairs.tree.root());
        // Deleted after the scan, so the list was right when it was made and is wrong only at
        // Clean.
        QCOMPARE(::unlink(pairs.tree.path("a.NEF").c_str()), 0);
        form.confirmation = [] { return DeleteAnswer::Yes; };
        QTest::mouseClick(form.Clean, Qt::LeftButton);
        QCOMPARE(listedRows(form), QStringList({q(pairs.tree.path("a.jpg"))}));
        QVERIFY(pairs.tree.exists("a.jpg"));
        // Read through the accessible role, which holds the reason without the path that the
        // tooltip puts before it.
        QCOMPARE(form.lbFiles->model()->index(0, 0).data(Qt::AccessibleDescriptionRole).toString(),
                 QString(pairsweep::kRawFileGone));
    }

    // Same name is not same photo: a RAW file shot at another moment keeps
    // its JPEG file, a true pair and a pair without capture data go.
    void cleanKeepsAJpegFileWhoseRawFileIsAnotherPhoto()
    {
        // The two sets agree in maker and model and differ in the remaining values, so an equal
        // camera model must not be enough to take two files for one photo.
        const pairsweep::testing::CaptureTags bodyA{"2024:05:01 10:00:00", "20", "NIKON CORPORATION", "NIKON D850",
                                                    "3004567"};
        const pairsweep::testing::CaptureTags bodyB{"2024:05:01 14:23:10", "05", "NIKON CORPORATION", "NIKON D850",
                                                    "3009999"};
        TempTree tree;
        const auto write = [&](const std::string& name, const std::string& bytes) {
            std::ofstream(tree.path(name), std::ios::binary) << bytes;
        };
        // The same name with different capture data: the one pair of the three that has to stay.
        write("dsc_0001.jpg", pairsweep::testing::jpegWithCapture(bodyA));
        write("dsc_0001.NEF", pairsweep::testing::tiffRawWithCapture(bodyB));
        write("dsc_0002.jpg", pairsweep::testing::jpegWithCapture(bodyA));
        write("dsc_0002.NEF", pairsweep::testing::tiffRawWithCapture(bodyA));
        // Plain 'x' bytes hold no capture data. Nothing speaks against this pair then, and the
        // names decide.
        tree.file("dsc_0003.jpg", 10);
        tree.file("dsc_0003.NEF", 10);
        WindowUnderTest form;
        scanFolder(form, tree.root());
        // The scan goes by names and lists all three; the capture data comes into play at Clean.
        QCOMPARE(form.files->count(), std::size_t{3});
        form.confirmation = [] { return DeleteAnswer::Yes; };
        QTest::mouseClick(form.Clean, Qt::LeftButton);
        QCOMPARE(listedRows(form), QStringList({q(tree.path("dsc_0001.jpg"))}));
        QCOMPARE(form.StatusBar1->simpleText(), QString("2 JPEG file(s) deleted. 1 JPEG file(s) stayed in the list"));
        QCOMPARE(form.lbFiles->model()->index(0, 0).data(Qt::ToolTipRole).toString(),
                 q(tree.path("dsc_0001.jpg")) + "\n" + pairsweep::kRawFileAnotherPhoto);
        QVERIFY(tree.exists("dsc_0001.jpg") && !tree.exists("dsc_0002.jpg") && !tree.exists("dsc_0003.jpg"));
    }

    // A row that Clean leaves in place tells why in its tooltip; the status
    // line says how many were deleted and how many stayed.
    void aRowThatStaysShowsWhyAsItsTooltip_data()
    {
        QTest::addColumn<bool>("swapFolder");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a folder in the file's place") << false << QString(pairsweep::kChangedSinceScan);
        QTest::newRow("its folder swapped for a link") << true << QString(pairsweep::kFolderChanged);
    }

    void aRowThatStaysShowsWhyAsItsTooltip()
    {
        QFETCH(bool, swapFolder);
        QFETCH(QString, reason);
        SwappedFolder swapped;
        // T/sub/x.jpg and its RAW file are there from the start; the loop adds three pairs in T,
        // which makes the four listed files.
        const TempTree& tree = swapped.tree;
        for (const char* name : {"a", "b", "c"}) {
            tree.file("T/" + std::string(name) + ".jpg");
            tree.file("T/" + std::string(name) + ".NEF", 1);
        }
        WindowUnderTest form;
        form.cbSubfolders->setChecked(true);
        scanFolder(form, tree.path("T"));
        QCOMPARE(form.files->count(), std::size_t{4});
        // The file that stays lies in the swapped folder in one case and directly in T in the
        // other.
        const std::string stays = tree.path(swapFolder ? "T/sub/x.jpg" : "T/b.jpg");
        if (swapFolder) {
            // The path still leads to a file named x.jpg with a RAW file beside it, but to another
            // one. Going by the path alone would delete a file that was not listed.
            swapped.replaceSubByLink();
        } else {
            QCOMPARE(::unlink(stays.c_str()), 0);
            tree.folder("T/b.jpg");
        }

        form.confirmation = [] { return DeleteAnswer::Yes; };
        QTest::mouseClick(form.Clean, Qt::LeftButton);
        // The other three go in both cases: one refused file does not end the pass.
        QCOMPARE(listedRows(form), QStringList({q(stays)}));
        QCOMPARE(form.StatusBar1->simpleText(), QString("3 JPEG file(s) deleted. 1 JPEG file(s) stayed in the list"));
        const QModelIndex row = form.lbFiles->model()->index(0, 0);
        QCOMPARE(row.data(Qt::ToolTipRole).toString(), q(stays) + "\n" + reason);
        QCOMPARE(row.data(Qt::AccessibleDescriptionRole).toString(), reason);

        // A new scan starts without reasons.
        tree.file("T/d.jpg");
        // A fresh pair makes sure that the new scan lists something, as the loop below would pass
        // with no rows.
        tree.file("T/d.NEF", 1);
        scanFolder(form, tree.path("T"));
        QVERIFY(form.files->count() > 0);
        for (int i = 0; i < form.lbFiles->model()->rowCount(); ++i) {
            const QModelIndex index = form.lbFiles->model()->index(i, 0);
            // Without a reason the tooltip is the row's own text, with no second line.
            QCOMPARE(index.data(Qt::ToolTipRole).toString(), index.data().toString());
        }
    }

    // The reasons stay with their rows while rows around them go, and go
    // with their rows, whatever order the removals come in.
    void failureReasonsFollowTheirRows_data()
    {
        QTest::addColumn<QList<int>>("removed");
        QTest::addColumn<QStringList>("tooltips");
        // Rows r0..r5; r1 stayed for "one", r3 for "three", r4 for "one".
        QTest::newRow("as a pass removes, last first")
            << QList<int>({5, 2, 0}) << QStringList({"r1\none", "r3\nthree", "r4\none"});
        // After r3 and r0 have gone, r1, r2, r4 and r5 are left. The reason "three" goes with r3,
        // and r4 keeps its own although its row number has changed.
        QTest::newRow("a failed row removed later")
            << QList<int>({3, 0}) << QStringList({"r1\none", "r2", "r4\none", "r5"});
        // The positions count the rows still shown: taking 0 three times removes r0, r1 and r2.
        QTest::newRow("first to last") << QList<int>({0, 0, 0}) << QStringList({"r3\nthree", "r4\none", "r5"});
    }

    void failureReasonsFollowTheirRows()
    {
        QFETCH(QList<int>, removed);
        QFETCH(QStringList, tooltips);
        FileListModel files;
        for (int i = 0; i < 6; ++i)
            listPath(files, "r" + std::to_string(i));
        files.settle();
        // Two rows share the reason "one", so removing or moving one of them must not touch the
        // other's.
        files.setDeletionFailure(4, "one");
        files.setDeletionFailure(3, "three");
        files.setDeletionFailure(1, "one");
        for (const int position : removed)
            files.removeAt(std::size_t(position));
        files.settle();
        QStringList shown;
        for (int row = 0; row < files.rowCount(); ++row)
            shown << files.index(row, 0).data(Qt::ToolTipRole).toString();
        QCOMPARE(shown, tooltips);

        // Clearing drops the reasons too: a new r0 begins with a plain tooltip.
        files.clear();
        listPath(files, "r0");
        files.settle();
        // No earlier reason may show up on a row that merely stands at an old position.
        QCOMPARE(files.index(0, 0).data(Qt::ToolTipRole).toString(), QString("r0"));
    }

    // What the removal pass reads stays where it was while rows leave the
    // view; only when the pass is over do the removed rows leave the list.
    void rowsHiddenDuringAPassLeaveTheListOnlyWhenItSettles_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("removed");
        QTest::addColumn<QList<int>>("staying");
        // Rows 5 and 4 leave as one run and row 2 as another. Row 3 stays with a reason, and rows
        // 0 and 1 are not touched by the pass.
        QTest::newRow("a few runs") << 6 << QList<int>({5, 4, 2}) << QList<int>({3});
        QList<int> everyOther, theOthers;
        // Odd positions go and even ones stay, so the 40 removed rows lie apart from one another
        // as 40 separate runs.
        for (int position = 79; position >= 0; --position)
            (position % 2 ? everyOther : theOthers) << position;
        QTest::newRow("more runs than are reported one by one") << 80 << everyOther << theOthers;
    }

    void rowsHiddenDuringAPassLeaveTheListOnlyWhenItSettles()
    {
        QFETCH(int, rows);
        QFETCH(QList<int>, removed);
        QFETCH(QList<int>, staying);
        FileListModel files;
        for (int i = 0; i < rows; ++i)
            listPath(files, "/r" + std::to_string(i));
        // A reference, not a copy: it shows what the pass would read while the view loses its
        // rows.
        const pairsweep::ListedFiles& read = files.files();
        // As the pass meets them, from the last position to the first.
        QStringList expected;
        // The flag says whether the position goes, so that removals and failures can be put into
        // one order.
        std::vector<std::pair<int, bool>> order;
        for (const int position : removed)
            order.emplace_back(position, true);
        for (const int position : staying)
            order.emplace_back(position, false);
        // From last to first, because a removal shifts only the rows after it, and the positions
        // still to come stay right.
        std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [position, goes] : order) {
            if (goes)
                files.removeAt(std::size_t(position));
            else
                files.setDeletionFailure(std::size_t(position), "kept " + std::to_string(position));
            // Called after each file, so the view catches up many times within one pass, which is
            // where positions could slip.
            files.showChanges();
        }
        // For the first data row this gives /r0, /r1 and /r3, the last with "kept 3" on its second
        // line.
        for (int i = 0; i < rows; ++i)
            if (!removed.contains(i))
                expected << "/r" + QString::number(i) + (staying.contains(i) ? "\nkept " + QString::number(i) : "");
        auto shownRows = [&] {
            QStringList shown;
            for (int row = 0; row < files.rowCount(); ++row)
                shown << files.index(row, 0).data(Qt::ToolTipRole).toString();
            return shown;
        };
        QCOMPARE(shownRows(), expected);
        // The model already counts the rows on view, while the list underneath still has its full
        // length and each path at its old position.
        QCOMPARE(files.count(), std::size_t(rows - removed.size()));
        QCOMPARE(read.size(), std::size_t(rows));
        for (int i = 0; i < rows; ++i)
            QCOMPARE(b(read.systemPath(std::size_t(i))), b("/r" + std::to_string(i)));

        files.settle();
        // Settling is what shortens the list itself; the view must look the same before and after.
        QCOMPARE(read.size(), std::size_t(rows - removed.size()));
        QCOMPARE(shownRows(), expected);
        for (int row = 0; row < files.rowCount(); ++row)
            QCOMPARE(q(files.at(std::size_t(row))), expected[row].section('\n', 0, 0));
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
        WindowUnderTest form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        scanFolder(form, pairs.tree.root());

        QString seen;
        // Has to be queued before the click, which returns only after the box has been answered.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                seen = "no message box";
                return;
            }
            QAbstractButton* yes = box->button(QMessageBox::Yes);
            QAbstractButton* cancel = box->button(QMessageBox::Cancel);
            // Gathers title, question, icon, number of buttons, their order and the default in one
            // text. Comparing it after the click leaves no failing check inside the open box.
            seen = box->windowTitle() + "|" + box->text() + "|" + QString::number(box->icon()) + "|"
                   + QString::number(box->buttons().size()) + "|"
                   + (yes && cancel && yes->mapToGlobal(QPoint()).x() < cancel->mapToGlobal(QPoint()).x()
                          ? "Yes before Cancel"
                          : "wrong buttons")
                   + "|" + (box->defaultButton() == yes ? "Yes default" : "other default");
            // Return reaches the default button and Escape the cancelling one; the files then show
            // which answer was taken.
            QTest::keyClick(box, Qt::Key(key));
        });
        QTest::mouseClick(form.Clean, Qt::LeftButton);
        // The three buttons are Yes, Move to Trash and Cancel. The icon is compared by its number,
        // filled in for %1.
        QCOMPARE(seen, QString("Delete Files?|Are you sure you want to delete the listed JPEG files?\n\n"
                               "This operation cannot be undone.|%1|3|Yes before Cancel|Yes default")
                           .arg(int(QMessageBox::Question)));
        QCOMPARE(!pairs.tree.exists("a.jpg"), deleted);
        QCOMPARE(form.lbFiles->model()->rowCount(), deleted ? 0 : 2);
    }

    void aNameThatIsNotUtf8IsShownReadablyAndStillDeleted()
    {
        TempTree tree;
        // The byte 0xff does not occur in UTF-8, so this name cannot be turned into text and back
        // without loss.
        const std::string name = "IMG\xff_1.jpg";
        tree.file(name);
        tree.file("IMG\xff_1.NEF", 1);
        WindowUnderTest form;
        scanFolder(form, tree.root());
        // The row shows the replacement character where the byte was, while the list keeps the
        // bytes as they are.
        QCOMPARE(listedRows(form), QStringList({q(tree.root()) + "/IMG\uFFFD_1.jpg"}));
        QCOMPARE(form.files->at(0), tree.path(name));

        form.confirmation = [] { return DeleteAnswer::Yes; };
        QTest::mouseClick(form.Clean, Qt::LeftButton);
        // Deleting by the shown text would look for a name that does not exist; the file is gone
        // because Clean used the stored bytes.
        QVERIFY(!tree.exists(name));
        QVERIFY(tree.exists("IMG\xff_1.NEF"));
    }

    // A second Scan while a scan lets events through (a double click on
    // Scan, or a click after choosing another folder) ends the interrupted
    // scan: what is shown is the new scan's result alone.
    void scanClickedAgainMidScanEndsTheInterruptedScan_data()
    {
        QTest::addColumn<bool>("sameFolder");
        QTest::newRow("same folder again") << true;
        QTest::newRow("another folder") << false;
    }

    void scanClickedAgainMidScanEndsTheInterruptedScan()
    {
        QFETCH(bool, sameFolder);
        TempTree tree;
        // The sizes tell the outcomes apart: 1 + 3 x 10 = 31 bytes for this tree, 5 for the other
        // one.
        tree.file("top.jpg", 1);
        tree.file("top.NEF", 1);
        for (const char* sub : {"s1", "s2", "s3"}) {
            tree.folder(sub);
            tree.file(std::string(sub) + "/p.jpg", 10);
            tree.file(std::string(sub) + "/p.NEF", 1);
        }
        TempTree other;
        other.file("o.jpg", 5);
        other.file("o.NEF", 1);

        WindowUnderTest form;
        StatusLog log(form);
        int clicks = 0;
        scanWithEventsBeforeTheFirstSubfolder(form, tree.root(), [&] {
            if (!sameFolder)
                form.editPath->setDirectory(other.root());
            // Shows afterwards that the second click really happened, and happened once, while the
            // first scan was under way.
            ++clicks;
            // This scan runs inside the first one: it begins and ends before the interrupted scan
            // gets control back.
            QTest::mouseClick(form.Scan, Qt::LeftButton);
        });
        QCOMPARE(clicks, 1);

        QStringList rows = listedRows(form);
        rows.sort();
        const QString found = sameFolder ? "4 JPEG file(s) found. Total file size: 31 bytes"
                                         : "1 JPEG file(s) found. Total file size: 5 bytes";
        if (sameFolder) {
            // Each path appears once. Rows that the interrupted scan had listed, or went on to
            // list, would show as duplicates here.
            QCOMPARE(rows, QStringList({q(tree.path("s1/p.jpg")), q(tree.path("s2/p.jpg")), q(tree.path("s3/p.jpg")),
                                        q(tree.path("top.jpg"))}));
            QCOMPARE(form.totalSize(), std::int64_t{31});
        } else {
            QCOMPARE(rows, QStringList({q(other.path("o.jpg"))}));
            QCOMPARE(form.totalSize(), std::int64_t{5});
        }
        // The rows on view and the list behind them agree, so Clean would act on what is shown.
        QCOMPARE(form.files->count(), std::size_t(rows.size()));
        QVERIFY(form.Clean->isEnabled());
        // The new scan wrote the last text: the interrupted one wrote nothing
        // after it.
        QCOMPARE(log.texts().last(), found);
        QCOMPARE(form.StatusBar1->simpleText(), found);
    }

    void closingTheWindowMidScanStopsTheWalk()
    {
        TempTree tree;
        // Twenty subfolders and no pair at the top, so a walk that went on after the close would
        // leave rows and further texts behind.
        for (int i = 0; i < 20; ++i) {
            tree.folder("f" + std::to_string(i));
            tree.file("f" + std::to_string(i) + "/p.jpg");
            tree.file("f" + std::to_string(i) + "/p.NEF", 1);
        }
        WindowUnderTest form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.cbSubfolders->setChecked(true);
        form.editPath->setDirectory(tree.root());
        StatusLog log(form);
        bool closed = false;
        connect(form.StatusBar1, &StatusLine::simpleTextChanged, &form, [&](const QString& text) {
            if (!closed && text.endsWith(" ... ")) {
                closed = true;
                // Queued, so that the window closes when the scan lets events through and not
                // inside its signal.
                QTimer::singleShot(0, &form, &QWidget::close);
            }
        });
        QTest::mouseClick(form.Scan, Qt::LeftButton);
        QVERIFY(!form.isVisible());
        // Stopped at the first subfolder: its text, nothing after it.
        QCOMPARE(log.texts().size(), 3);
        QVERIFY(log.texts().last().endsWith(" ... "));
        // The pair in the first subfolder is missing as well: the scan stopped before it read that
        // folder.
        QCOMPARE(form.lbFiles->model()->rowCount(), 0);
    }

    void rowsAppearWhileTheScanRuns()
    {
        PairsBelow pairs;
        WindowUnderTest form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QStringList rowsMidScan;
        QString statusMidScan;
        // Only copies are taken during the scan, and they are compared afterwards.
        scanWithEventsBeforeTheFirstSubfolder(form, pairs.tree.root(), [&] {
            rowsMidScan = listedRows(form);
            statusMidScan = form.StatusBar1->simpleText();
        });
        // The top folder's pair was on view while the scan went on below.
        QCOMPARE(rowsMidScan, QStringList({q(pairs.tree.path("top.jpg"))}));
        QVERIFY(statusMidScan.endsWith(" ... "));
        QCOMPARE(listedRows(form).size(), 3);
        // 0 bytes is the true total, as the JPEG files of this tree are empty.
        QCOMPARE(form.StatusBar1->simpleText(), QString("3 JPEG file(s) found. Total file size: 0 bytes"));
    }

    void cleanIsDisabledWhileAScanRuns()
    {
        PairsBelow pairs;
        WindowUnderTest form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Enabled before the scan, so what is seen during it is the scan's doing.
        QVERIFY(form.Clean->isEnabled());
        int asked = 0;
        // The answer would be Yes, so a click that got through would delete top.jpg and not merely
        // ask.
        form.confirmation = [&] { return ++asked, DeleteAnswer::Yes; };
        // Starts as true, so the test fails if the function below is not run at all.
        bool enabledMidScan = true;
        scanWithEventsBeforeTheFirstSubfolder(form, pairs.tree.root(), [&] {
            enabledMidScan = form.Clean->isEnabled();
            // The first file is already listed at this moment; only the disabled button keeps a
            // Clean from starting in the middle of the scan.
            QTest::mouseClick(form.Clean, Qt::LeftButton);
        });
        QVERIFY(!enabledMidScan);
        QCOMPARE(asked, 0);
        QVERIFY(pairs.tree.exists("top.jpg"));
        QVERIFY(form.Clean->isEnabled());
    }

    // Rows read as one line each and show what is there, while Clean and the
    // opener get the exact bytes.
    void rowsShowControlCharactersVisibly_data()
    {
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("shown");
        // A control character below 0x20 is shown by the sign at U+2400 plus its code: the newline
        // 0x0A becomes U+240A, in folder and file name alike.
        QTest::newRow("newlines") << QByteArray("line1\nline2") << QByteArray("x\ny")
                                  << QString::fromUtf16(u"line1\u240Aline2/x\u240Ay");
        // By the same sum 0x09 gives U+2409, 0x0D gives U+240D and 0x1B gives U+241B. Delete, in
        // the next row, lies outside that range and has its own sign, U+2421.
        QTest::newRow("tab, return, escape")
            << QByteArray() << QByteArray("a\tb\rc\x1b") << QString::fromUtf16(u"a\u2409b\u240Dc\u241B");
        QTest::newRow("delete") << QByteArray() << QByteArray("d\x7f") << QString::fromUtf16(u"d\u2421");
        // The bytes C2 85 are the UTF-8 form of U+0085, which has no picture of its own and gets
        // the general sign U+2426.
        QTest::newRow("C1 next line") << QByteArray() << QByteArray("n\xc2\x85l") << QString::fromUtf16(u"n\u2426l");
        // U+2029 and U+2028 break a line on screen although they are no control characters, so
        // they are replaced too.
        QTest::newRow("line and paragraph separators")
            << QByteArray("p\xe2\x80\xa9q") << QByteArray("l\xe2\x80\xa8s") << QString::fromUtf16(u"p\u2426q/l\u2426s");
        QTest::newRow("not UTF-8") << QByteArray() << QByteArray("caf\xe9") << QString::fromUtf16(u"caf\uFFFD");
        // The same letter as in the row above, but in valid UTF-8, so it is left as it is.
        QTest::newRow("plain accents stay")
            << QByteArray() << QByteArray("caf\xc3\xa9") << QString::fromUtf16(u"caf\u00E9");
    }

    void rowsShowControlCharactersVisibly()
    {
        QFETCH(QByteArray, folder);
        QFETCH(QByteArray, name);
        QFETCH(QString, shown);
        TempTree tree;
        // Ends in a slash where there is a folder and is empty otherwise, so the same sums of
        // strings serve both cases.
        const std::string inner = folder.isEmpty() ? std::string() : folder.toStdString() + "/";
        if (!inner.empty())
            tree.folder(folder.toStdString());
        tree.file(inner + name.toStdString() + ".jpg");
        tree.file(inner + name.toStdString() + ".NEF", 1);

        WindowUnderTest form;
        StatusLog log(form);
        std::vector<std::string> opened;
        // Notes the path and reports success, so no other program is started.
        form.documentOpener = [&](const std::string& path) { return opened.push_back(path), true; };
        // Keeps the context menu from opening, which would wait for an answer that nobody gives;
        // its action is triggered directly below.
        form.menuOpener = [](const QPoint&) {};
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        scanFolder(form, tree.path(inner));

        QCOMPARE(listedRows(form), QStringList({q(tree.root()) + "/" + shown + ".jpg"}));
        QCOMPARE(form.lbFiles->model()->index(0, 0).data(Qt::ToolTipRole).toString(), listedRows(form).front());
        // Cut after the last slash, the shown text is the folder's part. Where there is no slash,
        // lastIndexOf gives -1 and the cut leaves nothing.
        QCOMPARE(log.texts().value(0), "Scanning " + q(tree.root()) + "/" + shown.left(shown.lastIndexOf('/') + 1));
        // The list is compared as bytes, where no sign may have taken a character's place.
        QCOMPARE(b(form.files->at(0)), b(tree.path(inner + name.toStdString() + ".jpg")));

        QTest::mouseClick(form.lbFiles->viewport(), Qt::RightButton, {},
                          form.lbFiles->visualRect(form.lbFiles->model()->index(0, 0)).center());
        form.popupOpenFile->trigger();
        QCOMPARE(opened.size(), std::size_t{1});
        // The opener was given the name on disk and not the text that the row shows.
        QCOMPARE(b(opened.front()), b(tree.path(inner + name.toStdString() + ".jpg")));

        form.confirmation = [] { return DeleteAnswer::Yes; };
        QTest::mouseClick(form.Clean, Qt::LeftButton);
        QCOMPARE(form.StatusBar1->simpleText(), QString("1 JPEG file(s) deleted"));
        // The pair's JPEG file is gone under its exact name and the RAW file is still there, so
        // the signs are for display alone.
        QVERIFY(!tree.exists(inner + name.toStdString() + ".jpg"));
        QVERIFY(tree.exists(inner + name.toStdString() + ".NEF"));
    }

    // A camera's card names its files DSC_0001.JPG: a scan that passes over
    // such names says how many, after the count and total, and the status
    // line shows the whole of it; the next scan's text takes the line back.
    void aScanPassingOverOtherSpellingsOfJpgSaysSo_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("subfolders");
        QTest::addColumn<QString>("status");
        // The count is 2 in each row that uses this sentence, made up in a different way each
        // time.
        const QString passedOver =
            ". 2 file name(s) end in .JPG, .jpeg or the like: only .jpg in lower case is taken "
            "while \"Match case\" is ticked; untick it to take every spelling";
        QTest::newRow("a camera card") << QStringList({"DSC_0001.JPG", "DSC_0001.NEF", "DSC_0002.JPG", "DSC_0002.NEF"})
                                       << false << "0 JPEG file(s) found. Total file size: 0 bytes" + passedOver;
        // b.Jpg and c.jpeg make the two. c.jpeg has no RAW file beside it, so the count goes by
        // the spelling and not by pairs.
        QTest::newRow("some listed, some passed over")
            << QStringList({"a.jpg", "a.NEF", "b.Jpg", "b.NEF", "c.jpeg"}) << false
            << "1 JPEG file(s) found. Total file size: 0 bytes" + passedOver;
        // top.JPEG and sub/y.JPG are added up over both folders, while x.jpg is listed.
        QTest::newRow("counted in every folder read")
            << QStringList({"top.JPEG", "sub/x.jpg", "sub/x.NEF", "sub/y.JPG"}) << true
            << "1 JPEG file(s) found. Total file size: 0 bytes" + passedOver;
        // With subfolders off, sub is not read and its two names are not known to the scan.
        QTest::newRow("only in folders not read") << QStringList({"a.jpg", "a.NEF", "sub/y.JPG", "sub/z.JPG"}) << false
                                                  << "1 JPEG file(s) found. Total file size: 0 bytes";
        // .jpgx is another extension, and c.JPG.NEF ends in .NEF: neither is a spelling of .jpg.
        QTest::newRow("no other spelling") << QStringList({"a.jpg", "a.NEF", "b.jpgx", "c.JPG.NEF"}) << false
                                           << "1 JPEG file(s) found. Total file size: 0 bytes";
    }

    void aScanPassingOverOtherSpellingsOfJpgSaysSo()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, subfolders);
        QFETCH(QString, status);
        TempTree tree;
        // Made for each row, as some files lie in it. The first row lists nothing and does not
        // search it, yet the status tells of the spellings alone.
        tree.folder("sub");
        for (const QString& file : files)
            tree.file(file.toStdString());
        TwoPairs plain;
        WindowUnderTest form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        scanFolder(form, plain.tree.root());
        // The height with a short text, measured after a first scan so that later heights can be
        // set against it.
        const int barHeight = form.StatusBar1->height();

        form.cbSubfolders->setChecked(subfolders);
        scanFolder(form, tree.root());
        QCOMPARE(form.StatusBar1->simpleText(), status);
        const auto* label = form.StatusBar1->findChild<QLabel*>("StatusBar1Text");
        // The label follows the status text with a delay, so this waits until it has caught up.
        QTRY_COMPARE(label->text(), status);
        QCOMPARE(form.StatusBar1->toolTip(), QString());
        // Taller where the text needs it, the list making room.
        QTRY_COMPARE(form.StatusBar1->height() > barHeight, status.contains("lower case"));
        // The label is at least as high as its text needs when wrapped to the present width, so no
        // line of it is cut off.
        QVERIFY(label->height() >= label->heightForWidth(label->width()));
        // The list ends above the bar, and the bar ends at the window's last pixel row: the room
        // came from the list and not from beyond the window.
        QVERIFY(form.lbFiles->geometry().bottom() < form.StatusBar1->y());
        QCOMPARE(form.StatusBar1->geometry().bottom(), form.height() - 1);

        form.cbSubfolders->setChecked(false);
        scanFolder(form, plain.tree.root());
        QCOMPARE(form.StatusBar1->simpleText(), QString("2 JPEG file(s) found. Total file size: 2.86 MB"));
        // Waits for the bar to shrink back, so a long message does not take room from the list for
        // good.
        QTRY_COMPARE(form.StatusBar1->height(), barHeight);
    }

    // The removal pass runs on a thread of its own; what it tells reaches
    // the window's side on the window's thread, in the order told, before
    // run() returns.
    void theRelayHandsWhatThePassTellsToTheWindowsThread()
    {
        Recorded shown;
        RemovalRelay relay(shown);
        int told = 0;
        // Counts the signals, which may be fewer than the calls if several are handed over
        // together; that is why at least one is asked for below and not four.
        connect(&relay, &RemovalRelay::told, &relay, [&] { ++told; });
        std::thread::id passThread;
        // run() returns after the pass has ended and its calls have been handed over, so the
        // recorded calls can be compared at once.
        const pairsweep::RemovalResult result = relay.run([&](pairsweep::RemovalProgress& progress) {
            passThread = std::this_thread::get_id();
            progress.removed(4);
            progress.stays(3, "kept");
            progress.mediumGone(2, "gone");
            progress.setStatusText("1 JPEG file(s) deleted");
            pairsweep::RemovalResult ended;
            ended.removed = 1;
            return ended;
        });
        QCOMPARE(result.removed, std::size_t{1});
        // An id made without a thread would mean that the pass did not run; the test's own id
        // would mean that it ran on the window's thread.
        QVERIFY(passThread != std::thread::id() && passThread != std::this_thread::get_id());
        QCOMPARE(shown.calls,
                 QStringList({"removed 4", "stays 3 kept", "medium gone 2 gone", "text 1 JPEG file(s) deleted"}));
        // Zero shows that none of the four calls reached the window's side on the pass's thread.
        QCOMPARE(shown.elsewhere, 0);
        QVERIFY(told >= 1);
    }

    // What the pass throws is thrown where run() was called, once all it told
    // before has arrived.
    void theRelayThrowsWhatThePassThrew()
    {
        Recorded shown;
        RemovalRelay relay(shown);
        QString thrown;
        try {
            // The result type is written out because the function has no return statement to take
            // it from.
            relay.run([](pairsweep::RemovalProgress& progress) -> pairsweep::RemovalResult {
                progress.removed(7);
                throw std::runtime_error("out of memory");
            });
        } catch (const std::runtime_error& error) {
            // Caught on the calling thread, although it was thrown on the pass's own; left
            // uncaught there it would end the program.
            thrown = error.what();
        }
        QCOMPARE(thrown, QString("out of memory"));
        // The call made before the throw is not lost.
        QCOMPARE(shown.calls, QStringList({"removed 7"}));
    }

    // A stop asked on the window's thread is seen by the pass before its next
    // file.
    void theRelayCarriesAStopToThePass()
    {
        Recorded shown;
        RemovalRelay relay(shown);
        // The first report that arrives asks for the stop, so the pass is surely under way by
        // then.
        connect(&relay, &RemovalRelay::told, &relay, [&] { relay.stop(); });
        std::size_t files = 0;
        relay.run([&](pairsweep::RemovalProgress& progress) {
            // Until told to stop, however long that takes.
            for (; !progress.stopRequested() && files < 100000; ++files) {
                // Each round reports one file, so the number of calls can be set against the
                // number of rounds.
                progress.removed(files);
                // Gives the other thread time to ask for the stop. With the limit of 100,000
                // rounds, a stop that does not arrive ends the test after 100 seconds or more
                // instead of hanging it.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return pairsweep::RemovalResult{};
        });
        // At least one file was reported, and the loop ended by the stop and not by its limit.
        QVERIFY2(files >= 1 && files < 100000, qPrintable(QString::number(files)));
        // What the pass reported before it saw the stop has arrived in full.
        QCOMPARE(shown.calls.size(), qsizetype(files));
    }
};

// The macro supplies the program's main function for this class; the moc output after it is needed
// because the class is declared in a source file.
WINDOW_TEST_MAIN(WindowCommandsTest)
#include "window_commands_test.moc"
