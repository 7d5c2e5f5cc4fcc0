// WriteMp3Tags and WriteMp4Tags: see media_tags.h.
#include "app/media_tags.h"

#include "app/checked_file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/urllinkframe.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <cstdio>
#include <cstring>
#include <vector>

namespace pindrel {

namespace {

constexpr std::string_view kNotReadableMp3 = "not an MP3 file that can be read";
constexpr std::string_view kNotReadableMp4 = "not an MP4 file that can be read";
constexpr std::string_view kNoRoom = "no room on the disk for the tags";
constexpr std::string_view kWriteFailed = "the tags could not be written";

// Tags are first written in place while the bytes they replace are kept,
// up to this budget; a tag that needs more (room made ahead of most of the
// file) is written into a copy instead.
constexpr std::size_t kKeptBudget = std::size_t{8} << 20;
// The copy's pieces where the kernel cannot copy by itself.
constexpr std::size_t kCopyChunk = std::size_t{1} << 20;

// A descriptor closed when it goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  // Closes it; false when close reported a failed write.
  bool Reset() {
    const bool ok = fd_ < 0 || ::close(fd_) == 0;
    fd_ = -1;
    return ok;
  }

 private:
  int fd_;
};

PartFinish Done() { return {true, {}}; }

PartFinish Failed(std::string_view note) { return {false, std::string(note)}; }

PartFinish FailedWith(int error) {
  const bool no_room = error == ENOSPC || error == EDQUOT || error == EFBIG;
  return {false, std::string(no_room ? kNoRoom : kWriteFailed) + " (" + std::strerror(error) + ")"};
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Copies the rest of `from` (from its file position) to the end of `to`:
// the kernel's copy (shared extents where the file system has them), else
// plain reads and writes.
int CopyFile(int from, int to) {
  bool kernel_copy = true;
  std::vector<char> buffer;
  for (;;) {
    if (kernel_copy) {
      const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, std::size_t{1} << 30, 0);
      if (n > 0) continue;
      if (n == 0) return 0;
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return errno;
      kernel_copy = false;
      buffer.resize(kCopyChunk);
    }
    const ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(to, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return w < 0 ? errno : EIO;
      done += w;
    }
  }
}

TagLib::String Utf8(const std::string& text) { return TagLib::String(text, TagLib::String::UTF8); }

// A URL frame holds ISO-8859-1 (ID3v2.4 §4.3): bytes past ASCII, spaces and
// controls are percent-encoded as an address bar would.
TagLib::String UrlText(const std::string& address) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : address) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F) {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    } else {
      out += c;
    }
  }
  return TagLib::String(out, TagLib::String::Latin1);
}

void SetText(TagLib::ID3v2::Tag& tag, const char* id, const std::string& text) {
  if (text.empty()) return;
  tag.removeFrames(id);
  auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
  frame->setText(Utf8(text));
  tag.addFrame(frame);
}

void SetMp3Tags(TagLib::ID3v2::Tag& tag, const MediaTags& tags) {
  SetText(tag, "TIT2", tags.title);
  SetText(tag, "TPE1", tags.artist);
  const TagLib::String id_description(std::string(kVideoIdDescription), TagLib::String::UTF8);
  if (!tags.video_id.empty()) {
    if (auto* old = TagLib::ID3v2::UserTextIdentificationFrame::find(&tag, id_description)) tag.removeFrame(old);
    auto* frame = new TagLib::ID3v2::UserTextIdentificationFrame(TagLib::String::UTF8);
    frame->setDescription(id_description);
    frame->setText(Utf8(tags.video_id));
    tag.addFrame(frame);
  }
  if (!tags.address.empty()) {
    tag.removeFrames("WOAS");
    auto* frame = new TagLib::ID3v2::UrlLinkFrame("WOAS");
    frame->setUrl(UrlText(tags.address));
    tag.addFrame(frame);
  }
  if (!tags.cover.empty()) {
    // Only the front cover is replaced; other pictures the file had stay.
    const TagLib::ID3v2::FrameList pictures = tag.frameList("APIC");
    for (TagLib::ID3v2::Frame* f : pictures) {
      auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(f);
      if (picture != nullptr && picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover)
        tag.removeFrame(picture);
    }
    auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
    frame->setTextEncoding(TagLib::String::UTF8);
    frame->setMimeType(tags.cover_is_png ? "image/png" : "image/jpeg");
    frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    frame->setPicture(TagLib::ByteVector(tags.cover.data(), static_cast<unsigned int>(tags.cover.size())));
    tag.addFrame(frame);
  }
}

