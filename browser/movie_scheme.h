// The program's side of the movie page (movie_page.h): the handler of the
// "pindrel" scheme for one browser view. It serves
//   pindrel://box/movie             the page for the movie set last,
//   pindrel://box/ruffle/<file>     Ruffle's files, from the folder found at
//                                   start (ruffle_files.h),
//   pindrel://box/fetch?url=<a>     a GET of <a> through MovieFetch under
//                                   Flash's rule for the movie, streamed
//                                   (movie_request.h);
// and refuses everything else. Only the movie page itself may use the last
// two. A fetch answered with a status outside 200..299 fails as a network
// error would, as Flash gave a movie no body then. The page's fetches run on
// its MovieNetwork, which goes with this handler.
#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include "browser/movie_network.h"
#include "net/transfer_limits.h"

namespace pindrel {

class MovieFetch;

class MovieScheme : public QWebEngineUrlSchemeHandler {
  Q_OBJECT

 public:
  MovieScheme(const QString& ruffle_folder, QObject* parent = nullptr);
  ~MovieScheme() override;

  // Registers the scheme with the engine; once, before the first profile.
  static void RegisterScheme();

  // The page's fetches, the box's first one among them.
  MovieNetwork& Network() { return network_; }

  // The movie the page shows from now on. `first` is the fetch of exactly
  // that address already under way (its answer came): the page's first ask
  // for it takes it over instead of fetching again, and its final address
  // and the class of the address that served it are the movie's for the
  // rule.
  void SetMovie(const QUrl& movie, MovieFetch* first);

  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  void ServeFile(QWebEngineUrlRequestJob* job, const QString& name);
  void ServeFetch(QWebEngineUrlRequestJob* job, const QString& target);

  QString ruffle_folder_;
  QUrl movie_;
  QPointer<MovieFetch> first_;
  MovieNetwork network_;  // the program's limits
};

}  // namespace pindrel
