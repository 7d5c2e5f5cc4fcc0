/*
 * Loads the browser module lazily through QLibrary and forwards calls to the functions it exports.
 * One process-wide ModuleState holds the library, the resolved function pointers and whether
 * loading was tried. The first create_web_view, or a warm-up allowed beforehand, prepares the web
 * engine environment and loads the module. Later calls reuse that result, failure included. The
 * forwarding functions do nothing, or return empty, while their pointer is unset.
 */
#include "foundation/gui/web_view_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLibrary>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <optional>

#include "foundation/gui/internal/web_engine_environment.h"

namespace pindrel {

namespace {

using CreateWebView = QWidget* (*)(QWidget*);
using OpenAddress = void (*)(QWidget*, const QUrl&);
using ConsoleMessages = void (*)(QWidget*, QStringList*);
using RuffleFolder = void (*)(QString*);
using WarmUp = void (*)();

constexpr const char* kModuleFile = "libpindrel_webview.so";

struct ModuleState {
  bool tried = false;
  QLibrary library;
  CreateWebView create = nullptr;
  OpenAddress open = nullptr;
  ConsoleMessages messages = nullptr;
  RuffleFolder ruffle_folder = nullptr;
  WarmUp warm_up = nullptr;
  bool warm_up_allowed = false;
  std::optional<QStringList> candidates;  // set by a test
};

ModuleState& module_state() {
  static ModuleState state;
  return state;
}

// Loads the module once; later calls give the first call's result.
CreateWebView load_module() {
  ModuleState& m = module_state();
  if (m.tried) return m.create;
  // Marked before loading, so a failed load is never retried: later calls return the null create.
  m.tried = true;
  // The environment is set before any candidate is opened, because the engine reads it once when
  // it starts.
  prepare_web_engine_environment();
  QString errors;
  for (const QString& file : web_view_module_candidates()) {
    if (!QFile::exists(file)) continue;
    m.library.setFileName(file);
    const auto create = reinterpret_cast<CreateWebView>(m.library.resolve("pindrel_create_web_view"));
    const auto open = reinterpret_cast<OpenAddress>(m.library.resolve("pindrel_open_address"));
    const auto messages = reinterpret_cast<ConsoleMessages>(m.library.resolve("pindrel_console_messages"));
    const auto folder = reinterpret_cast<RuffleFolder>(m.library.resolve("pindrel_ruffle_folder"));
    const auto warm_up = reinterpret_cast<WarmUp>(m.library.resolve("pindrel_warm_up"));
    // pindrel_warm_up is optional. The other four must all resolve, or this file is unloaded and
    // the next candidate is tried.
    if (create != nullptr && open != nullptr && messages != nullptr && folder != nullptr) {
      m.open = open;
      m.messages = messages;
      m.ruffle_folder = folder;
      m.warm_up = warm_up;
      // web_view_module_loaded tests create alone, which is set only once every required pointer
      // is.
      m.create = create;
      return m.create;
    }
    errors += file + QStringLiteral(": ") + m.library.errorString() + QStringLiteral("\n");
    m.library.unload();
  }
  std::fprintf(stderr, "pindrel: the browser module %s could not be loaded\n%s", kModuleFile,
               errors.toLocal8Bit().constData());
  return nullptr;
}

}  // namespace

QStringList web_view_module_candidates() {
  // A list given to use_web_view_module_candidates replaces the search entirely.
  if (module_state().candidates) return *module_state().candidates;
  const QString name = QString::fromLatin1(kModuleFile);
  const QDir program(QCoreApplication::applicationDirPath());
  // Searched in order: beside the program, the library folder relative to it, the installed
  // library folder, then the build folder. removeDuplicates keeps the first occurrence of each.
  QStringList files{program.filePath(name),
                    QDir::cleanPath(program.filePath(QStringLiteral("../" PINDREL_INSTALL_LIBDIR "/pindrel/") + name)),
                    QStringLiteral(PINDREL_INSTALL_FULL_LIBDIR "/pindrel/") + name,
                    QStringLiteral(PINDREL_BUILD_MODULE_DIR "/") + name};
  files.removeDuplicates();
  return files;
}

void use_web_view_module_candidates(const QStringList& files) { module_state().candidates = files; }

bool web_view_module_loaded() { return module_state().create != nullptr; }

void open_web_address(QWidget* view, const QUrl& address) {
  if (view != nullptr && module_state().open != nullptr) module_state().open(view, address);
}

QStringList web_console_messages(QWidget* view) {
  QStringList messages;
  if (view != nullptr && module_state().messages != nullptr) module_state().messages(view, &messages);
  return messages;
}

QString web_view_ruffle_folder() {
  QString folder;
  if (module_state().ruffle_folder != nullptr) module_state().ruffle_folder(&folder);
  return folder;
}

void allow_web_engine_warm_up() { module_state().warm_up_allowed = true; }

void warm_up_web_engine_soon() {
  // Skipped when not allowed or once loading was tried. The load is deferred to the event loop and
  // checked again there, since create_web_view may have loaded the module meanwhile.
  if (!module_state().warm_up_allowed || module_state().tried) return;
  QTimer::singleShot(0, qApp, [] {
    if (module_state().tried) return;
    load_module();
    if (module_state().warm_up != nullptr) module_state().warm_up();
  });
}

QWidget* create_web_view(QWidget* parent) {
  const CreateWebView create = load_module();
  return create != nullptr ? create(parent) : nullptr;
}

}  // namespace pindrel
