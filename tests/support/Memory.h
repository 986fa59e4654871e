#pragma once
#include "Files.h"
#include <QByteArray>

// This process's memory as the kernel counts it, for tests that bound what a peer can make us hold.
// Under AddressSanitizer freed memory stays in quarantine, so such bounds hold in the plain build only.
#if defined(__SANITIZE_ADDRESS__)
#define ZENTROVA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZENTROVA_ASAN 1
#endif
#endif

inline qint64 statusKb(const char* field)
{
    for (const QByteArray& line : readFile(QStringLiteral("/proc/self/status")).split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}
inline qint64 rssKb() { return statusKb("VmRSS:"); }
// The peak since the last resetPeak(), which starts a new one from now.
inline qint64 peakKb() { return statusKb("VmHWM:"); }
inline void resetPeak() { writeFile(QStringLiteral("/proc/self/clear_refs"), "5"); }
