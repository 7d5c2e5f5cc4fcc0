// The edit boxes of a form are Qt's own (QLineEdit, QPlainTextEdit); their
// texts are read and written as Texts through these functions.
#pragma once

#include "foundation/text.h"

class QLineEdit;
class QPlainTextEdit;

namespace pindrel {

// A multi-line box keeps its line breaks as "\r\n" when read, as the platform's
// edit control does.
Text edit_text(const QLineEdit& box);
Text edit_text(const QPlainTextEdit& box);
void set_edit_text(QLineEdit& box, const Text& text);
void set_edit_text(QPlainTextEdit& box, const Text& text);
// Puts the caret at the end of the box's text, inserts `text` there and
// scrolls it into view.
void append_text(QPlainTextEdit& box, const Text& text);
void append_text(QLineEdit& box, const Text& text);

// Tab and Shift+Tab in the box move the focus on and back, as in a
// multi-line edit box of a dialog on the platform the forms come from;
// Ctrl+Tab inserts a tab character.
void move_focus_on_tab(QPlainTextEdit& box);

}  // namespace pindrel
