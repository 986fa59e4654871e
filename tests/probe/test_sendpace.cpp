// The probe's pace alone, on a clock the test turns: when it rises, when a loss of our own burst
// cuts it and to what, and when a cut is found to be the world's loss and undone.
#include "probe/SendPace.h"
#include <QtTest>

namespace {
constexpr qint64 Ms = 1'000'000;
constexpr qint64 Round = 700 * Ms;   // one retry round: 500 ms between attempts and 200 ms

// Both clocks of the engine, turned together; the real one runs ahead by an arbitrary offset.
struct Clock {
    qint64 ns = 10'000 * Ms;   // on a 50 ms boundary: the pace counts answers in 50 ms bins
    qint64 real() const { return ns + 1'700'000'000'000 * Ms; }
    void wait(qint64 ms) { ns += ms * Ms; }
};

// `answers` answers spread over `ms`, each to an attempt sent a moment before it, the last
// `retries` of them to a retry whose attempt before went out at this pace too.
void answer(SendPace& pace, Clock& clock, int answers, int retries, qint64 ms)
{
    const qint64 from = clock.real();
    for (int k = 0; k < answers; ++k) {
        const qint64 sent = std::max(from, clock.real() - Ms);
        pace.countAnswer(clock.ns, sent, k >= answers - retries ? from : -1);
        clock.ns += ms * Ms / answers;
    }
}
}

class TestSendPace : public QObject {
    Q_OBJECT

private slots:
    void risesByHalfAfterARoundWithoutLossUpToTheCeiling()
    {
        Clock clock;
        SendPace pace;
        pace.start(1000, clock.ns, clock.real());
        pace.setCeiling(1000, true);
        QCOMPARE(pace.rate(), 1000.0);
        // Cut first, so there is room to rise: 400 answers in 300 ms, a quarter of them retries.
        answer(pace, clock, 400, 100, 300);
        QCOMPARE(pace.adjust(clock.ns, clock.real(), Round), SendPace::Change::Cut);
        const double cut = pace.rate();
        QCOMPARE(cut, 500.0);   // half: the link carried 1,333 a second, more than 500 / 0.7
        // The check after the cut: no loss now, so the cut stands.
        clock.wait(Round / Ms);
        answer(pace, clock, 40, 0, 300);
        QCOMPARE(pace.adjust(clock.ns, clock.real(), Round), SendPace::Change::None);
        QCOMPARE(pace.rate(), cut);
        // Too soon, then too few answers: no change.
        answer(pace, clock, 25, 0, 100);
        QCOMPARE(pace.adjust(clock.ns, clock.real(), Round), SendPace::Change::None);
        clock.wait(Round / Ms);
        QCOMPARE(pace.adjust(clock.ns, clock.real(), Round), SendPace::Change::Raised);
        QCOMPARE(pace.rate(), 750.0);
        // Never above three quarters of what the link was seen to carry: 1,000 here, the ceiling too.
        answer(pace, clock, 30, 0, 100);
        clock.wait(Round / Ms);
        QCOMPARE(pace.adjust(clock.ns, clock.real(), Round), SendPace::Change::Raised);
        QCOMPARE(pace.rate(), 1000.0);
        answer(pace, clock, 30, 0, 100);
        clock.wait(Round / Ms);
        QCOMPARE(pace.adjust(clock.ns, clock.real(), Round), SendPace::Change::None);
    }

    void theLinksCarryBoundsTheRise()
    {
        Clock clock;
        SendPace pace;
        pace.start(16000, clock.ns, clock.real());
        answer(pace, clock, 900, 300, 300);   // 3,000 a second got through
        QCOMPARE(pace.adjust(clock.ns, clock.real(), Round), SendPace::Change::Cut);
        QCOMPARE(pace.rate(), 2100.0);
        clock.wait(Round / Ms);
        answer(pace, clock, 40, 0, 100);
        QCOMPARE(pace.adjust(clock.ns, clock.real(), Round), SendPace::Change::None);   // the cut stands
        for (int round = 0; round < 4; ++round) {
            answer(pace, clock, 30, 0, 100);
            clock.wait(Round / Ms);
            pace.adjust(clock.ns, clock.real(), Round);
        }
        QCOMPARE(pace.rate(), 0.75 * 3000);
    }

