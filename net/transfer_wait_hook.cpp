#include "net/transfer_wait_hook.h"

#include <utility>

namespace pindrel {

namespace {

// Each thread has its own: a transfer runs the hook of the thread it runs on,
// so a fetch on a helper thread never runs the GUI thread's hook.
TransferWaitHook& InstalledHook() {
  thread_local TransferWaitHook hook;
  return hook;
}

thread_local bool hook_running = false;
thread_local bool cancel_asked = false;

}  // namespace

TransferWaitHook SetTransferWaitHook(TransferWaitHook hook) {
  return std::exchange(InstalledHook(), std::move(hook));
}

void CancelWaitingTransfer() {
  if (hook_running) cancel_asked = true;
}

bool RunTransferWaitHook() {
  // A hook that pumps events may reach code that waits again; that inner wait
  // must not call the hook once more from inside itself.
  if (hook_running || !InstalledHook()) return false;
  hook_running = true;
  cancel_asked = false;
  struct Reset {
    ~Reset() { hook_running = false; }
  } reset;
  InstalledHook()();
  return std::exchange(cancel_asked, false);
}

}  // namespace pindrel
