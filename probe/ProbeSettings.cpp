/*
 * Carries the probe settings between the struct and its stored keys, holding them to their ranges
 * on the way in. write() stores the fields unclamped, so a value out of range is corrected by the
 * next read().
 */
#include "ProbeSettings.h"
#include "HostEchoes.h"
#include <QSettings>
#include <algorithm>

ProbeSettings ProbeSettings::clamped() const
{
    ProbeSettings s = *this;
    s.sendRate = std::clamp(s.sendRate, 100, 100000);
    s.attempts = std::clamp(s.attempts, 1, MaxAttempts);
    s.attemptSpacingMs = std::clamp(s.attemptSpacingMs, 50, 10000);
    // Zero is a valid count here, while attempts needs at least one.
    s.echoRequests = std::clamp(s.echoRequests, 0, HostEchoes::MaxEchoes);
    s.echoTimeoutMs = std::clamp(s.echoTimeoutMs, 10, 10000);
    return s;
}

ProbeSettings ProbeSettings::read(const QSettings& s)
{
    ProbeSettings p;
    // A missing key or text that is no number fails toInt and keeps the struct's default. A stored
    // 0 does parse, so clamped() then raises a sendRate of 0 to 100.
    auto number = [&s](const char* key, int fallback) {
        bool ok = false;
        const int v = s.value(QLatin1String(key)).toInt(&ok);
        return ok ? v : fallback;
    };
    p.sendRate = number("probe/sendRate", p.sendRate);
    p.attempts = number("probe/attempts", p.attempts);
    p.attemptSpacingMs = number("probe/attemptSpacingMs", p.attemptSpacingMs);
    p.echoRequests = number("probe/echoRequests", p.echoRequests);
    p.echoTimeoutMs = number("probe/echoTimeoutMs", p.echoTimeoutMs);
    return p.clamped();
}

void ProbeSettings::write(QVariantMap& s) const
{
    s.insert(QStringLiteral("probe/sendRate"), sendRate);
    s.insert(QStringLiteral("probe/attempts"), attempts);
    s.insert(QStringLiteral("probe/attemptSpacingMs"), attemptSpacingMs);
    s.insert(QStringLiteral("probe/echoRequests"), echoRequests);
    s.insert(QStringLiteral("probe/echoTimeoutMs"), echoTimeoutMs);
}
