// What the process needs before Qt WebEngine is loaded into it: the shared
// OpenGL context the engine looks for, its Chromium flags and quiet logging.
// The engine's own messages (its start-up report, Chromium's log) and those
// of the pages' scripts stay off the terminal unless PINDREL_WEB_LOG is set.
#pragma once

namespace pindrel {

// Sets the process up for the engine, just before the browser module is
// loaded, so that a run without a browser box never touches OpenGL. The
// engine reads its flags once, when it starts: call this before.
void prepare_web_engine_environment();

}  // namespace pindrel
