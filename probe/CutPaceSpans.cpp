/*
 * Records stretches of send time and moves each one's end later as answers to its queries arrive.
 */
#include "CutPaceSpans.h"
#include <algorithm>

void CutPaceSpans::undoLast()
{
    if (!m_spans.empty())
        m_spans.pop_back();
}

void CutPaceSpans::answered(qint64 sentNs, qint64 receivedNs)
{
    // A span cut at 50 whose query is answered at 80 then covers a send at 79, but not one at 80.
    for (Span& s : m_spans)
        if (sentNs >= s.fromNs && sentNs < s.cutNs)
            s.untilNs = std::max(s.untilNs, receivedNs);
}

bool CutPaceSpans::covers(qint64 sentNs) const
{
    return std::any_of(m_spans.cbegin(), m_spans.cend(),
                       [sentNs](const Span& s) { return sentNs >= s.fromNs && sentNs < s.untilNs; });
}
