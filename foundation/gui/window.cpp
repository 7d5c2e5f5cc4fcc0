#include "foundation/gui/window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>
#include <algorithm>

#include "foundation/gui/internal/accessible_controls.h"
#include "foundation/gui/internal/form_font.h"
#include "foundation/gui/gui_text.h"

namespace pindrel {

Window::Window(QWidget* parent) : QWidget(parent, Qt::Window) {
  install_accessible_controls();
  // The forms' places assume this font; with the desktop's larger default
  // the information box would scroll and captions would be cut off.
  setFont(form_font());
  escape_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape_->setContext(Qt::WindowShortcut);
  escape_->setEnabled(false);
  connect(escape_, &QShortcut::activated, this, &QWidget::close);
}

void Window::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Here, just before the window is mapped, rather than when the opening
  // began: the created handler may have replaced the native window since
  // (a browser box makes it an OpenGL one), and a new one knows no owner.
  tie_to_owner();
}

bool Window::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  // The native window can also be replaced while the window is open (a
  // browser box that gets its view only once its page is chosen): the new
  // one is tied on before it is mapped.
  if (event->type() == QEvent::WinIdChange) tie_to_owner();
  return handled;
}

void Window::set_form_size(int width, int height) {
  form_size_ = QSize(width, height);
  setMinimumSize(form_size_);
  resize(form_size_);
}

void Window::anchor(QWidget* control, int anchors) {
  anchored_.push_back({control, control->geometry(), anchors});
}

void Window::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!form_size_.isValid()) return;
  // What the window has beyond its form; never less than nothing, so a
  // window held at its form's size shows every control at its form place.
  const int dx = std::max(0, width() - form_size_.width());
  const int dy = std::max(0, height() - form_size_.height());
  for (const Anchored& a : anchored_) {
    if (a.control == nullptr) continue;
    QRect r = a.form_place;
    if (a.anchors & kRight) {
      if (a.anchors & kLeft) r.setWidth(r.width() + dx);
      else r.translate(dx, 0);
    }
    if (a.anchors & kBottom) {
      if (a.anchors & kTop) r.setHeight(r.height() + dy);
      else r.translate(0, dy);
    }
    a.control->setGeometry(r);
  }
}

void Window::set_caption(const Text& caption) { setWindowTitle(to_qstring(caption)); }

Text Window::caption() const { return from_qstring(windowTitle()); }

void Window::closeEvent(QCloseEvent* event) {
  // A disabled window takes no input on the platform, Alt+F4 and the close
  // button included; a window manager still sends the request here. (While a
  // transfer waits, busy_wait.cpp drops the window manager's requests before
  // they get here; the program's own close calls still work then.)
  if (held_for_dialog()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
  if (event->isAccepted()) emit closed();
}

void Window::keyPressEvent(QKeyEvent* event) {
  // Reached when no control took the key. Esc gets here when the shortcut
  // could not fire (the window is not the active one).
  if (dialog_mode_ && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  // Enter presses the push button that has the focus, as Space does; Qt's
  // buttons take it themselves only inside a QDialog.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
  if (enter && plain) {
    auto* button = qobject_cast<QPushButton*>(focusWidget());
    if (button != nullptr && button->window() == this && button->isEnabled()) {
      button->click();
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

}  // namespace pindrel
