// A command-line program of the build run as its own process through the
// shell, with its exit status and its two streams apart.
//
//   const ToolOutput help = run_tool(PINDREL_PARSE_TOOL, "--help");
//   EXPECT_EQ(help.status, 0);
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/read_file.h"

namespace pindrel::testing {

struct ToolOutput {
  int status = -1;  // the exit status; -1 when it did not exit by itself
  std::string out;
  std::string err;
};

// `args` go to the shell as written (the caller quotes them).
inline ToolOutput run_tool(const std::string& program, const std::string& args) {
  ToolOutput result;
  char err_path[] = "/tmp/pindrel-tool-err-XXXXXX";
  const int fd = ::mkstemp(err_path);
  if (fd < 0) return result;
  ::close(fd);
  const std::string command = program + " " + args + " 2>" + err_path;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) result.out.append(buffer, n);
    const int raw = ::pclose(p);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  result.err = read_file(err_path);
  std::remove(err_path);
  return result;
}

}  // namespace pindrel::testing
