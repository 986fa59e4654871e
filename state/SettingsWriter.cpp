/*
 * Hands each set of values to a pool of one thread, which opens the INI file, stores them and
 * syncs.
 */
#include "SettingsWriter.h"
#include <QSettings>
#include <QThreadPool>

SettingsWriter::SettingsWriter(QString fileName)
    : m_fileName(std::move(fileName)),
      m_thread(std::make_unique<QThreadPool>())
{
    m_thread->setMaxThreadCount(1);   // one after another: the last handed over is the last written
}

SettingsWriter::~SettingsWriter() { wait(); }

void SettingsWriter::write(const QVariantMap& values)
{
    // The job holds its own copies, so the caller may change or drop its map at once.
    m_thread->start([file = m_fileName, values] {
        QSettings s(file, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            s.setValue(it.key(), it.value());
        s.sync();
    });
}

void SettingsWriter::wait() { m_thread->waitForDone(); }
