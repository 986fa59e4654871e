// Favourites: the file as bytes, "Add to Favorites", the favourites window and its dialog.
#include "app/frmZentrova.h"
#include "state/ProgramState.h"
#include "widgets/ListBox.h"
#include "state/Wait.h"
#include "favorites/FavoritesFile.h"
#include "favorites/FavoritesStore.h"
#include "favorites/frmAddFav.h"
#include "favorites/frmFavorites.h"
#include "net/ZentrovaMod.h"
#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/Peers.h"
#include "support/ScriptedPrompts.h"
#include "support/TestWindow.h"
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Works the main form, the favourites window and its add/modify dialog through their handlers and
// buttons, then compares the file byte for byte and the list that the form holds. The file is a
// run of line pairs, address then description, each line ended by CRLF. Each test gets a new
// temporary directory as its current directory, because the file name is relative. The usual order
// is to write the file, call openMain(), which loads it, and then openFavorites(); cleanup()
// deletes the form.
const QString Fav = QStringLiteral("Zentrova.fav");
// An address with a port, one without and a host name, so that tests which rewrite the file also
// show that these forms come back unchanged.
const QByteArray ThreeFavs = "1.1.1.1:1\r\nOne\r\n2.2.2.2\r\nTwo\r\nmy.host:3\r\nThree\r\n";
}

class TestFavorites : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    ScriptedPrompts* m_prompts = nullptr;
    // Owned by this class: openMain() replaces it and cleanup() deletes it and sets it to null, so
    // a test that never opens the form is fine too.
    frmZentrova* m_w = nullptr;

    void openMain()
    {
        // The form reads the favourites while loading, so a test must write its file before
        // calling this.
        delete m_w;
        m_w = new frmZentrova(programState());
        m_w->Form_Load();
    }
    // Gives the favourites as the form holds them in memory, in order, as "address|description".
    // Comparing this as well as the file shows whether the two agree.
    QStringList favs()
    {
        QStringList out;
        for (const auto& f : FavoritesStore::favorites(m_w->controls()))
            out << f.address + QLatin1Char('|') + f.description;
        return out;
    }
    frmFavorites* openFavorites()
    {
        m_w->mnuFavorites_Click();
        return m_w->favoritesWindow();
    }
    void addRow(const QString& line, qint32 port, const QString& name)
    {
        ServerRecord r;
        r.address = ZentrovaMod::AddrToLong(QStringLiteral("10.0.0.5"));
        r.port = port;
        // Pads or cuts the name to exactly 50 characters: "Port zero" gets 41 spaces, and 60
        // letters N lose 10. The expected file contents below include this padding.
        r.name = name.leftJustified(50, QLatin1Char(' '), true);
        programState().appendServer(r);
        QListWidget* l = m_w->controls().List1;
        // The list is sorted, so the new row may land anywhere; the returned position is used to
        // attach the data and select the row. ServerCount is read after the append, which ties the
        // row to the record just added.
        const int row = ListBox::addSorted(l, line);
        ListBox::setItemData(l, row, programState().ServerCount);
        l->setCurrentRow(row);
    }

