#include "browser/box_page.h"

#include <QDir>
#include <QFile>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <cstdio>

#include "browser/movie_fetch.h"
#include "browser/movie_page.h"
#include "browser/movie_request.h"
#include "browser/movie_scheme.h"

namespace pindrel {

namespace {

// "application/x-shockwave-flash", with any parameters, in any case.
bool FlashType(const QByteArray& content_type) {
  const QByteArray type = content_type.split(';').front().trimmed().toLower();
  return type == "application/x-shockwave-flash";
}

// The three signatures of a SWF: uncompressed, zlib, LZMA.
bool FlashSignature(const QByteArray& first) {
  return first.startsWith("FWS") || first.startsWith("CWS") || first.startsWith("ZWS");
}

}  // namespace

BoxPage* BoxPage::Create(const QString& ruffle_folder, QObject* parent) {
  MovieScheme::RegisterScheme();
  auto* profile = new QWebEngineProfile();  // no storage name: memory only
  profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  auto* scheme = new MovieScheme(ruffle_folder, profile);
  profile->installUrlSchemeHandler(kMovieScheme, scheme);
  auto* page = new BoxPage(profile, scheme, parent);
  // The profile goes after the page: page children are deleted once the
  // page's own destructor has run.
  profile->setParent(page);
  return page;
}

BoxPage::BoxPage(QWebEngineProfile* profile, MovieScheme* scheme, QObject* parent)
    : QWebEnginePage(profile, parent), scheme_(scheme) {
  log_ = !qEnvironmentVariableIsEmpty("PINDREL_WEB_LOG");
  // The listen window's player starts by itself, as the platform's browser
  // box lets a page start its audio without a click.
  settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
}

BoxPage::~BoxPage() {
  // Every fetch before the network it runs on (the scheme handler's): the
  // probe here, the movie's own under the profile's scheme handler. Nothing
  // goes out after this.
  qDeleteAll(findChildren<MovieRequest*>());
  qDeleteAll(findChildren<MovieFetch*>());
}

void BoxPage::Open(const QUrl& address) {
  if (probe_ != nullptr) probe_->deleteLater();
  probe_ = nullptr;
  messages_.clear();
  if (!MovieFetch::Allowed(address)) {
    load(address);
    return;
  }
  // The address is asked for once, here; what it answers decides how the
  // view shows it.
  probe_ = new MovieFetch(scheme_->Network(), address, MovieFetch::Rule::kUserAddress, this);
  connect(probe_, &MovieFetch::HeadArrived, this, &BoxPage::Decide);
  connect(probe_, &MovieFetch::BodyArrived, this, &BoxPage::Decide);
  connect(probe_, &MovieFetch::Ended, this, &BoxPage::Decide);
}

void BoxPage::Decide() {
  MovieFetch* probe = probe_;
  if (probe == nullptr || sender() != probe) return;
  const bool ended = !probe->Running();
  const bool ok = probe->Answered() && probe->Status() >= 200 && probe->Status() <= 299;
  bool movie = false;
  if (ok && FlashType(probe->ContentType())) {
    movie = true;
  } else if (ok) {
    const QByteArray first = probe->Body()->Front(3);
    if (first.size() < 3 && !ended) return;  // too few bytes to tell yet
    movie = FlashSignature(first);
  } else if (!probe->Answered() && !ended) {
    return;  // no answer yet
  }
  probe_ = nullptr;
  probe->disconnect(this);
  if (movie) {
    scheme_->SetMovie(probe->Address(), probe);
    load(MoviePageAddress());
  } else {
    // An ordinary page (or no answer at all): the view loads it itself and
    // shows what a browser shows.
    probe->deleteLater();
    load(probe->Address());
  }
}

void BoxPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                       const QString&) {
  if (messages_.size() >= kKeptMessages) messages_.removeFirst();
  messages_.append(message);
  if (log_) std::fprintf(stderr, "pindrel web: %s\n", message.toLocal8Bit().constData());
}

QString FindRuffleFolder(const QString& module_folder, const QString& installed_path,
                           const QString& configured_folder) {
  const QDir module(module_folder);
  const QStringList folders{module.filePath(QStringLiteral("ruffle")), QDir::cleanPath(module.filePath(installed_path)),
                            configured_folder};
  for (const QString& folder : folders)
    if (!folder.isEmpty() && QFile::exists(QDir(folder).filePath(QStringLiteral("ruffle.js")))) return folder;
  return {};
}

}  // namespace pindrel
