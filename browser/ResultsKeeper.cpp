#include "ResultsKeeper.h"
#include "RefreshSession.h"
#include "ResultsCache.h"
#include "ServerTableModel.h"
#include "state/ProgramFiles.h"
#include <QThreadPool>
#include <optional>

ResultsKeeper::ResultsKeeper(RefreshSession* session, QObject* parent)
    : QObject(parent),
      m_session(session),
      m_writer(new QThreadPool(this))
{
    m_writer->setMaxThreadCount(1);
}

ResultsKeeper::~ResultsKeeper() { wait(); }

void ResultsKeeper::wait() { m_writer->waitForDone(); }

void ResultsKeeper::keep()
{
    ServerTableModel* model = m_session->rows();
    const QString file = ProgramFiles::lastResults();
    // The rows shared, not copied, and this refresh's pings added to the history on the writer's
    // thread: at a hundred thousand rows either held the window for tens of milliseconds. The
    // history comes back to the table after; a keep still on its way has the newer one.
    std::optional<PingHistory> seed;
    if (m_inFlight++ == 0)
        seed = model->history();
    // The keeper waits for the writer before it goes, so the answer always has someone to go to.
    m_writer->start([this, seed = std::move(seed), rows = model->rows(), hops = model->countedHops(), file,
                     now = QDateTime::currentDateTime()] {
        if (seed)
            m_history = *seed;
        for (const ProbeResult& r : rows)
            m_history.record(r);
        QMetaObject::invokeMethod(
            this,
            [this, history = m_history] {
                --m_inFlight;
                m_session->rows()->adoptHistory(history);
            },
            Qt::QueuedConnection);
        if (const QString problem = ResultsCache::save(rows, now, m_history, file, hops); !problem.isEmpty())
            QMetaObject::invokeMethod(
                this,
                [this, said = QStringLiteral("The results could not be kept in %1: %2").arg(file, problem)] {
                    emit failed(said);
                },
                Qt::QueuedConnection);
    });
}

QString ResultsKeeper::showKept()
{
    const ResultsCache::Loaded kept = ResultsCache::load();
    if (!kept.problem.isEmpty())
        return QStringLiteral("The last results were not shown: %1 %2. Press F5 to refresh.")
            .arg(ProgramFiles::lastResults(), kept.problem);
    ServerTableModel* model = m_session->rows();
    model->setHistory(kept.history);
    if (kept.rows.isEmpty())
        return QString();
    m_session->showKept(kept.rows);
    model->setHops(kept.hops);   // and their counts, for the Hops column and the Ping Matcher
    const QString age = ResultsCache::ageText(kept.when, QDateTime::currentDateTime());
    return kept.note.isEmpty() ? age : age + QStringLiteral(" (") + kept.note + QLatin1Char(')');
}
