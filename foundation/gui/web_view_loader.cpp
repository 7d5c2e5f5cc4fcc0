#include "foundation/gui/web_view_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLibrary>
#include <QOpenGLContext>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <optional>

// Qt's global share context, exported by Qt GUI (QOpenGLContext's private
// half); Qt WebEngine makes one when it is loaded before the application
// exists, and looks for it when it is loaded later.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();

namespace pindrel {

namespace {

using CreateWebView = QWidget* (*)(QWidget*);
using OpenAddress = void (*)(QWidget*, const QUrl&);
using ConsoleMessages = void (*)(QWidget*, QStringList*);
using RuffleFolder = void (*)(QString*);
using WarmUp = void (*)();

constexpr const char* kModuleFile = "libpindrel_webview.so";

QtMessageHandler former_handler = nullptr;

// Drops Qt's note that the attribute below belongs before the application:
// here it is set late on purpose, together with the context it is about.
void without_late_attribute_note(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtWarningMsg && text.contains(QLatin1String("AA_ShareOpenGLContexts"))) return;
  if (former_handler != nullptr) former_handler(type, context, text);
}

// What Qt WebEngine does for itself when it is linked into the program: the
// application attribute and one OpenGL context that every context of the
// process shares with. Done here, just before the module is loaded, so that
// a run without a browser box never touches OpenGL. As in Qt's own set-up,
// the context is installed even where it cannot be created (no OpenGL, as on
// the offscreen platform): the engine then draws in software, and only
// refuses to start when there is no share context at all.
void prepare_shared_opengl() {
  former_handler = qInstallMessageHandler(&without_late_attribute_note);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  qInstallMessageHandler(former_handler);
  if (qt_gl_global_share_context() != nullptr) return;
  auto* context = new QOpenGLContext(qApp);  // lives as long as the application
  context->create();
  qt_gl_set_global_share_context(context);
}

// Keeps the engine quiet: Qt WebEngine's start-up report and the pages'
// console lines are logged through Qt categories, Chromium's own log goes to
// stderr at its error level. Both are off unless PINDREL_WEB_LOG asks for
// them. Set before the engine starts, which reads its flags once.
QtMessageHandler handler_before_quiet = nullptr;

void quiet_web_engine_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  const char* category = context.category != nullptr ? context.category : "";
  const bool engine = qstrncmp(category, "qt.webengine", 12) == 0 || qstrcmp(category, "js") == 0;
  // The engine's own notes at start: that it runs without a sandbox (as the
  // caller asked) and without OpenGL (it then draws in software).
  const bool start_notes = text.startsWith(QLatin1String("Sandboxing disabled by user")) ||
                           text.startsWith(QLatin1String("WebEngineContext used before")) ||
                           text.startsWith(QLatin1String("No suitable graphics backend found"));
  if (engine || start_notes) return;
  if (handler_before_quiet != nullptr) handler_before_quiet(type, context, text);
}

void quiet_web_engine() {
  if (!qEnvironmentVariableIsEmpty("PINDREL_WEB_LOG")) return;
  handler_before_quiet = qInstallMessageHandler(&quiet_web_engine_message);
  // The engine's helper processes log through Qt as well; they read the
  // rules when they start (this process has read its own long before).
  if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
    qputenv("QT_LOGGING_RULES", "*.debug=false\n*.info=false\n*.warning=false");
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (!flags.contains("--log-level")) {
    flags += flags.isEmpty() ? "--log-level=3" : " --log-level=3";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
  }
}

// Ruffle's WebAssembly module is 14 MB. By default the engine compiles all
// of it before the player starts, and then once more, optimised, in the
// background; on a machine with few cores that holds the first sound back by
// most of a second. Here each function is compiled when it is first called,
// by the baseline compiler alone, which is fast enough for a player bar.
// A caller's own --js-flags are left as they are (an empty --js-flags= gives
// the engine's defaults back). Set before the engine starts, like the flags
// above.
void tune_web_engine() {
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (flags.contains("--js-flags")) return;
  flags += flags.isEmpty() ? "" : " ";
  flags += "--js-flags=--wasm-lazy-compilation,--liftoff-only";
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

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
  m.tried = true;
  prepare_shared_opengl();
  quiet_web_engine();
  tune_web_engine();
  QString errors;
  for (const QString& file : web_view_module_candidates()) {
    if (!QFile::exists(file)) continue;
    m.library.setFileName(file);
    const auto create = reinterpret_cast<CreateWebView>(m.library.resolve("pindrel_create_web_view"));
    const auto open = reinterpret_cast<OpenAddress>(m.library.resolve("pindrel_open_address"));
    const auto messages = reinterpret_cast<ConsoleMessages>(m.library.resolve("pindrel_console_messages"));
    const auto folder = reinterpret_cast<RuffleFolder>(m.library.resolve("pindrel_ruffle_folder"));
    const auto warm_up = reinterpret_cast<WarmUp>(m.library.resolve("pindrel_warm_up"));
    if (create != nullptr && open != nullptr && messages != nullptr && folder != nullptr) {
      m.open = open;
      m.messages = messages;
      m.ruffle_folder = folder;
      m.warm_up = warm_up;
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
  if (module_state().candidates) return *module_state().candidates;
  const QString name = QString::fromLatin1(kModuleFile);
  const QDir program(QCoreApplication::applicationDirPath());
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
