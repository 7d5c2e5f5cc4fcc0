// One GET that a Flash movie in the browser box asks of the program: its own
// bytes, its sounds, whatever it loads. The page's cross-origin rules do not
// apply (Flash fetched across hosts), so the program fetches in its place,
// with the rules of this file instead:
//
//   - only absolute http:// and https:// addresses, and only GET; anything
//     else is refused before a byte goes out;
//   - no cookies, neither the program's nor any the answer sets;
//   - the connect, idle and low-speed limits of net/transfer_limits.h, but no
//     body cap and no overall deadline: a sound streams as long as it lasts,
//     and its page going away ends it;
//   - streamed: the reply is a sequential QIODevice that the caller reads as
//     bytes arrive, and never blocks the GUI thread.
//
//   auto* f = new MovieFetch(manager, QUrl("http://127.0.0.1:8080/a.mp3"), limits, parent);
//   connect(f, &MovieFetch::head_arrived, ...);  // status and type known
//   f->body()->read(...);                        // the body as it comes
#pragma once

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "foundation/gui/flash/stream_pipe.h"
#include "net/transfer_limits.h"

class QNetworkAccessManager;

namespace pindrel {

class MovieFetch : public QObject {
  Q_OBJECT

 public:
  enum class End {
    kRunning,
    kComplete,        // the body arrived whole
    kRefused,         // not a GET of an http(s) address: never sent
    kNetworkError,    // refused connection, reset, TLS failure, ...
    kConnectTimeout,  // the connection was not up within connect_timeout
    kIdleTimeout,     // nothing arrived for idle_timeout
    kTooSlow,         // a low-speed window closed with too few bytes
    kAborted,         // the owner gave up
  };

  // True for a valid absolute http:// or https:// address with a host.
  static bool allowed(const QUrl& address);

  // Starts the GET. Refused addresses give a fetch that has ended with
  // kRefused (and emits ended() from the event loop, as every other end).
  MovieFetch(QNetworkAccessManager& manager, const QUrl& address, const TransferLimits& limits,
             QObject* parent = nullptr);
  ~MovieFetch() override;

  const QUrl& address() const { return address_; }
  // The body as it arrives, readable from any one thread; it ends when the
  // exchange ends, cut short (a read gives -1) unless it ended complete.
  StreamPipe* body() { return &body_; }
  // The answer's status code (0 before the answer, or without one) and its
  // Content-Type as sent.
  int status() const;
  QByteArray content_type() const;
  bool answered() const { return answered_; }
  End end() const { return end_; }
  qint64 received() const { return received_; }

  void abort();

 signals:
  // The final answer's head arrived (after any redirections).
  void head_arrived();
  // Body bytes are waiting in reply().
  void body_arrived();
  void ended(pindrel::MovieFetch::End why);

 private:
  void on_head();
  void on_progress(qint64 received);
  void on_finished();
  void check_clocks();
  void finish(End why);

  QUrl address_;
  TransferLimits limits_;
  StreamPipe body_;
  QPointer<QNetworkReply> reply_;
  bool connected_ = false;
  bool answered_ = false;
  End end_ = End::kRunning;
  qint64 received_ = 0;

  QTimer clock_;  // ticks while the exchange runs
  QElapsedTimer since_start_;
  QElapsedTimer since_byte_;  // since the last byte, or since the connection was up
  bool window_open_ = false;
  QElapsedTimer window_;
  qint64 window_start_bytes_ = 0;
};

}  // namespace pindrel
