// The browser module: the one library of the program that links Qt WebEngine.
// The program loads it with QLibrary when the first browser box gets an
// address (web_view_loader.cpp) and calls the functions below.
#include <QDir>
#include <QFileInfo>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <dlfcn.h>

#include "browser/box_page.h"
#include "browser/movie_scheme.h"

namespace {

// The folder this module was loaded from.
QString ModuleFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ModuleFolder), &info) == 0 || info.dli_fname == nullptr) return {};
  return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

const QString& RuffleFolder() {
  static const QString kFolder =
      pindrel::FindRuffleFolder(ModuleFolder(), QStringLiteral(PINDREL_RUFFLE_FROM_MODULE),
                                  QStringLiteral(PINDREL_INSTALL_FULL_DATADIR "/pindrel/ruffle"));
  return kFolder;
}

pindrel::BoxPage* PageOf(QWidget* view) {
  auto* web = qobject_cast<QWebEngineView*>(view);
  return web != nullptr ? qobject_cast<pindrel::BoxPage*>(web->page()) : nullptr;
}

}  // namespace

extern "C" Q_DECL_EXPORT QWidget* pindrel_create_web_view(QWidget* parent) {
  auto* view = new QWebEngineView(parent);
  // The page, its profile and its renderer go with the view.
  view->setPage(pindrel::BoxPage::Create(RuffleFolder(), view));
  return view;
}

// Opens `address` in a view made above: a Flash movie through Ruffle, any
// other page as a page.
extern "C" Q_DECL_EXPORT void pindrel_open_address(QWidget* view, const QUrl& address) {
  if (pindrel::BoxPage* page = PageOf(view)) page->Open(address);
}

// What the view's page wrote to its console, oldest first.
extern "C" Q_DECL_EXPORT void pindrel_console_messages(QWidget* view, QStringList* messages) {
  pindrel::BoxPage* page = PageOf(view);
  *messages = page != nullptr ? page->ConsoleMessages() : QStringList();
}

// The folder Ruffle's files are served from; empty when none was found.
extern "C" Q_DECL_EXPORT void pindrel_ruffle_folder(QString* folder) { *folder = RuffleFolder(); }

// Starts the engine without a page: the first profile brings up the
// engine's browser side, which stays for the process; this one (kept in
// memory only) is not needed after that. Renderers come with pages. The
// movie scheme is registered first: the engine takes its schemes once, as
// it starts.
extern "C" Q_DECL_EXPORT void pindrel_warm_up() {
  pindrel::MovieScheme::RegisterScheme();
  delete new QWebEngineProfile();
}
