// What a screen reader learns of the three forms, read as it reads them:
// through Qt's accessibility interface. Every window and control has a role
// and a name (the text a sighted user reads beside or on it), and the
// @Korlan link is a link that can be activated.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QWidget>

#include "app/cover_window.h"
#include "app/listen_window.h"
#include "app/main_window.h"
#include "app/site_hosts.h"
#include "foundation/gui/gui_text.h"
#include "foundation/gui/hyperlink_box.h"
#include "foundation/gui/message_loop.h"
#include "tests/foundation/gui/desktop_double.h"
#include "tests/support/test_text.h"

namespace pindrel {
namespace {

struct Heard {
  QAccessible::Role role;
  QString name;
};

Heard heard(QObject* object) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(object);
  if (a == nullptr) return {QAccessible::NoRole, QStringLiteral("<no interface>")};
  return {a->role(), a->text(QAccessible::Name)};
}

struct Row {
  const char* object;  // object name; empty: the window itself
  QAccessible::Role role;
  std::u8string_view name;  // empty for the window: its caption
};

void expect_heard(Window& form, std::initializer_list<Row> rows) {
  for (const Row& r : rows) {
    SCOPED_TRACE(*r.object != '\0' ? r.object : "the window");
    QObject* object = *r.object == '\0' ? static_cast<QObject*>(&form)
                                        : form.findChild<QObject*>(QString::fromUtf8(r.object));
    ASSERT_NE(object, nullptr);
    const Heard h = heard(object);
    EXPECT_EQ(h.role, r.role);
    EXPECT_EQ(h.name, r.name.empty() ? to_qstring(form.caption()) : to_qstring(L(r.name)));
    EXPECT_FALSE(h.name.isEmpty());
  }
}

TEST(Accessibility, EveryControlOfTheFormsHasItsRoleAndName) {
  MainWindow main;
  expect_heard(main, {
      {"", QAccessible::Window, u8""},
      {"图片框1", QAccessible::Graphic, u8"Pindrel 横幅"},
      {"标签1", QAccessible::StaticText, u8"—Tessaly专版"},
      {"编辑框_地址", QAccessible::EditableText, u8"视频地址"},
      {"解析", QAccessible::Button, u8"解析"},
      {"编辑框_信息", QAccessible::EditableText, u8"解析结果"},
      {"选择框1", QAccessible::CheckBox, u8"自动展示封面"},
      {"在线试听", QAccessible::Button, u8"在线试听"},
      {"下载MP3", QAccessible::Button, u8"下载MP3"},
      {"下载Mp4", QAccessible::Button, u8"下载MP4"},
      {"检查更新", QAccessible::Button, u8"检查更新"},
      {"超级链接框1", QAccessible::Link, u8"@Korlan"},
  });
  CoverWindow cover;
  expect_heard(cover, {
      {"", QAccessible::Window, u8""},
      {"图片", QAccessible::Graphic, u8"封面"},
  });
  ListenWindow listen;
  listen.set_caption(L(u8"在线试听"));
  expect_heard(listen, {
      {"", QAccessible::Window, u8""},
      {"超文本浏览框1", QAccessible::Client, u8"在线试听播放器"},
  });
}

// Open in dialog mode, a window is a dialog to assistive tools; closed, a
// window again.
TEST(Accessibility, DialogModeWindowIsADialog) {
  testing::DesktopDouble desktop;
  MainWindow main;
  main.show();
  CoverWindow cover;
  QAccessible::Role open_role = QAccessible::NoRole;
  QObject::disconnect(&cover, &Window::created, nullptr, nullptr);  // no fetch of a cover
  QObject::connect(&cover, &Window::created, &cover, [&] {
    QMetaObject::invokeMethod(&cover, [&] {
      open_role = heard(&cover).role;
      cover.close();
    }, Qt::QueuedConnection);
  });
  load_window(cover);
  EXPECT_EQ(open_role, QAccessible::Dialog);
  EXPECT_EQ(heard(&cover).role, QAccessible::Window);
  EXPECT_EQ(heard(&main).role, QAccessible::Window);
}

// The link's press action (AT-SPI's "activate") opens its address, as a
// click does; its description is that address.
TEST(Accessibility, KorlanLinkCanBeActivated) {
  testing::DesktopDouble desktop;
  MainWindow main;
  QAccessibleInterface* link = QAccessible::queryAccessibleInterface(main.超级链接框1);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->text(QAccessible::Description), to_qstring(main.超级链接框1->target()));
  QAccessibleActionInterface* actions = link->actionInterface();
  ASSERT_NE(actions, nullptr);
  ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
  EXPECT_TRUE(desktop.opened.empty());
  actions->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(desktop.opened, std::vector<Text>{main.超级链接框1->target()});

  main.超级链接框1->setEnabled(false);  // a disabled link offers nothing to press
  EXPECT_FALSE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
}

}  // namespace
}  // namespace pindrel
