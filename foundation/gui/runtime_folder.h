// The per-user runtime folder ($XDG_RUNTIME_DIR) that Qt and the web engine
// keep their sockets and locks in. A desktop session sets it; where none is
// set (a bare console, Xvfb, a service), Qt falls back to one of its own and
// says so on every start. The program instead makes a private folder of its
// own before Qt starts:
//
//   ensure_runtime_folder();   // $XDG_RUNTIME_DIR set, or left as it was
//
// The folder is $TMPDIR/pindrel-runtime-<uid> (TMPDIR defaults to /tmp),
// used only when it is a real folder (not a link) owned by this user with
// mode 0700; otherwise a fresh one is made beside it with mkdtemp. A
// PulseAudio server that was started without a runtime folder stays
// reachable: its folder goes into PULSE_RUNTIME_PATH unless PULSE_SERVER or
// PULSE_RUNTIME_PATH already say where the server is.
#pragma once

#include <string>

namespace pindrel {

// The runtime folder in force afterwards: the one already set, or the one
// made and set; empty when none could be made (Qt then falls back as before).
std::string ensure_runtime_folder();

}  // namespace pindrel
