#include "foundation/gui/runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace pindrel {

namespace {

// A folder of this user's that no one else may enter, as the XDG base
// directory specification asks of the runtime folder.
bool private_folder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & 07777) == 0700;
}

}  // namespace

std::string ensure_runtime_folder() {
  const char* set = std::getenv("XDG_RUNTIME_DIR");
  if (set != nullptr && *set != '\0') return set;
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
  std::string folder = base + "/pindrel-runtime-" + std::to_string(::getuid());
  if (::mkdir(folder.c_str(), 0700) == 0) ::chmod(folder.c_str(), 0700);  // whatever the umask
  if (!private_folder(folder)) {
    // Taken by someone or something else: a fresh one.
    std::string pattern = base + "/pindrel-runtime-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) return {};
    folder = name.data();
    if (!private_folder(folder)) return {};
  }
  if (::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1) != 0) return {};
  return folder;
}

}  // namespace pindrel
