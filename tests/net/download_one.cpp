// download_one URL PATH: one download with DownloadEngine, as a program of its
// own would run it; prints "completed none", "failed already being
// downloaded", ... (the state and the failure's name) and exits 0 only when
// the file arrived.
#include <cstdio>

#include "net/download_engine.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: download_one URL PATH\n", stderr);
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
      std::printf("%s %s\n", pindrel::DownloadStateName(s->state), pindrel::DownloadFailureName(s->failure));
      return s->state == pindrel::DownloadState::kCompleted ? 0 : 1;
    }
    seen = engine.WaitForChange(seen, std::chrono::seconds(1));
  }
}
