// The frame the browser box's suites show their pages in: a window of the
// listen window's size with a browser box where the listen window has its
// own, so that a movie plays at the size it plays at for the user.
//
//   Window window;
//   BrowserBox& box = add_listen_sized_box(window);
//   window.show();
#pragma once

#include "foundation/gui/browser_box.h"
#include "foundation/gui/window.h"

namespace pindrel::testing {

// Sizes `window` and gives it the box (the window owns it).
inline BrowserBox& add_listen_sized_box(Window& window) {
  window.resize(386, 71);
  auto* box = new BrowserBox(&window);
  box->setGeometry(10, 8, 360, 27);
  return *box;
}

}  // namespace pindrel::testing
