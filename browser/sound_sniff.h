// Whether an answer is a sound, from its head and its first bytes: the one
// kind of answer from another host that a Flash movie may read without that
// host's policy file (Flash let a movie play sounds from anywhere).
//
//   sniff_sound("audio/mpeg", "", false)            == SoundSniff::kSound
//   sniff_sound("text/html", "ID3\x04...", false)     == SoundSniff::kSound     // an ID3 tag
//   sniff_sound("", "\xff\xfb\x90\x64", false)        == SoundSniff::kSound     // an MPEG audio frame
//   sniff_sound("text/plain", "{\"pa", false)         == SoundSniff::kNotSound
//   sniff_sound("", "\xff", false)                    == SoundSniff::kNeedMore
//
// A sound is an audio/... type, or a body that begins with an ID3 tag
// ("ID3", then a version byte below 0xff) or an MPEG audio frame header
// (eleven set sync bits, then a version, layer, bit rate and sample rate
// that are not reserved).
#pragma once

#include <QByteArray>

namespace pindrel {

enum class SoundSniff { kSound, kNotSound, kNeedMore };

// The bytes sniff_sound() needs to decide, when the type does not.
inline constexpr qsizetype kSoundSniffBytes = 4;

// `ended`: no more bytes come than `first` (a shorter body decides now).
SoundSniff SniffSound(const QByteArray& content_type, const QByteArray& first, bool ended);

}  // namespace pindrel
