// pindrel-bench-event-loop: how late the window's event loop answers while
// three downloads run at full speed. The download window is open (and
// refreshing its rows), three downloads of URL run into DIR, each started
// again as soon as it ends, and a precise 5 ms timer notes how late each of
// its ticks comes for SECONDS seconds. Prints the lateness percentiles and
// the bytes that arrived.
//
//   pindrel-bench-event-loop URL DIR SECONDS
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/download_window.h"
#include "net/download_engine.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: pindrel-bench-event-loop URL DIR SECONDS\n", stderr);
    return 2;
  }
  QApplication app(argc, argv);
  const std::string url = argv[1];
  const std::string dir = argv[2];
  const int seconds = std::atoi(argv[3]);

  pindrel::DownloadEngine engine;
  pindrel::DownloadWindow window(engine);
  window.show();

  std::uint64_t bytes_done = 0;
  int started = 0;
  const auto start_one = [&](int slot) {
    // The file of the former run is replaced by the engine's rename, on its
    // own thread; removing it here would time the file system, not the loop.
    pindrel::DownloadRequest request;
    request.url = url;
    request.path = dir + "/bench-" + std::to_string(slot) + ".bin";
    request.overwrite = true;
    ++started;
    return engine.Add(request);
  };
  std::vector<pindrel::DownloadId> downloads;
  for (int i = 0; i < 3; ++i) downloads.push_back(start_one(i));

  constexpr int kTickMs = 5;
  std::vector<double> late_ms;
  QElapsedTimer clock;
  clock.start();
  qint64 expected = clock.nsecsElapsed() + kTickMs * 1'000'000LL;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(kTickMs);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    late_ms.push_back(std::max<qint64>(0, now - expected) / 1e6);
    expected = now + kTickMs * 1'000'000LL;
    // Keep three running: a finished one starts again.
    for (std::size_t i = 0; i < downloads.size(); ++i) {
      const auto s = engine.Status(downloads[i]);
      if (s && pindrel::IsFinished(s->state)) {
        bytes_done += s->bytes;
        downloads[i] = start_one(static_cast<int>(i));
      }
    }
    if (now >= seconds * 1'000'000'000LL) app.quit();
  });
  tick.start();
  app.exec();

  for (pindrel::DownloadId id : downloads) bytes_done += engine.Status(id)->bytes;
  engine.CancelAll();
  std::sort(late_ms.begin(), late_ms.end());
  const auto pct = [&](double p) {
    return late_ms.empty() ? 0.0 : late_ms[std::min(late_ms.size() - 1, static_cast<std::size_t>(p * late_ms.size()))];
  };
  std::printf("{\"ticks\": %zu, \"p50_ms\": %.3f, \"p99_ms\": %.3f, \"max_ms\": %.3f, \"mib_per_s\": %.1f, "
              "\"downloads_started\": %d}\n",
              late_ms.size(), pct(0.50), pct(0.99), late_ms.empty() ? 0.0 : late_ms.back(),
              static_cast<double>(bytes_done) / (1 << 20) / seconds, started);
  for (int i = 0; i < 3; ++i) {
    const std::string path = dir + "/bench-" + std::to_string(i) + ".bin";
    std::filesystem::remove(path);
    std::filesystem::remove(path + ".part");
    std::filesystem::remove(path + ".part.meta");
  }
  return 0;
}
