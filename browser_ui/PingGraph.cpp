/*
 * Draws the ping samples it was last given and puts the same history into words. setSamples
 * replaces the samples, renews the tooltip and the accessible description from summary, and asks
 * for a repaint; paintEvent writes that summary above the graph. A negative ping stands for a
 * refresh without an answer throughout.
 */
#include "PingGraph.h"
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

PingGraph::PingGraph(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pingGraph"));
    setAccessibleName(QStringLiteral("Ping history"));
    setMinimumHeight(72);
}

void PingGraph::setSamples(const QVector<PingHistory::Sample>& samples)
{
    m_samples = samples;
    setToolTip(summary());
    setAccessibleDescription(summary());
    update();
}

QString PingGraph::summary() const
{
    // -1 means no answered sample yet. Pings of 40, -1 and 25 give best 25, worst 40 and silent 1,
    // told as 3 refreshes.
    int best = -1, worst = -1, silent = 0;
    for (const PingHistory::Sample& s : m_samples) {
        if (s.pingMs < 0) {
            ++silent;
            continue;
        }
        best = best < 0 ? s.pingMs : std::min(best, s.pingMs);
        worst = std::max(worst, s.pingMs);
    }
    if (m_samples.isEmpty())
        return QStringLiteral("No ping history yet: it grows with each refresh.");
    if (best < 0)
        return QStringLiteral("No answer in %1 refreshes").arg(m_samples.size());
    QString text = QStringLiteral("Best %1 ms, worst %2 ms in %3 refreshes").arg(best).arg(worst).arg(m_samples.size());
    if (silent > 0)
        text += QStringLiteral(", %1 silent").arg(silent);
    return text;
}

void PingGraph::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 16 pixels at the top are kept for the summary text.
    const QRectF area = QRectF(rect()).adjusted(4, 16, -4, -4);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRectF(rect()).adjusted(4, 0, -4, 0), Qt::AlignTop | Qt::AlignLeft, summary());
    if (m_samples.isEmpty() || area.width() <= 0 || area.height() <= 0)
        return;
    // Starts at 1 so that the scale below never divides by zero, even if every ping is 0 or
    // silent.
    int worst = 1;
    for (const PingHistory::Sample& s : m_samples)
        worst = std::max(worst, s.pingMs);
    // The step is that of a full history, so the spacing stays the same while samples gather. The
    // last sample sits at the right edge and a short history leaves the left side free.
    const double step = m_samples.size() > 1 ? area.width() / (PingHistory::MaxSamples - 1) : 0;
    const double left = area.right() - step * (m_samples.size() - 1);
    // The factor 1.1 leaves room above the highest point: with a worst of 100, a ping of 55 lies
    // at half the height.
    auto at = [&](int i, int ping) {
        return QPointF(left + step * i, area.bottom() - area.height() * ping / (worst * 1.1));
    };
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.drawLine(area.bottomLeft(), area.bottomRight());
    QPainterPath line;
    // False at the start and after a silent sample: the next answered one then begins a new piece,
    // so no line bridges the gap.
    bool open = false;
    for (int i = 0; i < m_samples.size(); ++i) {
        const int ping = m_samples[i].pingMs;
        if (ping < 0) {
            open = false;
            p.setPen(QPen(QColor(200, 40, 40), 2));
            p.drawLine(QPointF(left + step * i, area.bottom() - 6), QPointF(left + step * i, area.bottom()));
            continue;
        }
        if (open)
            line.lineTo(at(i, ping));
        else
            line.moveTo(at(i, ping));
        open = true;
    }
    p.setPen(QPen(palette().color(QPalette::Highlight), 2));
    p.drawPath(line);
    // The dots also show an answered sample between two silent ones, for which the path holds a
    // move and no line.
    for (int i = 0; i < m_samples.size(); ++i)
        if (m_samples[i].pingMs >= 0)
            p.drawEllipse(at(i, m_samples[i].pingMs), 1.5, 1.5);
}
