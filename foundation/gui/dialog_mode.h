// Dialog mode, whole: a window opened so that it holds the rest of the
// program until it closes, kept in one file as QDialog::exec keeps a modal
// opening in one function. load_window disables and holds the other
// windows, runs the window's created event, shows it and waits in a nested
// loop; the window belongs to an owner (Window::set_dialog_mode, with the
// registry of the openings in progress) and stands transient for it and
// modal (Window::tie_to_owner). All of that is in dialog_mode.cpp.
//
//   CoverWindow cover;
//   load_window(cover);               // returns once the cover window has closed
#pragma once

#include "foundation/gui/window.h"

namespace pindrel {

// Dialog mode: the program's other top-level windows are disabled (all but
// those set usable in dialog mode, see Window), the
// window's created event runs, the window is shown, and the call returns only
// after it has closed (a nested event loop runs meanwhile). The disabled
// windows are enabled again before the call returns.
void load_window(Window& window);

}  // namespace pindrel
