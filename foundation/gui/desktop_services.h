// The desktop services the handlers call: modal message boxes, the
// clipboard, the save dialog, the folder dialog, the file manager, the
// desktop's notifications and the default browser. They sit behind one
// small interface so that a test can answer a message box or pick a file name
// without a person; the default is the real Qt implementation. The handlers
// call the free functions at the end of this file, each named as the
// interface's operation it forwards to (open_address, which also decides
// which addresses may reach the desktop, has a file of its own).
//
//   if (message_box(question, kButtonsYesNo, caption) == kResultYes) ...
#pragma once

#include <optional>
#include <string>

#include "foundation/gui/file_dialog.h"
#include "foundation/text.h"

namespace pindrel {

// Message box button sets: the platform's MB_* values for uType, which the
// program passes on as they are.
inline constexpr int kButtonsOk = 0;                 // MB_OK 0x0
inline constexpr int kButtonsOkCancel = 1;           // MB_OKCANCEL 0x1
inline constexpr int kButtonsAbortRetryIgnore = 2;   // MB_ABORTRETRYIGNORE 0x2
inline constexpr int kButtonsYesNoCancel = 3;        // MB_YESNOCANCEL 0x3
inline constexpr int kButtonsYesNo = 4;              // MB_YESNO 0x4
inline constexpr int kButtonsRetryCancel = 5;        // MB_RETRYCANCEL 0x5

// Message box results: the platform's ID* return values less one, as the
// program's run time hands them to the handlers.
inline constexpr int kResultOk = 0;      // IDOK 1
inline constexpr int kResultCancel = 1;  // IDCANCEL 2
inline constexpr int kResultAbort = 2;   // IDABORT 3
inline constexpr int kResultRetry = 3;   // IDRETRY 4
inline constexpr int kResultIgnore = 4;  // IDIGNORE 5
inline constexpr int kResultYes = 5;     // IDYES 6
inline constexpr int kResultNo = 6;      // IDNO 7

class DesktopServices {
 public:
  virtual ~DesktopServices() = default;

  // Modal over the whole program, no icon, owned by the window the program
  // is showing to the user (the dialog-mode window open, else the active
  // one), which has the focus back when it closes; returns one of the
  // kResult* values.
  virtual int message_box(const Text& text, int buttons, const Text& caption) = 0;
  // Replaces the clipboard's content with the text.
  virtual void set_clipboard_text(const Text& text) = 0;
  // Shows the dialog as its settings say, owned as a message box is; on a
  // confirmed name stores the
  // full path in the dialog (exactly in `path`, as a Text in `file_name`)
  // and returns true.
  virtual bool open_file_dialog(FileDialog& dialog) = 0;
  // Has the desktop open the address in the default browser.
  virtual void open_address(const Text& address) = 0;
  // The folder dialog, opening at `start`: the chosen folder as the file
  // system's bytes, or empty when the user cancelled. Paths here are never
  // the program's texts: a folder name outside the code page stays intact.
  virtual std::string choose_folder(const Text& title, const std::string& start) = 0;
  // Has the desktop's file manager show the folder; false when nothing on
  // the desktop took it (no file manager or launcher installed).
  virtual bool open_folder(const std::string& folder) = 0;
  // A desktop notification that shows without taking the focus (a finished
  // batch of downloads, say); false when the desktop has no notification
  // service.
  virtual bool notify(const Text& title, const Text& text) = 0;
};

// The services in force: the Qt implementation unless a test installed its own.
DesktopServices& desktop_services();

// Installs `services` for the life of this object and puts the former ones
// back afterwards. For tests.
class ScopedDesktopServices {
 public:
  explicit ScopedDesktopServices(DesktopServices& services);
  ~ScopedDesktopServices();
  ScopedDesktopServices(const ScopedDesktopServices&) = delete;
  ScopedDesktopServices& operator=(const ScopedDesktopServices&) = delete;

 private:
  DesktopServices* former_;
};

// Modal over the whole program, owned by the window in front, no icon. Buttons are
// the kButtons* values (0: OK, 4: Yes and No); the caption defaults to
// "信息：". Returns a kResult* value (OK 0 ... Yes 5, No 6).
int message_box(const Text& text, int buttons = kButtonsOk, std::optional<Text> caption = std::nullopt);
Text default_message_caption();

// Replaces the clipboard's content with the text.
void set_clipboard_text(const Text& text);

// Shows the dialog with the settings on its form; true when the user
// confirmed a file name, which is then the dialog's file_name (full path).
bool open_file_dialog(FileDialog& dialog);

// The folder dialog, the file manager and the notifications of the services
// in force (see DesktopServices).
std::string choose_folder(const Text& title, const std::string& start);
bool open_folder(const std::string& folder);
bool notify(const Text& title, const Text& text);

}  // namespace pindrel
