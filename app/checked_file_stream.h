// A TagLib stream over a file descriptor that sees every failed read and
// write, and can keep the bytes its writes replace so that the file can be
// put back as it was:
//
//   CheckedFileStream stream(path, fd, /*writable=*/true);
//   stream.keep_originals(8 << 20);
//   TagLib::MPEG::File file(&stream, ...); ... file.save(...);
//   if (stream.error() != 0 || stream.over_budget()) stream.roll_back();
//
// TagLib's own file stream writes through stdio and drops write errors, so a
// full disk would go unseen and leave a cut file.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/tiostream.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace pindrel {

class CheckedFileStream : public TagLib::IOStream {
 public:
  // Moves the bytes of a file in pieces of this size when a tag grows or
  // shrinks ahead of them.
  static constexpr std::size_t kMoveChunk = std::size_t{1} << 20;
  // keep_originals() keeps the bytes a write replaces in blocks of this size.
  static constexpr long kKeptBlock = 64 * 1024;

  CheckedFileStream(std::string path, int fd, bool writable) : path_(std::move(path)), fd_(fd), writable_(writable) {}

  int Error() const { return error_; }

  // From now on every write and truncation keeps the bytes it replaces (up
  // to `budget`), so that roll_back() can put the file back as it was. Past
  // the budget the stream refuses to write and over_budget() says so.
  void KeepOriginals(std::size_t budget) {
    budget_ = budget;
    original_length_ = length();
    keeping_ = true;
  }
  bool OverBudget() const { return over_budget_; }
  // Writes back what was kept and cuts the file to its former length; false
  // (errno set) when that failed too.
  bool RollBack() {
    for (const auto& [block, bytes] : kept_) {
      for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                   block * kKeptBlock + static_cast<long>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
      }
    }
    return ::ftruncate(fd_, original_length_) == 0;
  }

  TagLib::FileName name() const override { return path_.c_str(); }
  bool readOnly() const override { return !writable_; }
  bool isOpen() const override { return fd_ >= 0; }

  TagLib::ByteVector readBlock(unsigned long length) override {
    TagLib::ByteVector out(static_cast<unsigned int>(length), '\0');
    const long got = ReadAt(position_, out.data(), length);
    out.resize(static_cast<unsigned int>(std::max(got, 0L)));
    position_ += out.size();
    return out;
  }

  void writeBlock(const TagLib::ByteVector& data) override {
    if (WriteAt(position_, data.data(), data.size())) position_ += data.size();
  }

  // Writes `data` at `start` in place of `replace` bytes, moving what
  // follows.
  void insert(const TagLib::ByteVector& data, unsigned long start, unsigned long replace) override {
    const long end = length();
    const long from = static_cast<long>(start + replace);
    const long to = static_cast<long>(start + data.size());
    if (from != to && from < end) MoveTail(from, to, end);
    if (from > to) truncate(end - (from - to));
    position_ = static_cast<long>(start);
    writeBlock(data);
  }

  void removeBlock(unsigned long start, unsigned long length_to_remove) override {
    const long end = length();
    const long from = static_cast<long>(start + length_to_remove);
    if (from < end) MoveTail(from, static_cast<long>(start), end);
    truncate(std::max(static_cast<long>(start), end - static_cast<long>(length_to_remove)));
  }

  void seek(long offset, Position p) override {
    const long base = p == Beginning ? 0 : p == Current ? position_ : length();
    position_ = std::max(0L, base + offset);
  }
  long tell() const override { return position_; }
  long length() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
      Fail(errno);
      return 0;
    }
    return static_cast<long>(st.st_size);
  }
  void truncate(long length) override {
    if (!writable_ || !Keep(length, original_length_)) return;
    if (::ftruncate(fd_, length) != 0) Fail(errno);
  }

 private:
  void Fail(int error) {
    if (error_ == 0) error_ = error == 0 ? EIO : error;
  }

  long ReadAt(long offset, char* data, unsigned long length) {
    unsigned long done = 0;
    while (done < length) {
      const ssize_t n = ::pread(fd_, data + done, length - done, offset + static_cast<long>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) Fail(errno);
      if (n <= 0) break;
      done += static_cast<unsigned long>(n);
    }
    return static_cast<long>(done);
  }

  // Keeps the original bytes of [from, to) not kept yet; false once past the
  // budget.
  bool Keep(long from, long to) {
    if (!keeping_) return true;
    if (over_budget_) return false;
    to = std::min(to, original_length_);
    for (long block = from / kKeptBlock; block * kKeptBlock < to; ++block) {
      if (kept_.count(block) != 0) continue;
      const long start = block * kKeptBlock;
      const long n = std::min(kKeptBlock, original_length_ - start);
      if (kept_bytes_ + static_cast<std::size_t>(n) > budget_) {
        over_budget_ = true;
        return false;
      }
      std::string bytes(static_cast<std::size_t>(n), '\0');
      if (ReadAt(start, bytes.data(), static_cast<unsigned long>(n)) != n) {
        Fail(EIO);
        return false;
      }
      kept_bytes_ += bytes.size();
      kept_.emplace(block, std::move(bytes));
    }
    return true;
  }

  bool WriteAt(long offset, const char* data, unsigned long length) {
    if (!writable_ || !Keep(offset, offset + static_cast<long>(length))) return false;
    unsigned long done = 0;
    while (done < length) {
      const ssize_t n = ::pwrite(fd_, data + done, length - done, offset + static_cast<long>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        Fail(n < 0 ? errno : EIO);
        return false;
      }
      done += static_cast<unsigned long>(n);
    }
    return true;
  }

  // Moves the bytes [from, end) to start at `to`, in pieces, so that no piece
  // overwrites bytes not moved yet: from the back when they move on, from the
  // front when they move back.
  void MoveTail(long from, long to, long end) {
    std::vector<char> buffer(kMoveChunk);
    const long total = end - from;
    for (long moved = 0; moved < total && error_ == 0;) {
      const long n = std::min<long>(static_cast<long>(kMoveChunk), total - moved);
      const long offset = to > from ? total - moved - n : moved;
      if (ReadAt(from + offset, buffer.data(), static_cast<unsigned long>(n)) != n) {
        Fail(EIO);
        return;
      }
      if (!WriteAt(to + offset, buffer.data(), static_cast<unsigned long>(n))) return;
      moved += n;
    }
  }

  std::string path_;
  int fd_;
  bool writable_;
  long position_ = 0;
  int error_ = 0;
  bool keeping_ = false;
  bool over_budget_ = false;
  std::size_t budget_ = 0;
  long original_length_ = 0;
  std::size_t kept_bytes_ = 0;
  std::map<long, std::string> kept_;  // block number -> its original bytes
};


}  // namespace pindrel
