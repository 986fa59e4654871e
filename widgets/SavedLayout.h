#pragma once
#include <QByteArray>

// A header's or a splitter's saved state as the settings file holds it, checked before Qt reads
// it: Qt's reader sizes its lists by the counts the bytes declare, so a few hostile bytes ask for
// gigabytes. True where every count is small and fits in the bytes that follow (the layout of
// Qt 6's QHeaderView and QSplitter states); what Qt then reads is Qt's to check.
class QHeaderView;

namespace SavedLayout {
// `sections`: how many the header has now; a state of more is refused.
bool headerStateIsSafe(const QByteArray& state, int sections);
bool splitterStateIsSafe(const QByteArray& state);
// Puts a saved state back on a header of `sections` sections where it is safe to read, and keeps
// it only where the header then still shows every section once; else the header stays as it was.
bool restoreHeader(QHeaderView* header, const QByteArray& state, int sections);
}
