#include "SavedLayout.h"
#include <QHeaderView>
#include <QVector>
#include <QtEndian>

namespace SavedLayout {
namespace {
constexpr quint32 MostItems = 1024;   // sections or panes; the browser has thirteen and two
constexpr qint32 MostPixels = 1 << 20;

// Reads big-endian fields as QDataStream wrote them, and fails once anything runs past the end.
struct Reader {
    const QByteArray& b;
    qsizetype at = 0;
    bool ok = true;
    bool take(qsizetype n)
    {
        ok = ok && n >= 0 && at + n <= b.size();
        if (ok)
            at += n;
        return ok;
    }
    quint32 number()
    {
        if (!take(4))
            return 0;
        return qFromBigEndian<quint32>(b.constData() + at - 4);
    }
    // A list of ints, each there in full.
    QVector<quint32> numbers()
    {
        const quint32 n = number();
        ok = ok && n <= MostItems && at + qsizetype(n) * 4 <= b.size();
        QVector<quint32> out;
        for (quint32 k = 0; ok && k < n; ++k)
            out << number();
        return out;
    }
    // A count of items of `bytesEach`, each there in full.
    bool items(qsizetype bytesEach)
    {
        const quint32 n = number();
        ok = ok && n <= MostItems;
        return take(qsizetype(n) * bytesEach);
    }
};
}

bool headerStateIsSafe(const QByteArray& state, int sections)
{
    // Every field as a header writes it, each within what a real header of `sections` sections
    // holds: Qt trusts them, and sizes its tables by several.
    Reader r{state};
    if (r.number() != 0xff || r.number() != 0)   // Qt's marker, and its version
        return false;
    const quint32 orientation = r.number(), order = r.number();
    r.number();                                                           // the sort section (-1: none)
    r.take(1);                                                            // whether the sort is shown
    const QVector<quint32> visual = r.numbers(), logical = r.numbers();   // the two orders
    const quint32 bits = r.number();                                      // hidden sections, a bit each
    if (!r.ok || bits > quint32(sections) || !r.take((qsizetype(bits) + 7) / 8))
        return false;
    if (!r.items(8))   // hidden sections' sizes: index and size
        return false;
    const qint32 length = qint32(r.number());
    // A layout of fewer sections is an older one, and Qt fills in the rest; one of more names
    // sections the header does not have, and one of none leaves it none.
    const quint32 count = r.number();
    r.take(5);   // five switches
    const quint32 stretched = r.number(), fitted = r.number();
    const qint32 defaultSize = qint32(r.number()), minimumSize = qint32(r.number());
    r.take(2 * 4);   // alignment, resize mode
    // The sections: items of size, how many sections each stands for, and resize mode, that
    // together stand for the header's sections.
    const quint32 items = r.number();
    if (!r.ok || items > quint32(sections))
        return false;
    quint64 covered = 0;
    for (quint32 k = 0; k < items && r.ok; ++k) {
        const qint32 size = qint32(r.number());
        const quint32 stands = r.number();
        r.number();
        covered += stands;
        r.ok = r.ok && size >= 0 && size <= MostPixels && stands >= 1;
    }
    // Then how finely contents are measured, whether the default size was set, the last
    // section's size, whether the sort can be cleared: nothing after them.
    const qint32 precision = qint32(r.number());
    r.take(1);
    const qint32 lastSize = qint32(r.number());
    r.number();
    r.ok = r.ok && r.at == state.size() && precision >= -1 && precision <= MostPixels && lastSize >= 0
        && lastSize <= MostPixels;
    if (!r.ok || orientation > 2 || order > 1 || count == 0 || count > quint32(sections) || covered != count
        || stretched > count || fitted > count || length < 0 || length > MostPixels || defaultSize < 0
        || defaultSize > MostPixels || minimumSize < -1 || minimumSize > MostPixels)
        return false;
    // Where sections were moved, the two orders are each other's inverse over every section:
    // anything else puts one section in two places and loses another.
    if (visual.isEmpty() && logical.isEmpty())
        return true;
    if (visual.size() != qsizetype(count) || logical.size() != qsizetype(count))
        return false;
    for (quint32 k = 0; k < count; ++k)
        if (visual[k] >= count || logical[visual[k]] != k)
            return false;
    return true;
}

bool splitterStateIsSafe(const QByteArray& state)
{
    Reader r{state};
    if (r.number() != 0xff || r.number() > 1)   // Qt's marker, and its versions 0 and 1
        return false;
    r.items(4);   // the panes' sizes
    return r.ok;
}

namespace {
bool showsEverySectionOnce(const QHeaderView* header, int sections)
{
    if (header->count() != sections)
        return false;
    QVector<bool> seen(sections);
    for (int v = 0; v < sections; ++v) {
        const int logical = header->logicalIndex(v);
        if (logical < 0 || logical >= sections || seen[logical])
            return false;
        seen[logical] = true;
    }
    return true;
}
}

bool restoreHeader(QHeaderView* header, const QByteArray& state, int sections)
{
    if (!headerStateIsSafe(state, sections))
        return false;
    const QByteArray before = header->saveState();
    // Qt may take part of a state it then refuses: whatever it did is undone.
    if (header->restoreState(state) && showsEverySectionOnce(header, sections))
        return true;
    if (!header->restoreState(before) || !showsEverySectionOnce(header, sections))
        header->reset();
    return false;
}
}
