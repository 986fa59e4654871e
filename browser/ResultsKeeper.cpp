#include "ResultsKeeper.h"
#include "RefreshSession.h"
#include "ResultsCache.h"
#include "ServerTableModel.h"
#include "state/ProgramFiles.h"
#include <QThreadPool>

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
    model->recordHistory();
    QVector<ProbeResult> rows;
    rows.reserve(model->size());
    for (int r = 0; r < model->size(); ++r)
        rows.append(model->row(r));
    const QString file = ProgramFiles::lastResults();
    // The keeper waits for the writer before it goes, so the answer always has someone to go to.
    m_writer->start([this, rows = std::move(rows), history = model->history(), hops = model->countedHops(), file,
                     now = QDateTime::currentDateTime()] {
        if (const QString problem = ResultsCache::save(rows, now, history, file, hops); !problem.isEmpty())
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
