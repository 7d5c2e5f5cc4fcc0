#include "foundation/gui/open_address.h"

#include "foundation/gui/desktop_services.h"

namespace pindrel {

void open_address(const Text& address) {
  // The addresses come from fetched manifests and pages as well as from the
  // program itself; only the web's own schemes reach the desktop, whose
  // handlers would otherwise open local files ("file:") or run programs.
  // Anything else, the empty address included, is dropped without a word.
  if (is_web_address(address)) desktop_services().open_address(address);
}

}  // namespace pindrel
