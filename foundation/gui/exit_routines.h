// The exit routines of a program run: registered at start-up, run once when
// the message loop ends (run_message_loop), in the order of registration.
#pragma once

#include <functional>

namespace pindrel {

// Registers a routine that the next run_exit_routines runs.
void register_exit_routine(std::function<void()> routine);

// Runs every registered routine once, in the order of registration, and
// empties the list; a routine registered meanwhile waits for the next call.
void run_exit_routines();

}  // namespace pindrel
