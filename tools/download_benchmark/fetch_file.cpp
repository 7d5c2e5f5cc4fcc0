// pindrel-bench-fetch: one download through the download engine, as a
// program of its own, so that it can be timed beside "curl -o".
//
//   pindrel-bench-fetch URL PATH     exit 0 once PATH holds the whole file
#include <cstdio>

#include "net/download_engine.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: pindrel-bench-fetch URL PATH\n", stderr);
    return 2;
  }
  pindrel::DownloadEngine engine;
  pindrel::DownloadRequest request;
  request.url = argv[1];
  request.path = argv[2];
  const pindrel::DownloadId id = engine.Add(request);
  std::uint64_t seen = 0;
  for (;;) {
    const auto s = engine.Status(id);
    if (pindrel::IsFinished(s->state)) {
      if (s->state == pindrel::DownloadState::kCompleted) return 0;
      std::fprintf(stderr, "pindrel-bench-fetch: %s\n", pindrel::DownloadFailureName(s->failure));
      return 1;
    }
    seen = engine.WaitForChange(seen, std::chrono::seconds(1));
  }
}
