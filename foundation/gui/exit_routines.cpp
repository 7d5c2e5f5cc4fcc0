/*
 * Keeps callbacks and runs them in registration order. The list is swapped out first, so a routine
 * registered during a run waits for the next run.
 */
#include "foundation/gui/exit_routines.h"

#include <vector>

namespace pindrel {

namespace {

std::vector<std::function<void()>>& exit_routines() {
  static std::vector<std::function<void()>> routines;
  return routines;
}

}  // namespace

void register_exit_routine(std::function<void()> routine) { exit_routines().push_back(std::move(routine)); }

void run_exit_routines() {
  std::vector<std::function<void()>> routines;
  routines.swap(exit_routines());
  for (auto& r : routines) r();
}

}  // namespace pindrel
