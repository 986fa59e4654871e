/*
 * Checks the fixed-width text line that ServerLine builds for a server, the hops cell written over
 * it, the rounding of halves and the numbering of the server table. build() pads or cuts each
 * field to its column, and withHops() then replaces a stretch of that finished line, so both
 * depend on the same positions. Everything here works on plain values, so the tests run without an
 * application object.
 */
#include "state/ProgramState.h"
#include "state/ServerRecord.h"
#include <QtTest>

class TestServerLine : public QObject {
    Q_OBJECT
private slots:
    // The widths add up to 90: 6 for ping and mark, 22 address, 33 name, 4 version, 8 map, 5
    // players, and four separators of 3.
    void favoriteExample()
    {
        const QString line = ServerLine::build(7, true, QStringLiteral("10.0.0.5:27910"), QStringLiteral("Alpha"),
                                               QStringLiteral("3.20"), QStringLiteral("q2dm1"), QStringLiteral("3/16"));
        const QString expected = QStringLiteral("007 -*") + QStringLiteral("10.0.0.5:27910").leftJustified(22)
            + QStringLiteral(" - ") + QStringLiteral("Alpha").leftJustified(33) + QStringLiteral(" - ")
            + QStringLiteral("3.20") + QStringLiteral(" - ") + QStringLiteral("q2dm1   ") + QStringLiteral(" - ")
            + QStringLiteral("3/16 ");
        QCOMPARE(line, expected);
        QCOMPARE(line.size(), 90);
        // The mark for a favorite; other servers have a space here.
        QCOMPARE(line[5], QLatin1Char('*'));
        QCOMPARE(line.mid(6, 22), QStringLiteral("10.0.0.5:27910        "));
    }

    void cutting_data()
    {
        QTest::addColumn<int>("from");   // 1-based position
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("expected");
        // The 24 characters are cut to 22, which takes the last two digits off the port.
        QTest::newRow("address") << 7 << 22 << QStringLiteral("123.123.123.123:279101");
        QTest::newRow("name") << 32 << 33 << QStringLiteral("N").repeated(33);
        QTest::newRow("version") << 68 << 4 << QStringLiteral("3.20");
        QTest::newRow("map") << 75 << 8 << QStringLiteral("longmapn");
        QTest::newRow("players") << 86 << 5 << QStringLiteral("10/ 8");
    }
    void cutting()
    {
        QFETCH(int, from);
        QFETCH(int, width);
        QFETCH(QString, expected);
        const QString line = ServerLine::build(45.5, false, QStringLiteral("123.123.123.123:27910123"),
                                               QStringLiteral("N").repeated(60), QStringLiteral("3.20 "),
                                               QStringLiteral("longmapname"), QStringLiteral("10/ 8 extra"));
        QCOMPARE(line.size(), 90);
        // The ping 45.5 prints as 045: build() drops the fraction and does not round.
        QCOMPARE(line.left(6), QStringLiteral("045 - "));
        QCOMPARE(line.mid(from - 1, width), expected);
    }

    // Three digits are only the minimum width. 1234.9 prints as 1234, and every later column moves
    // one place to the right.
    void pingOfFourDigitsShiftsTheLine()
    {
        const QString line = ServerLine::build(1234.9, false, QStringLiteral("1.2.3.4:27910"), QStringLiteral("A"),
                                               QStringLiteral("3.20"), QStringLiteral("m"), QStringLiteral("1/2"));
        QCOMPARE(line.size(), 91);
        QVERIFY(line.startsWith(QStringLiteral("1234 - 1.2.3.4")));
    }

    void hopsColumn_data()
    {
        QTest::addColumn<int>("hops");
        QTest::addColumn<QString>("cell");
        QTest::newRow("two") << 2 << QStringLiteral(" -   2 ");
        // Zero hops leave the cell without a number.
        QTest::newRow("zero") << 0 << QStringLiteral(" -     ");
        QTest::newRow("ninety") << 90 << QStringLiteral(" -  90 ");
    }
    void hopsColumn()
    {
        QFETCH(int, hops);
        QFETCH(QString, cell);
        // A name of 40 letters fills its column, so any letter the cell fails to cover would show.
        const QString line = ServerLine::build(7, false, QStringLiteral("1.2.3.4:27910"),
                                               QStringLiteral("N").repeated(40), QStringLiteral("3.20"),
                                               QStringLiteral("m"), QStringLiteral("1/2"));
        const QString out = ServerLine::withHops(line, hops);
        // The 7 characters from index 58 replace the last six of the name column and the space
        // after it; the rest stays as it was.
        QCOMPARE(out.mid(58, 7), cell);
        QCOMPARE(out.left(58), line.left(58));
        QCOMPARE(out.mid(65), line.mid(65));
    }

    // Only exact halves go to the even neighbor: 45.5 gives 46 but 44.5 gives 44. 40.6 rounds up
    // as usual.
    void roundingHalvesToEven_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("rounded");
        QTest::newRow("45.5") << 45.5 << 46;
        QTest::newRow("44.5") << 44.5 << 44;
        QTest::newRow("41") << 41.0 << 41;
        QTest::newRow("40.5") << 40.5 << 40;
        QTest::newRow("40.6") << 40.6 << 41;
    }
    void roundingHalvesToEven()
    {
        QFETCH(double, value);
        QFETCH(int, rounded);
        QCOMPARE(ServerLine::roundHalfEven(value), rounded);
    }

    void tableStartsAtIndexOne()
    {
        ProgramState s;
        ServerRecord r;
        r.port = 1;
        s.appendServer(r);
        // Changing r and adding it again leaves entry 1 as it was, so the table holds copies.
        // Valid indexes run from 1 to ServerCount.
        r.port = 2;
        s.appendServer(r);
        QCOMPARE(s.ServerCount, 2);
        QCOMPARE(s.ServerTable[1].port, 1);
        QCOMPARE(s.ServerTable[2].port, 2);
        s.clearServerTable();
        QCOMPARE(s.ServerCount, 0);
    }
};

QTEST_APPLESS_MAIN(TestServerLine)
#include "test_serverline.moc"
