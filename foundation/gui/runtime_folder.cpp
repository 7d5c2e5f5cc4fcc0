#include "foundation/gui/runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace pindrel {

namespace {

// A folder of this user's that no one else may enter: what the desktop's
// runtime folder must be (owned by the user, mode 0700).
bool private_folder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & 07777) == 0700;
}

std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string first_line_of(const char* file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// Where a PulseAudio client looks for its server while no runtime folder is
// set: $XDG_CONFIG_HOME/pulse/<machine id>-runtime (~/.config by default), a
// link that the server made to its folder under /tmp. That folder, or empty
// when there is none, i.e. no server was started that way.
std::string legacy_sound_server_folder() {
  std::string config = env_or_empty("XDG_CONFIG_HOME");
  if (config.empty() || config[0] != '/') {
    const std::string home = env_or_empty("HOME");
    if (home.empty()) return {};
    config = home + "/.config";
  }
  std::string machine = first_line_of("/etc/machine-id");
  if (machine.empty()) machine = first_line_of("/var/lib/dbus/machine-id");
  if (machine.empty()) return {};
  const std::string folder = config + "/pulse/" + machine + "-runtime";
  struct stat st {};
  if (::stat((folder + "/native").c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
  // The client refuses a runtime path that is itself a link: hand on where
  // the link leads.
  char* real = ::realpath(folder.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string resolved = real;
  std::free(real);
  return resolved;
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
  // Setting the runtime folder moves where sound clients (the web engine's
  // audio among them) look for a PulseAudio server started without one; keep
  // them pointed at it, or the listen window would play into nothing.
  if (env_or_empty("PULSE_SERVER").empty() && env_or_empty("PULSE_RUNTIME_PATH").empty()) {
    const std::string sound = legacy_sound_server_folder();
    if (!sound.empty()) ::setenv("PULSE_RUNTIME_PATH", sound.c_str(), 1);
  }
  if (::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1) != 0) return {};
  return folder;
}

}  // namespace pindrel
