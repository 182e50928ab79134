// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// A card as cameras write it: "Match case" ticked takes only .jpg in lower
// case; unticked, what pairsweep-cli -i takes. And what a scan that found
// nothing says of the subfolders it did not search.
#include "windowtest.h"

#include "temptree.h"

#include <algorithm>

#include <unistd.h>

using pairsweep::testing::TempTree;

namespace {

// Creates the files with the folders they need, outermost first. For "DCIM/100NIKON/DSC_0001.JPG"
// the slashes at 4 and 13 give "DCIM" and then "DCIM/100NIKON". A folder that is there already is
// passed over, because TempTree::folder() throws on one and the files of a card share theirs.
void makeFiles(const TempTree& tree, const QStringList& files)
{
    for (const QString& file : files) {
        const std::string path = file.toStdString();
        for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            if (!tree.exists(path.substr(0, slash)))
                tree.folder(path.substr(0, slash));
        // The sizes expected below count on these ten bytes: two listed files make 20 bytes.
        tree.file(path, 10);
    }
}

// The listed rows, relative to the tree, in name order: which files are
// listed is what counts here, not the folder's order.
QStringList listedNames(WindowUnderTest& form, const TempTree& tree)
{
    QStringList names;
    // Cuts the root and the slash after it from each row, so that the expected names need not know
    // the temporary folder.
    for (const QString& row : listedRows(form))
        names << row.mid(static_cast<int>(tree.root().size()) + 1);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Each test builds its own tree and window, scans through scanFolder() and reads the outcome from
// the list, the buttons and the status line. The functions ending in _data supply the rows that
// the test of the same name runs through, fetched by column name.
class WindowCameraTest : public QObject {
    Q_OBJECT

private slots:
    void matchCaseDecidesWhichSpellingsAreTaken_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<QStringList>("listed");
        // One card serves the first two rows, so that the tick alone makes the difference.
        // DSC_0004.JPG has no NEF file beside it and is missing from both expected lists.
        const QStringList card = {"DCIM/100NIKON/DSC_0001.JPG",  "DCIM/100NIKON/DSC_0001.NEF",
                                  "DCIM/100NIKON/DSC_0002.jpeg", "DCIM/100NIKON/DSC_0002.NEF",
                                  "DCIM/100NIKON/DSC_0003.jpg",  "DCIM/100NIKON/DSC_0003.NEF",
                                  "DCIM/100NIKON/DSC_0004.JPG"};
        QTest::newRow("ticked: only .jpg in lower case")
            << card << "NEF" << true << QStringList({"DCIM/100NIKON/DSC_0003.jpg"});
        QTest::newRow("unticked: every spelling of .jpg and .jpeg")
            << card << "NEF" << false
            << QStringList({"DCIM/100NIKON/DSC_0001.JPG", "DCIM/100NIKON/DSC_0002.jpeg", "DCIM/100NIKON/DSC_0003.jpg"});
        // The names differ from the typed extension in case alone: "NEF" does not find a.nef while
        // the box is ticked.
        QTest::newRow("ticked: the extension exactly as typed")
            << QStringList({"a.jpg", "a.nef"}) << "NEF" << true << QStringList();
        QTest::newRow("unticked: the extension in any case")
            << QStringList({"a.jpg", "a.nef", "b.Jpg", "b.NeF"}) << "NEF" << false << QStringList({"a.jpg", "b.Jpg"});
        QTest::newRow("unticked: the RAW file must lie beside it")
            << QStringList({"a.JPG", "raw/a.NEF"}) << "NEF" << false << QStringList();
        // With case ignored, a.JPG would answer to "a" with the extension jpg and so pass for the
        // RAW file of a.jpg, and the other way round. Both would then be up for deletion, so
        // neither may be listed.
        QTest::newRow("unticked: a JPEG file is never its own RAW file")
            << QStringList({"a.jpg", "a.JPG", "b.jpeg", "b.JPEG"}) << "jpg" << false << QStringList();
        QTest::newRow("unticked: another extension lists nothing")
            << QStringList({"a.JPG", "a.NEF"}) << "CR2" << false << QStringList();
    }

    void matchCaseDecidesWhichSpellingsAreTaken()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, extension);
        QFETCH(bool, matchCase);
        QFETCH(QStringList, listed);
        TempTree tree;
        makeFiles(tree, files);
        WindowUnderTest form;
        form.comboExtension->setEditText(extension);
        form.cbSubfolders->setChecked(true);
        // The box is clicked as a user would. Where the row wants it ticked nothing is clicked, so
        // the comparison after this also proves that a new window starts with it ticked.
        if (!matchCase)
            QTest::mouseClick(form.cbMatchCase, Qt::LeftButton);
        QCOMPARE(form.cbMatchCase->isChecked(), matchCase);
        scanFolder(form, tree.root());
        QCOMPARE(listedNames(form, tree), listed);
        QCOMPARE(form.Clean->isEnabled(), !listed.isEmpty());
        // Only the start is compared, since a sentence about names passed over may follow the
        // count.
        QVERIFY(form.StatusBar1->simpleText().startsWith(QString::number(listed.size()) + " JPEG file(s) found."));
    }

    // Ticked, the status line says how many names it passed over and that
    // unticking takes them; unticked there is nothing to say.
    void theCameraCardSentenceSaysToUntickMatchCase_data()
    {
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<QString>("status");
        // The two .JPG names are what is counted as passed over; the NEF files beside them do not
        // add to it.
        QTest::newRow("ticked") << true
                                << "0 JPEG file(s) found. Total file size: 0 bytes. 2 file name(s) end in .JPG, "
                                   ".jpeg or the like: only .jpg in lower case is taken while \"Match case\" is "
                                   "ticked; untick it to take every spelling";
        QTest::newRow("unticked") << false << "2 JPEG file(s) found. Total file size: 20 bytes";
    }

    void theCameraCardSentenceSaysToUntickMatchCase()
    {
        QFETCH(bool, matchCase);
        QFETCH(QString, status);
        TempTree tree;
        makeFiles(tree, {"DSC_0001.JPG", "DSC_0001.NEF", "DSC_0002.JPG", "DSC_0002.NEF"});
        WindowUnderTest form;
        form.cbMatchCase->setChecked(matchCase);
        // The box is set before the scan, as the scan compares names by what it says at that
        // moment.
        scanFolder(form, tree.root());
        QCOMPARE(form.StatusBar1->simpleText(), status);
    }

    // What was listed unticked goes at Clean, the RAW files stay, and the
    // same checks hold right before each file goes: one whose RAW file went
    // since the scan stays listed and untouched.
    void cleanDeletesWhatWasListedUntickedAndChecksEachFileAgain()
    {
        TempTree tree;
        // The second pair's RAW file ends in .nef, so it is found under the typed NEF only because
        // case is ignored. It is also the one taken away before Clean.
        makeFiles(tree, {"DCIM/DSC_0001.JPG", "DCIM/DSC_0001.NEF", "DCIM/DSC_0002.JPG", "DCIM/DSC_0002.nef",
                         "DCIM/DSC_0003.JPG", "DCIM/DSC_0003.NEF"});
        WindowUnderTest form;
        form.cbMatchCase->setChecked(false);
        form.cbSubfolders->setChecked(true);
        scanFolder(form, tree.root());
        QCOMPARE(form.files->count(), std::size_t{3});
        // Ticking it again after the scan changes nothing of what goes.
        form.cbMatchCase->setChecked(true);
        // Removed between scan and Clean: the list still holds DSC_0002.JPG, and the check right
        // before its deletion has to find that the pair is broken.
        QCOMPARE(::unlink(tree.path("DCIM/DSC_0002.nef").c_str()), 0);

        form.confirmation = [] { return DeleteAnswer::Yes; };
        QTest::mouseClick(form.Clean, Qt::LeftButton);
        QCOMPARE(form.StatusBar1->simpleText(), QString("2 JPEG file(s) deleted. 1 JPEG file(s) stayed in the list"));
        QCOMPARE(listedRows(form), QStringList({q(tree.path("DCIM/DSC_0002.JPG"))}));
        QVERIFY(!tree.exists("DCIM/DSC_0001.JPG") && !tree.exists("DCIM/DSC_0003.JPG"));
        // DSC_0002.JPG belongs among the kept files, as its row stayed in the list above.
        for (const char* kept : {"DCIM/DSC_0001.NEF", "DCIM/DSC_0002.JPG", "DCIM/DSC_0003.NEF"})
            QVERIFY2(tree.exists(kept), kept);
    }

    void theConfirmationSaysHowNamesWereCompared_data()
    {
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<QString>("details");
        // %1 stands for the tree's root, which is not known before the test has made its tree.
        QTest::newRow("ticked") << true << "1 JPEG file(s), 10 bytes, found in %1 beside their NEF files.";
        QTest::newRow("unticked") << false
                                  << "1 JPEG file(s), 10 bytes, found in %1 beside their NEF files, names in any case.";
    }

    void theConfirmationSaysHowNamesWereCompared()
    {
        QFETCH(bool, matchCase);
        QFETCH(QString, details);
        TempTree tree;
        makeFiles(tree, {"a.jpg", "a.NEF"});
        WindowUnderTest form;
        form.cbMatchCase->setChecked(matchCase);
        scanFolder(form, tree.root());
        // The text is asked of the window directly, so no message box opens and nothing is
        // deleted.
        QCOMPARE(form.deleteConfirmationDetails(), details.arg(q(tree.root())));
    }

    // A card's root holds only DCIM: scanned without "Include subfolders" it
    // lists nothing, and says what was not searched.
    void aScanThatFoundNothingTellsOfTheSubfoldersNotSearched_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<bool>("subfolders");
        QTest::addColumn<QString>("status");
        const QString none = "0 JPEG file(s) found. Total file size: 0 bytes";
        // DCIM and MISC make the two; 100NIKON lies a level deeper and is not counted.
        QTest::newRow("a card's root")
            << QStringList({"DCIM/100NIKON/DSC_0001.jpg", "DCIM/100NIKON/DSC_0001.NEF"}) << QStringList({"MISC"})
            << false << none + ". 2 subfolder(s) were not searched: tick \"Include subfolders\" to search them as well";
        // The tree holds three candidates, .hidden, real and the link that the test adds to each
        // row's tree, and real alone counts.
        QTest::newRow("hidden folders and links are never searched")
            << QStringList({"a.txt"}) << QStringList({".hidden", "real"}) << false
            << none + ". 1 subfolder(s) were not searched: tick \"Include subfolders\" to search them as well";
        // a.jpg has no RAW file, so nothing is listed, but the added link is no subfolder to tell
        // of either.
        QTest::newRow("no subfolder") << QStringList({"a.jpg"}) << QStringList() << false << none;
        // Once a file is listed the sentence is left out, although sub was not searched here.
        QTest::newRow("something listed") << QStringList({"a.jpg", "a.NEF"}) << QStringList({"sub"}) << false
                                          << "1 JPEG file(s) found. Total file size: 10 bytes";
        QTest::newRow("subfolders searched") << QStringList({"a.jpg"}) << QStringList({"sub"}) << true << none;
    }

    void aScanThatFoundNothingTellsOfTheSubfoldersNotSearched()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, folders);
        QFETCH(bool, subfolders);
        QFETCH(QString, status);
        TempTree tree;
        makeFiles(tree, files);
        for (const QString& folder : folders)
            tree.folder(folder.toStdString());
        TempTree elsewhere;
        // The link leads to a real folder, so a scan that took links for subfolders would count
        // one too many in the rows that search the top folder alone.
        tree.link(elsewhere.root(), "linked");
        WindowUnderTest form;
        form.cbSubfolders->setChecked(subfolders);
        scanFolder(form, tree.root());
        QCOMPARE(form.StatusBar1->simpleText(), status);
    }
};

// The class is declared in a source file, so the moc output with its meta-object code is included
// after it; without that the test would not link.
WINDOW_TEST_MAIN(WindowCameraTest)
#include "window_camera_test.moc"
