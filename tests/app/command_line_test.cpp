// The window program's own options: help, version and the skin number; Qt's
// own options are left for Qt, anything else is refused.
#include "app/command_line.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace pindrel {
namespace {

using Action = CommandLine::Action;

CommandLine parse(std::vector<const char*> args) {
  args.insert(args.begin(), "pindrel");
  return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

struct Row {
  const char* what;
  std::vector<const char*> args;
  Action action;
  int skin;
};

TEST(CommandLine, ActionsAndSkinNumbers) {
  const Row rows[] = {
      {"nothing: skin 1", {}, Action::kRun, 1},
      {"Qt's options pass", {"-platform", "offscreen"}, Action::kRun, 1},
      {"separate value", {"--skin", "7"}, Action::kRun, 7},
      {"joined value", {"--skin=33"}, Action::kRun, 33},
      {"first skin", {"--skin", "1"}, Action::kRun, 1},
      {"among Qt's options", {"-platform", "offscreen", "--skin", "12"}, Action::kRun, 12},
      {"one past the last", {"--skin", "34"}, Action::kRefuse, 0},
      {"zero", {"--skin=0"}, Action::kRefuse, 0},
      {"negative", {"--skin", "-3"}, Action::kRefuse, 0},
      {"not a number", {"--skin", "blue"}, Action::kRefuse, 0},
      {"trailing letters", {"--skin", "3x"}, Action::kRefuse, 0},
      {"empty joined value", {"--skin="}, Action::kRefuse, 0},
      {"value missing", {"--skin"}, Action::kRefuse, 0},
      {"Qt's option with two dashes", {"--platform", "offscreen", "--skin", "5"}, Action::kRun, 5},
      {"Qt's option with its value joined", {"-style=fusion", "--skin=6"}, Action::kRun, 6},
      {"Qt's value that looks like ours", {"-qwindowtitle", "--skin", "--skin", "8"}, Action::kRun, 8},
      {"Qt's flags", {"-reverse", "-nograb", "-widgetcount"}, Action::kRun, 1},
      {"help", {"--help"}, Action::kShowHelp, 1},
      {"short help", {"-h", "--skin", "99"}, Action::kShowHelp, 1},
      {"version", {"--version"}, Action::kShowVersion, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const CommandLine line = parse(row.args);
    EXPECT_EQ(line.action, row.action);
    if (row.action == Action::kRefuse) {
      EXPECT_NE(line.error.find("--skin"), std::string::npos) << line.error;
    } else {
      EXPECT_EQ(line.skin, row.skin);
    }
  }
}

// Anything that is neither ours nor Qt's is refused, and the error names it.
TEST(CommandLine, UnknownArgumentsAreRefusedByName) {
  const struct {
    std::vector<const char*> args;
    const char* named;
  } rows[] = {
      {{"--bogus"}, "--bogus"},
      {{"-x"}, "-x"},
      {{"--skin", "3", "--bogus=1"}, "--bogus=1"},
      {{"-platform", "offscreen", "--skins", "3"}, "--skins"},
      {{"-reverse=yes"}, "-reverse=yes"},  // a Qt flag takes no value
      {{"http://video.example/video/av1/"}, "http://video.example/video/av1/"},
      {{"-"}, "-"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.named);
    const CommandLine line = parse(row.args);
    EXPECT_EQ(line.action, Action::kRefuse);
    EXPECT_NE(line.error.find(row.named), std::string::npos) << line.error;
  }
}

// The program itself: a refused command line ends it with status 2 and the
// error on standard error before any window opens. `timeout` ends a program
// that opened its window instead, so that the fault fails the test rather
// than hanging it.
TEST(CommandLine, TheProgramExitsTwoNamingTheUnknownOption) {
  const std::string command =
      "QT_QPA_PLATFORM=offscreen timeout 60 '" PINDREL_PROGRAM "' --bogus 2>&1 >/dev/null";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string err;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, p) != nullptr) err += buffer;
  const int status = pclose(p);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2) << err;
  EXPECT_NE(err.find("--bogus"), std::string::npos) << err;
  EXPECT_NE(err.find(UsageLine()), std::string::npos) << err;
}

TEST(CommandLine, HelpNamesEveryOption) {
  const std::string help = HelpText();
  for (const char* option : {"--skin", "--help", "--version"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(help.rfind(UsageLine(), 0), 0u) << "help begins with the usage line";
  EXPECT_EQ(VersionText(), "Pindrel 1.0\n");
}

}  // namespace
}  // namespace pindrel