void SetMp4Tags(TagLib::MP4::Tag& tag, const MediaTags& tags) {
  const std::pair<const char*, const std::string*> texts[] = {
      {"\251nam", &tags.title}, {"\251ART", &tags.artist}, {"\251cmt", &tags.address}};
  for (const auto& [key, text] : texts)
    if (!text->empty()) tag.setItem(key, TagLib::StringList(Utf8(*text)));
  if (!tags.cover.empty()) {
    TagLib::MP4::CoverArtList covers;
    covers.append(TagLib::MP4::CoverArt(
        tags.cover_is_png ? TagLib::MP4::CoverArt::PNG : TagLib::MP4::CoverArt::JPEG,
        TagLib::ByteVector(tags.cover.data(), static_cast<unsigned int>(tags.cover.size()))));
    tag.setItem("covr", covers);
  }
}

// An ID3v2.4 tag of its own, to stand ahead of an MP3's frames: padded to a
// whole number of 4 KiB blocks, so that the frames after it start on a block
// boundary (where the kernel's copy can share a copy-on-write file system's
// extents rather than copy them).
TagLib::ByteVector Id3v2Block(const MediaTags& tags) {
  TagLib::ID3v2::Tag tag;
  SetMp3Tags(tag, tags);
  TagLib::ByteVector bytes = tag.render(TagLib::ID3v2::v4);
  constexpr unsigned int kBlock = 4096;
  const unsigned int padded = (bytes.size() + kBlock - 1) / kBlock * kBlock;
  bytes.resize(padded, '\0');
  // The size in the header counts what follows it, in four 7-bit bytes
  // (ID3v2.4 §3.1); the zeros added are padding (§3.3).
  const unsigned int size = padded - 10;
  for (int i = 0; i < 4; ++i) bytes[6 + i] = static_cast<char>((size >> (7 * (3 - i))) & 0x7F);
  return bytes;
}

enum class Kind { kMp3, kMp4 };

// Whether TagLib reads the file as one of its kind, through `stream`; for
// an MP3, `has_id3v2` tells whether it starts with an ID3v2 tag.
bool Readable(Kind kind, CheckedFileStream& stream, bool* has_id3v2) {
  if (kind == Kind::kMp3) {
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), true, TagLib::AudioProperties::Fast);
    *has_id3v2 = file.hasID3v2Tag();
    // TagLib takes any file for an MPEG one; without a frame it is not.
    return file.isValid() && file.firstFrameOffset() >= 0 && stream.Error() == 0;
  }
  TagLib::MP4::File file(&stream, true, TagLib::AudioProperties::Fast);
  return file.isValid() && stream.Error() == 0;
}

// Tags the copy through `stream`; false when TagLib refused to save.
bool Tag(Kind kind, CheckedFileStream& stream, const MediaTags& tags) {
  if (kind == Kind::kMp3) {
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!file.isValid()) return false;
    SetMp3Tags(*file.ID3v2Tag(true), tags);
    return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v4,
                     TagLib::File::DoNotDuplicate);
  }
  TagLib::MP4::File file(&stream, false);
  if (!file.isValid() || file.tag() == nullptr) return false;
  SetMp4Tags(*file.tag(), tags);
  return file.save();
}

