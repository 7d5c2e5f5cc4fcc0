#include "foundation/gui/controls.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMovie>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextCursor>
#include <QWindow>
#include <algorithm>

#include "foundation/gui/accessible_controls.h"
#include "foundation/gui/gui_text.h"

namespace pindrel {

QFont form_font() {
  QFont f;
  f.setFamilies({QStringLiteral("WenQuanYi Zen Hei Sharp"), QStringLiteral("WenQuanYi Micro Hei"),
                 QStringLiteral("Noto Sans CJK SC")});
  f.setPixelSize(12);
  return f;
}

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

PictureBox::PictureBox(QWidget* parent) : QLabel(parent) {
  install_accessible_controls();
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void PictureBox::set_picture(const ByteArray& bytes) {
  picture_ = bytes;
  sharp_ = ByteArray();
  sharp_scale_ = 1;
  if (animation_ != nullptr) {
    setMovie(nullptr);
    delete animation_;
    animation_ = nullptr;
  }
  clear();
  if (bytes.empty()) return;
  const QByteArray encoded(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  {
    QBuffer probe;
    probe.setData(encoded);
    QImageReader reader(&probe);
    if (reader.supportsAnimation() && reader.imageCount() > 1) {
      auto* source = new QBuffer;
      source->setData(encoded);
      animation_ = new QMovie(source, QByteArray(), this);
      source->setParent(animation_);
      setMovie(animation_);
      animation_->start();
      return;
    }
  }
  // Bytes that no reader decodes leave the box empty, as an empty array does.
  QPixmap pixmap;
  if (pixmap.loadFromData(encoded)) setPixmap(pixmap);
}

void PictureBox::set_sharp_picture(const ByteArray& bytes, int scale) {
  sharp_ = bytes;
  sharp_scale_ = scale;
  show_for_screen();
}

void PictureBox::show_for_screen() {
  if (animation_ != nullptr || picture_.empty()) return;
  const bool sharp = !sharp_.empty() && sharp_scale_ > 1 && devicePixelRatioF() > 1.0;
  const ByteArray& bytes = sharp ? sharp_ : picture_;
  QPixmap pixmap;
  if (!pixmap.loadFromData(bytes.data(), static_cast<uint>(bytes.size()))) return;
  pixmap.setDevicePixelRatio(sharp ? sharp_scale_ : 1);
  setPixmap(pixmap);
}

bool PictureBox::event(QEvent* event) {
  const bool handled = QLabel::event(event);
  // Shown, or moved to a screen of another scale: the rendering that suits it.
  if (!sharp_.empty() && (event->type() == QEvent::Show || event->type() == QEvent::ScreenChangeInternal))
    show_for_screen();
  return handled;
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
  QLabel::mousePressEvent(event);
  if (event->button() == Qt::LeftButton) emit left_button_pressed();
  if (event->button() == Qt::RightButton) emit right_button_pressed();
}

QString to_display_text(const Text& text) {
  QString s = to_qstring(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QChar(u'\r'), QChar(u'\n'));
  return s;
}

namespace {

Text with_crlf(QString s) {
  s.replace(QChar(u'\n'), QStringLiteral("\r\n"));
  return from_qstring(s);
}

}  // namespace

Text edit_text(const QLineEdit& box) { return from_qstring(box.text()); }

Text edit_text(const QPlainTextEdit& box) { return with_crlf(box.toPlainText()); }

void set_edit_text(QLineEdit& box, const Text& text) { box.setText(to_qstring(text)); }

void set_edit_text(QPlainTextEdit& box, const Text& text) { box.setPlainText(to_display_text(text)); }

void append_text(QPlainTextEdit& box, const Text& text) {
  QTextCursor cursor = box.textCursor();
  cursor.movePosition(QTextCursor::End);
  box.setTextCursor(cursor);
  box.insertPlainText(to_display_text(text));
  box.ensureCursorVisible();
}

void append_text(QLineEdit& box, const Text& text) {
  box.end(false);
  box.insert(to_qstring(text));
}

int check_state(const QCheckBox& box) { return box.isChecked() ? 1 : 0; }

namespace {

// Ctrl+Tab would reach the box's own key handling, which takes the control
// key as "not text"; it is turned into the tab character here.
class CtrlTabInsertsTab : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Tab || key->modifiers() != Qt::ControlModifier) return false;
    static_cast<QPlainTextEdit*>(watched)->insertPlainText(QStringLiteral("\t"));
    return true;
  }
};

}  // namespace

void move_focus_on_tab(QPlainTextEdit& box) {
  box.setTabChangesFocus(true);
  box.installEventFilter(new CtrlTabInsertsTab(&box));
}

}  // namespace pindrel
