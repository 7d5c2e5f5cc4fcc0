// The media files of the stand-in mirror, all made here: cover pictures drawn
// with Qt and encoded as JPEG or PNG, a short MP3 of MPEG-1 Layer III frames
// holding a 440 Hz tone, a 16 MiB MP4 of one video track, and the two comment tracks
// (ASS, XML).
#pragma once

#include <cstddef>
#include <string>

namespace pindrel::standin {

inline constexpr std::size_t kDemoMp4MediaBytes = std::size_t{16} << 20;

// Format "JPEG" or "PNG"; the picture differs with `id`. Empty when the
// image writer is missing.
std::string cover_picture(const std::string& id, const char* format);
// Three seconds of a 440 Hz tone: 1152-sample frames at 44.1 kHz,
// 128 kbit/s, mono, each 417 bytes long with the header FF FB 90 C0.
std::string tone_mp3();
// An ISO base media file that players and tag readers open: "ftyp" (isom),
// a "free" box, an "mdat" of about `media_bytes` bytes (whole frames of
// uncompressed 160x120 RGB noise at 25 frames a second, large enough that a
// download of it shows its progress) and the "moov" of its one video track.
std::string demo_mp4(std::size_t media_bytes = kDemoMp4MediaBytes);
std::string ass_comments(const std::string& title);
std::string xml_comments(const std::string& id);

}  // namespace pindrel::standin
