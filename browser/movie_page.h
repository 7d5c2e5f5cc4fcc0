// The page that shows a Flash movie in the browser box: Ruffle at the size of
// the box, playing the movie from its own address, served by the program
// under its own scheme ("pindrel://box/movie").
//
// Qt WebEngine 6.4 does not let fetch() reach a custom scheme, and Ruffle
// loads its WebAssembly and every URL the movie asks for with fetch(). The
// page therefore routes fetch() through XMLHttpRequest, which does reach the
// scheme: Ruffle's own files from "pindrel://box/ruffle/<file>", and every
// other address through "pindrel://box/fetch?url=<address>", where the
// program fetches it (movie_fetch.h). Bodies of the latter are handed on as
// they arrive.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace pindrel {

// The scheme, its one host and the paths the page uses.
inline constexpr char kMovieScheme[] = "pindrel";
inline constexpr char kMovieOrigin[] = "pindrel://box";
inline constexpr char kMoviePagePath[] = "/movie";
inline constexpr char kRuffleFilesPath[] = "/ruffle/";
inline constexpr char kFetchPath[] = "/fetch";

// The page's own address.
QUrl MoviePageAddress();

// The page for `movie`, the address the movie is loaded from, whose query
// becomes the movie's variables.
QByteArray MoviePage(const QUrl& movie);

// The address under which the page asks the program for `target`:
//   fetch_address(QUrl("http://h/a.mp3?x=1")) == "pindrel://box/fetch?url=http%3A%2F%2Fh%2Fa.mp3%3Fx%3D1"
QUrl FetchAddress(const QString& target);
// The target named by a fetch address, as the page wrote it; empty when the
// address is not one.
QString FetchTarget(const QUrl& address);

}  // namespace pindrel
