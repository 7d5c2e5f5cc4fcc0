/*
 * Writes loader debug lines to standard error only while PINDREL_DEBUG_LOADER is set, checking the
 * environment on every call.
 */
#include "loader/debug_log.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace pindrel {

bool LoaderDebugLogEnabled() { return std::getenv("PINDREL_DEBUG_LOADER") != nullptr; }

void LoaderDebugLog(std::string_view line) {
  if (!LoaderDebugLogEnabled()) return;
  // One buffer, so the prefix, text and newline leave in a single fwrite.
  const std::string out = "pindrel loader: " + std::string(line) + "\n";
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

}  // namespace pindrel
