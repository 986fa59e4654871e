// Saved list files, checked on their bytes: the writers, the reader and its end-of-file rule.
#include "state/ProgramState.h"
#include "favorites/ListFile.h"
#include "favorites/ListFileCommands.h"
#include "favorites/ListFileDialogs.h"
#include "net/ZentrovaMod.h"
#include "support/Files.h"
#include "support/Peers.h"
#include "support/ScriptedPrompts.h"
#include "support/TestWindow.h"
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <sys/mount.h>

namespace {
// Gives a number's four bytes low byte first whatever the host's byte order, so the expected bytes
// of a list file can be written out, as in le32(3) = 03 00 00 00.
QByteArray le32(qint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}
// Every field depends on k or has a fixed width, so a record read at the wrong place or in the
// wrong order does not compare equal. The name is padded to 50 characters and the version has 5,
// the widths the file stores; without the padding a record read back would differ from the one
// made here. Keep k within 1 to 255, as it is the last part of the address.
ServerRecord record(int k)
{
    ServerRecord r;
    r.address = ZentrovaMod::AddrToLong(QStringLiteral("10.0.0.%1").arg(k));
    r.port = 27910 + k;
    r.ping = 40 + k;
    r.hops = k;
    r.name = QStringLiteral("Server %1").arg(k).leftJustified(50);
    r.version = QStringLiteral("3.20 ");
    r.favorite = static_cast<qint16>(k % 2);
    return r;
}
// A file of `players` lists of `servers` records, as the writer makes it.
QByteArray listFile(int players, int servers)
{
    ListFile::Lists l;
    l.playerCount = players;
    l.serverCount = servers;
    for (int p = 0; p < players; ++p) {
        // The name is handed over short, and the writer pads it to 15 bytes: "P2" comes back from
        // the reader with 13 spaces behind it. Lists and records count from 0 here, but from 1 in
        // ProgramState.
        l.names.push_back(QStringLiteral("P%1").arg(p + 1));
        std::vector<ServerRecord> rs;
        for (int s = 1; s <= servers; ++s)
            rs.push_back(record(s));
        l.records.push_back(rs);
    }
    return ListFile::encode(l);
}
}

// Each test scripts the answers to the dialogs in the order they will come, runs the command, and
// then compares the file's bytes or the program state. The tests of encode and decode alone need
// no script.
class TestListFile : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    ScriptedPrompts* m_prompts = nullptr;
    QString path(const QString& name) { return m_dir->filePath(name); }

