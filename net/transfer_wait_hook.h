// A "while waiting" hook for the blocking transfers of this library
// (SendHttpRequest's transport and fetch_bytes). Each transfer runs on the
// caller's thread until it ends; while it waits for the network it calls the
// installed hook every few tens of milliseconds, so that a GUI layer can keep
// its windows painted without this library knowing anything of the GUI.
//
//   set_transfer_wait_hook([] { /* handle paint events */ });
//   fetch_bytes(address);             // the hook runs while the body trickles in
//   set_transfer_wait_hook(nullptr);  // transfers wait silently again
//
// The hook runs on the thread that started the transfer and must not start
// another transfer itself. It may call the transfer off (a key that means
// "stop waiting"):
//
//   set_transfer_wait_hook([] { if (escape_pressed()) CancelWaitingTransfer(); });
//   fetch_bytes(address);             // ends at once, failed, once Esc is seen
// One hook per thread: set_transfer_wait_hook installs it for the calling
// thread's transfers only, so a transfer on a helper thread never runs the
// GUI thread's hook (nor takes its cancel).
#pragma once

#include <functional>

namespace pindrel {

using TransferWaitHook = std::function<void()>;

// How long a transfer waits at most between two calls of the hook.
inline constexpr int kTransferWaitHookIntervalMs = 20;

// Installs `hook` (an empty function removes it) and returns the former one.
TransferWaitHook SetTransferWaitHook(TransferWaitHook hook);

// For the hook: the transfer that is running it ends as soon as the hook
// returns, and fails as any failed exchange does (its end is
// TransferEnd::kCancelled). Outside a hook it does nothing.
void CancelWaitingTransfer();

// Called by the transfers while they wait: runs the hook when one is
// installed, and never runs it re-entrantly. True when the hook called the
// transfer off.
bool RunTransferWaitHook();

}  // namespace pindrel
