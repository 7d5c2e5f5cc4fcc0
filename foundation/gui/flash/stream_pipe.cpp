#include "foundation/gui/flash/stream_pipe.h"

#include <QMutexLocker>
#include <cstring>

namespace pindrel {

StreamPipe::StreamPipe(QObject* parent) : QIODevice(parent) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }

void StreamPipe::append(const QByteArray& bytes) {
  if (bytes.isEmpty()) return;
  {
    QMutexLocker lock(&mutex_);
    if (finished_) return;
    waiting_.append(bytes);
  }
  emit readyRead();
}

void StreamPipe::finish(bool ok) {
  {
    QMutexLocker lock(&mutex_);
    if (finished_) return;
    finished_ = true;
    ok_ = ok;
  }
  // Wakes a reader that waits, to see the end.
  emit readyRead();
  emit readChannelFinished();
}

QByteArray StreamPipe::front(qsizetype n) const {
  QMutexLocker lock(&mutex_);
  return waiting_.left(n);
}

bool StreamPipe::atEnd() const {
  QMutexLocker lock(&mutex_);
  return finished_ && ok_ && waiting_.isEmpty();
}

qint64 StreamPipe::bytesAvailable() const {
  QMutexLocker lock(&mutex_);
  return waiting_.size();
}

qint64 StreamPipe::readData(char* data, qint64 max) {
  QMutexLocker lock(&mutex_);
  // At the end the engine wants -1 from read(), and then asks atEnd() whether
  // the body was whole.
  if (waiting_.isEmpty()) return finished_ ? -1 : 0;
  const qint64 n = std::min<qint64>(max, waiting_.size());
  std::memcpy(data, waiting_.constData(), static_cast<std::size_t>(n));
  waiting_.remove(0, n);
  return n;
}

}  // namespace pindrel
