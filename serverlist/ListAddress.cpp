/*
 * Splits a list address into the parts a fetch needs and writes the plain HTTP request from them.
 */
#include "ListAddress.h"
#include "SecureFetch.h"
#include "net/ZentrovaMod.h"
#include "state/AppSettings.h"

ListAddress ListAddress::read(const QString& given)
{
    ListAddress a;
    a.text = ZentrovaMod::TrimSpaces(given);
    a.hostHeader = ZentrovaMod::UrlHost(a.text);
    a.path = ZentrovaMod::UrlPath(a.text);
    std::tie(a.host, a.port) = connectTarget(a.hostHeader);
    a.secure = SecureFetch::isSecure(a.text);
    return a;
}

std::pair<QString, int> ListAddress::connectTarget(const QString& urlHost)
{
    const int colon = urlHost.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return {urlHost, 80};
    const QString portText = urlHost.mid(colon + 1);
    bool ok = false;
    const int port = portText.toInt(&ok);
    // "h:0", "h:70000" and "h:x" all fall back to port 80, with "h" as the host.
    return {urlHost.left(colon), ok && port > 0 && port <= 65535 ? port : 80};
}

QString ListAddress::requestText() const
{
    const QString crlf = QStringLiteral("\r\n");
    // The slash is written here, so path goes in without one. The second CR LF at the end makes
    // the empty line that closes the header.
    return QStringLiteral("GET /") + path + QStringLiteral(" HTTP/1.0") + crlf + QStringLiteral("Host: ") + hostHeader
        + crlf + QStringLiteral("User-Agent: Zentrova/") + AppSettings::Version + crlf
        + QStringLiteral("Accept: text/plain, */*") + crlf + QStringLiteral("Connection: close") + crlf + crlf;
}
