#include "foundation/gui/internal/web_engine_environment.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QString>
#include <QtGlobal>

// Qt's global share context, exported by Qt GUI (QOpenGLContext's private
// half); Qt WebEngine makes one when it is loaded before the application
// exists, and looks for it when it is loaded later.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();

namespace pindrel {

namespace {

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

}  // namespace

void prepare_web_engine_environment() {
  prepare_shared_opengl();
  quiet_web_engine();
  tune_web_engine();
}

}  // namespace pindrel
