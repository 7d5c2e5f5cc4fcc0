/*
 * Gives the program the skin engine's image and its stored skins from constant data. The image is
 * copied out through EmbeddedBytes, and the whole skin block is viewed as one span. Each skin is a
 * slice of that block, cut between consecutive offsets.
 */
#include "resources/skin_engine/stored_skins.h"

#include "resources/embedded_bytes.h"

namespace pindrel::resources {
extern const unsigned char kSkinEngineImage[];
extern const unsigned long kSkinEngineImageSize;
extern const unsigned char kSkinData[];
extern const unsigned long kSkinDataSize;
extern const unsigned int kSkinOffsets[];
}  // namespace pindrel::resources

namespace pindrel {

ByteArray SkinEngineImage() {
  return EmbeddedBytes(resources::kSkinEngineImage, resources::kSkinEngineImageSize);
}

std::span<const uint8_t> SkinData() { return {resources::kSkinData, resources::kSkinDataSize}; }

const std::array<std::span<const uint8_t>, kSkinCount>& SkinBlobs() {
  // Built once, on the first call. Skin i spans kSkinOffsets[i] up to kSkinOffsets[i + 1], so the
  // offsets table needs kSkinCount + 1 entries. For example, offsets 0 and 300 make skin 1 the 300
  // bytes starting at 0.
  static const std::array<std::span<const uint8_t>, kSkinCount> kBlobs = [] {
    std::array<std::span<const uint8_t>, kSkinCount> out;
    for (int i = 0; i < kSkinCount; ++i)
      out[i] = SkinData().subspan(resources::kSkinOffsets[i], resources::kSkinOffsets[i + 1] - resources::kSkinOffsets[i]);
    return out;
  }();
  return kBlobs;
}

}  // namespace pindrel
