#pragma once
#include "ScriptedPrompts.h"
#include "app/frmZentrova.h"

// The start and end most window tests share: fresh program state, scripted prompts, a loaded
// main window; at the end, a failure for every prompt the script did not expect.
namespace TestWindow {
frmZentrova* open(ScriptedPrompts*& prompts);
void close(frmZentrova*& window, ScriptedPrompts*& prompts);
}
