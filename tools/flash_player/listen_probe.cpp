// The program's side of the listen benchmark (listen_benchmark.sh): Pindrel's
// main window over the stand-in sites (in this process, on ephemeral loopback
// ports), one parse, then `在线试听` pressed `openings` times, each listen
// window held open for `hold_ms` and closed. It prints, one a line:
//
//   pss before <kB>               the process and its web-engine helpers
//   click <n> <monotonic ns>      the moment 在线试听 is pressed
//   mark <n> <what> <monotonic ns>  when the page first said <what>
//   pss playing <n> <kB>
//   pss after <n> <kB>            a while after that window closed
//
//   listen_probe [openings=2] [hold_ms=4000] [settle_ms=3000]
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <string>
#include <unistd.h>

#include "app/listen_window.h"
#include "app/main_window.h"
#include "app/site_hosts.h"
#include "foundation/gui/runtime_folder.h"
#include "foundation/gui/web_view_loader.h"
#include "foundation/local_text.h"
#include "tools/standin_sites/standin_sites.h"

namespace {

long long monotonic_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// The proportional set size of `pid` and of every process below it, in kB.
long long pss_of_tree(const QString& pid) {
  long long total = 0;
  QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
  if (rollup.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : rollup.readAll().split('\n'))
      if (line.startsWith("Pss:")) total += line.mid(4).trimmed().split(' ').front().toLongLong();
  }
  QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
  if (children.open(QIODevice::ReadOnly))
    for (const QByteArray& child : children.readAll().split(' '))
      if (!child.trimmed().isEmpty()) total += pss_of_tree(QString::fromLatin1(child.trimmed()));
  return total;
}

long long pss_now() { return pss_of_tree(QString::number(::getpid())); }

void wait_ms(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

int main(int argc, char** argv) {
  const int openings = argc > 1 ? std::atoi(argv[1]) : 2;
  const int hold_ms = argc > 2 ? std::atoi(argv[2]) : 4000;
  const int settle_ms = argc > 3 ? std::atoi(argv[3]) : 3000;
  pindrel::ensure_runtime_folder();
  QApplication app(argc, argv);
  pindrel::allow_web_engine_warm_up();  // as the program does
  pindrel::standin::StandinSites sites;
  if (!sites.start()) return 1;
  auto host = [](const std::string& h) { return pindrel::Text::from_bytes(h); };
  pindrel::CurrentSiteHosts() =
      pindrel::SiteHosts{host(sites.video_site_host()), host(sites.mirror_host()), host(sites.player_host()),
                         host(sites.maker_host()), host(sites.forum_host()), pindrel::local_text(u8"论坛.test")};
  pindrel::MainWindow window;
  window.show();
  window.编辑框_地址->setText(QString::fromStdString("http://" + sites.video_site_host() + "/video/av1917648/"));
  window.选择框1->setChecked(false);
  window.解析->click();
  wait_ms(settle_ms);
  std::printf("pss before %lld\n", pss_now());
  std::fflush(stdout);

  const char* const marks[] = {"pindrel: page started", "pindrel: player script loaded", "pindrel: player module fetched",
                               "pindrel: movie loaded", "pindrel: trace audioplayer: soundFile",
                               "pindrel: trace audioplayer: playing"};
  for (int n = 1; n <= openings; ++n) {
    QTimer watch;
    bool seen[std::size(marks)] = {};
    bool measured = false;
    QElapsedTimer open_for;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      pindrel::ListenWindow* w = nullptr;
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* l = qobject_cast<pindrel::ListenWindow*>(top); l != nullptr && l->isVisible()) w = l;
      if (w == nullptr) return;
      if (!open_for.isValid()) open_for.start();
      const QStringList messages = w->超文本浏览框1->console_messages();
      for (std::size_t m = 0; m < std::size(marks); ++m) {
        if (seen[m]) continue;
        for (const QString& line : messages) {
          if (line.contains(QLatin1String(marks[m]))) {
            seen[m] = true;
            std::printf("mark %d %s| %lld\n", n, marks[m], monotonic_ns());
            break;
          }
        }
      }
      if (!measured && open_for.elapsed() > hold_ms - 500) {
        measured = true;
        std::printf("pss playing %d %lld\n", n, pss_now());
      }
      if (open_for.elapsed() > hold_ms) w->close();
      std::fflush(stdout);
    });
    watch.start(2);
    std::printf("click %d %lld\n", n, monotonic_ns());
    std::fflush(stdout);
    window.在线试听->click();  // returns once the window has closed
    watch.stop();
    wait_ms(settle_ms);
    std::printf("pss after %d %lld\n", n, pss_now());
    std::fflush(stdout);
  }
  return 0;
}
