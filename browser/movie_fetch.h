// One GET that a Flash movie in the browser box asks of the program, or the
// first GET of the address the box was given. The page's cross-origin rules
// do not reach these (Flash fetched across hosts), so the program fetches in
// the page's place, under Flash's own rule instead (kMovie):
//
//   - the movie's origin is the scheme, host and port of the address it was
//     finally loaded from (MovieNetwork::set_movie); an answer from that
//     origin is the movie's;
//   - an answer from any other origin reaches the movie only when it is a
//     sound (sound_sniff.h: an audio type, or a body that begins like an MP3),
//     or when that origin's /crossdomain.xml admits the movie's host
//     (cross_domain_policy.h); it is judged on its head and first bytes,
//     which are held back until then; anything else is refused before a byte
//     of it reaches the page, and the page sees a failed load;
//   - every redirection is followed by hand, and its target judged again;
//   - connections open only to addresses the movie's own may reach (public
//     to public, private to private and public, local to anything:
//     net/address_class.h), checked on the address each connection opens;
//   - only absolute http:// and https:// addresses, GET, no cookies, the
//     connect, idle and low-speed limits of net/transfer_limits.h but no body
//     cap and no deadline: a sound streams as long as it lasts;
//   - the body streams through a StreamPipe of a few MiB: when the reader
//     lags, the transfer pauses until it has read.
//
// The box's first GET of the address it was given (kUserAddress) is the
// user's own: it follows redirections to any http(s) host and address.
//
//   auto* f = new MovieFetch(network, QUrl("http://127.0.0.1:8080/a.mp3"), MovieFetch::Rule::kMovie, parent);
//   connect(f, &MovieFetch::head_arrived, ...);  // admitted: status and type known
//   f->body()->read(...);                        // the body as it comes
#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

#include "browser/stream_pipe.h"
#include "net/address_class.h"
#include "net/streamed_get_pool.h"
#include "net/transfer_end.h"

namespace pindrel {

class MovieNetwork;

class MovieFetch : public QObject, private StreamedGetOwner {
  Q_OBJECT

 public:
  enum class Rule { kUserAddress, kMovie };

  // True for a valid absolute http:// or https:// address with a host.
  static bool Allowed(const QUrl& address);

  // Starts the GET. A refused address gives a fetch that ends with
  // kBadAddress (from the event loop, as every end) without sending.
  MovieFetch(MovieNetwork& network, const QUrl& address, Rule rule, QObject* parent = nullptr);
  ~MovieFetch() override;

  const QUrl& Address() const { return address_; }
  // Where the answer came from, after redirections.
  const QUrl& FinalAddress() const { return hop_; }
  // The class of the address that answered.
  AddressClass AnsweredBy() const { return peer_; }
  // The body as it arrives, readable from any one thread; it ends when the
  // exchange ends, cut short (a read gives -1) unless it ended complete.
  // Null once an owner it was handed to has deleted it.
  StreamPipe* Body() { return body_; }
  // Gives the body to `owner` (a web engine request job), which may read it
  // for as long as it lives, on the engine's IO thread: the pipe then goes
  // with its owner, never with this fetch. This fetch feeds it while both
  // live; going first, it ends the body cut short.
  StreamPipe* HandBodyTo(QObject* owner);
  // The answer's status (0 before it is admitted) and Content-Type.
  int Status() const { return answered_ ? status_ : 0; }
  QByteArray ContentType() const { return content_type_; }
  // The answer's head came and the rule admitted it.
  bool Answered() const { return answered_; }
  // kNotEnded while it runs; kClosedAddress when the rule refused the
  // answer or the address.
  TransferEnd End() const { return end_; }
  bool Running() const { return end_ == TransferEnd::kNotEnded; }

 signals:
  // The final answer's head arrived and was admitted.
  void HeadArrived();
  // Body bytes are waiting in body().
  void BodyArrived();
  void Ended();

 private:
  enum class Stage { kWaitingHead, kSniffing, kAskingPolicy, kAdmitted };

  void StartHop(const QUrl& address);
  void OnHead(int status, const std::string& head, AddressClass peer) override;
  bool OnBody(const char* data, std::size_t n) override;
  void OnEnd(TransferEnd end) override;
  void Judge(bool body_ended);
  void Admit();
  void Finish(TransferEnd end);
  void SignalBody();

  MovieNetwork& network_;
  QPointer<MovieNetwork> network_alive_;
  QUrl address_;
  QUrl hop_;
  Rule rule_;
  int hops_ = 0;
  StreamedGetPool::Id id_ = 0;
  bool in_pool_ = false;
  bool paused_ = false;
  Stage stage_ = Stage::kWaitingHead;
  QPointer<StreamPipe> body_;
  int status_ = 0;
  QByteArray content_type_;
  AddressClass peer_ = AddressClass::kLocal;
  bool answered_ = false;
  TransferEnd transfer_end_ = TransferEnd::kNotEnded;  // the network's
  TransferEnd end_ = TransferEnd::kNotEnded;            // this fetch's
  bool body_signal_queued_ = false;
  // The answer filled the pipe while its origin's policy was on its way: the
  // transfer gave its place in the queue up (the policy may wait behind it)
  // and is asked again once the policy admits the movie.
  bool ask_again_ = false;
};

}  // namespace pindrel