private slots:
    // Qt Test runs this before each test function and again before each data row. The main list
    // then holds records 1 to 3, on which the expected file sizes and counts rest.
    void init()
    {
        TestPrompts::begin(m_prompts);
        // Assigning a new directory deletes the one before it with its files, so no row finds a
        // file that an earlier one saved.
        m_dir = std::make_unique<QTemporaryDir>();
        for (int k = 1; k <= 3; ++k)
            programState().appendServer(record(k));
    }
    void cleanup() { TestPrompts::end(m_prompts); }

    // The name field is 15 bytes wide. A shorter name is filled up with spaces and a longer one
    // cut, so 20 letters end at O. An empty answer and a cancelled question both save as Unknown;
    // cancelling the name does not cancel the save.
    void savedFromTheMainWindow_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QByteArray>("nameField");
        QTest::newRow("Bob") << "Bob" << false << QByteArray("Bob            ");
        QTest::newRow("empty") << "" << false << QByteArray("Unknown        ");
        QTest::newRow("cancelled") << "" << true << QByteArray("Unknown        ");
        QTest::newRow("20 characters") << "ABCDEFGHIJKLMNOPQRST" << false << QByteArray("ABCDEFGHIJKLMNO");
    }
    void savedFromTheMainWindow()
    {
        QFETCH(QString, typed);
        QFETCH(bool, cancel);
        QFETCH(QByteArray, nameField);
        const QString file = path(QStringLiteral("bob.Qrx"));
        // The file is asked for before the name, and the script must keep that order.
        m_prompts->expectFile(file);
        m_prompts->expectInput(QStringLiteral("Your name:"), typed, cancel);
        ListFileCommands::saveMainList(programState(), nullptr);
        QCOMPARE(m_prompts->filters, QStringList{QStringLiteral("Zentrova (*.Qrx)")});
        // File dialogs leave their mark in filters and not in shown, so shown[0] is the name
        // question here.
        QCOMPARE(m_prompts->shown[0].caption, QStringLiteral("Unknown"));
        const QByteArray b = readFile(file);
        // The size is a 20-byte head, a 15-byte name and three records of 73 bytes: 20 + 15 + 219
        // = 254.
        QCOMPARE(b.size(), 254);
        QCOMPARE(b.left(12), QByteArray("Zentrova 1.0"));
        // The number of lists comes first, then the number of servers in each list. A save from
        // the main window is one list.
        QCOMPARE(b.mid(12, 4), le32(1));
        QCOMPARE(b.mid(16, 4), le32(3));
        QCOMPARE(b.mid(20, 15), nameField);
        // The first record starts behind head and name, at 20 + 15 = 35. Its 73 bytes are four
        // numbers of 4 bytes, 50 of name, 5 of version and 2 of favourite mark, with no padding
        // between them.
        const QByteArray first = b.mid(35, 73);
        QCOMPARE(first.left(4), QByteArray("\x0A\x00\x00\x01", 4));   // address bytes in network order
        QCOMPARE(first.mid(4, 4), le32(27911));
        QCOMPARE(first.mid(8, 4), le32(41));
        QCOMPARE(first.mid(12, 4), le32(1));
        QCOMPARE(first.mid(16, 50), QByteArray("Server 1").leftJustified(50));
        QCOMPARE(first.mid(66, 5), QByteArray("3.20 "));
        // The length must be given, since a QByteArray made from the bare literal would stop at
        // the zero byte. Record 1 is odd, so its mark is 1.
        QCOMPARE(first.mid(71, 2), QByteArray("\x01\x00", 2));
    }

    void saveThenLoadGivesEqualRecords()
    {
        const QString file = path(QStringLiteral("round.Qrx"));
        m_prompts->expectFile(file);
        m_prompts->expectInput(QStringLiteral("Your name:"), QStringLiteral("Bob"));
        ListFileCommands::saveMainList(programState(), nullptr);
        m_prompts->expectFile(file);
        QVERIFY(ListFileCommands::load(programState(), nullptr));
        ProgramState& s = programState();
        // Loading fills the matcher's tables, which count from 1: the only list is at index 1 and
        // its servers at 1 to 3.
        QCOMPARE(s.PlayerCount, 1);
        QCOMPARE(s.MatchServerCount, 3);
        // The padding of the name field is kept on reading and not trimmed.
        QCOMPARE(s.PlayerNames[1], QStringLiteral("Bob            "));
        for (int k = 1; k <= 3; ++k)
            QCOMPARE(s.PlayerRecords[1][k], s.ServerTable[k]);
        QCOMPARE(s.ServerCount, 3);   // loading never changes the main list
    }

    void replaceQuestion()
    {
        const QString file = path(QStringLiteral("old.Qrx"));
        writeFile(file, "old content");
        m_prompts->expectFile(file);
        // Answering No ends the save before the name is asked for, so no input is scripted.
        m_prompts->expect(QStringLiteral("File Exists, Replace?"), Prompts::Answer::No);
        ListFileCommands::saveMainList(programState(), nullptr);
        QCOMPARE(readFile(file), QByteArray("old content"));
        QCOMPARE(m_prompts->shown[0].icon, Prompts::Icon::None);
        QCOMPARE(m_prompts->shown[0].buttons, Prompts::Buttons::YesNo);
        m_prompts->expectFile(QString());   // a cancelled dialog does nothing
        ListFileCommands::saveMainList(programState(), nullptr);
    }

    // These files are refused on their head alone. A sound head with its records missing would
    // still load, as the cut files below show, so in the rows with counts it is the counts that
    // decide.
    void refusedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("other version") << QByteArray("Zentrova 2.0") + le32(1) + le32(1) << "Incorrect version";
        QTest::newRow("other kind") << QByteArray("PK\x03\x04 whatever else") << "Not a Zentrova file";
        // The word alone settles the kind of file, so these 8 bytes fail at the version, while
        // "Zent" is not recognised at all.
        QTest::newRow("short with the word") << QByteArray("Zentrova") << "Incorrect version";
        QTest::newRow("short without it") << QByteArray("Zent") << "Not a Zentrova file";
        QTest::newRow("empty") << QByteArray() << "Not a Zentrova file";
        QTest::newRow("no lists") << QByteArray("Zentrova 1.0") + le32(0) + le32(3)
                                  << "Invalid (Possibly Damaged) file";
        QTest::newRow("negative servers")
            << QByteArray("Zentrova 1.0") + le32(1) + le32(-4) << "Invalid (Possibly Damaged) file";
        QTest::newRow("header only") << QByteArray("Zentrova 1.0") << "Invalid (Possibly Damaged) file";
        // Multiplied in 32 bits these counts wrap round to 1, so a limit on such a product would
        // let them through.
        QTest::newRow("huge counts") << QByteArray("Zentrova 1.0") + le32(2147483647) + le32(2147483647)
                                     << "Invalid (Possibly Damaged) file";
        QTest::newRow("too many lists") << QByteArray("Zentrova 1.0") + le32(257) + le32(1)
                                        << "Invalid (Possibly Damaged) file";
        // Two lists of 500001 make 1000002 records, which must be refused before room is made for
        // them.
        QTest::newRow("too many records")
            << QByteArray("Zentrova 1.0") + le32(2) + le32(500001) << "Invalid (Possibly Damaged) file";
    }
    void refusedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const QString file = path(QStringLiteral("bad.Qrx"));
        writeFile(file, bytes);
        m_prompts->expectFile(file);
        m_prompts->expect(message);
        QVERIFY(!ListFileCommands::load(programState(), nullptr));
        QCOMPARE(m_prompts->shown.last().icon, Prompts::Icon::Exclamation);
        QCOMPARE(m_prompts->shown.last().caption, QStringLiteral("Zentrova"));
        // A refused file leaves the matcher without lists; nothing from its head is taken over.
        QCOMPARE(programState().PlayerCount, 0);
    }

    // The end is noticed only when a read comes up short, and the number reported is that of the
    // next record. Cut exactly after record 2, the read of record 3 gets nothing and the message
    // says 4; cut inside record 2, it says 3. A name that comes up short gives 1. A list read to
    // its last byte reports nothing, and the next list reports for itself.
    void cutFiles_data()
    {
        QTest::addColumn<int>("cutAt");   // bytes kept of a file of 2 lists of 4 servers
        QTest::addColumn<QList<int>>("endedAt");
        QTest::addColumn<int>("whole");   // records of list 1 read whole
        // One list takes 15 + 292 = 307 bytes, so the whole file has 634 and the first row keeps
        // 327 of them.
        const int block = 15 + 4 * 73;
        QTest::newRow("second list missing") << 20 + block << QList<int>{1} << 4;
        QTest::newRow("exactly after record 2") << 20 + 15 + 2 * 73 << QList<int>{4, 1} << 2;
        QTest::newRow("inside record 2") << 20 + 15 + 73 + 10 << QList<int>{3, 1} << 1;
        QTest::newRow("inside the name") << 20 + 7 << QList<int>{1, 1} << 0;
    }
    void cutFiles()
    {
        QFETCH(int, cutAt);
        QFETCH(QList<int>, endedAt);
        QFETCH(int, whole);
        const QString file = path(QStringLiteral("cut.Qrx"));
        writeFile(file, listFile(2, 4).left(cutAt));
        m_prompts->expectFile(file);
        for (int s : endedAt)
            m_prompts->expect(QStringLiteral("File ended at: %1").arg(s));
        QVERIFY(ListFileCommands::load(programState(), nullptr));   // the matcher opens all the same
        for (const auto& shown : m_prompts->shown.mid(0))
            if (shown.text.startsWith(QLatin1String("File ended")))
                QCOMPARE(shown.caption, QStringLiteral("Error "));
        ProgramState& s = programState();
        // The count comes from the head, so a list of which nothing was read still counts.
        QCOMPARE(s.PlayerCount, 2);
        // This picks out the "inside record 2" row by its offset, 118; if that row's cut is moved,
        // this must move with it.
        const bool partial = cutAt == 20 + 15 + 73 + 10;
        // Records behind the cut must be blank. The one read in part is neither whole nor blank,
        // so it is left out here and checked below.
        for (int k = 1; k <= 4; ++k) {
            if (k <= whole)
                QCOMPARE(s.PlayerRecords[1][k], record(k));
            else if (!(partial && k == whole + 1))
                QCOMPARE(s.PlayerRecords[1][k], ServerRecord{});
        }
        QCOMPARE(s.PlayerRecords[2][1], ServerRecord{});   // the second list is empty
        QCOMPARE(s.PlayerNames[2], QString());
        if (partial) {
            // The record read in part keeps its bytes: the address and 6 bytes of the rest.
            QCOMPARE(s.PlayerRecords[1][2].address, record(2).address);
            QCOMPARE(s.PlayerRecords[1][2].port, record(2).port);
            // Two of the four bytes of ping are in the file, yet it stays 0: a number that is not
            // there in full is not taken.
            QCOMPARE(s.PlayerRecords[1][2].ping, 0);
        }
    }

    void trailingBytesAreIgnored()
    {
        const ListFile::ReadResult r = ListFile::decode(listFile(2, 3) + "extra bytes");
        QCOMPARE(r.outcome, ListFile::ReadResult::Outcome::Loaded);
        QVERIFY(r.endedAt.isEmpty());
        // The decoded lists count from 0, so this is the third record of the second list.
        QCOMPARE(r.lists.records[1][2], record(3));
        QCOMPARE(r.lists.names[1], QStringLiteral("P2").leftJustified(15));
    }

    void matcherWriterWritesEveryList()
    {
        ProgramState& s = programState();
        const ListFile::ReadResult r = ListFile::decode(listFile(3, 2));
        s.PlayerCount = 3;
        s.MatchServerCount = 2;
        s.PlayerNames = {QString(), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
        // Index 0 is a filler in both directions, hence 4 and 3 places for 3 lists of 2 servers.
        s.PlayerRecords.assign(4, std::vector<ServerRecord>(3));
        for (int p = 1; p <= 3; ++p)
            for (int k = 1; k <= 2; ++k)
                s.PlayerRecords[p][k] = record(k + p);
        const QString file = path(QStringLiteral("m.Qrx"));
        m_prompts->expectFile(file);
        // The lists bring their own names, so only the file is asked for.
        ListFileDialogs::saveLists(ListFile::fromMatcher(s), nullptr);
        const QByteArray b = readFile(file);
        QCOMPARE(b.size(), 20 + 3 * (15 + 2 * 73));
        // Each list takes 15 + 146 = 161 bytes, so the third name starts at 20 + 322 = 342.
        QCOMPARE(b.mid(20 + 2 * (15 + 146), 15), QByteArray("C").leftJustified(15));
        const ListFile::ReadResult back = ListFile::decode(b);
        // This is list 3, server 2 in the state's counting, filled above with record(2 + 3).
        QCOMPARE(back.lists.records[2][1], record(5));
    }

    // The new content has to be written beside the old file before it takes its place. With pages
    // of 4 KiB, the old file takes one page and the filler 15, which fills the 64 KiB, so the
    // second copy finds no room.
    void failedWriteKeepsTheOldFile()
    {
        if (!Peers::isRoot())
            QSKIP("needs root to mount a full file system");
        QTemporaryDir mountPoint;
        QVERIFY(::mount("tmpfs", qPrintable(mountPoint.path()), "tmpfs", 0, "size=64k") == 0);
        // A failed check returns from the function at once, so the unmount sits in a destructor.
        // Being declared after mountPoint, it runs before that directory is removed.
        struct Unmount {
            QString p;
            ~Unmount() { ::umount2(qPrintable(p), MNT_DETACH); }
        } unmount{mountPoint.path()};
        const QString file = mountPoint.filePath(QStringLiteral("old.Qrx"));
        writeFile(file, "old content");
        writeFile(mountPoint.filePath(QStringLiteral("filler")), QByteArray(60 * 1024, 'x'));
        m_prompts->expectFile(file);
        m_prompts->expect(QStringLiteral("File Exists, Replace?"), Prompts::Answer::Yes);
        m_prompts->expectInput(QStringLiteral("Your name:"), QStringLiteral("Bob"));
        m_prompts->expectStart(QStringLiteral("Could not save the list to "));
        ListFileCommands::saveMainList(programState(), nullptr);
        // An empty script shows that the error message did come, after the other three prompts.
        QVERIFY(m_prompts->script.isEmpty());
        QCOMPARE(readFile(file), QByteArray("old content"));
    }
};

QTEST_MAIN(TestListFile)
#include "test_listfile.moc"
