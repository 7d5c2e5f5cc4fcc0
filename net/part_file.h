// The part file of one download and every write to it: the one place that
// opens, writes, syncs, renames and removes the files beside a target.
//
//   PartFile part("/d/Movie.mp4");
//   part.open()                     "Movie.mp4.part", created when missing,
//                                   locked against every other writer
//   part.start_from_zero(meta)      the meta file, then the part emptied
//   part.append(bytes, n) ...       written at the part's end
//   part.sync()                     the bytes on the disk
//   part.take_name(overwrite)       renamed to "Movie.mp4", the meta file gone
//
// Nothing but a regular file is ever written: the part is opened without
// following a link and without waiting on a FIFO, and refused unless it is a
// regular file. The lock is an exclusive flock on the part, taken without
// waiting, so a second writer of the same part (in this program or another)
// is refused and never writes. The final rename never replaces a file that
// stands under the final name unless `overwrite` says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "net/download_part.h"

namespace pindrel {

enum class PartOpen {
  kOpened,
  kNotAFile,  // a link, a FIFO, a folder... stands at the part's name
  kBusy,      // another writer holds the part
  kFailed,    // see error()
};

class PartFile {
 public:
  explicit PartFile(std::string target);
  ~PartFile();  // closes the part; the lock goes with it
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  PartOpen Open();
  // Bytes in the part (after open(), as it grows).
  std::uint64_t Size() const { return size_; }
  const std::string& Target() const { return target_; }
  // errno of the last failure.
  int Error() const { return error_; }
  // The last failure was something other than a regular file at a name of
  // ours (the part's, or the meta's temporary one).
  bool NotAFile() const { return not_a_file_; }

  // The part's meta file, when it has one.
  std::optional<PartMeta> ReadMeta() const;
  // `n` bytes of the part from `offset` (fewer at its end).
  std::string Read(std::uint64_t offset, std::size_t n) const;

  // Writes `meta` and empties the part, for a body from the file's first byte.
  bool StartFromZero(const PartMeta& meta);
  // Cuts the part to `n` bytes (the bytes past it are not the file's).
  bool Truncate(std::uint64_t n);
  bool Append(const char* data, std::size_t n);
  // The part's bytes reach the disk (before it takes the final name, so that
  // the name never stands on a file a crash could leave short).
  bool Sync();
  // The whole part takes the final name (replacing a file there only with
  // `overwrite`; EEXIST otherwise), and the meta file goes.
  bool TakeName(bool overwrite);
  // Removes a part this run created and left empty, so that none stands
  // that holds nothing.
  void DropIfEmpty();

 private:
  bool Failed(int error);

  const std::string target_;
  int fd_ = -1;
  bool created_ = false;
  bool not_a_file_ = false;
  std::uint64_t size_ = 0;
  std::uint64_t written_back_ = 0;  // bytes handed to the disk's write-back
  int error_ = 0;
};

}  // namespace pindrel
