// What writing the tags adds to a download: a 200 MiB MP3 (a tone's frames,
// no tag yet, so the tag needs room made ahead of the frames) and a 200 MiB
// MP4 (one video track, moov at the end) downloaded through the engine from a
// file server on 127.0.0.1, without and with the tagging step; "tag_s" is the
// step's own time, "tag_ratio" that time over the rest of the download's.
//
//   build/tests/app/bench_media_tags                   # parts in /tmp
//   PINDREL_BENCH_FOLDER=/dev/shm build/tests/app/bench_media_tags
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "app/media_tags.h"
#include "net/download_engine.h"
#include "tests/net/download_server.h"
#include "tools/standin_sites/demo_media.h"

namespace pindrel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kBytes = std::size_t{200} << 20;

const std::string& media(bool mp4) {
  static const std::string mp3_bytes = [] {
    const std::string tone = standin::tone_mp3();
    std::string out;
    out.reserve(kBytes + tone.size());
    while (out.size() < kBytes) out += tone;
    return out;
  }();
  static const std::string mp4_bytes = standin::demo_mp4(kBytes);
  return mp4 ? mp4_bytes : mp3_bytes;
}

void BM_DownloadThenTag(benchmark::State& state) {
  const bool mp4 = state.range(0) == 1;
  const bool tagged = state.range(1) == 1;
  const char* folder_env = std::getenv("PINDREL_BENCH_FOLDER");
  const std::string folder = folder_env != nullptr ? folder_env : "/tmp";
  const std::string dir = folder + "/pindrel-bench-tags-" + std::to_string(::getpid());
  fs::create_directories(dir);
  testing::DownloadServer server;
  server.set_file(testing::Served(media(mp4), "\"v1\""));
  if (!server.start()) {
    state.SkipWithError("no server");
    return;
  }
  const MediaTags tags{"【MMD】夏日祭的烟火 ～示例～", "星野小夜", "http://127.0.0.1:18600/video/av1917648/",
                       "av1917648", standin::cover_picture("av1917648", "JPEG"), false};
  double tag_seconds = 0;
  double rest_seconds = 0;
  for (auto _ : state) {
    const std::string target = dir + (mp4 ? "/a.mp4" : "/a.mp3");
    fs::remove(target);
    DownloadRequest request{server.url(mp4 ? "/a.mp4" : "/a.mp3"), target, true, false, {}};
    double step = 0;
    if (tagged) {
      request.finish_part = [&](const std::string& part) {
        const auto start = Clock::now();
        PartFinish done = mp4 ? WriteMp4Tags(part, tags) : WriteMp3Tags(part, tags);
        step = std::chrono::duration<double>(Clock::now() - start).count();
        return done;
      };
    }
    DownloadEngine engine;
    const auto start = Clock::now();
    const DownloadId id = engine.Add(std::move(request));
    std::uint64_t seen = 0;
    DownloadStatus s;
    for (;;) {
      s = *engine.Status(id);
      if (IsFinished(s.state)) break;
      seen = engine.WaitForChange(seen, std::chrono::seconds(1));
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (s.state != DownloadState::kCompleted || (tagged && !(s.part_finish && s.part_finish->done))) {
      state.SkipWithError("the download or its tags failed");
      break;
    }
    state.SetIterationTime(elapsed);
    tag_seconds += step;
    rest_seconds += elapsed - step;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["tag_s"] = tag_seconds / n;
  state.counters["download_s"] = rest_seconds / n;
  state.counters["tag_ratio"] = rest_seconds > 0 ? tag_seconds / rest_seconds : 0;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kBytes));
  server.stop();
  fs::remove_all(dir);
}

BENCHMARK(BM_DownloadThenTag)
    ->ArgNames({"mp4", "tagged"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pindrel
