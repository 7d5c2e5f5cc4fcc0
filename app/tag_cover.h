// The cover picture that goes into the tags of one batch of downloads:
// fetched once, in memory, on a thread of its own (never the GUI thread's
// wait), under the cover window's limits and cap, and shared by every file of
// the batch.
//
//   auto cover = std::make_shared<TagCover>(ParseResult.coverUrl);
//   ...                                  // on the engine's worker, later:
//   cover->picture().bytes               // JPEG or PNG; empty: no picture
//
// JPEG and PNG go in as they came; GIF (its first frame) and BMP are
// converted to PNG with Qt's image readers, in the module
// libpindrel_cover_png.so (cover_png_module.cpp), which is loaded only then;
// anything else, a fetch that failed or an error page, gives no picture,
// never a failed download.
#pragma once

#include <memory>
#include <string>

#include "foundation/text.h"
#include "net/transfer_limits.h"

namespace pindrel {

struct TagPicture {
  std::string bytes;  // JPEG or PNG; empty when there is none
  bool png = false;
  std::string note;   // why there is none; empty otherwise
};

// The picture for the tags from a cover's bytes, as above.
TagPicture CoverForTags(std::string bytes);

class TagCover {
 public:
  // Starts fetching `address` (the parse's cover address); an empty one
  // gives no picture at once.
  explicit TagCover(const Text& address, const TransferLimits& limits = {});
  // Calls a fetch still running off and waits for its thread.
  ~TagCover();
  TagCover(const TagCover&) = delete;
  TagCover& operator=(const TagCover&) = delete;

  // Waits until the fetch has ended, then gives its picture. Any thread.
  const TagPicture& Picture();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Calls off every cover fetch still running (the program is closing), so
// that a download waiting for its picture ends at once, without one.
void AbandonTagCovers();

}  // namespace pindrel
