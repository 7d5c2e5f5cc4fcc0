#include "app/startup.h"

#include <csignal>

#include "app/main_window.h"
#include "app/parse_result.h"
#include "app/skin_attach.h"
#include "foundation/gui/busy_wait.h"
#include "foundation/gui/exit_routines.h"
#include "foundation/gui/message_loop.h"
#include "foundation/gui/runtime.h"
#include "foundation/gui/web_view_loader.h"
#include "net/transfer_wait_hook.h"

namespace pindrel {

namespace {

// Step 3: the stored skin engine into skinLoader. Whether it loaded is not
// looked at: without it the windows keep their own look.
void LoadSkinEngineStep() { LoadSkinEngine(); }

}  // namespace

void WaitWithWindowsPainted() {
  if (keep_windows_painted()) CancelWaitingTransfer();
}

void ExitRoutine() {
  ReleaseGlobalTexts();
  ReleaseSkinLoader();
}

int RunStartupSequence(int skin) {
  CreateSkinLoader();
  register_exit_routine(&ExitRoutine);
  LoadSkinEngineStep();
  MainWindow window(skin);
  load_startup_window(window);
  return run_message_loop(window);
}

int RunPindrel(int argc, char** argv, int skin) {
  // A file size limit (RLIMIT_FSIZE) would otherwise end the whole program
  // with SIGXFSZ at the download write that passes it; ignored, the write
  // fails with EFBIG and only that download ends.
  std::signal(SIGXFSZ, SIG_IGN);
  GuiRuntime runtime(argc, argv);
  // A parse starts the browser engine for the listen window that may follow.
  allow_web_engine_warm_up();
  // The blocking fetches of the handlers keep the windows painted and show
  // the busy cursor while they wait, and Esc calls them off; the HTTP
  // library knows nothing of Qt, the GUI layer nothing of the network.
  const TransferWaitHook former = SetTransferWaitHook(&WaitWithWindowsPainted);
  const int code = RunStartupSequence(skin);
  SetTransferWaitHook(former);
  return code;
}

}  // namespace pindrel
