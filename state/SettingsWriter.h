#pragma once
#include <QString>
#include <QVariantMap>
#include <memory>

class QThreadPool;

// Writes values into a settings file on a thread of its own, one write after another in the
// order given: the file's replacement is synced to disk twice, which can take a blink or a
// quarter second, and a window's thread must not wait for it.
class SettingsWriter {
public:
    explicit SettingsWriter(QString fileName);
    ~SettingsWriter();   // waits for what was handed over
    SettingsWriter(const SettingsWriter&) = delete;
    SettingsWriter& operator=(const SettingsWriter&) = delete;

    // "group/key" to value; the file's other keys stay as they are.
    void write(const QVariantMap& values);
    // Every write handed over is in the file.
    void wait();

private:
    QString m_fileName;
    std::unique_ptr<QThreadPool> m_thread;
};
