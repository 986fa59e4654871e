/*
 * Runs the event loop from inside a handler; one flag for the whole process ends the waits.
 */
#include "Wait.h"
#include <QCoreApplication>
#include <QEventLoop>

namespace {
bool g_closing = false;
}

namespace Wait {

void doEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

bool waitWhile(const std::function<bool()>& condition)
{
    // WaitForMoreEvents sleeps until an event comes, so the condition is tested again only after
    // one.
    while (!g_closing && condition())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return !g_closing;
}

bool closing() { return g_closing; }
void setClosing(bool value) { g_closing = value; }

}
