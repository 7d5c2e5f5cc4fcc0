// The font the forms are drawn in.
#pragma once

#include <QFont>

namespace pindrel {

// The interface font the forms' places were drawn for: the platform's 9-point
// GUI font at 96 dpi, 12 pixels whatever the screen's dpi, in a face that has
// the Chinese characters. WenQuanYi Zen Hei Sharp (Debian fonts-wqy-zenhei,
// installed by the set-up script) carries hand-tuned 12-pixel glyphs with a
// 12-pixel line, as the platform's bitmap face does; the report of a parse
// fits the information box only at that line height (17 lines of at most
// 14 pixels). Other CJK faces follow in case it is missing.
QFont form_font();

}  // namespace pindrel