// Tags the part in place, keeping what each write replaces: answers nothing
// when the tags need more room ahead of the media than the budget (the part
// is then as it was, and a copy must take them).
std::optional<PartFinish> TagInPlace(Kind kind, const std::string& path, int fd, const MediaTags& tags) {
  CheckedFileStream stream(path, fd, /*writable=*/true);
  stream.KeepOriginals(kKeptBudget);
  const bool saved = Tag(kind, stream, tags);
  if (saved && stream.Error() == 0 && !stream.OverBudget()) {
    // The tagged part reaches the disk before it takes its name.
    if (::fdatasync(fd) == 0) return Done();
  }
  const int error = stream.Error() != 0 ? stream.Error() : errno;
  if (!stream.RollBack()) return PartFinish{false, std::string(kWriteFailed) + ", and the file could not be put back (" +
                                                        std::strerror(errno) + ")"};
  if (stream.OverBudget()) return std::nullopt;
  return saved ? FailedWith(error) : Failed(kWriteFailed);
}

PartFinish WriteTags(Kind kind, const std::string& path, const MediaTags& tags) {
  const std::string_view not_readable = kind == Kind::kMp3 ? kNotReadableMp3 : kNotReadableMp4;
  Fd part(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
  struct stat st {};
  if (part.Get() < 0) return FailedWith(errno);
  if (::fstat(part.Get(), &st) != 0) return FailedWith(errno);
  if (!S_ISREG(st.st_mode)) return Failed(not_readable);
  bool has_id3v2 = false;
  {
    CheckedFileStream reader(path, part.Get(), /*writable=*/false);
    if (!Readable(kind, reader, &has_id3v2))
      return reader.Error() != 0 ? FailedWith(reader.Error()) : Failed(not_readable);
  }
  // An MP3 without a tag needs room made ahead of all its frames: the copy
  // takes the tag first and then the frames, in one pass.
  const bool tag_then_frames = kind == Kind::kMp3 && !has_id3v2;
  if (!tag_then_frames) {
    if (std::optional<PartFinish> in_place = TagInPlace(kind, path, part.Get(), tags)) return *in_place;
  }

  // A copy left by an earlier run that stopped half way goes first.
  const std::string copy_path = path + ".tags";
  ::unlink(copy_path.c_str());
  Fd copy(::open(copy_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, st.st_mode & 0777));
  if (copy.Get() < 0) return FailedWith(errno);
  const auto give_up = [&](PartFinish why) {
    copy.Reset();
    ::unlink(copy_path.c_str());
    return why;
  };
  if (tag_then_frames) {
    const TagLib::ByteVector tag = Id3v2Block(tags);
    if (!WriteAll(copy.Get(), tag.data(), tag.size())) return give_up(FailedWith(errno));
  }
  if (const int error = CopyFile(part.Get(), copy.Get()); error != 0) return give_up(FailedWith(error));
  part.Reset();

  if (!tag_then_frames) {
    CheckedFileStream writer(copy_path, copy.Get(), /*writable=*/true);
    const bool saved = Tag(kind, writer, tags);
    if (writer.Error() != 0) return give_up(FailedWith(writer.Error()));
    if (!saved) return give_up(Failed(kWriteFailed));
  }
  // The tagged copy reaches the disk before it takes the part's place.
  if (::fdatasync(copy.Get()) != 0) return give_up(FailedWith(errno));
  if (!copy.Reset()) return give_up(FailedWith(errno));
  if (std::rename(copy_path.c_str(), path.c_str()) != 0) return give_up(FailedWith(errno));
  return Done();
}

}  // namespace

PartFinish WriteMp3Tags(const std::string& path, const MediaTags& tags) { return WriteTags(Kind::kMp3, path, tags); }

PartFinish WriteMp4Tags(const std::string& path, const MediaTags& tags) { return WriteTags(Kind::kMp4, path, tags); }

TagProblem TagProblemOf(const PartFinish& finish) {
  if (finish.done) return TagProblem::kNone;
  const std::string_view note = finish.note;
  if (note == kNotReadableMp3 || note == kNotReadableMp4) return TagProblem::kNotReadable;
  if (note.starts_with(kNoRoom)) return TagProblem::kNoRoom;
  return TagProblem::kWriteFailed;
}

}  // namespace pindrel
