// PartFile: see part_file.h.
#include "net/part_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace pindrel {

namespace {

// After this many bytes written, the kernel is asked to start writing them
// to the disk (sync_file_range), so that the fdatasync before the rename
// finds little left to wait for.
constexpr std::uint64_t kWriteBackEvery = std::uint64_t{8} << 20;

// What open() gives for something that is not a regular file: a link
// (O_NOFOLLOW), a folder, a socket.
bool NotAFileError(int error) { return error == ELOOP || error == EISDIR || error == ENXIO || error == ENODEV; }

// Renames without replacing what stands at `to`; where the file system has
// no RENAME_NOREPLACE, a hard link does the same (it fails on a taken name).
int RenameNoReplace(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (::link(from, to) != 0) return -1;
  ::unlink(from);
  return 0;
}

}  // namespace

PartFile::PartFile(std::string target) : target_(std::move(target)) {}

PartFile::~PartFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool PartFile::Failed(int error) {
  error_ = error;
  return false;
}

PartOpen PartFile::Open() {
  const std::string path = PartPath(target_);
  // Another writer may rename or remove the part between the open and the
  // lock; then the name is opened again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    bool created = false;
    int fd = ::open(path.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT) {
      fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
      created = fd >= 0;
      if (fd < 0 && errno == EEXIST) continue;
    }
    if (fd < 0) {
      error_ = errno;
      not_a_file_ = NotAFileError(error_);
      return not_a_file_ ? PartOpen::kNotAFile : PartOpen::kFailed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
      // A FIFO, a device, or a second name of some other file.
      ::close(fd);
      error_ = EEXIST;
      not_a_file_ = true;
      return PartOpen::kNotAFile;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      error_ = errno;
      ::close(fd);
      return error_ == EWOULDBLOCK ? PartOpen::kBusy : PartOpen::kFailed;
    }
    struct stat now {};
    if (::lstat(path.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
      ::close(fd);
      continue;
    }
    fd_ = fd;
    created_ = created;
    size_ = static_cast<std::uint64_t>(st.st_size);
    return PartOpen::kOpened;
  }
  error_ = EAGAIN;
  return PartOpen::kBusy;
}

std::optional<PartMeta> PartFile::ReadMeta() const { return ReadPartMeta(target_); }

std::string PartFile::Read(std::uint64_t offset, std::size_t n) const {
  std::string out(n, '\0');
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pread(fd_, out.data() + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<std::size_t>(r);
  }
  out.resize(done);
  return out;
}

bool PartFile::StartFromZero(const PartMeta& meta) {
  if (!WritePartMeta(target_, meta)) {
    not_a_file_ = errno == EEXIST;
    return Failed(errno);
  }
  return Truncate(0);
}

bool PartFile::Truncate(std::uint64_t n) {
  if (::ftruncate(fd_, static_cast<off_t>(n)) != 0) return Failed(errno);
  size_ = n;
  written_back_ = std::min(written_back_, n);
  return true;
}

bool PartFile::Append(const char* data, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t w = ::pwrite(fd_, data + done, n - done, static_cast<off_t>(size_));
    if (w < 0 && errno == EINTR) continue;
    // What was written is a true prefix of the file and stays counted.
    if (w <= 0) return Failed(w < 0 ? errno : EIO);
    done += static_cast<std::size_t>(w);
    size_ += static_cast<std::uint64_t>(w);
  }
  if (size_ - written_back_ >= kWriteBackEvery) {
    // Only starts the write-back; a failure here is met by fdatasync.
    ::sync_file_range(fd_, static_cast<off64_t>(written_back_), static_cast<off64_t>(size_ - written_back_),
                      SYNC_FILE_RANGE_WRITE);
    written_back_ = size_;
  }
  return true;
}

bool PartFile::Sync() { return ::fdatasync(fd_) == 0 || Failed(errno); }

bool PartFile::TakeName(bool overwrite) {
  const std::string part = PartPath(target_);
  const int renamed = overwrite ? std::rename(part.c_str(), target_.c_str())
                                : RenameNoReplace(part.c_str(), target_.c_str());
  if (renamed != 0) return Failed(errno);
  ::unlink(PartMetaPath(target_).c_str());
  ::close(fd_);
  fd_ = -1;
  return true;
}

void PartFile::DropIfEmpty() {
  if (fd_ < 0 || !created_ || size_ != 0) return;
  ::unlink(PartPath(target_).c_str());
  ::unlink(PartMetaPath(target_).c_str());
}

}  // namespace pindrel
