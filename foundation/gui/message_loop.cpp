/*
 * Shows the start-up window after its created event, then loops until it closes.
 */
#include "foundation/gui/message_loop.h"

#include <QApplication>
#include <QEventLoop>

#include "foundation/gui/exit_routines.h"

namespace pindrel {

void load_startup_window(Window& window) {
  emit window.created();
  window.show();
}

int run_message_loop(Window& main_window) {
  int code = 0;
  // Not visible: no loop runs, and the exit routines follow at once with 0.
  if (main_window.isVisible()) {
    QEventLoop loop;
    QObject::connect(&main_window, &Window::closed, &loop, [&loop] { loop.exit(0); });
    code = loop.exec();
  }
  run_exit_routines();
  return code;
}

}  // namespace pindrel
