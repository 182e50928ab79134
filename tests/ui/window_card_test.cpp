// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
// Scan and Clean in the real window on camera cards mounted through their
// FUSE drivers (root only), which number their entries anew once the
// kernel has forgotten them.
#include "windowtest.h"

#include "doubt.h"
#include "fatcard.h"
#include "temptree.h"

#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

using pairsweep::testing::CardFormat;
using pairsweep::testing::FatCard;

Q_DECLARE_METATYPE(CardFormat)

namespace {

std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool exists(const std::string& path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

}  // namespace

class WindowCardTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // A list made before the card's entries were forgotten still cleans
    // every true pair, and a photo that another program wrote anew under a
    // listed name meanwhile stays with its bytes and a true reason.
    void cleanOnARenumberedCardTakesEveryTruePairAndKeepsAPhotoWrittenAnew_data()
    {
        QTest::addColumn<CardFormat>("format");
        QTest::newRow("FAT through fusefat") << CardFormat::Fat;
        QTest::newRow("exFAT through exfat-fuse") << CardFormat::Exfat;
    }

    void cleanOnARenumberedCardTakesEveryTruePairAndKeepsAPhotoWrittenAnew()
    {
        QFETCH(CardFormat, format);
        FatCard card(format);
        if (!card.mounted())
            QSKIP(card.whyNot().c_str());
        card.folder("DCIM");
        constexpr int kPairs = 12;
        const std::string folder = card.root() + "/DCIM";
        const auto stem = [&](int i) { return folder + "/img_" + std::to_string(1000 + i); };
        QStringList expected;
        for (int i = 0; i < kPairs; ++i) {
            // Each shot of its own size and time, as a camera writes them.
            const std::string relative = "DCIM/img_" + std::to_string(1000 + i);
            card.file(relative + ".jpg", 10 + static_cast<std::size_t>(i), 1577836800 + 2 * i);
            card.file(relative + ".NEF", 100 + static_cast<std::size_t>(i), 1577836800 + 2 * i);
            expected << q(stem(i) + ".jpg");
        }
        constexpr int kRewritten = 7;
        const std::string rewritten = stem(kRewritten) + ".jpg";
        // The new photo is as long as the one listed: only its bytes and its
        // time tell it apart.
        const std::string newPhoto(10 + kRewritten, 'n');

        WindowUnderTest form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        scanFolder(form, folder);
        QStringList listed = listedRows(form);
        listed.sort();
        QCOMPARE(listed, expected);
        QVERIFY(form.Clean->isEnabled());

        // While the confirmation is open, the kernel forgets the card's
        // entries, and an import tool writes a new photo whole under another
        // name and renames it over a listed one.
        bool forgotten = false;
        bool renamed = false;
        form.confirmation = [&] {
            forgotten = pairsweep::testing::forgetCardEntries(folder);
            std::ofstream(folder + "/new.part", std::ios::binary | std::ios::trunc) << newPhoto;
            renamed = ::rename((folder + "/new.part").c_str(), rewritten.c_str()) == 0;
            return DeleteAnswer::Yes;
        };
        QTest::mouseClick(form.Clean, Qt::LeftButton);
        QVERIFY2(forgotten, "the kernel kept the card's entries: their numbers never changed");
        QVERIFY(renamed);

        QCOMPARE(form.StatusBar1->simpleText(), QString("11 JPEG file(s) deleted. 1 JPEG file(s) stayed in the list"));
        QCOMPARE(listedRows(form), QStringList({q(rewritten)}));
        const QModelIndex stayed = form.lbFiles->model()->index(0, 0);
        QCOMPARE(stayed.data(Qt::AccessibleDescriptionRole).toString(), QString(pairsweep::kChangedSinceScan));
        QCOMPARE(stayed.data(Qt::ToolTipRole).toString(), q(rewritten) + "\n" + pairsweep::kChangedSinceScan);
        for (int row = 0; row < form.lbFiles->model()->rowCount(); ++row)
            QVERIFY(form.lbFiles->model()->index(row, 0).data(Qt::AccessibleDescriptionRole).toString()
                    != QString(pairsweep::kFolderChanged));

        QCOMPARE(b(contentOf(rewritten)), b(newPhoto));
        for (int i = 0; i < kPairs; ++i) {
            QVERIFY2(exists(stem(i) + ".NEF"), (stem(i) + ".NEF").c_str());
            if (i != kRewritten)
                QVERIFY2(!exists(stem(i) + ".jpg"), (stem(i) + ".jpg").c_str());
        }
        // Nothing is left aside on the card.
        for (const std::string& entry : pairsweep::testing::directoryOrder(folder))
            QVERIFY2(!entry.starts_with(".pairsweep-aside-"), entry.c_str());
    }

