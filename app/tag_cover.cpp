// TagCover and CoverForTags: see tag_cover.h.
#include "app/tag_cover.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>

#include "net/fetch_bytes.h"
#include "net/transfer_wait_hook.h"

namespace pindrel {

namespace {

bool StartsWith(std::string_view bytes, std::string_view magic) { return bytes.substr(0, magic.size()) == magic; }

}  // namespace

TagPicture CoverForTags(std::string bytes) {
  if (bytes.empty()) return {{}, false, "the cover could not be fetched"};
  // The signatures of the formats (JPEG's SOI marker, PNG's eight bytes).
  if (StartsWith(bytes, "\xFF\xD8\xFF")) return {std::move(bytes), false, {}};
  if (StartsWith(bytes, "\x89PNG\r\n\x1A\n")) return {std::move(bytes), true, {}};
  const char* format = StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a") ? "GIF"
                       : StartsWith(bytes, "BM")                                    ? "BMP"
                                                                                    : nullptr;
  if (format == nullptr) return {{}, false, "the cover is not a JPEG, PNG, GIF or BMP picture"};
  QImage image;
  if (!image.loadFromData(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())), format))
    return {{}, false, std::string("the ") + format + " cover could not be read"};
  QByteArray png;
  QBuffer buffer(&png);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
    return {{}, false, std::string("the ") + format + " cover could not be converted to PNG"};
  return {std::string(png.constData(), static_cast<std::size_t>(png.size())), true, {}};
}

struct TagCover::State {
  std::mutex mutex;
  std::condition_variable ended_changed;
  bool ended = false;
  TagPicture picture;
  std::atomic<bool> abandoned{false};
  std::thread thread;
};

namespace {

// The fetches still running, for AbandonTagCovers.
std::mutex& running_mutex() {
  static std::mutex m;
  return m;
}
std::set<TagCover::State*>& running() {
  static std::set<TagCover::State*> states;
  return states;
}

void End(TagCover::State& state, TagPicture picture) {
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.picture = std::move(picture);
    state.ended = true;
  }
  state.ended_changed.notify_all();
}

}  // namespace

TagCover::TagCover(const Text& address, const TransferLimits& limits) : state_(std::make_shared<State>()) {
  if (address.empty()) {
    End(*state_, {{}, false, "the page has no cover address"});
    return;
  }
  {
    std::lock_guard<std::mutex> lock(running_mutex());
    running().insert(state_.get());
  }
  state_->thread = std::thread([state = state_.get(), address, limits] {
    // This thread's own wait hook: the only thing it does is hear a call-off.
    set_transfer_wait_hook([state] {
      if (state->abandoned) CancelWaitingTransfer();
    });
    ByteArray body = fetch_bytes(address, limits);
    End(*state, state->abandoned ? TagPicture{{}, false, "the cover fetch was called off"}
                                 : CoverForTags(std::string(body.view())));
  });
}

TagCover::~TagCover() {
  {
    std::lock_guard<std::mutex> lock(running_mutex());
    running().erase(state_.get());
  }
  state_->abandoned = true;
  if (state_->thread.joinable()) state_->thread.join();
}

const TagPicture& TagCover::picture() {
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->ended_changed.wait(lock, [this] { return state_->ended; });
  return state_->picture;
}

void AbandonTagCovers() {
  std::lock_guard<std::mutex> lock(running_mutex());
  for (TagCover::State* state : running()) state->abandoned = true;
}

}  // namespace pindrel
