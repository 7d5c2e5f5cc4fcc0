// Dialog-mode windows, the start-up window and the message loop with its
// exit routines, with real Qt windows (offscreen).
#include <gtest/gtest.h>

#include <QTimer>
#include <QWidget>
#include <vector>

#include "foundation/gui/window.h"
#include "foundation/gui/exit_routines.h"
#include "foundation/gui/message_loop.h"

namespace pindrel {
namespace {

// Counts each created signal, so tests can tell how often an opening fired it.
class RecordingWindow : public Window {
 public:
  RecordingWindow() { connect(this, &Window::created, this, [this] { ++created_count; }); }
  int created_count = 0;
};

TEST(LoadWindow, DisablesTheOtherWindowsAndReturnsAfterTheWindowClosed) {
  Window main;
  main.show();
  QWidget other;  // a second top-level window, shown or not, is disabled too
  RecordingWindow dialog;

  bool seen_open = false;
  // Runs inside load_window's modal loop, so it sees the state while the dialog is open. Closing
  // the dialog is what lets load_window return.
  QTimer::singleShot(0, [&] {
    seen_open = dialog.isVisible() && !main.isEnabled() && !other.isEnabled() && dialog.isEnabled();
    dialog.close();
  });
  load_window(dialog);

  EXPECT_TRUE(seen_open);
  EXPECT_EQ(dialog.created_count, 1);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(main.isEnabled());
  EXPECT_TRUE(other.isEnabled());
}

TEST(LoadWindow, CreatedEventRunsBeforeTheWindowIsShownAndOnEveryOpening) {
  RecordingWindow dialog;
  bool visible_in_created = true;
  // Overwritten on each firing; it ends false only if the window was hidden when created last
  // fired.
  QObject::connect(&dialog, &Window::created, [&] { visible_in_created = dialog.isVisible(); });
  for (int opening = 1; opening <= 2; ++opening) {
    // Scheduled anew before each opening, since a single-shot timer fires once.
    QTimer::singleShot(0, [&] { dialog.close(); });
    load_window(dialog);
    EXPECT_EQ(dialog.created_count, opening);
  }
  EXPECT_FALSE(visible_in_created);
}

TEST(LoadWindow, WindowClosedByItsOwnCreatedHandlerDoesNotHang) {
  Window main;
  main.show();
  RecordingWindow dialog;
  // Closes the dialog before it is shown; load_window must still return and enable main again.
  QObject::connect(&dialog, &Window::created, &dialog, [&] { dialog.close(); });
  load_window(dialog);
  EXPECT_EQ(dialog.created_count, 1);
  EXPECT_TRUE(main.isEnabled());
}

TEST(LoadWindow, LeavesAWindowThatWasAlreadyDisabledDisabled) {
  Window main;
  main.show();
  // Disabled before the opening; load_window is expected to leave it disabled rather than enable
  // it on return.
  main.setEnabled(false);
  Window dialog;
  QTimer::singleShot(0, [&] { dialog.close(); });
  load_window(dialog);
  EXPECT_FALSE(main.isEnabled());
}

TEST(LoadWindow, AWindowItHoldsDisabledRefusesToCloseUntilTheDialogEnds) {
  Window main;
  main.show();
  Window dialog;
  bool refused = false, held = false, in_dialog_mode = false;
  QTimer::singleShot(0, [&] {
    held = main.held_for_dialog();
    in_dialog_mode = dialog.dialog_mode();
    // close on a held window returns false. Main stays visible and closes normally once the dialog
    // has ended.
    refused = !main.close();
    dialog.close();
  });
  load_window(dialog);
  EXPECT_TRUE(held);
  EXPECT_TRUE(in_dialog_mode);
  EXPECT_TRUE(refused);
  EXPECT_FALSE(main.held_for_dialog());
  EXPECT_FALSE(dialog.dialog_mode());
  EXPECT_TRUE(main.isVisible());
  EXPECT_TRUE(main.close());
}

TEST(LoadWindow, NestedOpeningsHoldTheMainWindowUntilTheOuterOneEnds) {
  Window main;
  main.show();
  Window outer, inner;
  bool held_after_inner = false;
  QTimer::singleShot(0, [&] {
    // Uses inner as context and fires after 10 ms, inside the inner modal loop that the next line
    // starts.
    QTimer::singleShot(10, &inner, [&] { inner.close(); });
    load_window(inner);
    // After the inner opening ends, main is still held and refuses to close, because outer is
    // still open.
    held_after_inner = main.held_for_dialog() && !main.close();
    outer.close();
  });
  load_window(outer);
  EXPECT_TRUE(held_after_inner);
  EXPECT_TRUE(main.isEnabled());
  EXPECT_TRUE(main.close());
}

TEST(MessageLoop, RunsUntilTheMainWindowClosesThenTheExitRoutinesOnce) {
  RecordingWindow main;
  std::vector<int> order;
  // The routines are expected to run in registration order, giving {1, 2}.
  register_exit_routine([&] { order.push_back(1); });
  register_exit_routine([&] { order.push_back(2); });
  load_startup_window(main);
  EXPECT_EQ(main.created_count, 1);
  EXPECT_TRUE(main.isVisible());
  bool closed_from_loop = false;
  QTimer::singleShot(0, [&] {
    // Still empty while the loop runs this callback, so no routine ran before the loop.
    closed_from_loop = order.empty();
    main.close();
  });
  // Returns 0 once main closes, by which time both routines have run.
  EXPECT_EQ(run_message_loop(main), 0);
  EXPECT_TRUE(closed_from_loop);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));

  // The routines ran once: a second loop runs none of them again.
  Window again;
  load_startup_window(again);
  QTimer::singleShot(0, [&] { again.close(); });
  // Both routines were registered once and already ran, so this loop adds nothing to `order`.
  run_message_loop(again);
  EXPECT_EQ(order.size(), 2u);
}

}  // namespace
}  // namespace pindrel