    // A card as a camera writes it, its names in capitals, listed with
    // "Match case" unticked and moved to the trash: to the card's own trash,
    // since the home trash is on another disk, each file with its record;
    // the status line says that they still take up room on the card. A
    // photo written anew under a listed name meanwhile stays.
    void moveToTrashOnACameraCardUsesTheCardsOwnTrash_data()
    {
        QTest::addColumn<CardFormat>("format");
        QTest::newRow("FAT through fusefat") << CardFormat::Fat;
        QTest::newRow("exFAT through exfat-fuse") << CardFormat::Exfat;
    }

    void moveToTrashOnACameraCardUsesTheCardsOwnTrash()
    {
        QFETCH(CardFormat, format);
        FatCard card(format);
        if (!card.mounted())
            QSKIP(card.whyNot().c_str());
        pairsweep::testing::TempTree home;
        const ScopedEnvironment data("XDG_DATA_HOME", home.path("data"));
        card.folder("DCIM");
        card.folder("DCIM/100NIKON");
        const std::string folder = card.root() + "/DCIM/100NIKON";
        for (int i = 1; i <= 4; ++i) {
            const std::string stem = "DCIM/100NIKON/DSC_000" + std::to_string(i);
            card.file(stem + ".JPG", 10 + static_cast<std::size_t>(i), 1577836800 + 2 * i);
            card.file(stem + ".NEF", 100 + static_cast<std::size_t>(i), 1577836800 + 2 * i);
        }
        const std::string rewritten = folder + "/DSC_0003.JPG";
        const std::string newPhoto(13, 'n');

        WindowUnderTest form;
        form.cbMatchCase->setChecked(false);
        scanFolder(form, card.root() + "/DCIM");
        QCOMPARE(form.StatusBar1->simpleText(), QString("0 JPEG file(s) found. Total file size: 0 bytes. 1 "
                                                        "subfolder(s) were not searched: tick \"Include subfolders\" "
                                                        "to search them as well"));
        form.cbSubfolders->setChecked(true);
        scanFolder(form, card.root() + "/DCIM");
        QCOMPARE(form.files->count(), std::size_t{4});

        bool renamed = false;
        form.confirmation = [&] {
            std::ofstream(folder + "/new.part", std::ios::binary | std::ios::trunc) << newPhoto;
            renamed = ::rename((folder + "/new.part").c_str(), rewritten.c_str()) == 0;
            return DeleteAnswer::MoveToTrash;
        };
        QTest::mouseClick(form.Clean, Qt::LeftButton);
        QVERIFY(renamed);

        const std::string trash = card.root() + "/.Trash-" + std::to_string(::getuid());
        QCOMPARE(form.StatusBar1->simpleText(),
                 "3 JPEG file(s) moved to the trash. 1 JPEG file(s) stayed in the list. The files moved to " + q(trash)
                     + " still take up room on that disk or card until its trash is emptied");
        QCOMPARE(listedRows(form), QStringList({q(rewritten)}));
        QCOMPARE(b(contentOf(rewritten)), b(newPhoto));
        for (const char* name : {"DSC_0001.JPG", "DSC_0002.JPG", "DSC_0004.JPG"}) {
            QVERIFY2(!exists(folder + "/" + name), name);
            QVERIFY2(exists(trash + "/files/" + name), name);
            const std::string record = contentOf(trash + "/info/" + name + ".trashinfo");
            // On the card's own trash, the path is kept from the card's top.
            QVERIFY2(record.starts_with(std::string("[Trash Info]\nPath=DCIM/100NIKON/") + name + "\n"),
                     record.c_str());
        }
        for (int i = 1; i <= 4; ++i)
            QVERIFY(exists(folder + "/DSC_000" + std::to_string(i) + ".NEF"));
    }
};

WINDOW_TEST_MAIN(WindowCardTest)
#include "window_card_test.moc"
