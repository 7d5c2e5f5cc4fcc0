#include "browser/movie_scheme.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <memory>

#include "browser/movie_fetch.h"
#include "browser/movie_page.h"
#include "browser/movie_request.h"

namespace pindrel {

namespace {

QByteArray TypeOfFile(const QString& name) {
  if (name.endsWith(QLatin1String(".wasm"))) return "application/wasm";
  if (name.endsWith(QLatin1String(".js"))) return "text/javascript";
  return "application/octet-stream";
}

// Ruffle's files are plain names in one folder: no folders, nothing hidden.
bool PlainFileName(const QString& name) {
  if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) return false;
  for (const QChar c : name)
    if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('.') && c != QLatin1Char('_') &&
        c != QLatin1Char('-'))
      return false;
  return true;
}

// Hands `bytes` to the job; the buffer goes with the job.
void ReplyWith(QWebEngineUrlRequestJob* job, const QByteArray& type, const QByteArray& bytes) {
  auto* buffer = new QBuffer(job);
  buffer->setData(bytes);
  buffer->open(QIODevice::ReadOnly);
  job->reply(type, buffer);
}

}  // namespace

MovieScheme::MovieScheme(const QString& ruffle_folder, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), ruffle_folder_(ruffle_folder), network_(TransferLimits{}) {}

MovieScheme::~MovieScheme() {
  // The fetches first: they run on network_.
  qDeleteAll(findChildren<MovieRequest*>());
  qDeleteAll(findChildren<MovieFetch*>());
}

void MovieScheme::RegisterScheme() {
  static bool done = false;
  if (done) return;
  done = true;
  QWebEngineUrlScheme scheme(kMovieScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
  // Secure, so that the page may use what a secure context may; CORS on, so
  // that the page's XMLHttpRequest reaches its own origin.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                  QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
  QWebEngineUrlScheme::registerScheme(scheme);
}

void MovieScheme::SetMovie(const QUrl& movie, MovieFetch* first) {
  if (first_ != nullptr && first_ != first) first_->deleteLater();
  movie_ = movie;
  first_ = first;
  if (first != nullptr) {
    first->setParent(this);
    network_.SetMovie(first->FinalAddress(), first->AnsweredBy());
  }
}

void MovieScheme::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (job->requestMethod() != "GET" || url.host() != QLatin1String("box")) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  const QString path = url.path();
  if (path == QLatin1String(kMoviePagePath)) {
    if (movie_.isEmpty()) {
      job->fail(QWebEngineUrlRequestJob::UrlNotFound);
      return;
    }
    ReplyWith(job, "text/html; charset=utf-8", MoviePage(movie_));
    return;
  }
  // The rest is for the movie page alone, not for a page from elsewhere that
  // happens to be in the box.
  if (job->initiator() != QUrl(QString::fromLatin1(kMovieOrigin))) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  if (path.startsWith(QLatin1String(kRuffleFilesPath))) {
    ServeFile(job, path.mid(int(sizeof(kRuffleFilesPath)) - 1));
    return;
  }
  if (path == QLatin1String(kFetchPath)) {
    ServeFetch(job, FetchTarget(url));
    return;
  }
  job->fail(QWebEngineUrlRequestJob::UrlNotFound);
}

void MovieScheme::ServeFile(QWebEngineUrlRequestJob* job, const QString& name) {
  if (!PlainFileName(name) || ruffle_folder_.isEmpty()) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  auto* file = new QFile(QDir(ruffle_folder_).filePath(name), job);
  if (!file->open(QIODevice::ReadOnly)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  job->reply(TypeOfFile(name), file);
}

void MovieScheme::ServeFetch(QWebEngineUrlRequestJob* job, const QString& target) {
  const QUrl address(target, QUrl::StrictMode);
  MovieFetch* fetch = nullptr;
  if (first_ != nullptr && address == first_->Address()) {
    fetch = first_;  // the movie's own bytes, already on their way
    first_ = nullptr;
  } else {
    fetch = new MovieFetch(network_, address, MovieFetch::Rule::kMovie);
  }
  // The exchange lasts as long as the page's request: when the page goes,
  // so does the job, and the fetch is called off.
  new MovieRequest(job, fetch, this);
}

}  // namespace pindrel
