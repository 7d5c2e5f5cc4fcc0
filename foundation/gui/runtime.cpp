#include "foundation/gui/runtime.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>

#include "foundation/gui/controls.h"

namespace pindrel {

GuiRuntime::GuiRuntime(int& argc, char** argv) : app_(argc, argv) {
  // The program ends when its start-up window closes (run_message_loop), not
  // when whatever window happens to be the last one closes.
  QApplication::setQuitOnLastWindowClosed(false);
  // Message boxes and dialogs in the forms' font too.
  QApplication::setFont(form_font());
  if (toolkit_texts_.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&toolkit_texts_);
}

GuiRuntime::~GuiRuntime() { QApplication::removeTranslator(&toolkit_texts_); }

}  // namespace pindrel
