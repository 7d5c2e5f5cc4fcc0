#include "foundation/gui/flash/movie_fetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace pindrel {

namespace {

// How often the clocks are looked at: well under every limit, rarely enough
// to cost nothing.
constexpr int kClockTickMs = 250;

int tick_for(const TransferLimits& limits) {
  const auto shortest = std::min({limits.connect_timeout, limits.idle_timeout, limits.low_speed_window});
  return static_cast<int>(std::clamp<long long>(shortest.count() / 4, 1, kClockTickMs));
}

}  // namespace

bool MovieFetch::allowed(const QUrl& address) {
  if (!address.isValid() || address.isRelative() || address.host().isEmpty()) return false;
  const QString scheme = address.scheme();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

MovieFetch::MovieFetch(QNetworkAccessManager& manager, const QUrl& address, const TransferLimits& limits,
                       QObject* parent)
    : QObject(parent), address_(address), limits_(limits) {
  if (!allowed(address)) {
    end_ = End::kRefused;
    body_.finish(false);
    QMetaObject::invokeMethod(this, [this] { emit ended(end_); }, Qt::QueuedConnection);
    return;
  }
  QNetworkRequest request(address);
  // None of the program's cookies, and none kept from the answer.
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(static_cast<int>(limits.max_redirects));
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setTransferTimeout(0);  // the clocks below are ours

  reply_ = manager.get(request);
  reply_->setParent(this);
  since_start_.start();
  // The connect clock runs until the request has gone out on a connection
  // (for https: after the TLS handshake); then the idle clock takes over.
  connect(reply_, &QNetworkReply::requestSent, this, [this] {
    if (!connected_) {
      connected_ = true;
      since_byte_.start();
    }
  });
  connect(reply_, &QNetworkReply::metaDataChanged, this, &MovieFetch::on_head);
  connect(reply_, &QNetworkReply::readyRead, this, [this] {
    on_head();
    body_.append(reply_->readAll());
    emit body_arrived();
  });
  connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 got, qint64) { on_progress(got); });
  connect(reply_, &QNetworkReply::finished, this, &MovieFetch::on_finished);
  connect(&clock_, &QTimer::timeout, this, &MovieFetch::check_clocks);
  clock_.start(tick_for(limits));
}

MovieFetch::~MovieFetch() {
  if (reply_ != nullptr) {
    reply_->disconnect(this);
    reply_->abort();
  }
}

int MovieFetch::status() const {
  return reply_ != nullptr ? reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}

QByteArray MovieFetch::content_type() const {
  return reply_ != nullptr ? reply_->rawHeader("Content-Type") : QByteArray();
}

void MovieFetch::abort() { finish(End::kAborted); }

void MovieFetch::on_head() {
  if (answered_ || reply_ == nullptr) return;
  const int code = status();
  // A redirection's own head is not the answer; QNetworkAccessManager
  // follows it and reports the next.
  if (code == 0 || (code >= 300 && code < 400 && reply_->hasRawHeader("Location"))) return;
  answered_ = true;
  if (!connected_) {
    connected_ = true;
    since_byte_.start();
  }
  emit head_arrived();
}

void MovieFetch::on_progress(qint64 received) {
  if (received <= received_) return;
  received_ = received;
  since_byte_.start();
  if (!window_open_) {
    // The first low-speed window opens with the first byte.
    window_open_ = true;
    window_.start();
    window_start_bytes_ = 0;
  }
}

void MovieFetch::check_clocks() {
  if (end_ != End::kRunning) return;
  if (!connected_) {
    if (since_start_.elapsed() >= limits_.connect_timeout.count()) finish(End::kConnectTimeout);
    return;
  }
  if (since_byte_.elapsed() >= limits_.idle_timeout.count()) {
    finish(End::kIdleTimeout);
    return;
  }
  if (window_open_ && window_.elapsed() >= limits_.low_speed_window.count()) {
    if (static_cast<std::size_t>(received_ - window_start_bytes_) < limits_.low_speed_bytes) {
      finish(End::kTooSlow);
      return;
    }
    window_.start();
    window_start_bytes_ = received_;
  }
}

void MovieFetch::on_finished() {
  if (end_ != End::kRunning) return;
  on_head();
  body_.append(reply_->readAll());
  // An answer with an error status (404, 500, ...) is still a whole
  // exchange; QNetworkReply reports it as an error of its own.
  const QNetworkReply::NetworkError error = reply_ != nullptr ? reply_->error() : QNetworkReply::UnknownNetworkError;
  const bool status_error = answered_ && ((error >= QNetworkReply::ContentAccessDenied &&
                                           error <= QNetworkReply::UnknownContentError) ||
                                          (error >= QNetworkReply::InternalServerError &&
                                           error <= QNetworkReply::UnknownServerError));
  finish(error == QNetworkReply::NoError || status_error ? End::kComplete : End::kNetworkError);
}

void MovieFetch::finish(End why) {
  if (end_ != End::kRunning) return;
  end_ = why;
  clock_.stop();
  body_.finish(why == End::kComplete);
  if (why != End::kComplete && why != End::kNetworkError && reply_ != nullptr) {
    // abort() emits finished() again; this object has already ended.
    reply_->abort();
  }
  emit ended(why);
}

}  // namespace pindrel
