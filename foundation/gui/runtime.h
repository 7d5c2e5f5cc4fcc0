// The GUI run time of one program run. What the handlers call on it lives
// with its subject: loading windows and the message loop (message_loop.h),
// exit routines (exit_routines.h), message boxes, the clipboard and the save
// dialog (desktop_services.h), file writing (write_file.h) and opening an
// address (open_address.h).
#pragma once

#include <QApplication>
#include <memory>

#include "foundation/gui/toolkit_texts.h"

namespace pindrel {

// The GUI run time of one program run: the QApplication, with the toolkit's
// own texts (the standard message box buttons, the file dialog) in Chinese
// (toolkit_texts.h).
class GuiRuntime {
 public:
  GuiRuntime(int& argc, char** argv);
  ~GuiRuntime();
  GuiRuntime(const GuiRuntime&) = delete;
  GuiRuntime& operator=(const GuiRuntime&) = delete;

 private:
  QApplication app_;
  std::unique_ptr<ToolkitTexts> toolkit_texts_;  // made once the application is
};

}  // namespace pindrel