    void aLossOfOurBurstCutsToWhatTheLinkDelivered_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("answers");   // in 300 ms, all at this pace
        QTest::addColumn<int>("retries");
        QTest::addColumn<double>("after");
        // Half the pace, or 70 % of what got through where that is less; never below 200.
        QTest::newRow("the link carried more than half") << 16000.0 << 3600 << 700 << 8000.0;
        QTest::newRow("the link carried less") << 16000.0 << 900 << 300 << 0.7 * 900 / 0.3;
        QTest::newRow("never below the floor") << 300.0 << 20 << 10 << double(SendPace::MinRate);
    }
    void aLossOfOurBurstCutsToWhatTheLinkDelivered()
    {
        QFETCH(double, rate);
        QFETCH(int, answers);
        QFETCH(int, retries);
        QFETCH(double, after);
        Clock clock;
        SendPace pace;
        pace.start(rate, clock.ns, clock.real());
        const qint64 began = clock.real();
        answer(pace, clock, answers, retries, 300);
        QCOMPARE(pace.adjust(clock.ns, clock.real(), Round), SendPace::Change::Cut);
        QCOMPARE(pace.rate(), after);
        QCOMPARE(pace.cutPaceBeganRealNs(), began);
    }

    void aFewRetriesAreTheWorldsNotOurs()
    {
        // Under 5, or not above a tenth of the answers: no cut.
        Clock clock;
        SendPace pace;
        pace.start(16000, clock.ns, clock.real());
        answer(pace, clock, 100, 4, 300);
        QCOMPARE(pace.adjust(clock.ns, clock.real(), Round), SendPace::Change::None);
        answer(pace, clock, 100, 16, 300);   // 20 of 200
        QCOMPARE(pace.adjust(clock.ns, clock.real(), Round), SendPace::Change::None);
        QCOMPARE(pace.rate(), 16000.0);
    }

    void asMuchLossAtTheLowerPaceUndoesTheCutAndRaisesTheFloor()
    {
        Clock clock;
        SendPace pace;
        pace.start(16000, clock.ns, clock.real());
        answer(pace, clock, 400, 120, 300);   // 30 % retried
        QCOMPARE(pace.adjust(clock.ns, clock.real(), Round), SendPace::Change::Cut);
        QVERIFY(pace.rate() < 16000);
        // Not yet: a round has not passed.
        answer(pace, clock, 100, 30, 200);
        QCOMPARE(pace.adjust(clock.ns, clock.real(), Round), SendPace::Change::None);
        clock.wait(Round / Ms);
        QCOMPARE(pace.adjust(clock.ns, clock.real(), Round), SendPace::Change::CutUndone);
        QCOMPARE(pace.rate(), 16000.0);
        // That share is the world's now: the same loss again cuts nothing.
        answer(pace, clock, 400, 120, 300);
        QCOMPARE(pace.adjust(clock.ns, clock.real(), Round), SendPace::Change::None);
        QCOMPARE(pace.rate(), 16000.0);
    }

    void answersToAttemptsOfAnEarlierPaceAreNotCounted()
    {
        Clock clock;
        SendPace pace;
        pace.start(16000, clock.ns, clock.real());
        const qint64 before = clock.real() - Ms;   // sent before this pace began
        for (int k = 0; k < 200; ++k) {
            clock.wait(1);
            pace.countAnswer(clock.ns, before, before - Ms);
        }
        QCOMPARE(pace.adjust(clock.ns, clock.real(), Round), SendPace::Change::None);
        QCOMPARE(pace.rate(), 16000.0);
    }

    void aLowerCeilingTakesEffectAtOnceAHigherOneByRising()
    {
        Clock clock;
        SendPace pace;
        pace.start(16000, clock.ns, clock.real());
        pace.setCeiling(5000, true);
        QCOMPARE(pace.rate(), 5000.0);
        pace.setCeiling(9000, true);
        QCOMPARE(pace.rate(), 5000.0);   // under way: it rises to it
        answer(pace, clock, 30, 0, 100);
        clock.wait(Round / Ms);
        QCOMPARE(pace.adjust(clock.ns, clock.real(), Round), SendPace::Change::Raised);
        QCOMPARE(pace.rate(), 7500.0);
        pace.setCeiling(9000, false);
        QCOMPARE(pace.rate(), 9000.0);   // between refreshes: at the ceiling
    }
};

QTEST_APPLESS_MAIN(TestSendPace)
#include "test_sendpace.moc"
