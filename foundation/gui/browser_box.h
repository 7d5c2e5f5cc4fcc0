// The embedded HTML browser box. Writing its address makes it load that
// address: a Flash movie plays in it through Ruffle, any other page shows as
// a page (web_view_loader.h). The Chromium-based view behind it lives in a
// separately loaded module (web_view_module.cpp): it is loaded, with the
// OpenGL it needs, when the first box gets its first address, so a run that
// never opens a page never maps the browser engine. Without the module the
// box shows one line saying so.
#pragma once

#include <QStringList>
#include <QWidget>

#include "foundation/text.h"

class QLabel;

namespace pindrel {

class BrowserBox : public QWidget {
  Q_OBJECT

 public:
  explicit BrowserBox(QWidget* parent = nullptr);

  void set_address(const Text& address);
  const Text& address() const { return address_; }
  // The browser view (a QWebEngineView, reached through its properties and
  // signals) once an address was written; nullptr before, or when the
  // browser module could not be loaded.
  QWidget* view() const { return view_; }
  // What the shown page wrote to its console, oldest first; a movie's
  // trace() lines among them.
  QStringList console_messages() const;
  // The line shown in place of the view when the module is missing; nullptr
  // otherwise.
  QLabel* missing_module_note() const { return note_; }

 private:
  Text address_;
  QWidget* view_ = nullptr;
  QLabel* note_ = nullptr;
};

}  // namespace pindrel
