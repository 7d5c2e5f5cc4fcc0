// The network side of one browser page: the page's StreamedGetPool driven
// by the GUI thread's event loop (socket notifiers and a timer, so nothing
// ever waits on a fetch), the rule's facts about the movie it shows (its
// origin and the class of the address it came from), and the policy files
// of other origins, each read at most once while that movie is shown.
//
// Destroying it ends every fetch at once; nothing more goes out.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "net/address_class.h"
#include "net/streamed_get_pool.h"
#include "net/transfer_limits.h"

class QSocketNotifier;

namespace pindrel {

class MovieNetwork : public QObject, private StreamedGetDriver {
  Q_OBJECT

 public:
  // At most this many fetches of one origin, and of the page, run at once.
  static constexpr std::size_t kPerOrigin = 6;
  static constexpr std::size_t kPerPage = 16;

  explicit MovieNetwork(const TransferLimits& limits, QObject* parent = nullptr);
  ~MovieNetwork() override;

  StreamedGetPool& Pool() { return *pool_; }
  const TransferLimits& Limits() const { return limits_; }

  // The movie shown from now on: the address it was finally loaded from
  // (after redirections) and the class of the address that served it.
  // Forgets the policies read for the movie before.
  void SetMovie(const QUrl& loaded_from, AddressClass served_by);
  const QString& MovieOrigin() const { return origin_; }
  AddressClass MovieClass() const { return class_; }

  // Whether `origin`'s policy file admits the movie: `done` is called once
  // it is known (from the event loop, never inside the call), while
  // `context` lives. The file is fetched once per origin per movie.
  void AskPolicy(const QString& origin, QObject* context, std::function<void(bool)> done);

 private:
  class PolicyFetch;
  struct Policy {
    bool known = false;
    bool admits = false;
    std::unique_ptr<PolicyFetch> fetch;
    std::vector<std::pair<QPointer<QObject>, std::function<void(bool)>>> waiting;
  };

  void WatchSocket(int socket, bool read, bool write) override;
  void SetTimer(long ms) override;
  void PolicyRead(const QString& origin, bool admits);

  TransferLimits limits_;
  QTimer timer_;
  std::map<int, std::pair<QSocketNotifier*, QSocketNotifier*>> sockets_;
  QString origin_;
  AddressClass class_ = AddressClass::kPublic;
  QString movie_host_;
  bool movie_secure_ = false;
  std::map<QString, Policy> policies_;
  std::unique_ptr<StreamedGetPool> pool_;  // last: goes first
};

}  // namespace pindrel
