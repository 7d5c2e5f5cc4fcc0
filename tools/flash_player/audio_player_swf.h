// The stand-in Flash audio player as built from AudioPlayer.hx: a SWF file.
#pragma once

#include <string>

namespace pindrel::standin {

// The SWF's bytes ("CWS", version 13, its length, then zlib data).
std::string audio_player_swf();

}  // namespace pindrel::standin
