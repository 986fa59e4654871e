/*
 * Splits a byte stream at line feeds, holding an unfinished line in m_partial between feed() calls
 * until finish() hands out the last one.
 */
#include "LineSplitter.h"

void LineSplitter::feed(const QByteArray& bytes, const Sink& line)
{
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype lf = bytes.indexOf('\n', at);
        const qsizetype end = lf < 0 ? bytes.size() : lf;
        if (!m_cut) {
            // With a limit of 5 and "ab" held, "cdefg" has room for 3: "abcde" is kept and the
            // line counts as cut.
            const qsizetype room = m_max - m_partial.size();
            m_partial += bytes.mid(at, std::min(end - at, room));
            m_cut = end - at > room;
        }
        if (lf < 0)
            break;
        at = lf + 1;
        // Reset before line() runs, so a false from it leaves no old state.
        const bool sent = m_cutSent;
        m_cut = m_cutSent = false;
        const QByteArray done = std::exchange(m_partial, {});
        if (!sent && !line(done))
            return;
    }
    if (m_cut && !m_cutSent) {
        // A cut line goes out at once (its line feed may never come); the rest of it is dropped.
        m_cutSent = true;
        line(std::exchange(m_partial, {}));
    }
}

void LineSplitter::finish(const Sink& line)
{
    if (!m_cutSent && !m_partial.isEmpty())
        line(std::exchange(m_partial, {}));
    clear();
}

void LineSplitter::clear()
{
    m_partial = QByteArray();
    m_cut = m_cutSent = false;
}
