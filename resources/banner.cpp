/*
 * Hands out the banner pictures, at normal and at double pixel size, built from byte arrays and
 * sizes that are declared extern here and reach this code through the link.
 */
#include "resources/banner.h"

#include "resources/embedded_bytes.h"

namespace pindrel::resources {
extern const unsigned char kBannerPng[];
extern const unsigned long kBannerPngSize;
extern const unsigned char kBanner2xPng[];
extern const unsigned long kBanner2xPngSize;
}  // namespace pindrel::resources

namespace pindrel {

ByteArray BannerPicture() { return EmbeddedBytes(resources::kBannerPng, resources::kBannerPngSize); }

ByteArray BannerPicture2x() { return EmbeddedBytes(resources::kBanner2xPng, resources::kBanner2xPngSize); }

}  // namespace pindrel
