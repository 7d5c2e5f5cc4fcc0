// The three forms with their real widgets: every control at its place and
// size, with its text, colours and initial state, named as the handlers know
// it; the captions built from the forum's domain; the event bindings that are
// told in full here (the banner click and the hyperlink box).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include "app/cover_window.h"
#include "app/listen_window.h"
#include "app/main_window.h"
#include "app/site_hosts.h"
#include "tests/foundation/gui/desktop_double.h"
#include "foundation/gui/gui_text.h"
#include "resources/banner.h"
#include "tests/support/test_text.h"

namespace pindrel {
namespace {

using testing::DesktopDouble;

// One expected control: the form's child with this object name must be of exactly this Qt class,
// sit under the parent with this object name, have this geometry in its parent's coordinates, and
// show this text.
struct ControlRow {
  const char* name;
  const char* kind;    // Qt class name
  const char* parent;  // object name of the parent
  QRect place;
  std::u8string_view text;  // the "text" property; ignored for kinds without one
};

// findChild searches the whole tree, so 标签1, whose parent is 图片框1, is still found from the form; a
// name with no match gives null.
QWidget* control(QWidget& form, const char* name) {
  return form.findChild<QWidget*>(QString::fromUtf8(name));
}

// The ASSERT_NE on a missing control returns from this helper only, so that row and every later
// row go unchecked while the test itself goes on.
void expect_controls(QWidget& form, std::initializer_list<ControlRow> rows) {
  for (const ControlRow& r : rows) {
    SCOPED_TRACE(r.name);
    QWidget* w = control(form, r.name);
    ASSERT_NE(w, nullptr);
    // The class name from the meta-object carries the namespace, which is why the program's own
    // widgets are written as "pindrel::PictureBox" and the like.
    EXPECT_STREQ(w->metaObject()->className(), r.kind);
    EXPECT_EQ(w->parentWidget()->objectName(), QString::fromUtf8(r.parent));
    EXPECT_EQ(w->geometry(), r.place);
    // Widgets without a "text" property give an invalid QVariant here, so their rows skip the text
    // check and their empty u8"" is never compared.
    const QVariant text = w->property("text");
    if (text.isValid()) {
      EXPECT_EQ(from_qstring(text.toString()), L(r.text));
    }
  }
}

// Replaces the process-wide site hosts with test values so that every caption and link built from
// them is known: the fourth host shows up in the hyperlink target, the fifth in the banner click,
// the sixth in the captions.
class Forms : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept so TearDown can put the hosts back; otherwise later tests in the same process would
    // still see these test hosts.
    saved_ = CurrentSiteHosts();
    CurrentSiteHosts() = SiteHosts{Text::from_bytes("video.test"), Text::from_bytes("mirror.test"),
                             Text::from_bytes("player.test"), Text::from_bytes("127.0.0.1:9"),
                             Text::from_bytes("127.0.0.1:7"), L(u8"论坛.test")};
  }
  void TearDown() override { CurrentSiteHosts() = saved_; }

 private:
  SiteHosts saved_;
};

