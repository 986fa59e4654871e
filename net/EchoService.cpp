#include "EchoService.h"
#include "IcmpEcho.h"
#include <cmath>

namespace {
EchoService* g_current = nullptr;
}

EchoService& echoService()
{
    static IcmpEcho real;
    return g_current ? *g_current : real;
}

void setEchoService(EchoService* service) { g_current = service; }

quint8 clampTtl(double value)
{
    const double r = std::nearbyint(value);
    if (!(r >= 1.0))
        return 1;
    if (r > 255.0)
        return 255;
    return static_cast<quint8>(r);
}
