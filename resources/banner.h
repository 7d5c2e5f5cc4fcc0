// The banner picture of MainWindow: a 217 x 95 PNG image, the video site's
// logo as this program draws it (banner/draw_banner.cpp).
#pragma once

#include "foundation/text.h"

namespace pindrel {

ByteArray BannerPicture();
// The same picture drawn at twice the pixels (434 x 190), for screens whose
// device pixel ratio is above 1.
ByteArray BannerPicture2x();

}  // namespace pindrel
