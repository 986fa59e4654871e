/*
 * Turns echo requests and answers into single lines of text and back, for two processes joined by
 * a pipe. The writers and parsers mirror each other field by field. Numbers go through number()
 * and addresses through address(), which check form and range before a value is narrowed or
 * stored. A refused request gives its reason through `why`, a malformed answer just an empty
 * result. No state is kept between calls.
 */
#include "IcmpHelperProtocol.h"
#include <QList>
#include <QtEndian>

namespace IcmpHelperProtocol {

namespace {
// Takes plain decimal digits only, so a sign, a space or an empty text fails. Ten digits are
// enough for 4294967295 and cannot overflow a qint64. `out` may already be overwritten when the
// range check then fails.
bool number(const QByteArray& text, qint64 lo, qint64 hi, qint64& out)
{
    if (text.isEmpty() || text.size() > 10)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    out = text.toLongLong();
    return out >= lo && out <= hi;
}
// Strict dotted form: four numbers 0-255.
bool dotted(const QByteArray& text, quint32& out)
{
    const QList<QByteArray> parts = text.split('.');
    if (parts.size() != 4)
        return false;
    quint32 v = 0;
    for (int k = 0; k < 4; ++k) {
        qint64 b = 0;
        // The length limit refuses padded forms such as "0001", which the range check alone would
        // let through as 1.
        if (!number(parts[k], 0, 255, b) || parts[k].size() > 3)
            return false;
        v |= static_cast<quint32>(b) << (8 * k);
    }
    out = v;
    return true;
}

// Strict dotted IPv4, or an IPv6 literal.
bool address(const QByteArray& text, IpAddress& out)
{
    quint32 v4 = 0;
    if (dotted(text, v4)) {
        out = IpAddress::v4(qFromBigEndian(v4));
        return true;
    }
    if (!text.contains(':'))
        return false;
    const auto v6 = IpAddress::parse(QString::fromLatin1(text));
    if (!v6 || !v6->isV6())
        return false;
    out = *v6;
    return true;
}

QByteArray addressText(const IpAddress& a) { return a.isNull() ? QByteArray("0.0.0.0") : a.toString().toLatin1(); }
}

QByteArray requestLine(const Request& r)
{
    return "ECHO " + QByteArray::number(r.id) + ' ' + addressText(r.destination) + ' ' + QByteArray::number(r.ttl) + ' '
        + QByteArray::number(r.timeoutMs) + ' ' + (r.payload.isEmpty() ? QByteArray("-") : r.payload.toHex()) + '\n';
}

std::optional<Request> parseRequest(const QByteArray& raw, QString* why)
{
    QByteArray line = raw;
    if (line.endsWith('\n'))
        line.chop(1);
    const QList<QByteArray> f = line.split(' ');
    Request r;
    qint64 v = 0;
    auto refuse = [why](const char* reason) {
        *why = QString::fromLatin1(reason);
        return std::nullopt;
    };
    if (line.size() > MaxLine)
        return refuse("line too long");
    // split() keeps empty fields, so a doubled space makes seven fields and the line is refused.
    if (f.size() != 6 || f[0] != "ECHO")
        return refuse("not an ECHO request of six fields");
    if (!number(f[1], 0, 0xFFFFFFFFLL, v))
        return refuse("bad id");
    r.id = static_cast<quint32>(v);
    if (!address(f[2], r.destination))
        return refuse("bad address");
    if (!r.destination.isUnicastTarget())
        return refuse("destination not allowed");
    if (!number(f[3], 1, 255, v))
        return refuse("bad time-to-live");
    r.ttl = static_cast<int>(v);
    if (!number(f[4], 1, MaxTimeoutMs, v))
        return refuse("bad time-out");
    r.timeoutMs = static_cast<int>(v);
    if (f[5] != "-") {
        if (f[5].size() % 2 || f[5].size() > 2 * MaxPayload)
            return refuse("bad payload");
        // fromHex() skips characters that are not hex digits instead of failing, so they must be
        // caught before it runs.
        for (char c : f[5])
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return refuse("bad payload");
        r.payload = QByteArray::fromHex(f[5]);
    }
    return r;
}

QByteArray answerLine(const Answer& a)
{
    return QByteArray::number(a.id) + ' ' + (a.replied ? '1' : '0') + ' ' + QByteArray::number(a.status) + ' '
        + addressText(a.from) + ' ' + QByteArray::number(a.roundTripMs) + '\n';
}

std::optional<Answer> parseAnswer(const QByteArray& raw)
{
    QByteArray line = raw;
    if (line.endsWith('\n'))
        line.chop(1);
    const QList<QByteArray> f = line.split(' ');
    if (f.size() != 5)
        return std::nullopt;
    Answer a;
    qint64 v = 0;
    if (!number(f[0], 0, 0xFFFFFFFFLL, v))
        return std::nullopt;
    a.id = static_cast<quint32>(v);
    // This also keeps refusal lines out: "7 ERR destination not allowed" has five fields too, but
    // its second is neither 0 nor 1.
    if (f[1] != "0" && f[1] != "1")
        return std::nullopt;
    a.replied = f[1] == "1";
    if (!number(f[2], 0, 0xFFFFFFFFLL, v))
        return std::nullopt;
    a.status = static_cast<quint32>(v);
    if (!address(f[3], a.from))
        return std::nullopt;
    if (a.from == IpAddress::v4(0))
        a.from = IpAddress();
    if (!number(f[4], 0, 0xFFFFFFFFLL, v))
        return std::nullopt;
    a.roundTripMs = static_cast<quint32>(v);
    return a;
}

}
