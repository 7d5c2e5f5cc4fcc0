// What assistive tools (a screen reader over AT-SPI) are told about the
// program's own control kinds, beyond what Qt says of a plain QWidget or
// QLabel:
//   Window         role Window, or Dialog while open in dialog mode; named
//                  by its caption
//   PictureBox     role Graphic ("image"), named by its accessible name
//   HyperlinkBox   role Link, named by its caption, with the press action
//                  (the "activate" of AT-SPI), which opens its address as a
//                  click does; its address is the description
// The factory is installed by the first control made; installing it again
// does nothing.
//
//   QAccessible::queryAccessibleInterface(link)->role() == QAccessible::Link
#pragma once

namespace pindrel {

void install_accessible_controls();

}  // namespace pindrel
