// A one-way pipe of bytes as a sequential QIODevice: the GUI thread appends
// what arrives, the web engine reads it (on its own IO thread) as it comes.
// A read of 0 means "wait for readyRead"; at the end a read gives -1, and
// atEnd() then tells a whole body (true) from one cut short (false).
//
// It holds at most about kCapacity bytes: append() refuses bytes while it is
// full, and drained() says (from the reader's thread) when a read has made
// room again after a refusal, so the writer can pause its source meanwhile.
//
//   StreamPipe pipe;            // open for reading
//   pipe.append("FWS\x0a...");  // emits readyRead; false when full
//   pipe.finish(true);          // atEnd() once drained
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QMutex>
#include <deque>

namespace pindrel {

class StreamPipe : public QIODevice {
  Q_OBJECT

 public:
  static constexpr qsizetype kCapacity = qsizetype{4} << 20;

  explicit StreamPipe(QObject* parent = nullptr);

  // From the GUI thread. False (nothing taken) while kCapacity bytes or more
  // wait; drained() follows once the reader has made room.
  bool Append(const char* bytes, qsizetype n);
  bool Append(const QByteArray& bytes) { return Append(bytes.constData(), bytes.size()); }
  // No more bytes: whole (`ok`) or cut short.
  void Finish(bool ok);
  // Cut short, and what still waits is dropped unread.
  void Abandon();
  // Drops what waits unread; the pipe stays open.
  void Clear();
  // The first `n` bytes still waiting, without taking them.
  QByteArray Front(qsizetype n) const;

  bool isSequential() const override { return true; }
  bool atEnd() const override;
  qint64 bytesAvailable() const override;

 signals:
  void Drained();

 protected:
  qint64 readData(char* data, qint64 max) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  mutable QMutex mutex_;
  // The bytes waiting, in the pieces they came in; the first piece is read
  // from `offset_` on.
  std::deque<QByteArray> pieces_;
  qsizetype offset_ = 0;
  qsizetype waiting_ = 0;
  bool finished_ = false;
  bool ok_ = false;
  bool refused_ = false;  // an append was refused since the last drained()
};

}  // namespace pindrel
