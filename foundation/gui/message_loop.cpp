#include "foundation/gui/message_loop.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <vector>

#include "foundation/gui/exit_routines.h"

namespace pindrel {

void load_window(Window& window) {
  std::vector<QPointer<QWidget>> disabled;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w == &window || !w->isWindow() || !w->isEnabled()) continue;
    if (auto* own = qobject_cast<Window*>(w); own != nullptr && own->usable_in_dialog_mode()) continue;
    w->setEnabled(false);
    disabled.emplace_back(w);
  }
  // The windows on screen are held too: they refuse to close until this
  // opening ends. A hidden one is only disabled, so that a window opened
  // later from inside this one can still close.
  std::vector<QPointer<Window>> held;
  for (const QPointer<QWidget>& w : disabled) {
    auto* shown = qobject_cast<Window*>(w.data());
    if (shown == nullptr || !shown->isVisible()) continue;
    shown->hold_for_dialog(true);
    held.emplace_back(shown);
  }
  window.set_dialog_mode(true);

  // The window may close before the loop runs (its created handler may close
  // it), so the loop is entered only while it is still open.
  QEventLoop loop;
  bool closed = false;
  const QMetaObject::Connection c = QObject::connect(&window, &Window::closed, &loop, [&] {
    closed = true;
    loop.quit();
  });
  emit window.created();
  if (!closed) window.show();
  if (!closed && window.isVisible()) loop.exec();
  QObject::disconnect(c);
  window.hide();
  window.set_dialog_mode(false);

  for (const QPointer<Window>& w : held)
    if (w) w->hold_for_dialog(false);
  for (const QPointer<QWidget>& w : disabled)
    if (w) w->setEnabled(true);
}

void load_startup_window(Window& window) {
  emit window.created();
  window.show();
}

int run_message_loop(Window& main_window) {
  int code = 0;
  if (main_window.isVisible()) {
    QEventLoop loop;
    QObject::connect(&main_window, &Window::closed, &loop, [&loop] { loop.exit(0); });
    code = loop.exec();
  }
  run_exit_routines();
  return code;
}

}  // namespace pindrel
