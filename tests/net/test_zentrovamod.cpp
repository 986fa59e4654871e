/*
 * Checks the ZentrovaMod text helpers mostly with QtTest tables: dotted addresses to and from
 * 32-bit numbers, host and path cut from a URL, unwanted characters dropped, fields split off a
 * line, a number read from the start of a text. For a table, QtTest runs the slot ending in _data
 * first, then the slot without that suffix once per row, which fetches the columns by name. The
 * slots share no state, and the file check works in its own temporary folder.
 */
#include "net/ZentrovaMod.h"
#include <QTemporaryDir>
#include <QtTest>

using namespace ZentrovaMod;

class TestZentrovaMod : public QObject {
    Q_OBJECT
private slots:
    void addrToLong_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("value");
        QTest::newRow("empty") << "" << 0u;
        QTest::newRow("three parts") << "1.2.3" << 0u;
        QTest::newRow("five parts") << "1.2.3.4.5" << 0u;
        // Splits into four parts, the last one empty, so counting parts is not enough to reject
        // it.
        QTest::newRow("trailing dot") << "1.2.3." << 0u;
        QTest::newRow("letters") << "a.b.c.d" << 0u;
        QTest::newRow("empty part") << "1..2.3" << 0u;
        // The first part goes into the lowest byte: 127 is 0x7F in bits 0 to 7, and the final 1
        // lands in bits 24 to 31.
        QTest::newRow("loopback") << "127.0.0.1" << 0x0100007Fu;
        QTest::newRow("private") << "192.168.0.1" << 0x0100A8C0u;
        // A part is cut to its low 8 bits instead of being rejected: 300 - 256 = 44 = 0x2C.
        QTest::newRow("300 counts as 44") << "300.1.1.1" << 0x0101012Cu;
        QTest::newRow("-1 counts as 255") << "-1.0.0.0" << 0x000000FFu;
        // 200 is 0xC8 and fills the top byte, which sets the sign bit of the signed result; hence
        // the unsigned cast in the comparison.
        QTest::newRow("negative as signed") << "10.0.0.200" << 0xC800000Au;
    }
    void addrToLong()
    {
        QFETCH(QString, text);
        QFETCH(quint32, value);
        QCOMPARE(static_cast<quint32>(AddrToLong(text)), value);
    }

    void longToAddr()
    {
        QCOMPARE(LongToAddr(static_cast<qint32>(0x0100A8C0u)), QStringLiteral("192.168.0.1"));
        const qint32 negative = static_cast<qint32>(0xC800000Au);
        // Makes sure the sample has its sign bit set, so the next check covers a negative input.
        QVERIFY(negative < 0);
        QCOMPARE(LongToAddr(negative), QStringLiteral("10.0.0.200"));
        QCOMPARE(AddrToLong(QStringLiteral("44.1.1.1")), AddrToLong(QStringLiteral("300.1.1.1")));
        // Parts from 0 to 255 survive the round trip; 300 would come back as 44.
        for (const char* a : {"0.0.0.0", "255.255.255.255", "1.2.3.4", "10.77.3.2"})
            QCOMPARE(LongToAddr(AddrToLong(QLatin1String(a))), QLatin1String(a));
    }

    void urls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("path");
        // Without "//" there is no host, and the text after the single slash is not taken as a
        // path either.
        QTest::newRow("no slashes") << "h/a.txt"
                                    << ""
                                    << "";
        QTest::newRow("host only") << "x://h"
                                   << "h"
                                   << "";
        // The port stays with the host, and the path loses its leading slash.
        QTest::newRow("port and path") << "x://h:81/a/b.txt"
                                       << "h:81"
                                       << "a/b.txt";
        QTest::newRow("root") << "x://h/"
                              << "h"
                              << "";
        QTest::newRow("query") << "http://q2servers.com/?raw=1"
                               << "q2servers.com"
                               << "?raw=1";
    }
    void urls()
    {
        QFETCH(QString, url);
        QFETCH(QString, host);
        QFETCH(QString, path);
        QCOMPARE(UrlHost(url), host);
        QCOMPARE(UrlPath(url), path);
    }

    void cleanText_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("tab") << "a\tb"
                             << "ab";
        QTest::newRow("controls only") << "\r\n\x01\x1f"
                                       << "";
        // Built from QChar values because bytes above 127 in a plain literal would be decoded as
        // UTF-8.
        QTest::newRow("128 and 127 kept, 129 not")
            << QString(QChar(128)) + QChar(129) + QChar(127) + "x" << QString(QChar(128)) + QChar(127) + "x";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("255 dropped") << QString(QChar(255)) + "ok"
                                     << "ok";
    }
    void cleanText()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(CleanText(in), out);
    }

    void listField_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("f1");
        QTest::addColumn<QString>("f2");
        QTest::addColumn<QString>("f3");
        QTest::newRow("three") << "a b c"
                               << "a"
                               << "b"
                               << "c";
        // Fields are split off from the right: "w" is field 3, "z" is field 2, and what remains,
        // inner space included, is field 1.
        QTest::newRow("four") << "x y z w"
                              << "x y"
                              << "z"
                              << "w";
        // With a single gap just the last word is delivered; "a" is not reported as field 2.
        QTest::newRow("two") << "a b"
                             << ""
                             << ""
                             << "b";
        QTest::newRow("one") << "abc"
                             << ""
                             << ""
                             << "";
        // A space after the slash belongs to the count, so "3/ 8" stays one field.
        QTest::newRow("slash space") << "name map 3/ 8"
                                     << "name"
                                     << "map"
                                     << "3/ 8";
        QTest::newRow("server summary") << "    Alpha Server    q2dm1  3/16\n"
                                        << "Alpha Server"
                                        << "q2dm1"
                                        << "3/16";
        QTest::newRow("runs of spaces") << "  a   b    c  "
                                        << "a"
                                        << "b"
                                        << "c";
        // A three-word message splits just like a server line, so the split alone can't tell them
        // apart.
        QTest::newRow("no data") << "No data returned"
                                 << "No"
                                 << "data"
                                 << "returned";
    }
    void listField()
    {
        QFETCH(QString, line);
        QFETCH(QString, f1);
        QFETCH(QString, f2);
        QFETCH(QString, f3);
        QCOMPARE(ListField(line, 1), f1);
        QCOMPARE(ListField(line, 2), f2);
        QCOMPARE(ListField(line, 3), f3);
        // Numbers outside 1 to 3 give an empty text.
        QCOMPARE(ListField(line, 4), QString());
        QCOMPARE(ListField(line, 0), QString());
    }

    void fileExists()
    {
        QVERIFY(!FileExists(QString()));
        QTemporaryDir dir;
        QVERIFY(!FileExists(dir.filePath(QStringLiteral("missing"))));
        QVERIFY(!FileExists(dir.path()));   // a folder is no ordinary file
        QFile f(dir.filePath(QStringLiteral("there")));
        // Opening for writing creates the file; it stays empty and still counts as existing.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(FileExists(f.fileName()));
    }

    void leadingNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << "230" << 230.0;
        QTest::newRow("spaces and rest") << "  90abc" << 90.0;
        QTest::newRow("fraction") << "90.6" << 90.6;
        QTest::newRow("none") << "abc" << 0.0;
        // Reading stops at the first character that can't continue the number.
        QTest::newRow("port with colon") << "1:2" << 1.0;
        QTest::newRow("negative") << "-5" << -5.0;
    }
    void leadingNumber()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(LeadingNumber(text), value);
    }
};

// Creates no application object, so the helpers tested here have to work without one.
QTEST_APPLESS_MAIN(TestZentrovaMod)
#include "test_zentrovamod.moc"
