/*
 * Finds the help document, shows it in one window at a time and scrolls it to a numbered topic.
 * open() is the way in: it reuses the window that g_viewer points to. Closing deletes that window
 * and turns the pointer null, so the next call builds a new one and reads the file again.
 */
#include "HelpViewer.h"
#include "state/ProgramFiles.h"
#include <QTextFrame>
#include <algorithm>
#include "state/AppSettings.h"
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {
QPointer<HelpViewer> g_viewer;
}

HelpViewer::HelpViewer(const QString& file, QWidget* parent)
    : QDialog(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowTitle(QStringLiteral("Tarvenix Help"));
    setAttribute(Qt::WA_DeleteOnClose);
    browser = new QTextBrowser(this);
    browser->setObjectName(QStringLiteral("browser"));
    browser->setOpenExternalLinks(false);
    QFile f(file);
    if (f.open(QIODevice::ReadOnly))
        browser->setHtml(QString::fromUtf8(f.readAll()));   // our own document, shipped with the program
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser);
    resize(560, 480);
}

void HelpViewer::showTopic(int topic)
{
    m_topic = topic;
    // Room after the last topic, so a topic near the end can still stand at the top.
    QTextFrameFormat end = browser->document()->rootFrame()->frameFormat();
    // A viewport 460 pixels high gives a margin of 440; one below 20 pixels gives 0, not a
    // negative margin.
    end.setBottomMargin(std::max(0, browser->viewport()->height() - 20));
    browser->document()->rootFrame()->setFrameFormat(end);
    if (topic > 0)
        browser->scrollToAnchor(QStringLiteral("topic%1").arg(topic));
    else
        browser->moveCursor(QTextCursor::Start);
}

QString HelpViewer::findHelpFile()
{
    for (const QString& candidate : ProgramFiles::helpDocumentPlaces()) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return QString();
}

HelpViewer* HelpViewer::open(QWidget* parent, int topic)
{
    const QString file = findHelpFile();
    if (file.isEmpty())
        return nullptr;   // no help file: nothing of the program's own is shown
    if (!g_viewer)
        g_viewer = new HelpViewer(file, parent);
    // Shown before showTopic(), which measures the viewport: a window not yet laid out would give
    // the wrong bottom margin.
    g_viewer->show();
    g_viewer->raise();
    g_viewer->showTopic(topic);
    return g_viewer;
}

HelpViewer* HelpViewer::current() { return g_viewer; }

int HelpViewer::topicOf(const QObject* object)
{
    for (const QObject* o = object; o; o = o->parent()) {
        // An unset property gives an invalid value and the search climbs on; a stored 0 is valid
        // and ends it.
        const QVariant v = o->property(TopicProperty);
        if (v.isValid())
            return v.toInt();
    }
    return 0;
}
