// The loader's debug lines: why a Load refused, where a call faulted. The
// program shows none of this to the user; a developer who wants to know why
// the skin engine did not load or a skin did not attach starts the program
// with PINDREL_DEBUG_LOADER set (to anything) and reads standard error:
//
//   $ PINDREL_DEBUG_LOADER=1 pindrel
//   pindrel loader: Load refused: an import names a procedure the module lacks
//   pindrel loader: call of 0x10001000 faulted at 0x10001004 touching
//     0x00000010: Invalid memory read (UC_ERR_READ_UNMAPPED)   (one line)
#pragma once

#include <string_view>

namespace pindrel {

// Whether PINDREL_DEBUG_LOADER is set, looked up on every call (refusals
// and faults are rare, and a test may set it late).
bool LoaderDebugLogEnabled();

// Writes "pindrel loader: " + line + "\n" to standard error when enabled.
void LoaderDebugLog(std::string_view line);

}  // namespace pindrel
