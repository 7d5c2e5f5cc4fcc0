// The private runtime folder the program makes when the session has none:
// made with mode 0700, reused when it is this user's own and private, passed
// over when it is not, and never made when one is already set.
#include "foundation/gui/runtime_folder.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace pindrel {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(RuntimeFolder, MakesOrReusesAPrivateFolderOnlyWhenNoneIsSet) {
  char base_name[] = "/tmp/pindrel-runtime-test-XXXXXX";
  ASSERT_NE(::mkdtemp(base_name), nullptr);
  const std::string base = base_name;
  const std::string own = base + "/pindrel-runtime-" + std::to_string(::getuid());
  const struct Row {
    const char* what;
    std::function<void()> arrange;
    bool reuses_own;  // the result is `own`; otherwise a fresh folder beside it
  } rows[] = {
      {"nothing there yet", [] {}, true},
      {"our own private folder", [&] { fs::create_directory(own), ::chmod(own.c_str(), 0700); }, true},
      {"a folder others may enter", [&] { fs::create_directory(own), ::chmod(own.c_str(), 0755); }, false},
      {"a link to a private folder", [&] {
         fs::create_directory(base + "/elsewhere");
         ::chmod((base + "/elsewhere").c_str(), 0700);
         fs::create_directory_symlink(base + "/elsewhere", own);
       },
       false},
      {"a file", [&] { std::fclose(std::fopen(own.c_str(), "w")); }, false},
  };
  ::setenv("TMPDIR", base.c_str(), 1);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    for (const auto& entry : fs::directory_iterator(base)) fs::remove_all(entry.path());
    r.arrange();
    ::unsetenv("XDG_RUNTIME_DIR");
    const std::string folder = ensure_runtime_folder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(std::string(std::getenv("XDG_RUNTIME_DIR")), folder);
    EXPECT_EQ(folder == own, r.reuses_own) << folder;
    EXPECT_EQ(fs::path(folder).parent_path(), fs::path(base));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder)));
    EXPECT_EQ(mode_of(folder), 0700u);
  }

  // One the session set stays as it is.
  ::setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
  EXPECT_EQ(ensure_runtime_folder(), "/run/user/4242");
  EXPECT_EQ(std::string(std::getenv("XDG_RUNTIME_DIR")), "/run/user/4242");
  ::unsetenv("XDG_RUNTIME_DIR");
  ::unsetenv("TMPDIR");
  fs::remove_all(base);
}

// A listening socket at `path`, as a sound server leaves one; closed at once
// (the socket file stays).
bool make_socket_file(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return bound;
}

TEST(RuntimeFolder, ASoundServerStartedWithoutOneStaysReachable) {
  std::string machine;
  std::getline(std::ifstream("/etc/machine-id"), machine);
  if (machine.empty()) {
    GTEST_SKIP() << "no /etc/machine-id";
  }
  char base_name[] = "/tmp/pindrel-sound-test-XXXXXX";
  ASSERT_NE(::mkdtemp(base_name), nullptr);
  const std::string base = base_name;
  const std::string server = base + "/config/pulse/" + machine + "-runtime";
  // Where the server really keeps its socket; `server` is that folder or, as
  // the server itself leaves it, a link to it.
  const std::string real = base + "/pulse-real";
  const struct Row {
    const char* what;
    bool socket_there;
    bool linked;               // `server` is a link to `real`
    const char* pulse_server;  // PULSE_SERVER as the session set it, or none
    bool points_at_server;     // PULSE_RUNTIME_PATH is then `real`
  } rows[] = {
      {"a server's socket in the folder it left", true, false, nullptr, true},
      {"the same behind the link the server leaves", true, true, nullptr, true},
      {"the folder without a socket", false, false, nullptr, false},
      {"the session names its server", true, false, "unix:/run/elsewhere/native", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    fs::remove_all(base + "/config");
    fs::remove_all(base + "/tmp");
    fs::remove_all(real);
    fs::create_directories(real);
    fs::create_directories(fs::path(server).parent_path());
    if (r.linked) {
      fs::create_directory_symlink(real, server);
    } else {
      fs::rename(real, server);
      fs::create_directory_symlink(server, real);  // `real` names the same folder
    }
    fs::create_directories(base + "/tmp");
    if (r.socket_there) {
      ASSERT_TRUE(make_socket_file(server + "/native"));
    }
    ::setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    ::setenv("TMPDIR", (base + "/tmp").c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv("PULSE_RUNTIME_PATH");
    if (r.pulse_server != nullptr) {
      ::setenv("PULSE_SERVER", r.pulse_server, 1);
    } else {
      ::unsetenv("PULSE_SERVER");
    }
    ASSERT_FALSE(ensure_runtime_folder().empty());
    const char* path = std::getenv("PULSE_RUNTIME_PATH");
    EXPECT_EQ(std::string(path != nullptr ? path : "(unset)"),
              r.points_at_server ? fs::canonical(real).string() : "(unset)");
    // Never a link: the sound client refuses one.
    if (path != nullptr) {
      EXPECT_FALSE(fs::is_symlink(path));
    }
  }
  for (const char* name : {"XDG_CONFIG_HOME", "TMPDIR", "XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "PULSE_SERVER"}) {
    ::unsetenv(name);
  }
  fs::remove_all(base);
}

}  // namespace
}  // namespace pindrel