// The form is built after SetUp, so its caption ends in the sixth host, 论坛.test.
TEST_F(Forms, MainWindowHasEveryControlAtItsPlaceWithItsText) {
  MainWindow w;
  EXPECT_EQ(w.objectName(), QStringLiteral("MainWindow"));
  EXPECT_EQ(w.pos(), QPoint(50, 50));
  EXPECT_EQ(w.size(), QSize(425, 447));
  EXPECT_EQ(w.caption(), L(u8"Pindrelv1.0 - 论坛.test"));
  // Places are in parent coordinates: 标签1 at x 348 with width 77 ends at 425, the banner's own
  // width, while the banner sits at x -3 in the window. 下载Mp4 is found by its object name, which
  // differs in case from its caption 下载MP4.
  expect_controls(w, {
      {"图片框1", "pindrel::PictureBox", "MainWindow", QRect(-3, 0, 425, 100), u8""},
      {"标签1", "QLabel", "图片框1", QRect(348, 79, 77, 16), u8"—Tessaly专版"},
      {"编辑框_地址", "QLineEdit", "MainWindow", QRect(8, 106, 344, 24), u8"http://video.test/video/av1917648/"},
      {"解析", "QPushButton", "MainWindow", QRect(358, 106, 56, 24), u8"解析"},
      {"编辑框_信息", "QPlainTextEdit", "MainWindow", QRect(6, 136, 408, 248), u8""},
      {"选择框1", "QCheckBox", "MainWindow", QRect(317, 363, 96, 16), u8"自动展示封面"},
      {"在线试听", "QPushButton", "MainWindow", QRect(8, 390, 80, 24), u8"在线试听"},
      {"下载MP3", "QPushButton", "MainWindow", QRect(96, 390, 80, 24), u8"下载MP3"},
      {"下载Mp4", "QPushButton", "MainWindow", QRect(184, 390, 80, 24), u8"下载MP4"},
      {"检查更新", "QPushButton", "MainWindow", QRect(272, 390, 80, 24), u8"检查更新"},
      {"超级链接框1", "pindrel::HyperlinkBox", "MainWindow", QRect(362, 396, 48, 16), u8"@Korlan"},
  });
  // The members the handlers use are the named controls themselves.
  EXPECT_EQ(w.编辑框_地址, control(w, "编辑框_地址"));
  // The members are the very widgets the layout holds, not copies, so handlers that write through
  // them change what is shown.
  EXPECT_EQ(w.编辑框_信息, control(w, "编辑框_信息"));
  EXPECT_EQ(w.选择框1, control(w, "选择框1"));
  EXPECT_EQ(w.下载Mp4, control(w, "下载Mp4"));
}

