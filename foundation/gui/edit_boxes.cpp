/*
 * Converts between Texts and Qt's edit boxes. A multi-line box is written through to_display_text,
 * which folds "\r\n" and a lone "\r" into "\n", and is read back with each "\n" widened to "\r\n".
 * So "a\r\nb" comes back unchanged, while "a\rb" comes back as "a\r\nb". It can also set a
 * multi-line box to move the focus on Tab.
 */
#include "foundation/gui/edit_boxes.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "foundation/gui/gui_text.h"

namespace pindrel {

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

// The box's own cursor is moved to the end, not just a copy of it, so insertPlainText lands there
// and ensureCursorVisible scrolls to it.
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

namespace {

// Ctrl+Tab would reach the box's own key handling, which takes the control
// key as "not text"; it is turned into the tab character here.
class CtrlTabInsertsTab : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Returning true stops the key before the box sees it; every other event goes on to the box
  // unchanged.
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
