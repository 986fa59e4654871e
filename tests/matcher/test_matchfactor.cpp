/*
 * Checks the arithmetic and the text patterns behind the matcher's cells without a window or a
 * network. Hops and ping become one number, the numbers of a server's players become its Match
 * Factor, and both are turned into the short texts the grid shows and sorts by. The table-driven
 * tests come in pairs: the slot ending in _data fills the rows, and its partner runs once for
 * each. No state is shared between the tests, so they can run in any order.
 */
#include "matcher/MatchFactor.h"
#
#include <QtTest>

using namespace MatchFactor;

class TestMatchFactor : public QObject {
    Q_OBJECT
private slots:
    void patterns_data()
    {
        // QFETCH and QTEST find a column by this text, so a renamed column has to be renamed there
        // too.
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("hashDot3");
        QTest::addColumn<QString>("dot000");
        QTest::newRow("0.85") << 0.85 << ".85"
                              << ".850";
        QTest::newRow("12.5") << 12.5 << "12.5"
                              << "12.500";
        QTest::newRow("12") << 12.0 << "12."
                            << "12.000";
        // Zero has no digit before the point in either pattern; the first leaves the bare point,
        // the second still writes its three decimals.
        QTest::newRow("0") << 0.0 << "."
                           << ".000";
        QTest::newRow("0.5") << 0.5 << ".5"
                             << ".500";
        // The fourth decimal is dropped by both patterns, which differ only in whether closing
        // zeros are kept.
        QTest::newRow("12.0833") << 12.0833 << "12.083"
                                 << "12.083";
        QTest::newRow("0.1234") << 0.1234 << ".123"
                                << ".123";
    }
    void patterns()
    {
        QFETCH(double, value);
        QTEST(fmtHashDot3(value), "hashDot3");
        QTEST(fmtDot000(value), "dot000");
    }

    void wholeNumberPatterns()
    {
        QCOMPARE(fmtHash(0), QString());
        QCOMPARE(fmtHash(85), QStringLiteral("85"));
        QCOMPARE(fmt000(5), QStringLiteral("005"));
        // Three digits are the least, not the most: longer numbers are not cut.
        QCOMPARE(fmt000(1234), QStringLiteral("1234"));
    }

    void cells_data()
    {
        QTest::addColumn<int>("hops");
        QTest::addColumn<int>("ping");
        QTest::addColumn<QString>("hopsFirst");
        QTest::addColumn<double>("hopsFirstValue");
        QTest::addColumn<QString>("pingsOnly");
        // The value is hops plus thousandths for the ping, 12 + 85 / 1000 = 12.085. The text is
        // shorter and can be ambiguous: 5 ms and 50 ms both read "12.5", while their values,
        // 12.005 and 12.050, stay apart.
        QTest::newRow("12 hops 85 ms") << 12 << 85 << "12.85" << 12.085 << "85";
        QTest::newRow("12 hops 5 ms") << 12 << 5 << "12.5" << 12.005 << "5";
        QTest::newRow("12 hops 50 ms") << 12 << 50 << "12.5" << 12.05 << "50";
        QTest::newRow("0 hops 85 ms") << 0 << 85 << ".85" << 0.085 << "85";
        // A ping of four digits keeps its first three, so it cannot spill over into the hops.
        QTest::newRow("1234 ms") << 0 << 1234 << ".123" << 0.123 << "1234";
        QTest::newRow("empty record") << 0 << 0 << "." << 0.0 << "";
    }
    void cells()
    {
        QFETCH(int, hops);
        QFETCH(int, ping);
        QTEST(displayText(Mode::HopsFirst, hops, ping), "hopsFirst");
        QFETCH(double, hopsFirstValue);
        QCOMPARE(value(Mode::HopsFirst, hops, ping), hopsFirstValue);
        QTEST(displayText(Mode::PingsOnly, hops, ping), "pingsOnly");
        QCOMPARE(value(Mode::PingsOnly, hops, ping), double(ping));
    }

    void matchFactors()
    {
        // The factor is the mean distance from the mean: 10.050 and 12.070 have the mean 11.060,
        // and both lie 1.010 from it. For pings only, 50 and 70 lie 10 from 60.
        const double hf = matchFactor({value(Mode::HopsFirst, 10, 50), value(Mode::HopsFirst, 12, 70)});
        QCOMPARE(fmtDot000(hf), QStringLiteral("1.010"));
        QCOMPARE(fmtDot000(matchFactor({value(Mode::PingsOnly, 10, 50), value(Mode::PingsOnly, 12, 70)})),
                 QStringLiteral("10.000"));
        QCOMPARE(fmtDot000(matchFactor({value(Mode::HopsFirst, 7, 31)})), QStringLiteral(".000"));
        // Three players, where the mean deviation (13.333) and a standard deviation (14.142) part.
        QCOMPARE(fmtDot000(matchFactor({0.0, 0.0, 30.0})), QStringLiteral("13.333"));
        // An empty record counts as 0 and raises the factor.
        QVERIFY(matchFactor({value(Mode::HopsFirst, 10, 50), value(Mode::HopsFirst, 0, 0)}) > 4.9);
    }

    void runCell()
    {
        // Joined, the parts would read "2.41.5"; what follows the second point falls away, so the
        // average is cut and not rounded.
        QCOMPARE(runCellText(2, 41.5), QStringLiteral("2.41"));   // the average is read up to its second point
        QCOMPARE(runCellText(0, 7.0), QStringLiteral(".7"));
        QCOMPARE(runCellText(12, 85.0), QStringLiteral("12.85"));
    }

    void sortOrder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("less");
        // As plain text "10" would come before "2"; texts that read as numbers are compared by
        // value.
        QTest::newRow("2 < 10") << "2"
                                << "10" << true;
        QTest::newRow("10 > 2") << "10"
                                << "2" << false;
        QTest::newRow(".500 < 1.250") << ".500"
                                      << "1.250" << true;
        QTest::newRow("12. < 12.5") << "12."
                                    << "12.5" << true;
        QTest::newRow("texts") << "abc"
                               << "abd" << true;
    }
    void sortOrder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QTEST(MatchFactor::cellLess(a, b), "less");
    }
    void rowTextsOfAServer()
    {
        using MatchFactor::Mode;
        // Pings only: 10 and 30 deviate 10 from their mean; the cells are the pings.
        const auto pings = MatchFactor::rowTexts(Mode::PingsOnly, {{1, 10}, {3, 30}});
        QCOMPARE(pings.players, (std::vector<QString>{QStringLiteral("10"), QStringLiteral("30")}));
        QCOMPARE(pings.factor, QStringLiteral("10.000"));
        // Hops first: hops before the point, the ping after it; equal players match exactly.
        const auto same = MatchFactor::rowTexts(Mode::HopsFirst, {{2, 45}, {2, 45}, {2, 45}});
        QCOMPARE(same.players, (std::vector<QString>(3, QStringLiteral("2.45"))));
        QCOMPARE(same.factor, QStringLiteral(".000"));
        // A server without players gives no cells.
        QCOMPARE(MatchFactor::rowTexts(Mode::HopsFirst, {}).players.size(), size_t(0));
    }
};

// No application object is created, so nothing tested here may need an event loop.
QTEST_APPLESS_MAIN(TestMatchFactor)
#include "test_matchfactor.moc"
