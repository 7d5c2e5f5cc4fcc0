// The windows from the keyboard, with the real widgets offscreen: Tab leaves
// the information box (Ctrl+Tab types a tab), Enter in the address box
// presses 解析, Enter or Space presses the focused button, the hyperlink box
// takes the focus and opens on Enter or Space, Esc closes a window opened in
// dialog mode and only such a window, and the main window refuses to close
// while a dialog-mode window holds it disabled.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include "app/cover_window.h"
#include "app/listen_window.h"
#include "app/main_window.h"
#include "app/parse_result.h"
#include "foundation/gui/message_loop.h"
#include "main_window_fixture.h"
#include "tests/support/test_text.h"

namespace pindrel {
namespace {

// The main window as the user's view has it, and active: keys go to it.
class Keyboard : public testing::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }
};

TEST_F(Keyboard, TabLeavesTheInformationBoxAndCtrlTabTypesATab) {
  QPlainTextEdit* box = window->编辑框_信息;
  struct Row {
    Qt::KeyboardModifiers modifiers;
    bool focus_stays;
    const char* typed;
  } rows[] = {
      {Qt::NoModifier, false, ""},          // on to the next control
      {Qt::ShiftModifier, false, ""},       // back to the one before
      {Qt::ControlModifier, true, "\t"},    // a tab character in the text
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.modifiers));
    box->clear();
    box->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), box);
    QTest::keyClick(box, Qt::Key_Tab, r.modifiers);
    EXPECT_EQ(QApplication::focusWidget() == box, r.focus_stays);
    EXPECT_EQ(box->toPlainText(), QString::fromLatin1(r.typed));
  }
}

TEST_F(Keyboard, EnterInTheAddressBoxRunsTheParse) {
  window->选择框1->setChecked(false);
  window->编辑框_地址->setText(QString::fromStdString("http://" + sites.video_site_host() + "/video/av1917648/"));
  window->编辑框_地址->setFocus();
  QTest::keyClick(window->编辑框_地址, Qt::Key_Return);
  EXPECT_EQ(ParseResult.videoId, Text::from_bytes("av1917648"));
  EXPECT_FALSE(ParseResult.title.empty());
  EXPECT_TRUE(window->编辑框_信息->toPlainText().contains(QStringLiteral("视频名称：")));
  EXPECT_TRUE(desktop.messages.empty());
}

// Enter (either key) and Space press the push button that has the focus. The
// buttons' handlers run for real: before any parse the listen and copy
// buttons only say that a parse is needed, and 解析 comes last, with the cover
// window off.
TEST_F(Keyboard, EnterAndSpacePressTheFocusedButton) {
  window->选择框1->setChecked(false);
  const struct {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } keys[] = {{"Return", Qt::Key_Return, Qt::NoModifier},
              {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
              {"Space", Qt::Key_Space, Qt::NoModifier}};
  for (const auto& k : keys) {
    SCOPED_TRACE(k.what);
    for (QPushButton* button : {window->在线试听, window->下载MP3, window->下载Mp4, window->检查更新, window->解析}) {
      SCOPED_TRACE(button->objectName().toStdString());
      int pressed = 0;
      const auto c = QObject::connect(button, &QPushButton::clicked, [&pressed] { ++pressed; });
      button->setFocus();
      ASSERT_EQ(QApplication::focusWidget(), button);
      QTest::keyClick(button, k.key, k.modifiers);
      QObject::disconnect(c);
      EXPECT_EQ(pressed, 1);
    }
    ReleaseGlobalTexts();
  }
  // The handlers ran: the listen button asked for a parse, the parse filled
  // the information box.
  EXPECT_FALSE(desktop.messages.empty());
  EXPECT_TRUE(window->编辑框_信息->toPlainText().contains(QStringLiteral("视频名称：")));
  // Ctrl+Enter is not a press.
  int pressed = 0;
  QObject::connect(window->下载MP3, &QPushButton::clicked, [&pressed] { ++pressed; });
  window->下载MP3->setFocus();
  QTest::keyClick(window->下载MP3, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(pressed, 0);
}

// The hyperlink box is the last stop of the Tab order, shows a focus mark
// while it has the focus, and opens its address on Enter or Space.
TEST_F(Keyboard, TheHyperlinkBoxTakesTheFocusAndOpensOnEnterOrSpace) {
  HyperlinkBox* link = window->超级链接框1;
  const QImage unfocused = link->grab().toImage();
  window->检查更新->setFocus();
  QTest::keyClick(window->检查更新, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), link);
  EXPECT_NE(link->grab().toImage(), unfocused) << "no focus mark";

  const Text target = link->target();
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } keys[] = {{Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_Space, Qt::NoModifier}};
  for (const auto& k : keys) QTest::keyClick(link, k.key, k.modifiers);
  EXPECT_EQ(desktop.opened, (std::vector<Text>{target, target, target}));
  // Another key opens nothing; Shift+Tab goes back to the button.
  QTest::keyClick(link, Qt::Key_A);
  EXPECT_EQ(desktop.opened.size(), 3u);
  QTest::keyClick(link, Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), window->检查更新);
  EXPECT_EQ(link->grab().toImage(), unfocused);
}

// Opens `dialog` in dialog mode over the main window and runs `while_open`
// inside it; closes it after a while in case `while_open` did not, so that a
// fault shows as a failure rather than a hang.
void open_in_dialog_mode(Window& dialog, const std::function<void()>& while_open, bool& closed_by_fallback) {
  closed_by_fallback = false;
  QTimer::singleShot(0, &dialog, while_open);
  QTimer::singleShot(2000, &dialog, [&] {
    if (!dialog.isVisible()) return;
    closed_by_fallback = true;
    dialog.close();
  });
  load_window(dialog);
}

TEST_F(Keyboard, EscClosesTheWindowsOpenedInDialogMode) {
  CoverWindow cover;
  ListenWindow listen;
  for (Window* dialog : std::initializer_list<Window*>{&cover, &listen}) {
    SCOPED_TRACE(dialog->objectName().toStdString());
    bool fallback = false;
    open_in_dialog_mode(*dialog, [dialog] { QTest::keyClick(dialog, Qt::Key_Escape); }, fallback);
    EXPECT_FALSE(fallback);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(window->isEnabled());
  }
  // The start-up window is not in dialog mode: Esc leaves it open.
  QTest::keyClick(window.get(), Qt::Key_Escape);
  EXPECT_TRUE(window->isVisible());
}

TEST_F(Keyboard, TheMainWindowRefusesToCloseWhileTheCoverWindowHoldsIt) {
  CoverWindow cover;
  bool refused = false, still_shown = false, fallback = false;
  open_in_dialog_mode(cover, [&] {
    refused = !window->close();
    still_shown = window->isVisible() && !window->isEnabled();
    cover.close();
  }, fallback);
  EXPECT_FALSE(fallback);
  EXPECT_TRUE(refused);
  EXPECT_TRUE(still_shown);
  // Once the cover window is gone, the main window closes as before.
  EXPECT_TRUE(window->close());
}

}  // namespace
}  // namespace pindrel
