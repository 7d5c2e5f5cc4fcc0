// Loads the browser module on first use and makes its views. The module,
// libpindrel_webview.so, is the only part of the program that links Qt
// WebEngine; it is looked for next to the program, at its installed place
// (<prefix>/lib/pindrel, relative to the program and as configured) and in
// the build tree, in that order.
// Before it loads the module, it sets up the process for the engine
// (web_engine_environment.h).
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

namespace pindrel {

// A new browser view (a QWebEngineView) inside `parent`, or nullptr when the
// module cannot be loaded. The first call loads the module.
QWidget* create_web_view(QWidget* parent);

// Brings the engine up ahead of the first view, once the event loop next
// runs: loads the module and starts the engine's browser side, so that the
// first view does not wait for it. No page and no renderer process are made;
// they come with a view and go with it. Does nothing once the module is
// loaded or has failed to load, and nothing in a process that has not
// allowed it: the program allows it as it starts; a process that shows
// windows without a browser box (a test of them) keeps the engine out.
void warm_up_web_engine_soon();
void allow_web_engine_warm_up();

// Opens `address` in a view from create_web_view(): a Flash movie is shown
// through Ruffle, anything else as a page.
void open_web_address(QWidget* view, const QUrl& address);

// What the view's page wrote to its console, oldest first: the movie page's
// own notes ("pindrel: movie started", ...) and the movie's trace() lines
// ("pindrel: trace <line>").
QStringList web_console_messages(QWidget* view);

// The folder Ruffle's files are served from; empty when the module found none
// (or is not loaded).
QString web_view_ruffle_folder();

// The file names tried, in order, for the running program.
QStringList web_view_module_candidates();
// Replaces that list for this process before the first view is made (a test
// that shows the box without its module).
void use_web_view_module_candidates(const QStringList& files);

// True once the module is loaded into this process.
bool web_view_module_loaded();

}  // namespace pindrel
