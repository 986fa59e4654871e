#pragma once
#include "browser/PingHistory.h"
#include <QWidget>

// A server's game pings over its last refreshes: a line through the answered ones, a gap and a
// red mark where it did not answer, the best and the worst written beside it.
class PingGraph : public QWidget {
    Q_OBJECT
public:
    explicit PingGraph(QWidget* parent = nullptr);
    void setSamples(const QVector<PingHistory::Sample>& samples);
    const QVector<PingHistory::Sample>& samples() const { return m_samples; }
    // "Best 23 ms, worst 80 ms in 12 refreshes, 1 silent", or why nothing is drawn.
    QString summary() const;
    QSize sizeHint() const override { return {220, 80}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVector<PingHistory::Sample> m_samples;
};
