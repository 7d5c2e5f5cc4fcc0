// A one-way pipe of bytes as a sequential QIODevice: the GUI thread appends
// what arrives, the web engine reads it (on its own IO thread) as it comes.
// A read of 0 means "wait for readyRead"; at the end a read gives -1, and
// atEnd() then tells a whole body (true) from one cut short (false).
//
//   StreamPipe pipe;            // open for reading
//   pipe.append("FWS\x0a...");  // emits readyRead
//   pipe.finish(true);          // atEnd() once drained
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QMutex>

namespace pindrel {

class StreamPipe : public QIODevice {
  Q_OBJECT

 public:
  explicit StreamPipe(QObject* parent = nullptr);

  // From the GUI thread.
  void append(const QByteArray& bytes);
  // No more bytes: whole (`ok`) or cut short.
  void finish(bool ok);
  // The first `n` bytes still waiting, without taking them.
  QByteArray front(qsizetype n) const;

  bool isSequential() const override { return true; }
  bool atEnd() const override;
  qint64 bytesAvailable() const override;

 protected:
  qint64 readData(char* data, qint64 max) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  mutable QMutex mutex_;
  QByteArray waiting_;
  bool finished_ = false;
  bool ok_ = false;
};

}  // namespace pindrel
