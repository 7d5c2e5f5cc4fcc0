// Starting the browser engine ahead of the first box, in a process of its
// own (the engine starts once per process): the warm-up waits for the event
// loop, starts the engine without a renderer process, and a box made after
// it still plays the player address through Ruffle; the box's renderer goes
// with the box.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest/QTest>
#include <string>
#include <unistd.h>

#include "foundation/gui/browser_box.h"
#include "foundation/gui/window.h"
#include "foundation/gui/web_view_loader.h"
#include "tools/standin_sites/standin_sites.h"

namespace pindrel {
namespace {

// The engine's start and Ruffle's compile take seconds on a loaded machine.
constexpr int kLimitMs = 60000;

// The command line of process `id`.
QByteArray command_line(const QString& id) {
  QFile line(QStringLiteral("/proc/%1/cmdline").arg(id));
  return line.open(QIODevice::ReadOnly) ? line.readAll() : QByteArray();
}

// The engine's renderer processes below `pid`. A renderer is forked from the
// engine's zygote and keeps the zygote's command line: it is a zygote's
// child that says it is a zygote (or, started otherwise, says "renderer").
int renderers_below(const QString& pid, bool parent_is_zygote = false) {
  int count = 0;
  QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
  if (!children.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& child : children.readAll().split(' ')) {
    const QString id = QString::fromLatin1(child.trimmed());
    if (id.isEmpty()) continue;
    const QByteArray line = command_line(id);
    const bool zygote = line.contains("--type=zygote");
    if (line.contains("--type=renderer") || (zygote && parent_is_zygote)) ++count;
    count += renderers_below(id, zygote);
  }
  return count;
}

int renderers() { return renderers_below(QString::number(::getpid())); }

// Two "audioplayer: playing <ms>" reports, the later one further on.
bool playing(const BrowserBox& box) {
  static const QRegularExpression report(QStringLiteral("audioplayer: playing (\\d+)"));
  std::vector<int> at;
  for (const QString& line : box.console_messages()) {
    const QRegularExpressionMatch m = report.match(line);
    if (m.hasMatch()) at.push_back(m.captured(1).toInt());
  }
  return at.size() >= 2 && at.back() > at.front();
}

TEST(WebEngineWarmUp, StartsTheEngineWithoutARendererAndMoviesStillPlay) {
  // Not allowed yet: nothing happens.
  warm_up_web_engine_soon();
  QTest::qWait(200);
  EXPECT_FALSE(web_view_module_loaded());

  allow_web_engine_warm_up();
  warm_up_web_engine_soon();
  EXPECT_FALSE(web_view_module_loaded()) << "the warm-up waits for the event loop";
  ASSERT_TRUE(QTest::qWaitFor([] { return web_view_module_loaded(); }, kLimitMs));
  // The engine's helpers start; no page, so no renderer.
  QTest::qWait(1000);
  EXPECT_EQ(renderers(), 0);

  standin::StandinSites sites;
  ASSERT_TRUE(sites.start());
  Window window;
  window.resize(386, 71);
  auto* box = new BrowserBox(&window);
  box->setGeometry(10, 8, 360, 27);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const std::string mp3 = "http://" + sites.mirror_host() + "/mp3/av1917648.mp3";
  box->set_address(Text::from_bytes("http://" + sites.player_host() +
                                    "/source/js/libs/player/audioplayer.swf?soundFile=" + mp3 + "&amp;autostart=yes"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return playing(*box); }, kLimitMs))
      << box->console_messages().join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(box->console_messages().join(QLatin1Char('\n')).contains(QStringLiteral("audioplayer: soundFile ") +
                                                                          QString::fromStdString(mp3)));
  EXPECT_GE(renderers(), 1);

  delete box;
  EXPECT_TRUE(QTest::qWaitFor([] { return renderers() == 0; }, kLimitMs)) << "the box's renderer stayed";
}

}  // namespace
}  // namespace pindrel
