// Dialog mode as an X11 window manager sees it: the program runs on its own
// Xvfb server through Qt's xcb platform, and the test reads the windows'
// properties from the server over a connection of its own, as a window
// manager or a taskbar would. A window opened in dialog mode must be a
// dialog (_NET_WM_WINDOW_TYPE_DIALOG), transient for the window it belongs
// to (WM_TRANSIENT_FOR, which a window manager keeps it above and a taskbar
// leaves out for) and modal (_NET_WM_STATE_MODAL); a click on the disabled
// window leaves the focus with the dialog-mode window.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QOpenGLWidget>
#include <QTimer>
#include <QtTest/QTest>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/gui/window.h"
#include "foundation/gui/message_loop.h"

namespace pindrel {
namespace {

// An Xvfb server on a display number it picks itself (-displayfd), for the
// length of the test process, and the QApplication on it.
class XvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    server_ = fork();
    ASSERT_GE(server_, 0);
    if (server_ == 0) {
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start (scripts/setup.sh installs it)";
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    static int argc = 1;
    static char name[] = "pindrel-tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
  }
  void TearDown() override {
    app_.reset();
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
  }

 private:
  pid_t server_ = -1;
  std::string display_;
  std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const xvfb = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// The test's own connection to the server.
class XConnection {
 public:
  XConnection() : c_(xcb_connect(nullptr, nullptr)) {}
  ~XConnection() { xcb_disconnect(c_); }
  bool ok() const { return xcb_connection_has_error(c_) == 0; }

