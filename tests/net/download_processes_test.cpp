// Two programs that download the same file into the same folder: the second
// finds the part locked by the first, is refused with its cause and writes
// nothing; the first ends with the file byte for byte.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "net/download_part.h"
#include "tests/net/download_server.h"

namespace pindrel {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::DownloadServer;
using testing::Served;
using testing::ServedFile;

struct Child {
  std::FILE* pipe = nullptr;
  std::string out;
  int status = -1;
};

Child start_child(const std::string& url, const std::string& path) {
  return Child{::popen((std::string(DOWNLOAD_ONE) + " '" + url + "' '" + path + "'").c_str(), "r"), {}, -1};
}

Child& finish_child(Child& run) {
  char buffer[256];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, run.pipe)) > 0;) run.out.append(buffer, n);
  const int raw = ::pclose(run.pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DownloadProcessesTest, TheSecondProgramOnAFileIsRefusedAndWritesNothing) {
  char pattern[] = "/tmp/pindrel-two-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  DownloadServer server;
  ServedFile file = Served(Bytes(300000), "\"v1\"");
  file.hold_after = 100000;
  server.set_file(file);
  ASSERT_TRUE(server.start());
  const std::string target = dir + "/song.mp3";

  Child first = start_child(server.url("/song.mp3"), target);
  ASSERT_NE(first.pipe, nullptr);
  // The first holds the part once the server holds its body.
  while (server.holding() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  Child second = start_child(server.url("/song.mp3"), target);
  ASSERT_NE(second.pipe, nullptr);
  finish_child(second);
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.out, "failed already being downloaded\n");
  EXPECT_EQ(server.requests().size(), 1u) << "the second asked the server for nothing";
  EXPECT_TRUE(read_file(PartPath(target)) == file.body.substr(0, 100000)) << "and wrote nothing";

  server.release();
  finish_child(first);
  EXPECT_EQ(first.status, 0) << first.out;
  EXPECT_TRUE(read_file(target) == file.body);
  server.stop();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace pindrel
