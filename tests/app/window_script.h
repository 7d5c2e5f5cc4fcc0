// Runs a script inside a dialog-mode window of kind W while it is open: when
// a W is shown, the script runs from the nested message loop that
// load_window entered for it, and the window is closed afterwards, so the
// handler that opened it returns. Without a script the window is closed at
// once.
//
//   WhileOpen<CoverWindow> open([&](CoverWindow& w) { ... });
//   window->解析->click();   // returns after the script and the close
//   EXPECT_EQ(open.shown, 1);
#pragma once

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "app/main_window.h"
#include "tests/support/loopback.h"

namespace pindrel::testing {

// The MainWindow among the top-level windows, or nullptr: the one the
// start-up sequence made, for a test that cannot hold it itself.
inline MainWindow* open_main_window() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* main = qobject_cast<MainWindow*>(w)) return main;
  return nullptr;
}

template <typename W>
class WhileOpen : public QObject {
 public:
  explicit WhileOpen(std::function<void(W&)> script = {}) : script_(std::move(script)) {
    qApp->installEventFilter(this);
  }
  ~WhileOpen() override { qApp->removeEventFilter(this); }

  int shown = 0;
  bool main_disabled_while_open = false;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Show) return false;
    W* w = qobject_cast<W*>(o);
    if (w == nullptr) return false;
    ++shown;
    QPointer<W> open(w);
    QTimer::singleShot(0, w, [this, open] {
      MainWindow* main = open_main_window();
      main_disabled_while_open = main != nullptr && !main->isEnabled();
      if (open && script_) script_(*open);
      if (open) open->close();
    });
    return false;
  }

 private:
  std::function<void(W&)> script_;
};

// Runs the event loop until `done` holds or `limit_ms` have passed; true when
// it holds (wait_until with 20 ms of the event loop between two polls).
inline bool spin_until(const std::function<bool()>& done, int limit_ms) {
  return wait_until(done, std::chrono::milliseconds(limit_ms), [] {
    QEventLoop pause;
    QTimer::singleShot(20, &pause, &QEventLoop::quit);
    pause.exec();
  });
}

}  // namespace pindrel::testing
