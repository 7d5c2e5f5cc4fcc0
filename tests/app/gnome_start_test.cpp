// The program starts on a GNOME session: on its own Xvfb server, through
// Qt's xcb platform, with XDG_CURRENT_DESKTOP=GNOME, so that Qt loads its GTK
// platform theme and with it GTK and GLib. The start-up path with the skin
// engine (skin_startup_probe, RunPindrel) must get MainWindow mapped and
// exposed with skin 1 attached, and end normally. Were the emulator's GLib
// copies in the global scope, GTK's set-up would crash the process before
// any window.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/skin_table_rows.h"

namespace pindrel {
namespace {

// An Xvfb server on a display number it picks itself (-displayfd), for the
// length of one test.
class XvfbServer {
 public:
  XvfbServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    server_ = fork();
    if (server_ == 0) {
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (server_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~XvfbServer() {
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
  }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  const std::string& display() const { return display_; }

 private:
  pid_t server_ = -1;
  std::string display_;
};

using Report = std::map<std::string, std::string>;

// The probe's "key value" lines, and "status": its wait status.
Report RunProbe(const std::string& environment) {
  const std::string command = "env -u QT_QPA_PLATFORMTHEME -u WAYLAND_DISPLAY " + environment + " " +
                              PINDREL_SKIN_STARTUP_PROBE + " --wait-exposed 1 2>&1";
  Report report;
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return report;
  char line[512];
  while (std::fgets(line, sizeof line, out) != nullptr) {
    std::istringstream fields(line);
    std::string key;
    std::string value;
    fields >> key;
    std::getline(fields >> std::ws, value);
    report[key] = value;
    report["output"] += line;
  }
  report["status"] = std::to_string(pclose(out));
  return report;
}

TEST(GnomeStart, MainWindowMapsWithItsSkinUnderQtsGtkTheme) {
  const auto rows = skin_table_rows(PINDREL_SKIN_TABLE);
  ASSERT_FALSE(rows.empty());
  XvfbServer server;
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start (scripts/setup.sh installs it)";

  Report r = RunProbe("DISPLAY=" + server.display() +
                      " QT_QPA_PLATFORM=xcb XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=x11");
  SCOPED_TRACE(r["output"]);
  // Qt took GNOME's theme, so GTK and GLib were set up beside the emulator
  // (scripts/setup.sh installs the theme plugin).
  EXPECT_EQ(r["gtk-theme"], "1");
  EXPECT_EQ(r["gtk"], "1");
  EXPECT_EQ(r["main-visible"], "1");
  EXPECT_EQ(r["main-exposed"], "1");
  EXPECT_EQ(r["loaded"], "1");
  EXPECT_EQ(r["applied"], rows[0].name);
  EXPECT_EQ(r["sheet"], "1");
  EXPECT_EQ(r["exit"], "0");
  EXPECT_EQ(r["status"], "0");  // a crash shows here as a signal
}

}  // namespace
}  // namespace pindrel
