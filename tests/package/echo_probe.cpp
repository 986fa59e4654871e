// Pings an address once with the echo service, as the user running it: prints which kind of
// ICMP access it got and what came back. Used by the package test as an ordinary user.
#include "net/IcmpEcho.h"
#include "net/ZentrovaMod.h"
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: echo_probe HELPER ADDRESS\n");
        return 2;
    }
    IcmpEcho::setHelperPath(QString::fromLocal8Bit(argv[1]));
    IcmpEcho echo;
    echo.open();
    const char* kinds[] = {"none", "datagram", "raw", "helper"};
    const EchoReply r = echo.send(ZentrovaMod::AddrToLong(QString::fromLocal8Bit(argv[2])),
                                  QByteArrayLiteral("Server please echo this back."), 64, 500);
    std::printf("kind=%s replied=%d status=%u from=%s\n", kinds[static_cast<int>(echo.kind())], r.replied ? 1 : 0,
                r.status, qPrintable(ZentrovaMod::LongToAddr(r.address)));
    return r.replied && r.status == 0 ? 0 : 1;
}
