/*
 * Gives each test fresh program state and installed prompts, with or without a loaded main window,
 * and undoes it afterwards.
 */
#include "TestWindow.h"
#include "state/ProgramState.h"
#include "state/Wait.h"
#include <QtTest>

namespace TestPrompts {

void begin(ScriptedPrompts*& prompts)
{
    resetProgramState();
    Wait::setClosing(false);
    prompts = new ScriptedPrompts;
}

void end(ScriptedPrompts*& prompts)
{
    QStringList notShown;
    // The texts are copied before the script is deleted, and the check comes last because a
    // failing QVERIFY2 returns at once and would skip the clean-up.
    for (const auto& step : prompts->script)
        notShown << step.text;
    delete prompts;
    prompts = nullptr;
    QVERIFY2(notShown.isEmpty(), qPrintable(QStringLiteral("expected, not shown: ") + notShown.join(QLatin1Char('|'))));
}

}

namespace TestWindow {

frmZentrova* open(ScriptedPrompts*& prompts)
{
    TestPrompts::begin(prompts);
    auto* w = new frmZentrova(programState());
    w->Form_Load();
    return w;
}

void close(frmZentrova*& window, ScriptedPrompts*& prompts)
{
    delete window;
    window = nullptr;
    Wait::setClosing(false);
    TestPrompts::end(prompts);
}

}
