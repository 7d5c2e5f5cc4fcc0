/*
 * Runs a page's streamed GETs on the GUI event loop and keeps, per origin, whether its policy file
 * admits the current movie. The pool's socket and timer requests become notifiers and a
 * single-shot timer that call back into the pool. AskPolicy starts at most one PolicyFetch per
 * origin and queues its callers. The fetch reports through the event loop to PolicyRead, which
 * records the answer for later asks and calls the waiting callbacks.
 */
#include "browser/movie_network.h"

#include <QSocketNotifier>

#include "browser/cross_domain_policy.h"
#include "browser/movie_origin.h"

namespace pindrel {

// One policy file on its way: its answer must be a 200 (a redirection is
// not followed: the file belongs to the origin itself) of at most
// kMaxPolicyBytes.
class MovieNetwork::PolicyFetch : public StreamedGetOwner {
 public:
  // The policy is fetched under the movie's own address class and through the same pool, keyed by
  // the origin like the movie's fetches.
  PolicyFetch(MovieNetwork& network, QString origin) : network_(network), origin_(std::move(origin)) {
    StreamedGetRequest r;
    r.url = PolicyAddressOf(origin_).toString(QUrl::FullyEncoded).toStdString();
    r.key = origin_.toStdString();
    r.reachable = network.class_;
    id_ = network.Pool().Add(std::move(r), this);
  }
  ~PolicyFetch() override {
    if (!done_) network_.Pool().Cancel(id_);
  }

  void OnHead(int status, const std::string&, AddressClass) override {
    // Any status but 200, a redirection included, denies at once, and done_ then turns later body
    // and end calls into no-ops.
    if (status != 200) Deny();
  }
  bool OnBody(const char* data, std::size_t n) override {
    if (done_) return true;
    // The size is checked before appending, so body_ never grows past kMaxPolicyBytes.
    if (body_.size() + qsizetype(n) > kMaxPolicyBytes) {
      Deny();
      return true;
    }
    body_.append(data, qsizetype(n));
    return true;
  }
  void OnEnd(TransferEnd end) override {
    if (done_) return;
    if (end != TransferEnd::kCompleted) {
      Deny();
      return;
    }
    done_ = true;
    const bool admits = CrossDomainPolicyAdmits(
        body_, {network_.movie_host_, network_.movie_secure_}, origin_.startsWith(QLatin1String("https:")));
    Report(admits);
  }

 private:
  void Deny() {
    if (done_) return;
    done_ = true;
    network_.Pool().Cancel(id_);
    Report(false);
  }
  // From the event loop: the caller may be inside libcurl.
  void Report(bool admits) {
    QMetaObject::invokeMethod(
        &network_, [n = &network_, o = origin_, admits] { n->PolicyRead(o, admits); }, Qt::QueuedConnection);
  }

  MovieNetwork& network_;
  QString origin_;
  StreamedGetPool::Id id_ = 0;
  QByteArray body_;
  bool done_ = false;
};

MovieNetwork::MovieNetwork(const TransferLimits& limits, QObject* parent)
    : QObject(parent), limits_(limits) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { pool_->OnTimer(); });
  StreamedGetDriver& driver = *this;
  // The pool gets this object as its driver through the private base, so its socket and timer
  // requests land in WatchSocket and SetTimer.
  pool_ = std::make_unique<StreamedGetPool>(limits, StreamedGetQueueLimits{kPerOrigin, kPerPage}, driver);
}

MovieNetwork::~MovieNetwork() {
  // Policies go before the pool because each unfinished PolicyFetch cancels its id in the pool
  // when destroyed.
  policies_.clear();  // their fetches first
  pool_.reset();
  for (auto& [socket, pair] : sockets_) {
    delete pair.first;
    delete pair.second;
  }
}

void MovieNetwork::SetMovie(const QUrl& loaded_from, AddressClass served_by) {
  origin_ = OriginOf(loaded_from);
  class_ = served_by;
  movie_host_ = loaded_from.host();
  movie_secure_ = loaded_from.scheme().toLower() == QLatin1String("https");
  policies_.clear();
}

void MovieNetwork::AskPolicy(const QString& origin, QObject* context, std::function<void(bool)> done) {
  Policy& p = policies_[origin];
  if (p.known) {
    QMetaObject::invokeMethod(
        context, [done = std::move(done), admits = p.admits] { done(admits); }, Qt::QueuedConnection);
    return;
  }
  p.waiting.emplace_back(context, std::move(done));
  if (p.fetch == nullptr) p.fetch = std::make_unique<PolicyFetch>(*this, origin);
}

void MovieNetwork::PolicyRead(const QString& origin, bool admits) {
  const auto it = policies_.find(origin);
  // A report for an origin already known, or no longer listed after SetMovie, is dropped.
  if (it == policies_.end() || it->second.known) return;
  Policy& p = it->second;
  p.known = true;
  p.admits = admits;
  // The list is moved out before any callback runs, since a callback may change policies_ and so
  // invalidate p.
  auto waiting = std::move(p.waiting);
  p.waiting.clear();
  for (auto& [context, done] : waiting)
    if (context != nullptr) done(admits);
}

void MovieNetwork::WatchSocket(int socket, bool read, bool write) {
  auto it = sockets_.find(socket);
  if (!read && !write) {
    if (it == sockets_.end()) return;
    // Possibly from inside one of the notifiers' own signals.
    for (QSocketNotifier* n : {it->second.first, it->second.second}) {
      // Each notifier is disabled first, so no further activation reaches the pool before the
      // deferred delete.
      n->setEnabled(false);
      n->deleteLater();
    }
    sockets_.erase(it);
    return;
  }
  if (it == sockets_.end()) {
    auto* r = new QSocketNotifier(socket, QSocketNotifier::Read, this);
    auto* w = new QSocketNotifier(socket, QSocketNotifier::Write, this);
    connect(r, &QSocketNotifier::activated, this, [this, socket] { pool_->OnSocket(socket, true, false); });
    connect(w, &QSocketNotifier::activated, this, [this, socket] { pool_->OnSocket(socket, false, true); });
    it = sockets_.emplace(socket, std::make_pair(r, w)).first;
  }
  it->second.first->setEnabled(read);
  it->second.second->setEnabled(write);
}

void MovieNetwork::SetTimer(long ms) {
  if (ms < 0) {
    timer_.stop();
  } else {
    // The wait is capped at 60 000 ms, which keeps the cast to int in range; a longer wait fires
    // OnTimer after a minute instead.
    timer_.start(static_cast<int>(std::min<long>(ms, 60'000)));
  }
}

}  // namespace pindrel
