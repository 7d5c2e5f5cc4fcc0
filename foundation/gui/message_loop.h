// Loading windows and running the message loop: the start-up window, shown
// beside the others, and dialog-mode windows (dialog_mode.h), which hold the
// rest of the program until they close. Everything runs on the GUI thread; a
// QApplication must exist.
//
//   MainWindow main;
//   load_startup_window(main);        // created event, then shown
//   return run_message_loop(main);    // until it closes; then the exit routines
//   ...
//   CoverWindow cover;
//   load_window(cover);               // returns once the cover window has closed
#pragma once

#include "foundation/gui/window.h"
#include "foundation/gui/dialog_mode.h"  // load_window

namespace pindrel {

// The start-up window: its created event runs, then it is shown. Not modal.
void load_startup_window(Window& window);

// Runs the event loop until `main_window` has closed, then the exit routines
// (exit_routines.h). Returns the loop's exit code.
int run_message_loop(Window& main_window);

}  // namespace pindrel
