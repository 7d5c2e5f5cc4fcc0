// The browser box when its module cannot be loaded (not there, or a file that
// is no module): the box says so in one Chinese line instead of staying
// blank, nothing of the web engine is mapped, and later addresses change
// nothing. In a process of its own, as the module is looked for once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "foundation/gui/browser_box.h"
#include "tests/foundation/gui/listen_sized_box.h"
#include "foundation/gui/window.h"
#include "foundation/gui/web_view_loader.h"

namespace pindrel {
namespace {

TEST(BrowserBoxWithoutModule, SaysSoInTheBox) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // No module where it is looked for: one name that does not exist, one file
  // that is not a library.
  const QString not_a_module = folder.filePath(QStringLiteral("libpindrel_webview.so"));
  QFile file(not_a_module);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not an ELF file");
  file.close();
  use_web_view_module_candidates({folder.filePath(QStringLiteral("missing/libpindrel_webview.so")), not_a_module});

  Window window;
  BrowserBox* box = &testing::add_listen_sized_box(window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  for (const char* address : {"http://127.0.0.1:9/player.swf", "http://127.0.0.1:9/again.swf"}) {
    SCOPED_TRACE(address);
    box->set_address(Text::from_bytes(address));
    EXPECT_EQ(box->address(), Text::from_bytes(address));
    EXPECT_EQ(box->view(), nullptr);
    EXPECT_FALSE(web_view_module_loaded());
    QLabel* note = box->missing_module_note();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QString::fromUtf8(u8"浏览器组件未能加载，无法播放。"));
    EXPECT_TRUE(note->isVisible());
    // It fills the box once the layout has run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return note->geometry() == QRect(0, 0, 360, 27); }, 5000)) << note->width();
    EXPECT_EQ(box->findChildren<QLabel*>().size(), 1);  // one line, not one per address
    EXPECT_TRUE(box->console_messages().isEmpty());
  }
}

}  // namespace
}  // namespace pindrel