TEST_F(Forms, MainWindowInitialStateAndColours) {
  MainWindow w;
  EXPECT_TRUE(w.选择框1->isChecked());
  EXPECT_TRUE(w.编辑框_信息->toPlainText().isEmpty());
  EXPECT_FALSE(w.编辑框_信息->isReadOnly());  // the user may type into it
  EXPECT_EQ(w.编辑框_信息->palette().color(QPalette::Text), QColor(0, 128, 0));
  EXPECT_EQ(w.编辑框_信息->palette().color(QPalette::Base), QColor(Qt::white));
  // With both scroll bars off, a report taller than the box cannot be reached at all; the font
  // test checks that every demo report fits.
  EXPECT_EQ(w.编辑框_信息->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(w.编辑框_信息->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(w.编辑框_信息->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(w.编辑框_信息->frameShape(), QFrame::Box);
  EXPECT_EQ(w.编辑框_地址->palette().color(QPalette::Text), QColor(Qt::black));
  EXPECT_EQ(w.编辑框_地址->palette().color(QPalette::Base), QColor(Qt::white));
  EXPECT_TRUE(w.编辑框_地址->hasFrame());
  EXPECT_EQ(w.图片框1->frameShape(), QFrame::NoFrame);
  EXPECT_TRUE(w.图片框1->autoFillBackground());
  EXPECT_EQ(w.图片框1->palette().color(QPalette::Window), QColor(Qt::white));
  EXPECT_EQ(w.超级链接框1->target(), Text::from_bytes("http://127.0.0.1:9/Vantoro-jiexi.html"));
}

TEST_F(Forms, BannerIsOurOwn217By95PngPicture) {
  const ByteArray banner = BannerPicture();
  // The size is checked first so that reading the eight-byte signature below stays inside the
  // data.
  ASSERT_GT(banner.size(), 8u);
  // The standard PNG file signature.
  EXPECT_EQ(banner.view().substr(0, 8), std::string_view("\x89PNG\r\n\x1A\n", 8));
  QImage image;
  ASSERT_TRUE(image.loadFromData(banner.data(), static_cast<int>(banner.size()), "PNG"));
  EXPECT_EQ(image.size(), QSize(217, 95));
  // The top-right corner pixel, at x 216 of a picture 217 wide.
  EXPECT_EQ(QColor(image.pixel(216, 0)), QColor(Qt::white));  // white background

  MainWindow w;
  // The box holds the same bytes that BannerPicture returns, and its pixmap keeps the picture's
  // own 217 by 95 size rather than the box's 425 by 100.
  EXPECT_EQ(w.图片框1->picture(), banner);
  EXPECT_EQ(w.图片框1->pixmap().size(), QSize(217, 95));
}

TEST_F(Forms, MainWindowCarriesTheProgramsOwnIcon) {
  MainWindow w;
  const QIcon icon = w.windowIcon();
  ASSERT_FALSE(icon.isNull());
  // QList equality depends on order, so the four sizes must also come in this order.
  EXPECT_EQ(icon.availableSizes(), (QList<QSize>{QSize(16, 16), QSize(32, 32), QSize(48, 48), QSize(256, 256)}));
  const QImage big = icon.pixmap(QSize(256, 256)).toImage();
  ASSERT_EQ(big.size(), QSize(256, 256));
  EXPECT_EQ(QColor(big.pixel(120, 116)), QColor(Qt::white));  // the play mark
  EXPECT_EQ(qAlpha(big.pixel(1, 1)), 0);                      // outside the rounded tile
  // The windows it opens show the same icon.
  EXPECT_EQ(QApplication::windowIcon().availableSizes(), icon.availableSizes());
}

// The save dialog's settings are checked field by field because a save action on the picture
// relies on them. The filter holds four description|pattern pairs, with JPEG first to match the
// .jpg default extension.
TEST_F(Forms, CoverWindowHasThePictureAndTheSaveDialog) {
  CoverWindow w;
  EXPECT_EQ(w.pos(), QPoint(50, 50));
  EXPECT_EQ(w.size(), QSize(600, 330));
  EXPECT_EQ(w.caption(), L(u8"封面展示 - [Korlan]Tessaly专版 论坛.test [ 小贴士：右击图片即可保存到本地喔！]"));
  expect_controls(w, {{"图片", "pindrel::PictureBox", "CoverWindow", QRect(-3, -4, 600, 320), u8""}});
  EXPECT_TRUE(w.图片->picture().empty());
  EXPECT_EQ(w.图片->frameShape(), QFrame::NoFrame);
  EXPECT_FALSE(w.图片->autoFillBackground());

  FileDialog* d = w.findChild<FileDialog*>(QStringLiteral("通用对话框1"));
  ASSERT_EQ(d, w.通用对话框1);
  // Its parent is the picture box, not the window.
  EXPECT_EQ(d->parent(), w.图片);  // it belongs to the picture box
  EXPECT_EQ(d->form_place, QRect(528, 256, 40, 40));
  EXPECT_EQ(d->mode, FileDialog::Mode::kSave);
  EXPECT_TRUE(d->title.empty());
  EXPECT_EQ(d->filter, L(u8"JPEG图片文件（*.jpg）|*.jpg|PNG图片文件（*.png）|*.png|GIF动态图片（*.gif）|*.gif|BMP图片文件（*.bmp）|*.bmp"));
  EXPECT_EQ(d->filter_index, 1);
  EXPECT_EQ(d->default_extension, Text::from_bytes(".jpg"));
  EXPECT_TRUE(d->initial_folder.empty());
  EXPECT_TRUE(d->file_name.empty());
  EXPECT_TRUE(d->overwrite_prompt);
  EXPECT_TRUE(d->create_prompt);
  EXPECT_TRUE(d->path_must_exist);
  EXPECT_TRUE(d->hide_read_only);
}

// The listen form has no caption, and its browser box starts with no address.
TEST_F(Forms, ListenWindowHasTheBrowserBoxAndNoCaption) {
  ListenWindow w;
  EXPECT_EQ(w.pos(), QPoint(50, 50));
  EXPECT_EQ(w.size(), QSize(386, 71));
  EXPECT_TRUE(w.caption().empty());
  expect_controls(w, {{"超文本浏览框1", "pindrel::BrowserBox", "ListenWindow", QRect(10, 8, 360, 27), u8""}});
  EXPECT_TRUE(w.超文本浏览框1->address().empty());
}

// Each form's size is its smallest; in a larger window the boxes grow and
// the other controls keep their places beside them; back at the form's size
// every control is at its form place again.
TEST_F(Forms, ControlsFollowTheWindowsSize) {
  MainWindow main;
  CoverWindow cover;
  ListenWindow listen;
  constexpr int dx = 230;
  constexpr int dy = 170;
  // For each form: the form, the size it is laid out at, and where each control should be once the
  // window is dx wider and dy taller.
  const struct {
    Window* form;
    QSize size;
    std::vector<std::pair<const char*, QRect>> grown;  // the places at the form's size + (dx, dy)
  } rows[] = {
      {&main,
       QSize(425, 447),
       {{"图片框1", QRect(-3, 0, 425 + dx, 100)},
        {"标签1", QRect(348 + dx, 79, 77, 16)},  // inside the banner, at its right edge
        {"编辑框_地址", QRect(8, 106, 344 + dx, 24)},
        {"解析", QRect(358 + dx, 106, 56, 24)},
        {"编辑框_信息", QRect(6, 136, 408 + dx, 248 + dy)},
        {"选择框1", QRect(317 + dx, 363 + dy, 96, 16)},
        {"在线试听", QRect(8, 390 + dy, 80, 24)},
        {"下载MP3", QRect(96, 390 + dy, 80, 24)},
        {"下载Mp4", QRect(184, 390 + dy, 80, 24)},
        {"检查更新", QRect(272, 390 + dy, 80, 24)},
        {"超级链接框1", QRect(362 + dx, 396 + dy, 48, 16)}}},
      {&cover, QSize(600, 330), {{"图片", QRect(-3, -4, 600 + dx, 320 + dy)}}},
      {&listen, QSize(386, 71), {{"超文本浏览框1", QRect(10, 8, 360 + dx, 27 + dy)}}},
  };
  for (const auto& row : rows) {
    Window& w = *row.form;
    SCOPED_TRACE(w.objectName().toStdString());
    std::vector<QRect> form_places;
    // The places are read before the window is shown, so the final comparison is against the
    // layout as built.
    for (const auto& [name, grown] : row.grown) form_places.push_back(control(w, name)->geometry());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The form size is also the minimum size, which is why the shrink below is clamped.
    EXPECT_EQ(w.minimumSize(), row.size);
    EXPECT_EQ(w.size(), row.size);

    // Boxes stretch, for example 编辑框_信息 goes from 408×248 to 638×418; controls on the right move
    // by dx, and the bottom-left buttons move down by dy only.
    w.resize(row.size + QSize(dx, dy));
    for (const auto& [name, grown] : row.grown) {
      SCOPED_TRACE(name);
      EXPECT_EQ(control(w, name)->geometry(), grown);
    }
    // Smaller than the form is not possible; at the form's size again each
    // control is back at its form place.
    w.resize(row.size - QSize(100, 50));
    EXPECT_EQ(w.size(), row.size);
    for (std::size_t i = 0; i < row.grown.size(); ++i) {
      SCOPED_TRACE(row.grown[i].first);
      EXPECT_EQ(control(w, row.grown[i].first)->geometry(), form_places[i]);
    }
    // Hidden again before the next form is checked.
    w.hide();
  }
}

// The double collects every address the program opens and every message it shows, so nothing
// reaches the real desktop.
TEST_F(Forms, BannerClickOpensTheForumHomePage) {
  DesktopDouble desktop;
  MainWindow w;
  w.show();
  // A right click must open nothing.
  QTest::mouseClick(w.图片框1, Qt::RightButton, {}, QPoint(10, 10));
  EXPECT_TRUE(desktop.opened.empty());
  // A press alone is enough: the banner opens the page on the press, without waiting for the
  // release.
  QTest::mousePress(w.图片框1, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(desktop.opened, std::vector<Text>{Text::from_bytes("http://127.0.0.1:7/")});
  EXPECT_TRUE(desktop.messages.empty());
}

// A full left click opens the box's target, the same address checked in the initial-state test.
TEST_F(Forms, HyperlinkBoxOpensTheMakersPage) {
  DesktopDouble desktop;
  MainWindow w;
  w.show();
  QTest::mouseClick(w.超级链接框1, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(desktop.opened, std::vector<Text>{Text::from_bytes("http://127.0.0.1:9/Vantoro-jiexi.html")});
}

}  // namespace
}  // namespace pindrel
