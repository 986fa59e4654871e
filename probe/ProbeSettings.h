#pragma once
#include <QVariantMap>

class QSettings;

struct ProbeSettings {
    static constexpr int MaxAttempts = 10;
    // First queries a second at most: the ceiling of the engine's own rate, which lowers itself
    // when its bursts cost answers (see README, "The probe's pace").
    int sendRate = 16000;         // 100 to 100,000
    int attempts = 3;             // query attempts, 1 to 10
    int attemptSpacingMs = 500;   // between attempts, and the wait after the last
    int echoRequests = 3;         // 0: no echo
    int echoTimeoutMs = 1000;
    ProbeSettings clamped() const;
    // From the settings file's [probe] group, clamped; what is missing or no number keeps its default.
    static ProbeSettings read(const QSettings& s);
    void write(QVariantMap& s) const;   // "group/key" to value
    bool operator==(const ProbeSettings&) const = default;
};
