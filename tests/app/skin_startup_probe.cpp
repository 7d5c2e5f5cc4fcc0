// The program's start-up path, RunPindrel, with a chosen skin engine image
// and skin number, for the start-up tests:
//
//   skin_startup_probe [--engine FILE] [--skin N] [--wait-exposed 1]
//
// Once MainWindow is shown and the message loop runs (with --wait-exposed,
// once the display has mapped and exposed MainWindow's window), it prints what the
// start-up left (one "key value" line each: whether the engine loaded, the
// skin the engine applied, the application's button and window colours,
// whether a style sheet is on, the host procedure calls, the message boxes
// asked for the visible top-level windows, whether the window is exposed and whether
// Qt's GTK platform theme and GTK itself are loaded) and closes the window; after
// the exit routine it prints the exit code, whether skinLoader was released
// and whether the engine's image is still mapped.
#include <QApplication>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "app/main_window.h"
#include "app/skin_attach.h"
#include "app/startup.h"
#include "tests/foundation/gui/desktop_double.h"
#include "window_script.h"

namespace {

pindrel::testing::DesktopDouble* desktop = nullptr;
bool wait_exposed = false;

// Whether a shared object whose file name holds `name` is mapped here.
bool mapped(const char* name) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(name) != std::string::npos) return true;
  return false;
}

void Report() {
  using pindrel::skinLoader;
  const pindrel::SkinHost* host = pindrel::CurrentSkinHost();
  const QPalette p = QApplication::palette();
  int windows = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) ++windows;
  std::printf("loaded %d\n", skinLoader != nullptr && skinLoader->GetImageBase() != 0 ? 1 : 0);
  std::printf("applied %s\n", host != nullptr && host->Applied() ? host->Applied()->name.c_str() : "-");
  std::printf("host-calls %d\n", host != nullptr ? host->ProcedureCalls() : 0);
  std::printf("button %s\n", p.color(QPalette::Button).name().toStdString().c_str());
  std::printf("window %s\n", p.color(QPalette::Window).name().toStdString().c_str());
  std::printf("sheet %d\n", qApp->styleSheet().isEmpty() ? 0 : 1);
  std::printf("messages %zu\n", desktop->messages.size());
  std::printf("windows %d\n", windows);
  pindrel::MainWindow* main = pindrel::testing::open_main_window();
  std::printf("main-visible %d\n", main->isVisible() ? 1 : 0);
  std::printf("main-exposed %d\n", main->windowHandle() != nullptr && main->windowHandle()->isExposed() ? 1 : 0);
  std::printf("gtk-theme %d\n", mapped("libqgtk3.so") ? 1 : 0);
  std::printf("gtk %d\n", mapped("libgtk-3.so") ? 1 : 0);
  std::fflush(stdout);
}

// Posted while the run time starts; the first event loop to run it is the
// message loop, after MainWindow's created event and its show.
void ReportAndClose() {
  static bool reported = false;
  if (reported) return;
  reported = true;
  Report();
  pindrel::testing::open_main_window()->close();
}

// Reports at the first Expose that leaves the window exposed.
class ExposeWatcher : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && !done_ && static_cast<QWindow*>(watched)->isExposed()) {
      done_ = true;
      QTimer::singleShot(0, ReportAndClose);
    }
    return false;
  }

 private:
  bool done_ = false;
};

void ReportWhenTheLoopRuns() {
  QTimer::singleShot(0, [] {
    pindrel::MainWindow* main = pindrel::testing::open_main_window();
    if (main == nullptr) return;
    if (!wait_exposed || (main->windowHandle() != nullptr && main->windowHandle()->isExposed())) {
      ReportAndClose();
      return;
    }
    main->windowHandle()->installEventFilter(new ExposeWatcher(main));
    // A display that never exposes the window still gets a report (with
    // main-exposed 0) rather than a probe that never ends.
    QTimer::singleShot(std::chrono::seconds(60), main, ReportAndClose);
  });
}
Q_COREAPP_STARTUP_FUNCTION(ReportWhenTheLoopRuns)

}  // namespace

int main(int argc, char** argv) {
  int skin = 1;
  int qt_argc = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--engine") == 0) {
      std::ifstream in(argv[i + 1], std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "skin_startup_probe: cannot read %s\n", argv[i + 1]);
        return 2;
      }
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      pindrel::SetSkinEngineImageForTesting(pindrel::ByteArray::from_view(bytes));
    } else if (std::strcmp(argv[i], "--skin") == 0) {
      skin = std::atoi(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--wait-exposed") == 0) {
      wait_exposed = std::strcmp(argv[i + 1], "0") != 0;
    }
  }
  pindrel::testing::DesktopDouble double_services;
  desktop = &double_services;
  const int code = pindrel::RunPindrel(qt_argc, argv, skin);
  const pindrel::EmulatedProcess* process = pindrel::SkinProcess();
  std::printf("exit %d\n", code);
  std::printf("released %d\n", pindrel::skinLoader == nullptr ? 1 : 0);
  std::printf("engine-mapped %d\n", process != nullptr && process->IsReserved(0x10000000) ? 1 : 0);
  return 0;
}
