// The real desktop services: QMessageBox, QClipboard, QFileDialog and
// QDesktopServices; notifications go to the desktop's notification service
// (org.freedesktop.Notifications on the session bus).
#pragma once

#include <QStringList>

#include "foundation/gui/desktop_services.h"

namespace pindrel {

class QtDesktopServices final : public DesktopServices {
 public:
  int message_box(const Text& text, int buttons, const Text& caption) override;
  void set_clipboard_text(const Text& text) override;
  bool open_file_dialog(FileDialog& dialog) override;
  void open_address(const Text& address) override;
  std::string choose_folder(const Text& title, const std::string& start) override;
  bool open_folder(const std::string& folder) override;
  bool notify(const Text& title, const Text& text) override;
};

// The dialog's "name|pattern|name|pattern" filter as Qt name filters,
// "name (pattern)"; a trailing name without its pattern is dropped.
//   qt_name_filters("PNG（*.png）|*.png") == {"PNG（*.png） (*.png)"}
QStringList qt_name_filters(const Text& filter);

}  // namespace pindrel
