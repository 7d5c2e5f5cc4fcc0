/*
 * Routes each free desktop function through the services in force: a pointer slot, empty by
 * default, that a ScopedDesktopServices fills and restores, falling back to one Qt implementation
 * made on first use. A message box given no caption gets the default caption here.
 */
#include "foundation/gui/desktop_services.h"

#include "foundation/gui/internal/qt_desktop_services.h"
#include "foundation/local_text.h"

namespace pindrel {

namespace {

DesktopServices*& installed() {
  static DesktopServices* services = nullptr;
  return services;
}

}  // namespace

DesktopServices& desktop_services() {
  if (DesktopServices* s = installed()) return *s;
  static QtDesktopServices qt_services;
  return qt_services;
}

// Keeping the former pointer lets scopes nest; they must end in the reverse order they began, or
// the restored pointer is not the one in force before.
ScopedDesktopServices::ScopedDesktopServices(DesktopServices& services) : former_(installed()) {
  installed() = &services;
}

ScopedDesktopServices::~ScopedDesktopServices() { installed() = former_; }

Text default_message_caption() { return local_text(u8"信息："); }

int message_box(const Text& text, int buttons, std::optional<Text> caption) {
  return desktop_services().message_box(text, buttons, caption ? *caption : default_message_caption());
}

void set_clipboard_text(const Text& text) { desktop_services().set_clipboard_text(text); }

bool open_file_dialog(FileDialog& dialog) { return desktop_services().open_file_dialog(dialog); }

std::string choose_folder(const Text& title, const std::string& start) {
  return desktop_services().choose_folder(title, start);
}

bool open_folder(const std::string& folder) { return desktop_services().open_folder(folder); }

bool notify(const Text& title, const Text& text) { return desktop_services().notify(title, text); }

}  // namespace pindrel
