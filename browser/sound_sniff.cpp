/*
 * Decides whether an answer is a sound from its lowercased media type, then from its first four
 * bytes once that many have come.
 */
#include "browser/sound_sniff.h"

#include <QList>

namespace pindrel {

namespace {

bool MpegFrameHeader(const QByteArray& b) {
  // SniffSound calls this only once kSoundSniffBytes bytes are there, so indices 0..3 exist. FF FB
  // 90 64 gives version 3, layer 1, bit rate 9 and rate 0, all allowed.
  const auto at = [&](int i) { return static_cast<unsigned char>(b[i]); };
  if (at(0) != 0xff || (at(1) & 0xe0) != 0xe0) return false;
  const int version = (at(1) >> 3) & 3;  // 1 is reserved
  const int layer = (at(1) >> 1) & 3;    // 0 is reserved
  const int bitrate = at(2) >> 4;        // 15 is not allowed
  const int rate = (at(2) >> 2) & 3;     // 3 is reserved
  return version != 1 && layer != 0 && bitrate != 15 && rate != 3;
}

}  // namespace

SoundSniff SniffSound(const QByteArray& content_type, const QByteArray& first, bool ended) {
  const QByteArray type = content_type.split(';').front().trimmed().toLower();
  // A bare "audio/" with no subtype does not count.
  if (type.startsWith("audio/") && type.size() > 6) return SoundSniff::kSound;
  if (first.size() < kSoundSniffBytes) {
    if (!ended) return SoundSniff::kNeedMore;
    return SoundSniff::kNotSound;
  }
  if (first.startsWith("ID3") && static_cast<unsigned char>(first[3]) != 0xff) return SoundSniff::kSound;
  return MpegFrameHeader(first) ? SoundSniff::kSound : SoundSniff::kNotSound;
}

}  // namespace pindrel
