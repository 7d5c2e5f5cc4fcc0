// The private runtime folder the program makes when the session has none:
// made with mode 0700, reused when it is this user's own and private, passed
// over when it is not, and never made when one is already set.
#include "foundation/gui/runtime_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

}  // namespace
}  // namespace pindrel
