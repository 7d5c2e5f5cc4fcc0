// pindrel: the window program. Its own options are --skin, --help and
// --version (command_line.h); Qt's platform options such as -platform still
// reach the run time.
#include <cstdio>

#include "app/command_line.h"
#include "app/startup.h"
#include "foundation/gui/runtime_folder.h"

int main(int argc, char** argv) {
  const pindrel::CommandLine line = pindrel::ParseCommandLine(argc, argv);
  switch (line.action) {
    case pindrel::CommandLine::Action::kShowHelp:
      std::fputs(pindrel::HelpText().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case pindrel::CommandLine::Action::kShowVersion:
      std::fputs(pindrel::VersionText().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case pindrel::CommandLine::Action::kRefuse:
      std::fprintf(stderr, "pindrel: %s\n%s", line.error.c_str(), pindrel::UsageLine().c_str());
      return 2;
    case pindrel::CommandLine::Action::kRun:
      break;
  }
  // Before Qt starts: a session without a runtime folder gets a private one
  // instead of Qt's warning on every start.
  pindrel::ensure_runtime_folder();
  return pindrel::RunPindrel(argc, argv, line.skin);
}