private slots:
    void init()
    {
        TestPrompts::begin(m_prompts);
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir::setCurrent(m_dir->path()));
    }
    void cleanup()
    {
        // The form goes before the scripted prompts end, so anything it asks while closing still
        // meets the script.
        delete m_w;
        m_w = nullptr;
        TestPrompts::end(m_prompts);
    }

    void fileFormat_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("favorites");
        QTest::newRow("empty") << QByteArray() << QStringList{};
        // The second favourite has an empty description line, which must be read as an empty text
        // and not skipped.
        QTest::newRow("two") << QByteArray("a:1\r\nAlpha\r\nb\r\n\r\n") << QStringList{"a:1|Alpha", "b|"};
        // Here the file ends after an address. The favourite is kept, with an empty description.
        QTest::newRow("last description missing")
            << QByteArray("a:1\r\nAlpha\r\nb:2\r\n") << QStringList{"a:1|Alpha", "b:2|"};
        QTest::newRow("no final line end") << QByteArray("a\r\nA") << QStringList{"a|A"};
        QTest::newRow("trailing spaces kept") << QByteArray("a\r\nA    \r\n") << QStringList{"a|A    "};
    }
    void fileFormat()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, favorites);
        writeFile(Fav, bytes);
        openMain();
        QCOMPARE(favs(), favorites);
    }

    void noFileThenCloseWritesAnEmptyFile()
    {
        openMain();
        QCOMPARE(m_w->controls().lbFav->count(), 0);
        frmFavorites* f = openFavorites();
        QCOMPARE(f->List1->count(), 0);
        // Closing saves even an untouched, empty list, so the file comes into being with no bytes
        // in it.
        f->cmClose->click();
        QCOMPARE(readFile(Fav), QByteArray());
        QVERIFY(QFileInfo::exists(Fav));
    }

    void addToFavorites()
    {
        openMain();
        // The expected message is queued before the click that causes it; nothing is selected yet.
        m_prompts->expect(QStringLiteral("Pick a server from the list first."));
        m_w->cmAddFav_Click();
        // The asterisk before the address marks a row that is already a favourite. The click must
        // just show the message, and no file may appear.
        addRow(QStringLiteral("007 -*10.0.0.5:27910"), 27910, QStringLiteral("Marked"));
        m_prompts->expect(QStringLiteral("Already a Favorite"));
        m_w->cmAddFav_Click();
        QVERIFY(!QFileInfo::exists(Fav));

        addRow(QStringLiteral("008 - 10.0.0.5:0"), 0, QStringLiteral("Port zero"));
        m_w->cmAddFav_Click();
        addRow(QStringLiteral("009 - 10.0.0.5:27911"), 27911, QStringLiteral("N").repeated(60));
        m_w->cmAddFav_Click();
        const QByteArray expected = "10.0.0.5\r\n" + QByteArray("Port zero").leftJustified(50) + "\r\n"
            + "10.0.0.5:27911\r\n" + QByteArray(50, 'N') + "\r\n";
        QCOMPARE(readFile(Fav), expected);
        QCOMPARE(favs().size(), 2);
        QCOMPARE(favs()[0], QStringLiteral("10.0.0.5|") + QStringLiteral("Port zero").leftJustified(50));
        // The row is not marked until the next refresh: adding it again adds an equal favourite.
        m_w->cmAddFav_Click();
        QCOMPARE(favs().size(), 3);
    }

    void addedWhileTheWindowIsOpenSurvivesItsClose()
    {
        writeFile(Fav, ThreeFavs);
        openMain();
        frmFavorites* f = openFavorites();
        f->List1->setCurrentRow(0);
        f->Delete->click();   // a change of the window's own, kept too
        addRow(QStringLiteral("008 - 10.0.0.5:27915"), 27915, QStringLiteral("New one"));
        m_w->cmAddFav_Click();
        // Three favourites less the deleted one plus the new one. The addition must reach the open
        // window's list too, since closing writes the file from that list and would otherwise lose
        // it.
        QCOMPARE(f->List1->count(), 3);
        QCOMPARE(f->List1->item(2)->text(), QStringLiteral("10.0.0.5:27915"));
        f->cmClose->click();
        const QByteArray expected = "2.2.2.2\r\nTwo\r\nmy.host:3\r\nThree\r\n10.0.0.5:27915\r\n"
            + QByteArray("New one").leftJustified(50) + "\r\n";
        QCOMPARE(readFile(Fav), expected);
        QCOMPARE(favs().size(), 3);
        QCOMPARE(favs()[2], QStringLiteral("10.0.0.5:27915|") + QStringLiteral("New one").leftJustified(50));
    }

    void addingInAFolderTheUserMayNotWrite()
    {
        // The folder is root's, the file the user's: no temporary file beside it, so the file is
        // written in place.
        if (!Peers::isRoot())
            QSKIP("needs root to become another user");
        // Others may enter and read the folder but not create files in it. A temporary directory
        // is private to its owner by default, so without this the other user could not even reach
        // the file.
        QFile::setPermissions(m_dir->path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                  | QFileDevice::ReadOther | QFileDevice::ExeOther);
        writeFile(Fav, ThreeFavs);
        QVERIFY(::chown(qPrintable(m_dir->filePath(Fav)), 65534, 65534) == 0);
        // The append runs as the other user and reports back through an exit code; 11 marks a
        // failed write.
        const NobodyRun run = asNobody(QString(), [](QByteArray&) {
            const WriteResult w = FavoritesFile::append(Fav, {QStringLiteral("4.4.4.4:4"), QStringLiteral("Four")});
            return w.ok() ? 0 : 11;
        });
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(readFile(Fav), ThreeFavs + "4.4.4.4:4\r\nFour\r\n");
    }

    void modifyThenCancelMovesTheEntryToTheEnd()
    {
        writeFile(Fav, ThreeFavs);
        openMain();
        frmFavorites* f = openFavorites();
        f->List1->setCurrentRow(0);
        // Set before cmModify is clicked, because the callback has to be in place when the dialog
        // appears. It edits the address and then cancels, so "changed" must not turn up anywhere.
        f->onDialogShown = [](frmAddFav& d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("Modify Favorite"));
            QCOMPARE(d.cmdAdd->text(), QStringLiteral("Save"));
            QCOMPARE(d.txtServer->text(), QStringLiteral("1.1.1.1:1"));
            QCOMPARE(d.txtServerDesc->text(), QStringLiteral("One"));
            d.txtServer->setText(QStringLiteral("changed"));
            d.cmdCancel->click();
        };
        f->cmModify->click();
        f->cmClose->click();
        // The cancelled entry returns with its old texts, but behind the others: first becomes
        // last.
        QCOMPARE(readFile(Fav), QByteArray("2.2.2.2\r\nTwo\r\nmy.host:3\r\nThree\r\n1.1.1.1:1\r\nOne\r\n"));
        QCOMPARE(favs(), (QStringList{"2.2.2.2|Two", "my.host:3|Three", "1.1.1.1:1|One"}));
    }

    void modifyThenSaveAndAddManually()
    {
        writeFile(Fav, ThreeFavs);
        openMain();
        frmFavorites* f = openFavorites();
        f->List1->setCurrentRow(1);
        f->onDialogShown = [](frmAddFav& d) {
            d.txtServer->setText(QStringLiteral("5.5.5.5:5"));
            d.txtServerDesc->setText(QStringLiteral("D").repeated(70));   // the box takes at most 50
            d.cmdAdd->click();
        };
        f->cmModify->click();
        // Replaces the callback from the first dialog, as the next click opens the dialog for a
        // new entry.
        f->onDialogShown = [](frmAddFav& d) {
            QCOMPARE(d.windowTitle(), QStringLiteral("Add Favorite"));
            QCOMPARE(d.cmdAdd->text(), QStringLiteral("Add"));
            QVERIFY(d.txtServer->text().isEmpty());
            d.cmdAdd->click();   // empty texts are added as they are
        };
        f->Manually->click();
        f->cmClose->click();
        // The modified second entry moves to the end with its description cut from 70 to 50
        // letters. The empty favourite follows as two bare line ends, one for the address and one
        // for the description.
        QCOMPARE(readFile(Fav),
                 "1.1.1.1:1\r\nOne\r\nmy.host:3\r\nThree\r\n5.5.5.5:5\r\n" + QByteArray(50, 'D') + "\r\n\r\n\r\n");
    }

    void deleteThenCancelOrClose()
    {
        writeFile(Fav, ThreeFavs);
        openMain();
        frmFavorites* f = openFavorites();
        f->List1->setCurrentRow(1);
        f->Delete->click();
        QCOMPARE(f->List1->count(), 2);
        // Cancel drops the deletion: both the file and the form's list keep three favourites.
        f->Cancel->click();
        QCOMPARE(readFile(Fav), ThreeFavs);
        QCOMPARE(favs().size(), 3);

        f = openFavorites();
        f->List1->setCurrentRow(1);
        f->Delete->click();
        f->cmClose->click();
        QCOMPARE(readFile(Fav), QByteArray("1.1.1.1:1\r\nOne\r\nmy.host:3\r\nThree\r\n"));
        QCOMPARE(favs(), (QStringList{"1.1.1.1:1|One", "my.host:3|Three"}));
    }

    void openedTwiceIsOneWindow()
    {
        openMain();
        frmFavorites* f = openFavorites();
        // The same pointer means that the open window is reused. It is not modal, so the main form
        // stays usable beside it, which adding a favourite while it is open relies on.
        QCOMPARE(openFavorites(), f);
        QVERIFY(!f->isModal());
    }

    void failedWriteKeepsTheOldFavourites()
    {
        if (!Peers::isRoot())
            QSKIP("needs root to mount a full file system");
        QTemporaryDir mountPoint;
        // A file system of its own, 64 KiB in size, can be filled up without touching the real
        // disk.
        QVERIFY(::mount("tmpfs", qPrintable(mountPoint.path()), "tmpfs", 0, "size=64k") == 0);
        // Unmounts on every way out, including the early return of a failed QVERIFY. It is
        // declared after mountPoint and so destroyed before it, which means the directory is free
        // again when QTemporaryDir removes it.
        struct Unmount {
            QString p;
            ~Unmount()
            {
                // Leaves the mounted directory first, so the process does not keep its current
                // directory on a detached file system.
                QDir::setCurrent(QDir::tempPath());
                ::umount2(qPrintable(p), MNT_DETACH);
            }
        } unmount{mountPoint.path()};
        QVERIFY(QDir::setCurrent(mountPoint.path()));
        // Written while there is still room; the filler then takes the rest.
        writeFile(Fav, ThreeFavs);
        {
            QFile filler(QStringLiteral("filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'x');
            // Up to 64 blocks of 4096 bytes, 256 KiB in all, is four times the space there is, so
            // the loop ends at the first failure. The flush matters because QFile buffers, and a
            // full disk may show up only when the buffer is written out.
            for (int k = 0; k < 64 && filler.write(block) == block.size() && filler.flush(); ++k) { }
        }
        QVERIFY(!FavoritesFile::write(QStringLiteral("other.fav"), "abc").ok());   // the disk is full indeed
        openMain();
        frmFavorites* f = openFavorites();
        f->List1->setCurrentRow(0);
        f->Delete->click();
        // Just the start of the message is given, so whatever follows it does not matter.
        m_prompts->expectStart(QStringLiteral("Could not save the favorites to Zentrova.fav"));
        f->cmClose->click();
        // An empty script shows that the expected message did appear.
        QVERIFY(m_prompts->script.isEmpty());
        // The failed save must leave the old file whole, neither cut short nor emptied, and the
        // form's list must still match it.
        QCOMPARE(readFile(Fav), ThreeFavs);
        QCOMPARE(favs().size(), 3);
        QVERIFY(m_w->favoritesWindow());   // still open with its changes, to retry or cancel
        m_w->favoritesWindow()->Cancel->click();
    }
};

QTEST_MAIN(TestFavorites)
#include "test_favorites.moc"
