/*
 * Returns the player SWF, an extern byte array and its length, copied into a std::string.
 */
#include "tools/flash_player/audio_player_swf.h"

namespace pindrel::resources {
extern const unsigned char kAudioPlayerSwf[];
extern const unsigned long kAudioPlayerSwfSize;
}  // namespace pindrel::resources

namespace pindrel::standin {

std::string audio_player_swf() {
  // The explicit length keeps zero bytes inside the data.
  return std::string(reinterpret_cast<const char*>(resources::kAudioPlayerSwf), resources::kAudioPlayerSwfSize);
}

}  // namespace pindrel::standin