  xcb_atom_t atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name),
                                        nullptr);
    const xcb_atom_t a = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return a;
  }

  // A property made of 32-bit items (WINDOW or ATOM lists); empty when unset.
  std::vector<uint32_t> property(xcb_window_t window, const char* name) {
    std::vector<uint32_t> out;
    auto* reply = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
    if (reply != nullptr && reply->format == 32) {
      const auto* items = static_cast<const uint32_t*>(xcb_get_property_value(reply));
      out.assign(items, items + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return out;
  }

  xcb_window_t focus() {
    auto* reply = xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr);
    const xcb_window_t w = reply != nullptr ? reply->focus : xcb_window_t{XCB_WINDOW_NONE};
    std::free(reply);
    return w;
  }

  // A left click at (x, y) in `window`, as the server would deliver it, with
  // the server's time now: the program takes the times of its focus
  // requests from the input events it has seen, and the server ignores a
  // request older than the last change of focus.
  void click(xcb_window_t window, int16_t x, int16_t y) {
    const xcb_timestamp_t now = server_time();
    for (uint8_t type : {uint8_t{XCB_BUTTON_PRESS}, uint8_t{XCB_BUTTON_RELEASE}}) {
      xcb_button_press_event_t e{};
      e.response_type = type;
      e.detail = 1;
      e.time = now;
      e.root = root();
      e.event = window;
      e.child = XCB_WINDOW_NONE;
      e.event_x = x;
      e.event_y = y;
      e.same_screen = 1;
      if (type == XCB_BUTTON_RELEASE) e.state = XCB_BUTTON_MASK_1;
      const uint32_t mask = type == XCB_BUTTON_PRESS ? XCB_EVENT_MASK_BUTTON_PRESS : XCB_EVENT_MASK_BUTTON_RELEASE;
      xcb_send_event(c_, 0, window, mask, reinterpret_cast<const char*>(&e));
    }
    xcb_flush(c_);
  }

 private:
  xcb_window_t root() { return xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }

  // The server's time: the time stamp of a property change on a window of
  // the test's own.
  xcb_timestamp_t server_time() {
    if (clock_ == XCB_WINDOW_NONE) {
      clock_ = xcb_generate_id(c_);
      const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
      xcb_create_window(c_, XCB_COPY_FROM_PARENT, clock_, root(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                        XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    }
    xcb_change_property(c_, XCB_PROP_MODE_APPEND, clock_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(c_);
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    while (xcb_generic_event_t* e = xcb_wait_for_event(c_)) {
      const bool property = (e->response_type & 0x7F) == XCB_PROPERTY_NOTIFY;
      if (property) time = reinterpret_cast<xcb_property_notify_event_t*>(e)->time;
      std::free(e);
      if (property) break;
    }
    return time;
  }

  xcb_connection_t* c_;
  xcb_window_t clock_ = XCB_WINDOW_NONE;
};

bool contains(const std::vector<uint32_t>& items, uint32_t item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

// Opens `dialog` in dialog mode and runs `while_open` once it is on screen;
// closes it after a while in case `while_open` did not, so that a fault
// shows as a failure rather than a hang.
void open_in_dialog_mode(Window& dialog, const std::function<void()>& while_open) {
  QTimer::singleShot(0, &dialog, [&] {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    while_open();
    dialog.close();
  });
  QTimer::singleShot(20000, &dialog, [&] { dialog.close(); });
  load_window(dialog);
}

class DialogModeOnX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x.ok());
    main.setWindowTitle(QStringLiteral("main"));
    main.setGeometry(50, 50, 400, 300);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  }

  XConnection x;
  Window main;
};

TEST_F(DialogModeOnX11, TheWindowIsAModalDialogTransientForTheActiveWindow) {
  // A plain window, and one whose created handler gives it an OpenGL
  // surface (as the listen window's browser box does), which replaces the
  // native window the opening began with.
  Window plain;
  Window with_gl;
  QObject::connect(&with_gl, &Window::created, &with_gl, [&] {
    auto* gl = new QOpenGLWidget(&with_gl);
    gl->setGeometry(0, 0, 100, 50);
  });
  // And one that gets its OpenGL child only once it is open (the browser box
  // makes its view when its page is chosen): the native window is replaced
  // while the window is on screen.
  Window gl_later;
  for (Window* dialog : {&plain, &with_gl, &gl_later}) {
    SCOPED_TRACE(dialog == &plain ? "plain" : dialog == &with_gl ? "with an OpenGL child" : "OpenGL child once open");
    dialog->setGeometry(80, 80, 200, 100);
    std::vector<uint32_t> transient_for, state, type;
    open_in_dialog_mode(*dialog, [&] {
      if (dialog == &gl_later) {
        auto* gl = new QOpenGLWidget(dialog);
        gl->setGeometry(0, 0, 100, 50);
        gl->show();
        QTest::qWait(300);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
      }
      transient_for = x.property(static_cast<xcb_window_t>(dialog->winId()), "WM_TRANSIENT_FOR");
      state = x.property(static_cast<xcb_window_t>(dialog->winId()), "_NET_WM_STATE");
      type = x.property(static_cast<xcb_window_t>(dialog->winId()), "_NET_WM_WINDOW_TYPE");
    });
    EXPECT_EQ(transient_for, std::vector<uint32_t>{static_cast<uint32_t>(main.winId())});
    EXPECT_TRUE(contains(state, x.atom("_NET_WM_STATE_MODAL")));
    ASSERT_FALSE(type.empty());
    EXPECT_EQ(type.front(), x.atom("_NET_WM_WINDOW_TYPE_DIALOG"));
  }

  // Once closed, the main window is enabled again, and the same window
  // opened later is tied to its owner anew.
  EXPECT_TRUE(main.isEnabled());
  std::vector<uint32_t> transient_for;
  open_in_dialog_mode(plain, [&] {
    transient_for = x.property(static_cast<xcb_window_t>(plain.winId()), "WM_TRANSIENT_FOR");
  });
  EXPECT_EQ(transient_for, std::vector<uint32_t>{static_cast<uint32_t>(main.winId())});
}

// A click on the disabled window: the program asks for the focus for the
// window clicked, as it does for any click on a window that does not have
// it, and once it has it hands it on to the dialog-mode window.
TEST_F(DialogModeOnX11, AClickOnTheDisabledWindowLeavesTheFocusWithTheDialogModeWindow) {
  Window dialog;
  dialog.setGeometry(80, 80, 200, 100);
  bool dialog_active_at_first = false, dialog_active_again = false, focus_on_dialog = false;
  open_in_dialog_mode(dialog, [&] {
    dialog_active_at_first = QTest::qWaitForWindowActive(&dialog);
    x.click(static_cast<xcb_window_t>(main.winId()), 350, 250);
    // Until the program has handed the focus on, or it gives up waiting.
    dialog_active_again = QTest::qWaitFor(
        [&] { return x.focus() == static_cast<xcb_window_t>(dialog.winId()) && dialog.isActiveWindow(); });
    focus_on_dialog = x.focus() == static_cast<xcb_window_t>(dialog.winId());
  });
  EXPECT_TRUE(dialog_active_at_first);
  EXPECT_TRUE(dialog_active_again);
  EXPECT_TRUE(focus_on_dialog) << "the X input focus stayed on the disabled window";
}

}  // namespace
}  // namespace pindrel
