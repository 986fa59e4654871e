#include "TestWindow.h"
#include "state/ProgramState.h"
#include "state/Wait.h"
#include <QtTest>

namespace TestWindow {

frmZentrova* open(ScriptedPrompts*& prompts)
{
    resetProgramState();
    Wait::setClosing(false);
    prompts = new ScriptedPrompts;
    auto* w = new frmZentrova(programState());
    w->Form_Load();
    return w;
}

void close(frmZentrova*& window, ScriptedPrompts*& prompts)
{
    const QStringList unexpected = prompts->unexpected;
    delete window;
    delete prompts;
    window = nullptr;
    prompts = nullptr;
    Wait::setClosing(false);
    QVERIFY2(unexpected.isEmpty(), qPrintable(QStringLiteral("unexpected prompts: ") + unexpected.join(QLatin1Char('|'))));
}

}
