// The tags of a file as an independent reader sees them: read_tags.py runs
// Debian's python3 with mutagen (not TagLib, which wrote them) and answers
// with one JSON object (see read_tags.py for its members).
//
//   const nlohmann::json tags = ReadTags("/d/烟火.mp3", "mp3");
//   tags["title"] == "烟火"; FromHex(tags["cover"]) == the cover's bytes
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>

extern char** environ;

namespace pindrel::testing {

// Runs the reader on `path` ("mp3" or "mp4"); a null value when it could
// not run or did not answer with JSON.
inline nlohmann::json ReadTags(const std::string& path, const char* kind) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return nullptr;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  const char* argv[] = {"/usr/bin/python3", PINDREL_READ_TAGS, path.c_str(), kind, nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  char buffer[65536];
  for (ssize_t n; spawned == 0 && (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return nullptr;
  return nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
}

// "ff d8" -> the bytes; the reader gives pictures in hexadecimal.
inline std::string FromHex(const nlohmann::json& hex) {
  if (!hex.is_string()) return {};
  const std::string h = hex.get<std::string>();
  std::string out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
  return out;
}

}  // namespace pindrel::testing
