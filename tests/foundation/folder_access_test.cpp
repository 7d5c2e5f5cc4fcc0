// Whether files may be made in a folder: real folders, files, links and a
// FIFO in a fresh temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "foundation/folder_access.h"

namespace pindrel {
namespace {

namespace fs = std::filesystem;

class FolderAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the six trailing X characters in place, so it needs the writable buffer
    // that data() gives. On success the pattern then holds the new folder's name.
    std::string pattern = (fs::temp_directory_path() / "folder_access.XXXXXX").string();
    // If no folder could be made, the assertion ends the test here and root stays empty.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    // The error-code overloads keep both calls quiet when there is nothing to do, as in tests that
    // never create "closed". Owner rights go back on first, before the tree is removed.
    fs::permissions(root / "closed", fs::perms::owner_all, ignored);
    fs::remove_all(root, ignored);
  }
  fs::path root;
};

TEST_F(FolderAccessTest, AFolderOrALinkToOneIsWritableAnythingElseIsMissing) {
  fs::create_directory(root / "music");
  std::ofstream(root / "song.mp3") << "x";
  fs::create_directory_symlink(root / "music", root / "to_music");
  fs::create_symlink(root / "gone", root / "dangling");
  fs::create_symlink(root / "song.mp3", root / "to_song");
  ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);

  // Links are followed, so a link to a folder counts as that folder. A link to a file, a dangling
  // link, a FIFO and a path running through a regular file all report missing, each with its own
  // errno.
  const struct Row {
    const char* name;
    FolderAccess access;
    int error_number;
  } rows[] = {
      {"music", FolderAccess::kWritable, 0},
      {"to_music", FolderAccess::kWritable, 0},
      {"no_such", FolderAccess::kMissing, ENOENT},
      {"song.mp3", FolderAccess::kMissing, ENOTDIR},
      {"to_song", FolderAccess::kMissing, ENOTDIR},
      {"dangling", FolderAccess::kMissing, ENOENT},
      {"pipe", FolderAccess::kMissing, ENOTDIR},
      {"song.mp3/inside", FolderAccess::kMissing, ENOTDIR},
  };
  for (const Row& r : rows) {
    // Labels any failure with the row's name, since every row shares these expectations.
    SCOPED_TRACE(r.name);
    const FolderCheck check = check_folder((root / r.name).string());
    EXPECT_EQ(check.access, r.access);
    EXPECT_EQ(check.error_number, r.error_number);
  }
}

TEST_F(FolderAccessTest, TheEmptyPathIsTheCurrentFolder) {
  const fs::path before = fs::current_path();
  // The current folder is switched back right after the call, before TearDown deletes root.
  fs::current_path(root);
  const FolderCheck check = check_folder("");
  fs::current_path(before);
  EXPECT_EQ(check.access, FolderAccess::kWritable);
}

// A folder the process may read but not write. Root writes everywhere, so
// under root the check runs in a child that has become nobody.
TEST_F(FolderAccessTest, AFolderWithoutWritePermissionIsNotWritable) {
  fs::create_directory(root / "closed");
  fs::permissions(root / "closed", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // nobody must reach it: the temporary folder is mkdtemp's 0700.
  fs::permissions(root, fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
  const std::string closed = (root / "closed").string();
  const auto not_writable = [&closed] {
    const FolderCheck check = check_folder(closed);
    return check.access == FolderAccess::kNotWritable && check.error_number == EACCES;
  };
  // A non-root process is already refused writing by the permissions, so the check runs in place.
  if (::geteuid() != 0) {
    EXPECT_TRUE(not_writable());
    return;
  }
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // The group is set before the user, since an unprivileged process can no longer change its
    // group. _exit skips the exit handlers the child inherited. Exit code 2 means the switch
    // failed, and 1 means the check gave another answer.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(not_writable() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the check said otherwise; 2: could not become nobody";
}

}  // namespace
}  // namespace pindrel
