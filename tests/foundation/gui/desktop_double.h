// A stand-in for the desktop services: it records every message box,
// clipboard write, dialog, browser and file-manager opening and notification,
// and answers from a script, so that no test waits for a person or reaches a
// real browser.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "foundation/gui/file_dialog.h"
#include "foundation/gui/desktop_services.h"
#include "foundation/gui/gui_text.h"
#include "foundation/text.h"

namespace pindrel::testing {

struct ShownMessage {
  Text text;
  int buttons;
  Text caption;
};

class DesktopDouble final : public DesktopServices {
 public:
  DesktopDouble() : scope_(*this) {}

  int message_box(const Text& text, int buttons, const Text& caption) override {
    messages.push_back({text, buttons, caption});
    if (on_message) on_message();
    if (answers.empty()) return kResultOk;
    const int a = answers.front();
    answers.pop_front();
    return a;
  }
  void set_clipboard_text(const Text& text) override { clipboard.push_back(text); }
  bool open_file_dialog(FileDialog& dialog) override {
    dialogs.push_back(&dialog);
    proposed_names.push_back(dialog.file_name);
    if (!dialog_path.isEmpty()) {
      dialog.path = dialog_path;
      dialog.file_name = from_qstring(dialog_path);
      return true;
    }
    if (dialog_answer.empty()) return false;
    dialog.file_name = dialog_answer;
    dialog.path = to_qstring(dialog_answer);
    return true;
  }
  void open_address(const Text& address) override { opened.push_back(address); }
  std::string choose_folder(const Text&, const std::string& start) override {
    folder_starts.push_back(start);
    return folder_answer;
  }
  bool open_folder(const std::string& folder) override {
    opened_folders.push_back(folder);
    return folder_opens;
  }
  bool notify(const Text& title, const Text& text) override {
    notifications.push_back({text, kButtonsOk, title});
    return true;
  }

  std::vector<ShownMessage> messages;
  std::deque<int> answers;           // results of the next message boxes; OK when empty
  std::function<void()> on_message;  // runs while a message box "is shown"
  std::vector<Text> clipboard;
  std::vector<FileDialog*> dialogs;
  std::vector<Text> proposed_names;  // each dialog's file_name as it opened
  Text dialog_answer;                // empty (and no dialog_path): the user cancels
  QString dialog_path;               // a chosen path the code page need not hold; wins
  std::vector<Text> opened;
  std::vector<std::string> folder_starts;  // where each folder dialog opened
  std::string folder_answer;               // empty: the user cancels
  std::vector<std::string> opened_folders;
  bool folder_opens = true;                // false: no file manager on this desktop
  std::vector<ShownMessage> notifications;  // caption: the notification's title

 private:
  ScopedDesktopServices scope_;
};

}  // namespace pindrel::testing
