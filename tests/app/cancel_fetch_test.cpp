// Esc during each blocking fetch of the handlers, with the program's wait
// hook installed as at start-up: the page of a parse, the update manifest
// and the cover picture, each from a loopback server that accepts the
// request and never answers. The exchange ends at once and fails as any
// failed exchange does: the handler shows its own failure message (the
// cover window stays empty without a word), and nothing else changes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <functional>

#include "app/cover_window.h"
#include "app/parse_result.h"
#include "app/startup.h"
#include "foundation/gui/busy_wait.h"
#include "foundation/gui/message_loop.h"
#include "foundation/text_primitives.h"
#include "main_window_fixture.h"
#include "net/transfer_wait_hook.h"
#include "tests/support/test_text.h"
#include "tools/loopback_server/raw_socket_server.h"

namespace pindrel {
namespace {

class CancelFetch : public testing::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // Esc is pressed once the request has reached the silent server.
    ASSERT_TRUE(mute.start());
    former = SetTransferWaitHook(&WaitWithWindowsPainted);
  }
  void TearDown() override {
    SetTransferWaitHook(former);
    end_busy_wait();
    mute.stop();
    MainWindowTest::TearDown();
  }
  Text mute_host() const { return Text::from_bytes("127.0.0.1:" + std::to_string(mute.port())); }

  RawSocketServer mute{[this](RawConnection& c) {
    QCoreApplication::postEvent(window.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    c.hold();
  }};
  TransferWaitHook former;
};

TEST_F(CancelFetch, EscEndsEachFetchWithTheHandlersOwnFailure) {
  const struct Row {
    const char* what;
    std::function<void()> act;
    std::u8string_view message;  // empty: none
  } rows[] = {
      {"the page of a parse",
       [this] {
         CurrentSiteHosts().mirrorHost = mute_host();
         parse("av1917648/");
       },
       u8"亲，地址错误或者暂不支持解析喔~ 请仔细检查一下喔~"},
      {"the update manifest",
       [this] {
         CurrentSiteHosts().makerHost = mute_host();
         window->检查更新->click();
       },
       u8"检查更新失败，可能是端口发生故障！请稍后再试~或将问题反馈到官网！"},
      {"the cover picture",
       [this] {
         ParseResult.coverUrl = concat_text(L(u8"http://"), mute_host(), L(u8"/cover.jpg"));
         CoverWindow cover;
         bool shown_empty = false;
         QObject::connect(&cover, &Window::created, &cover, [&] {
           // After the created handler: the box stays empty, then the window closes.
           QTimer::singleShot(0, &cover, [&] {
             shown_empty = cover.isVisible() && cover.图片->picture().empty();
             cover.close();
           });
         });
         load_window(cover);
         EXPECT_TRUE(shown_empty);
       },
       u8""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const SiteHosts hosts = CurrentSiteHosts();
    desktop.messages.clear();
    const std::size_t requests = mute.requests().size();
    const auto start = std::chrono::steady_clock::now();
    r.act();
    const auto waited = std::chrono::steady_clock::now() - start;
    CurrentSiteHosts() = hosts;
    EXPECT_EQ(mute.requests().size(), requests + 1);
    // Well inside the 30 seconds a silent server is otherwise given.
    EXPECT_LT(waited, std::chrono::seconds(10));
    if (r.message.empty()) {
      EXPECT_TRUE(desktop.messages.empty());
    } else {
      ASSERT_EQ(desktop.messages.size(), 1u);
      EXPECT_EQ(desktop.messages[0].text, L(r.message));
    }
  }
  // The window is its usual self afterwards: a parse from the stand-in
  // mirror fills the information box.
  parse("av1917648/");
  EXPECT_TRUE(window->编辑框_信息->toPlainText().contains(QStringLiteral("视频名称：")));
}

}  // namespace
}  // namespace pindrel
