#include "foundation/gui/runtime.h"

#include <QApplication>

#include "foundation/gui/internal/form_font.h"

namespace pindrel {

GuiRuntime::GuiRuntime(int& argc, char** argv) : app_(argc, argv) {
  // The program ends when its start-up window closes (run_message_loop), not
  // when whatever window happens to be the last one closes.
  QApplication::setQuitOnLastWindowClosed(false);
  // Message boxes and dialogs in the forms' font too.
  QApplication::setFont(form_font());
  toolkit_texts_ = std::make_unique<ToolkitTexts>();
}

GuiRuntime::~GuiRuntime() = default;

}  // namespace pindrel
