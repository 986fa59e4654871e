#pragma once
#include <QtGlobal>
#include <vector>

// The stretches of sending at a pace later cut for loss. Answers to what was sent then may have
// queued behind our own burst, so their round trips are suspect and timed again. Times are on the
// real clock answers are stamped with.
class CutPaceSpans {
public:
    // The pace that began at `fromNs` was cut at `cutNs`.
    void cut(qint64 fromNs, qint64 cutNs) { m_spans.push_back({fromNs, cutNs, cutNs}); }
    // The last cut was undone: the loss was the world's, nothing queued behind our burst.
    void undoLast();
    // An answer to a query sent at `sentNs` came at `receivedNs`: queries sent after the cut still
    // waited behind the burst's answers until the last of them came.
    void answered(qint64 sentNs, qint64 receivedNs);
    // Whether a query sent at `sentNs` may have waited behind the burst.
    bool covers(qint64 sentNs) const;
    bool empty() const { return m_spans.empty(); }
    void clear() { m_spans.clear(); }

private:
    struct Span {
        qint64 fromNs;
        qint64 cutNs;
        qint64 untilNs;   // the last answer to its queries
    };
    std::vector<Span> m_spans;
};
