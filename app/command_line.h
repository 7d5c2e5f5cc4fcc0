// The window program's own options, read before the GUI run time starts so
// that --help and --version work without a display. Qt's own options (such
// as -platform offscreen or -style fusion) are left for the run time; any
// other argument is refused.
//
//   pindrel                 attaches skin 1
//   pindrel --skin 7        attaches skin 7 instead
//   pindrel --skin=40       refused: "--skin" takes 1 to 33 (kSkinCount)
//   pindrel --bogus         refused: an unknown option, named in the error
#pragma once

#include <string>

#include "resources/skin_engine/skin_count.h"

namespace pindrel {

inline constexpr int kFirstSkinNumber = 1;
inline constexpr int kLastSkinNumber = kSkinCount;

struct CommandLine {
  enum class Action {
    kRun,          // start the program
    kShowHelp,     // print HelpText() and exit 0
    kShowVersion,  // print VersionText() and exit 0
    kRefuse,       // print `error` and the usage line, exit 2
  };
  Action action = Action::kRun;
  int skin = kFirstSkinNumber;  // the skin the main window's created event attaches
  std::string error;            // for Refuse: what was wrong, as UTF-8
};

CommandLine ParseCommandLine(int argc, const char* const* argv);

// UTF-8 texts for the terminal.
std::string HelpText();
std::string VersionText();
std::string UsageLine();

}  // namespace pindrel
