#include "BrowserStatus.h"
#include "browser/RefreshSession.h"
#include "browser/ServerSortModel.h"
#include "browser/ServerTableModel.h"
#include <QDateTime>
#include "widgets/ElidedLabel.h"
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>

BrowserStatus::BrowserStatus(QStatusBar* bar, RefreshSession* session, ServerSortModel* sort)
    : QObject(bar),
      text(new ElidedLabel),
      progress(new QProgressBar),
      shownCount(new QLabel),
      lastRefresh(new QLabel),
      m_session(session),
      m_sort(sort)
{
    text->setTextFormat(Qt::PlainText);
    progress->setMaximumWidth(200);
    progress->setTextVisible(false);
    progress->hide();
    shownCount->setObjectName(QStringLiteral("shownCount"));
    lastRefresh->setTextFormat(Qt::PlainText);
    bar->addWidget(text, 1);
    bar->addPermanentWidget(progress);
    bar->addPermanentWidget(shownCount);
    bar->addPermanentWidget(lastRefresh);
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_sort, signal, this, &BrowserStatus::showCount);
    connect(m_sort, &QAbstractItemModel::modelReset, this, &BrowserStatus::showCount);
    connect(m_sort, &QAbstractItemModel::layoutChanged, this, &BrowserStatus::showCount);
    connect(session, &RefreshSession::said, this, &BrowserStatus::say);
    connect(session, &RefreshSession::progress, this, [this](int done, int total) {
        if (progress->maximum() == total && progress->value() == done)
            return;
        // A progress bar repaints the window at once on a new value; in the frame's own pass instead.
        progress->setUpdatesEnabled(false);
        progress->setRange(0, total);
        progress->setValue(done);
        progress->setUpdatesEnabled(true);
    });
}

void BrowserStatus::say(const QString& line)
{
    text->setText(line);
    // The whole line, for when the window is too narrow to show it.
    text->setToolTip(ServerTableModel::plainTip(line));
}

void BrowserStatus::setBusy(bool busy)
{
    progress->setVisible(busy);
    m_busy = busy;
    if (!busy) {
        // Idle again: the count takes the width its text needs.
        shownCount->setMinimumSize(0, 0);
        shownCount->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

void BrowserStatus::showCount()
{
    const int all = m_session->serverCount(), shown = m_sort->rowCount();
    QString count = all == shown ? (all == 1 ? QStringLiteral("1 server") : QStringLiteral("%1 servers").arg(all))
                                 : QStringLiteral("%1 of %2 shown").arg(shown).arg(all);
    // A country filter that keeps nothing: said, since a code may simply be wrong.
    if (shown == 0 && all > 0 && m_sort->filter().text.contains(QLatin1String("country:"), Qt::CaseInsensitive))
        count += QStringLiteral(": none in that country (two-letter codes, or lan)");
    shownCount->setText(count);
    if (!m_busy)
        return;
    // During a refresh the count changes every frame. A label of fixed size lays nothing out
    // again when its text changes (a layout of the whole window, 1-2 ms); it only grows.
    const QSize need = shownCount->sizeHint();
    if (shownCount->minimumSize() != shownCount->maximumSize() || need.width() > shownCount->minimumWidth()
        || need.height() != shownCount->minimumHeight())
        shownCount->setFixedSize(std::max(need.width(), shownCount->minimumWidth()), need.height());
}

void BrowserStatus::refreshEnded()
{
    lastRefresh->setText(
        QStringLiteral("Last refresh %1").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
}
