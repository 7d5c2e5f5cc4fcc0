// TagCover and CoverForTags: see tag_cover.h.
#include "app/tag_cover.h"

#include <dlfcn.h>
#include <unistd.h>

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

// A `bytes` shorter than `magic` is clamped by substr and compares unequal, so a short body never
// matches a signature.
bool StartsWith(std::string_view bytes, std::string_view magic) { return bytes.substr(0, magic.size()) == magic; }

using ToPng = int (*)(const char* bytes, std::size_t size, const char* format,
                      void (*take)(void* into, const char* png, std::size_t size), void* into);

constexpr const char* kModuleFile = "libpindrel_cover_png.so";

// The folder of the running program.
std::string ProgramFolder() {
  char path[4096];
  // readlink does not add a terminator; the length n is used instead. On failure the folder is
  // empty, and the first candidate becomes "/" + kModuleFile.
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  const std::string_view p(path, static_cast<std::size_t>(n));
  return std::string(p.substr(0, p.rfind('/')));
}

// The converter in cover_png_module.cpp, loaded once, on first use: beside
// the program, in the lib/pindrel folder of the program's prefix, where this
// build installs it, or where it was built. Null when none loads.
ToPng LoadToPng() {
  // A function-local static is initialised once even when several cover threads call this at the
  // same time. A failed search is kept too, so later calls do not search again.
  static const ToPng kToPng = [] {
    const std::string folder = ProgramFolder();
    const std::string candidates[] = {
        folder + "/" + kModuleFile,
        folder + "/../" PINDREL_INSTALL_LIBDIR "/pindrel/" + kModuleFile,
        std::string(PINDREL_INSTALL_FULL_LIBDIR "/pindrel/") + kModuleFile,
        std::string(PINDREL_BUILD_COVER_MODULE_DIR "/") + kModuleFile,
    };
    for (const std::string& file : candidates) {
      // Kept loaded for the rest of the run.
      if (void* module = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        // Only a module that exports the converter is kept open; one without the symbol is closed
        // and the next candidate tried.
        if (void* f = ::dlsym(module, "pindrel_cover_to_png")) return reinterpret_cast<ToPng>(f);
        ::dlclose(module);
      }
    }
    return static_cast<ToPng>(nullptr);
  }();
  return kToPng;
}

}  // namespace

TagPicture CoverForTags(std::string bytes) {
  // An empty body is taken as a failed fetch, before any signature is tested.
  if (bytes.empty()) return {{}, false, "the cover could not be fetched"};
  // The signatures of the formats (JPEG's SOI marker, PNG's eight bytes).
  if (StartsWith(bytes, "\xFF\xD8\xFF")) return {std::move(bytes), false, {}};
  if (StartsWith(bytes, "\x89PNG\r\n\x1A\n")) return {std::move(bytes), true, {}};
  const char* format = StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a") ? "GIF"
                       : StartsWith(bytes, "BM")                                    ? "BMP"
                                                                                    : nullptr;
  if (format == nullptr) return {{}, false, "the cover is not a JPEG, PNG, GIF or BMP picture"};
  const ToPng to_png = LoadToPng();
  if (to_png == nullptr)
    return {{}, false, std::string("the ") + format + " cover could not be converted: " + kModuleFile + " is missing"};
  std::string png;
  // A lambda without captures converts to the plain function pointer ToPng expects. The converter
  // hands its output through `into`, which is &png.
  const auto take = [](void* into, const char* data, std::size_t size) { static_cast<std::string*>(into)->assign(data, size); };
  // Both a result other than 1 and an empty output count as an unreadable picture.
  if (to_png(bytes.data(), bytes.size(), format, take, &png) != 1 || png.empty())
    return {{}, false, std::string("the ") + format + " cover could not be read"};
  return {std::move(png), true, {}};
}

// `mutex` guards `ended` and `picture`. `abandoned` is atomic because the fetch thread's hook
// reads it without the lock. The thread gets a raw pointer to this State, which stays valid
// because the destructor joins it.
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
std::mutex& RunningMutex() {
  // Function-local statics, so the registry exists before any TagCover is constructed, whatever
  // the order of static initialisation.
  static std::mutex m;
  return m;
}
// A state stays here from construction to destruction, not just while fetching, so
// AbandonTagCovers may also mark fetches that have already ended, which has no effect.
std::set<TagCover::State*>& Running() {
  static std::set<TagCover::State*> states;
  return states;
}

// The picture is stored under the lock and waiters are woken after it is released. Picture() never
// sees `ended` without the picture.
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
    // No thread is started and nothing is registered, so the destructor's erase does nothing and
    // the thread is not joinable.
    End(*state_, {{}, false, "the page has no cover address"});
    return;
  }
  {
    std::lock_guard<std::mutex> lock(RunningMutex());
    // Registered before the thread starts, so AbandonTagCovers can call off the fetch from its
    // very first wait.
    Running().insert(state_.get());
  }
  // `address` and `limits` are captured by value, so the thread does not depend on the caller's
  // objects.
  state_->thread = std::thread([state = state_.get(), address, limits] {
    // This thread's own wait hook: the only thing it does is hear a call-off.
    SetTransferWaitHook([state] {
      if (state->abandoned) CancelWaitingTransfer();
    });
    ByteArray body = fetch_bytes(address, limits);
    // A call-off that comes after the body arrived still discards it.
    End(*state, state->abandoned ? TagPicture{{}, false, "the cover fetch was called off"}
                                 : CoverForTags(std::string(body.view())));
  });
}

TagCover::~TagCover() {
  {
    std::lock_guard<std::mutex> lock(RunningMutex());
    // Unregistered before the join, so AbandonTagCovers cannot touch this state once it is
    // destroyed.
    Running().erase(state_.get());
  }
  state_->abandoned = true;
  // The join blocks until the fetch sees `abandoned` through its hook and returns.
  if (state_->thread.joinable()) state_->thread.join();
}

const TagPicture& TagCover::Picture() {
  std::unique_lock<std::mutex> lock(state_->mutex);
  // The predicate covers an End that ran before this wait and any spurious wake-up. The picture is
  // never written again after `ended`, so the reference stays valid while the TagCover lives.
  state_->ended_changed.wait(lock, [this] { return state_->ended; });
  return state_->picture;
}

void AbandonTagCovers() {
  std::lock_guard<std::mutex> lock(RunningMutex());
  // Holding RunningMutex keeps a concurrent destructor from freeing a state while it is marked.
  for (TagCover::State* state : Running()) state->abandoned = true;
}

}  // namespace pindrel
