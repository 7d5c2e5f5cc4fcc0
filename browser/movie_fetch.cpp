#include "browser/movie_fetch.h"

#include <QList>

#include "browser/movie_network.h"
#include "browser/movie_origin.h"
#include "browser/sound_sniff.h"

namespace pindrel {

namespace {

// The value of the last `name` field in a raw header block.
QByteArray header_field(const std::string& block, const char* name) {
  QByteArray value;
  const QByteArray wanted = QByteArray(name).toLower() + ':';
  for (const QByteArray& line : QByteArray::fromStdString(block).split('\n')) {
    const QByteArray trimmed = line.trimmed();
    if (trimmed.toLower().startsWith(wanted)) value = trimmed.mid(wanted.size()).trimmed();
  }
  return value;
}

}  // namespace

bool MovieFetch::allowed(const QUrl& address) { return !origin_of(address).isEmpty(); }

MovieFetch::MovieFetch(MovieNetwork& network, const QUrl& address, Rule rule, QObject* parent)
    : QObject(parent), network_(network), network_alive_(&network), address_(address), rule_(rule),
      body_(new StreamPipe(this)) {
  connect(body_, &StreamPipe::drained, this, [this] {
    if (paused_ && in_pool_ && network_alive_ != nullptr) {
      paused_ = false;
      network_.pool().resume(id_);
    }
  }, Qt::QueuedConnection);
  if (!allowed(address)) {
    QMetaObject::invokeMethod(this, [this] { finish(TransferEnd::kBadAddress); }, Qt::QueuedConnection);
    return;
  }
  start_hop(address);
}

MovieFetch::~MovieFetch() {
  // A body handed on outlives this fetch: its reader sees it end.
  if (body_ != nullptr && end_ == TransferEnd::kNotEnded) body_->finish(false);
  if (in_pool_ && network_alive_ != nullptr) network_.pool().cancel(id_);
}

StreamPipe* MovieFetch::hand_body_to(QObject* owner) {
  if (body_ != nullptr) body_->setParent(owner);
  return body_;
}

void MovieFetch::start_hop(const QUrl& address) {
  hop_ = address;
  stage_ = Stage::kWaitingHead;
  StreamedGetRequest r;
  r.url = address.toString(QUrl::FullyEncoded).toStdString();
  r.key = origin_of(address).toStdString();
  // The address the user gave may lead anywhere; the movie's fetches only
  // where its own address may reach.
  r.reachable = rule_ == Rule::kUserAddress ? AddressClass::kLocal : network_.movie_class();
  id_ = network_.pool().add(std::move(r), this);
  in_pool_ = true;
  paused_ = false;
}

void MovieFetch::on_head(int status, const std::string& head, AddressClass peer) {
  if (!running()) return;
  const QByteArray location = header_field(head, "Location");
  if (status >= 300 && status < 400 && !location.isEmpty()) {
    // Followed by hand: the next hop is a new GET, judged on its own.
    const QUrl next = hop_.resolved(QUrl::fromEncoded(location));
    network_.pool().cancel(id_);
    in_pool_ = false;
    if (++hops_ > network_.limits().max_redirects) {
      QMetaObject::invokeMethod(this, [this] { finish(TransferEnd::kTooManyRedirects); }, Qt::QueuedConnection);
    } else if (!allowed(next)) {
      QMetaObject::invokeMethod(this, [this] { finish(TransferEnd::kRefusedRedirect); }, Qt::QueuedConnection);
    } else {
      start_hop(next);
    }
    return;
  }
  status_ = status;
  content_type_ = header_field(head, "Content-Type");
  peer_ = peer;
  if (rule_ == Rule::kUserAddress || origin_of(hop_) == network_.movie_origin()) {
    admit();
    return;
  }
  stage_ = Stage::kSniffing;
  judge(false);
}

bool MovieFetch::on_body(const char* data, std::size_t n) {
  if (!running() || body_ == nullptr) return true;  // nobody reads: let it go
  if (!body_->append(data, qsizetype(n))) {
    if (stage_ == Stage::kAskingPolicy) {
      // Nothing of it has reached anyone: drop it and ask again later,
      // rather than hold a place the policy itself may be waiting for.
      network_.pool().cancel(id_);
      in_pool_ = false;
      body_->clear();
      ask_again_ = true;
      return true;
    }
    paused_ = true;
    return false;
  }
  if (stage_ == Stage::kSniffing) judge(false);
  if (answered_) signal_body();
  return true;
}

void MovieFetch::on_end(TransferEnd end) {
  in_pool_ = false;
  transfer_end_ = end;
  if (!running()) return;
  if (stage_ == Stage::kSniffing && end == TransferEnd::kCompleted) judge(true);
  if (stage_ == Stage::kAdmitted || end != TransferEnd::kCompleted) finish(end);
  // kAskingPolicy with the whole body in hand: the policy ends it.
}

// An answer from another origin: a sound passes; anything else needs the
// policy of its origin.
void MovieFetch::judge(bool body_ended) {
  const QByteArray first = body_ != nullptr ? body_->front(kSoundSniffBytes) : QByteArray();
  switch (sniff_sound(content_type_, first, body_ended)) {
    case SoundSniff::kNeedMore:
      return;
    case SoundSniff::kSound:
      admit();
      return;
    case SoundSniff::kNotSound:
      break;
  }
  stage_ = Stage::kAskingPolicy;
  network_.ask_policy(origin_of(hop_), this, [this](bool admits) {
    if (!running() || stage_ != Stage::kAskingPolicy) return;
    if (!admits) {
      finish(TransferEnd::kClosedAddress);
      return;
    }
    if (ask_again_) {
      ask_again_ = false;
      start_hop(hop_);  // judged again when it answers: the policy is known now
      return;
    }
    admit();
    if (transfer_end_ != TransferEnd::kNotEnded) finish(transfer_end_);
  });
}

void MovieFetch::admit() {
  stage_ = Stage::kAdmitted;
  answered_ = true;
  // Signals leave from the event loop: the caller may be inside libcurl.
  QMetaObject::invokeMethod(this, [this] { emit head_arrived(); }, Qt::QueuedConnection);
  if (body_ != nullptr && body_->bytesAvailable() > 0) signal_body();
}

void MovieFetch::signal_body() {
  if (body_signal_queued_) return;
  body_signal_queued_ = true;
  QMetaObject::invokeMethod(this, [this] {
    body_signal_queued_ = false;
    emit body_arrived();
  }, Qt::QueuedConnection);
}

void MovieFetch::finish(TransferEnd end) {
  if (!running()) return;
  end_ = end;
  if (in_pool_ && network_alive_ != nullptr) network_.pool().cancel(id_);
  in_pool_ = false;
  if (end != TransferEnd::kCompleted) answered_ = answered_ && stage_ == Stage::kAdmitted;
  if (body_ != nullptr) {
    // Bytes of an answer the rule did not admit never reach anyone.
    if (stage_ == Stage::kAdmitted) {
      body_->finish(end == TransferEnd::kCompleted);
    } else {
      body_->abandon();
    }
  }
  QMetaObject::invokeMethod(this, [this] { emit ended(); }, Qt::QueuedConnection);
}

}  // namespace pindrel
