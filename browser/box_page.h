// The page of one browser view, and what opens an address in it.
//
// An address is first fetched by the program (movie_fetch.h, on the page's
// MovieNetwork, the user's own address under no movie's rule). When it answers
// with a Flash movie (the type application/x-shockwave-flash, or a body that
// begins with "FWS", "CWS" or "ZWS"), the view shows the movie page
// (movie_page.h), which plays the movie from that very address: the fetch
// under way is handed to the page, so the movie is asked for once. Anything
// else is loaded by the view as an ordinary page. Addresses that are not
// http or https go straight to the view.
//
// The page keeps what its scripts write to the console (the movie page's
// notes, the movie's trace() lines among them as "pindrel: trace <line>") in
// console_messages(); they reach the terminal only when
// PINDREL_WEB_LOG is set.
#pragma once

#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWebEnginePage>

class QWebEngineProfile;

namespace pindrel {

class MovieFetch;
class MovieScheme;

class BoxPage : public QWebEnginePage {
  Q_OBJECT

 public:
  // A page with a profile of its own (kept in memory only), which goes with
  // the page. `ruffle_folder` holds Ruffle's files; empty when none were
  // found (movies then fail to start, pages still load).
  static BoxPage* Create(const QString& ruffle_folder, QObject* parent);
  ~BoxPage() override;

  void Open(const QUrl& address);

  // The last console lines since the last open(), oldest first (at most
  // kKeptMessages).
  const QStringList& ConsoleMessages() const { return messages_; }
  static constexpr int kKeptMessages = 500;

 protected:
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override;

 private:
  BoxPage(QWebEngineProfile* profile, MovieScheme* scheme, QObject* parent);
  void Decide();

  MovieScheme* scheme_;
  QPointer<MovieFetch> probe_;
  QStringList messages_;
  bool log_ = false;
};

// The folder of Ruffle's files for the module in `module_folder`: beside it
// ("ruffle", the build tree), at `installed_path` relative to it (an
// installed tree: "../../share/pindrel/ruffle" from <prefix>/lib/pindrel), or
// `configured_folder`; empty when none holds ruffle.js.
QString FindRuffleFolder(const QString& module_folder, const QString& installed_path,
                           const QString& configured_folder);

}  // namespace pindrel
