/*
 * Builds the forms' font: the listed faces tried in order, at a fixed 12 pixels.
 */
#include "foundation/gui/internal/form_font.h"

#include <QStringList>

namespace pindrel {

QFont form_font() {
  QFont f;
  f.setFamilies({QStringLiteral("WenQuanYi Zen Hei Sharp"), QStringLiteral("WenQuanYi Micro Hei"),
                 QStringLiteral("Noto Sans CJK SC")});
  f.setPixelSize(12);
  return f;
}

}  // namespace pindrel
