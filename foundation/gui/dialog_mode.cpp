#include "foundation/gui/dialog_mode.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QShortcut>
#include <QWindow>
#include <algorithm>
#include <vector>

namespace pindrel {

namespace {

// The dialog-mode windows open, innermost last.
std::vector<QPointer<Window>>& open_dialogs() {
  static std::vector<QPointer<Window>> dialogs;
  return dialogs;
}

// A window left usable in dialog mode never owns an opening: it would be
// blocked with its owner's chain.
bool may_own(const QWidget* w) {
  const auto* own = qobject_cast<const Window*>(w);
  return own == nullptr || !own->usable_in_dialog_mode();
}

QWidget* dialog_owner(const Window& dialog) {
  QWidget* active = QApplication::activeWindow();
  if (active != nullptr && active != &dialog && active->isVisible() && may_own(active)) return active;
  for (auto it = open_dialogs().rbegin(); it != open_dialogs().rend(); ++it)
    if (*it != nullptr && *it != &dialog && (*it)->isVisible()) return *it;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != &dialog && qobject_cast<Window*>(w) != nullptr && w->isVisible() && may_own(w)) return w;
  return nullptr;
}

}  // namespace

void Window::set_dialog_mode(bool on) {
  dialog_mode_ = on;
  escape_->setEnabled(on);
  std::erase_if(open_dialogs(), [this](const QPointer<Window>& w) { return w == nullptr || w == this; });
  if (on) {
    owner_ = dialog_owner(*this);
    // X11 window managers see an owner only for a dialog-type window. The
    // owner is tied on when the window is shown (showEvent).
    if (windowType() != Qt::Dialog) setWindowFlag(Qt::Dialog);
    // Modal to the owner's chain: the program's other windows are disabled
    // by the opening itself (load_window), all but those left usable on
    // purpose, which application-wide modality would block as well.
    setWindowModality(owner_ != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    open_dialogs().emplace_back(this);
  } else {
    owner_ = nullptr;
    setWindowModality(Qt::NonModal);
    if (windowHandle() != nullptr) windowHandle()->setTransientParent(nullptr);
  }
}

void Window::tie_to_owner() {
  if (!dialog_mode_ || windowHandle() == nullptr) return;
  windowHandle()->setModality(windowModality());
  if (owner_ != nullptr && owner_->windowHandle() != nullptr) windowHandle()->setTransientParent(owner_->windowHandle());
}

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

}  // namespace pindrel
