#include "browser/movie_fetch.h"

#include <QList>

#include "browser/movie_network.h"
#include "browser/movie_origin.h"
#include "browser/sound_sniff.h"

namespace pindrel {

namespace {

// The value of the last `name` field in a raw header block.
QByteArray HeaderField(const std::string& block, const char* name) {
  QByteArray value;
  const QByteArray wanted = QByteArray(name).toLower() + ':';
  for (const QByteArray& line : QByteArray::fromStdString(block).split('\n')) {
    const QByteArray trimmed = line.trimmed();
    if (trimmed.toLower().startsWith(wanted)) value = trimmed.mid(wanted.size()).trimmed();
  }
  return value;
}

}  // namespace

bool MovieFetch::Allowed(const QUrl& address) { return !OriginOf(address).isEmpty(); }

MovieFetch::MovieFetch(MovieNetwork& network, const QUrl& address, Rule rule, QObject* parent)
    : QObject(parent), network_(network), network_alive_(&network), address_(address), rule_(rule),
      body_(new StreamPipe(this)) {
  connect(body_, &StreamPipe::Drained, this, [this] {
    if (paused_ && in_pool_ && network_alive_ != nullptr) {
      paused_ = false;
      network_.Pool().Resume(id_);
    }
  }, Qt::QueuedConnection);
  if (!Allowed(address)) {
    QMetaObject::invokeMethod(this, [this] { Finish(TransferEnd::kBadAddress); }, Qt::QueuedConnection);
    return;
  }
  StartHop(address);
}

MovieFetch::~MovieFetch() {
  // A body handed on outlives this fetch: its reader sees it end.
  if (body_ != nullptr && end_ == TransferEnd::kNotEnded) body_->Finish(false);
  if (in_pool_ && network_alive_ != nullptr) network_.Pool().Cancel(id_);
}

StreamPipe* MovieFetch::HandBodyTo(QObject* owner) {
  if (body_ != nullptr) body_->setParent(owner);
  return body_;
}

void MovieFetch::StartHop(const QUrl& address) {
  hop_ = address;
  stage_ = Stage::kWaitingHead;
  StreamedGetRequest r;
  r.url = address.toString(QUrl::FullyEncoded).toStdString();
  r.key = OriginOf(address).toStdString();
  // The address the user gave may lead anywhere; the movie's fetches only
  // where its own address may reach.
  r.reachable = rule_ == Rule::kUserAddress ? AddressClass::kLocal : network_.MovieClass();
  id_ = network_.Pool().Add(std::move(r), this);
  in_pool_ = true;
  paused_ = false;
}

void MovieFetch::OnHead(int status, const std::string& head, AddressClass peer) {
  if (!Running()) return;
  const QByteArray location = HeaderField(head, "Location");
  if (status >= 300 && status < 400 && !location.isEmpty()) {
    // Followed by hand: the next hop is a new GET, judged on its own.
    const QUrl next = hop_.resolved(QUrl::fromEncoded(location));
    network_.Pool().Cancel(id_);
    in_pool_ = false;
    if (++hops_ > network_.Limits().max_redirects) {
      QMetaObject::invokeMethod(this, [this] { Finish(TransferEnd::kTooManyRedirects); }, Qt::QueuedConnection);
    } else if (!Allowed(next)) {
      QMetaObject::invokeMethod(this, [this] { Finish(TransferEnd::kRefusedRedirect); }, Qt::QueuedConnection);
    } else {
      StartHop(next);
    }
    return;
  }
  status_ = status;
  content_type_ = HeaderField(head, "Content-Type");
  peer_ = peer;
  if (rule_ == Rule::kUserAddress || OriginOf(hop_) == network_.MovieOrigin()) {
    Admit();
    return;
  }
  stage_ = Stage::kSniffing;
  Judge(false);
}

bool MovieFetch::OnBody(const char* data, std::size_t n) {
  if (!Running() || body_ == nullptr) return true;  // nobody reads: let it go
  if (!body_->Append(data, qsizetype(n))) {
    if (stage_ == Stage::kAskingPolicy) {
      // Nothing of it has reached anyone: drop it and ask again later,
      // rather than hold a place the policy itself may be waiting for.
      network_.Pool().Cancel(id_);
      in_pool_ = false;
      body_->Clear();
      ask_again_ = true;
      return true;
    }
    paused_ = true;
    return false;
  }
  if (stage_ == Stage::kSniffing) Judge(false);
  if (answered_) SignalBody();
  return true;
}

void MovieFetch::OnEnd(TransferEnd end) {
  in_pool_ = false;
  transfer_end_ = end;
  if (!Running()) return;
  if (stage_ == Stage::kSniffing && end == TransferEnd::kCompleted) Judge(true);
  if (stage_ == Stage::kAdmitted || end != TransferEnd::kCompleted) Finish(end);
  // kAskingPolicy with the whole body in hand: the policy ends it.
}

// An answer from another origin: a sound passes; anything else needs the
// policy of its origin.
void MovieFetch::Judge(bool body_ended) {
  const QByteArray first = body_ != nullptr ? body_->Front(kSoundSniffBytes) : QByteArray();
  switch (SniffSound(content_type_, first, body_ended)) {
    case SoundSniff::kNeedMore:
      return;
    case SoundSniff::kSound:
      Admit();
      return;
    case SoundSniff::kNotSound:
      break;
  }
  stage_ = Stage::kAskingPolicy;
  network_.AskPolicy(OriginOf(hop_), this, [this](bool admits) {
    if (!Running() || stage_ != Stage::kAskingPolicy) return;
    if (!admits) {
      Finish(TransferEnd::kClosedAddress);
      return;
    }
    if (ask_again_) {
      ask_again_ = false;
      StartHop(hop_);  // judged again when it answers: the policy is known now
      return;
    }
    Admit();
    if (transfer_end_ != TransferEnd::kNotEnded) Finish(transfer_end_);
  });
}

void MovieFetch::Admit() {
  stage_ = Stage::kAdmitted;
  answered_ = true;
  // Signals leave from the event loop: the caller may be inside libcurl.
  QMetaObject::invokeMethod(this, [this] { emit HeadArrived(); }, Qt::QueuedConnection);
  if (body_ != nullptr && body_->bytesAvailable() > 0) SignalBody();
}

void MovieFetch::SignalBody() {
  if (body_signal_queued_) return;
  body_signal_queued_ = true;
  QMetaObject::invokeMethod(this, [this] {
    body_signal_queued_ = false;
    emit BodyArrived();
  }, Qt::QueuedConnection);
}

void MovieFetch::Finish(TransferEnd end) {
  if (!Running()) return;
  end_ = end;
  if (in_pool_ && network_alive_ != nullptr) network_.Pool().Cancel(id_);
  in_pool_ = false;
  if (end != TransferEnd::kCompleted) answered_ = answered_ && stage_ == Stage::kAdmitted;
  if (body_ != nullptr) {
    // Bytes of an answer the rule did not admit never reach anyone.
    if (stage_ == Stage::kAdmitted) {
      body_->Finish(end == TransferEnd::kCompleted);
    } else {
      body_->Abandon();
    }
  }
  QMetaObject::invokeMethod(this, [this] { emit Ended(); }, Qt::QueuedConnection);
}

}  // namespace pindrel
