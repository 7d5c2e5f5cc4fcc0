/*
 * Carries bytes across threads as a queue of pieces under one mutex, refusing appends while full
 * and sending Drained once reads bring it below half.
 */
#include "browser/stream_pipe.h"

#include <QMutexLocker>
#include <algorithm>
#include <cstring>

namespace pindrel {

StreamPipe::StreamPipe(QObject* parent) : QIODevice(parent) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }

bool StreamPipe::Append(const char* bytes, qsizetype n) {
  if (n <= 0) return true;
  {
    QMutexLocker lock(&mutex_);
    // Still true, so a writer does not wait for a Drained that a finished pipe never sends.
    if (finished_) return true;  // nobody wants them any more
    // Checked before adding, so one piece may pass the cap: with 4 MiB minus one byte waiting, a 1
    // MiB piece is still taken.
    if (waiting_ >= kCapacity) {
      refused_ = true;
      return false;
    }
    pieces_.emplace_back(bytes, n);
    waiting_ += n;
  }
  // Signals go out after the lock is released, so a slot that reads at once does not lock the
  // mutex twice.
  emit readyRead();
  return true;
}

void StreamPipe::Finish(bool ok) {
  {
    QMutexLocker lock(&mutex_);
    // Only the first Finish counts, with its ok.
    if (finished_) return;
    finished_ = true;
    ok_ = ok;
  }
  // Wakes a reader that waits, to see the end.
  emit readyRead();
  emit readChannelFinished();
}

void StreamPipe::Abandon() {
  Clear();
  Finish(false);
}

void StreamPipe::Clear() {
  QMutexLocker lock(&mutex_);
  pieces_.clear();
  offset_ = 0;
  waiting_ = 0;
  refused_ = false;
}

QByteArray StreamPipe::Front(qsizetype n) const {
  QMutexLocker lock(&mutex_);
  QByteArray out;
  qsizetype from = offset_;
  for (const QByteArray& piece : pieces_) {
    if (out.size() >= n) break;
    out.append(piece.constData() + from, std::min(piece.size() - from, n - out.size()));
    from = 0;
  }
  return out;
}

bool StreamPipe::atEnd() const {
  QMutexLocker lock(&mutex_);
  return finished_ && ok_ && waiting_ == 0;
}

qint64 StreamPipe::bytesAvailable() const {
  QMutexLocker lock(&mutex_);
  return waiting_;
}

qint64 StreamPipe::readData(char* data, qint64 max) {
  bool room = false;
  qint64 n = 0;
  {
    QMutexLocker lock(&mutex_);
    // At the end the engine wants -1 from read(), and then asks atEnd()
    // whether the body was whole.
    if (waiting_ == 0) return finished_ ? -1 : 0;
    while (n < max && !pieces_.empty()) {
      const QByteArray& piece = pieces_.front();
      const qint64 take = std::min<qint64>(max - n, piece.size() - offset_);
      std::memcpy(data + n, piece.constData() + offset_, static_cast<std::size_t>(take));
      n += take;
      offset_ += take;
      if (offset_ == piece.size()) {
        pieces_.pop_front();
        offset_ = 0;
      }
    }
    waiting_ -= n;
    // Drained comes only after a refusal and below 2 MiB, half of kCapacity, so the writer is not
    // woken by every small read.
    if (refused_ && waiting_ < kCapacity / 2) {
      refused_ = false;
      room = true;
    }
  }
  if (room) emit Drained();
  return n;
}

}  // namespace pindrel
