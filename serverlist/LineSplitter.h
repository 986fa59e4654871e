#pragma once
#include <QByteArray>
#include <functional>

// Bytes as they come from a connection, out as lines at each line feed. A line longer than
// `maxLine` comes out cut to it and the rest of it is dropped, so what is held stays small
// whatever the peer sends.
class LineSplitter {
public:
    explicit LineSplitter(int maxLine)
        : m_max(maxLine)
    {
    }
    // `line` returns false to stop: the rest of `bytes` is then dropped.
    using Sink = std::function<bool(const QByteArray& line)>;
    void feed(const QByteArray& bytes, const Sink& line);
    // The end of the body: a last line without its line feed.
    void finish(const Sink& line);
    void clear();
    qsizetype held() const { return m_partial.size(); }

private:
    int m_max;
    QByteArray m_partial;
    bool m_cut = false;       // the line under way was cut: the rest of it is dropped
    bool m_cutSent = false;   // and has gone out already
};
