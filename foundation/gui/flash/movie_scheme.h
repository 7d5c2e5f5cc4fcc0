// The program's side of the movie page (movie_page.h): the handler of the
// "pindrel" scheme for one browser view. It serves
//   pindrel://box/movie             the page for the movie set last,
//   pindrel://box/ruffle/<file>     Ruffle's files, from the folder found at
//                                   start (ruffle_files.h),
//   pindrel://box/fetch?url=<a>     a GET of <a> through MovieFetch, streamed;
// and refuses everything else. Only the movie page itself may use the last
// two. A fetch answered with a status outside 200..299 fails as a network
// error would, as Flash gave a movie no body then.
#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include "net/transfer_limits.h"

namespace pindrel {

class MovieFetch;

class MovieScheme : public QWebEngineUrlSchemeHandler {
  Q_OBJECT

 public:
  MovieScheme(const QString& ruffle_folder, QObject* parent = nullptr);
  ~MovieScheme() override;

  // Registers the scheme with the engine; once, before the first profile.
  static void register_scheme();

  // The movie the page shows from now on. `first` (may be null) is a fetch
  // of exactly that address already under way: the page's first ask for it
  // takes it over instead of fetching again.
  void set_movie(const QUrl& movie, MovieFetch* first);

  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  void serve_file(QWebEngineUrlRequestJob* job, const QString& name);
  void serve_fetch(QWebEngineUrlRequestJob* job, const QString& target);

  QString ruffle_folder_;
  QUrl movie_;
  QPointer<MovieFetch> first_;
  TransferLimits limits_;  // the program's
  QNetworkAccessManager network_;
};

}  // namespace pindrel
