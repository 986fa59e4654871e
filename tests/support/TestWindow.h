#pragma once
#include "ScriptedPrompts.h"
#include "app/frmZentrova.h"

// The start and end every suite with scripted prompts shares: fresh program state, no closing
// flag, scripted prompts (an unexpected prompt fails at once); at the end, a failure for every
// prompt the script expected and did not see.
namespace TestPrompts {
void begin(ScriptedPrompts*& prompts);
void end(ScriptedPrompts*& prompts);
}

// The same with a loaded main window, as most window tests start.
namespace TestWindow {
frmZentrova* open(ScriptedPrompts*& prompts);
void close(frmZentrova*& window, ScriptedPrompts*& prompts);
}
