// The skin attach with the real engine, the real emulated process and real
// widgets on the offscreen platform: ApplySkin and AttachSkinBlob hand the
// engine the stored skins themselves, every skin gives its own readable look,
// and windows opened later wear it while the forms keep their own colours.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/cover_window.h"
#include "app/main_window.h"
#include "foundation/gui/hyperlink_box.h"
#include "app/skin_attach.h"
#include "app/skin_host.h"
#include "resources/skin_engine/skin_table.h"
#include "resources/skin_engine/stored_skins.h"
#include "tests/app/skin_attach_fixture.h"

extern "C" {
#include "resources/skin_engine/skin_format.h"
}

namespace pindrel {
namespace {

using skins::SkinRow;
using testing::bytes_of;
using testing::guest_bytes;
using testing::look;
using testing::rgb;
using testing::SkinAttach;
using testing::table_rows;

// --- ApplySkin and AttachSkinBlob ---------------------------------------------

TEST_F(SkinAttach, ApplySkinOneHandsTheEngineExactlySkinOnesBytes) {
  ApplySkin(1);
  const auto& applied = CurrentSkinHost()->Applied();
  ASSERT_TRUE(applied.has_value());
  const auto blob = SkinBlobs()[0];
  const auto offset = static_cast<uint32_t>(blob.data() - SkinData().data());
  EXPECT_EQ(applied->address, kSkinDataAddress + offset);
  EXPECT_EQ(applied->length, blob.size());
  // The checksum the engine computed over what it read is that of skin 1.
  EXPECT_EQ(applied->checksum, skins::SkinChecksum(blob));
  EXPECT_EQ(applied->name, table_rows().at(0).name);
  const std::vector<uint8_t> seen = guest_bytes(applied->address, applied->length);
  EXPECT_EQ(seen, bytes_of(blob));
  EXPECT_EQ(std::memcmp(seen.data(), ".SHE", 4), 0);
}

TEST_F(SkinAttach, EveryStoredSkinIsAcceptedAndGivesItsOwnLook) {
  const auto rows = table_rows();
  ASSERT_EQ(rows.size(), std::size_t{kSkinCount});
  std::set<std::string> looks;
  std::set<QRgb> faces;
  for (int n = 1; n <= kSkinCount; ++n) {
    SCOPED_TRACE(n);
    const SkinRow& row = rows[n - 1];
    ASSERT_EQ(AttachSkinBlob(SkinBlobs()[n - 1]), 1u);
    EXPECT_EQ(LastError(), uint32_t{SHE_OK});
    ASSERT_TRUE(CurrentSkinHost()->Applied().has_value());
    EXPECT_EQ(CurrentSkinHost()->Applied()->name, row.name);

    const QPalette p = QApplication::palette();
    EXPECT_EQ(p.color(QPalette::Button), rgb(row.face));
    EXPECT_EQ(p.color(QPalette::Window), rgb(row.face));
    EXPECT_EQ(p.color(QPalette::Base), rgb(row.window));
    EXPECT_EQ(p.color(QPalette::Text), rgb(row.text));
    EXPECT_EQ(p.color(QPalette::WindowText), rgb(row.text));
    EXPECT_EQ(p.color(QPalette::ButtonText), rgb(row.button_text));
    EXPECT_EQ(p.color(QPalette::Highlight), rgb(row.highlight));
    EXPECT_EQ(p.color(QPalette::HighlightedText), rgb(row.highlight_text));
    EXPECT_TRUE(qApp->styleSheet().contains(rgb(row.frame_colour).name())) << qApp->styleSheet().toStdString();
    // A skin changes colours and frames, never the font.
    EXPECT_EQ(QApplication::font(), font_);
    looks.insert(look());
    faces.insert(p.color(QPalette::Button).rgb());
  }
  EXPECT_EQ(looks.size(), std::size_t{kSkinCount});
  EXPECT_EQ(faces.size(), std::size_t{kSkinCount});
}

// WCAG 2 contrast ratio of two colours, 1 to 21.
double contrast(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The forms put some controls with the default text colour on white (the
// banner's label, the check box over the information box), others on the
// window's own colour; every skin must leave all of them readable.
TEST_F(SkinAttach, EverySkinKeepsTextReadableOnTheFormsWhiteAndOnItsOwnColours) {
  constexpr double kReadable = 4.5;
  const QColor white(Qt::white);
  for (int n = 1; n <= kSkinCount; ++n) {
    SCOPED_TRACE(n);
    ApplySkin(n);
    const QPalette p = QApplication::palette();
    EXPECT_GE(contrast(p.color(QPalette::WindowText), white), kReadable);
    EXPECT_GE(contrast(p.color(QPalette::WindowText), p.color(QPalette::Window)), kReadable);
    EXPECT_GE(contrast(p.color(QPalette::Text), p.color(QPalette::Base)), kReadable);
    EXPECT_GE(contrast(p.color(QPalette::ButtonText), p.color(QPalette::Button)), kReadable);
    EXPECT_GE(contrast(p.color(QPalette::HighlightedText), p.color(QPalette::Highlight)), kReadable);
  }
}

// The contrast of a caption as drawn: each row of `caption` against the
// background pixel of that row at column `background_x`; the highest ratio
// found, the one the caption's solid strokes reach.
double DrawnContrast(const QImage& shot, const QRect& caption, int background_x) {
  double best = 1;
  for (int y = std::max(caption.top(), 0); y <= std::min(caption.bottom(), shot.height() - 1); ++y) {
    const QColor background = shot.pixelColor(background_x, y);
    for (int x = std::max(caption.left(), 0); x <= std::min(caption.right(), shot.width() - 1); ++x)
      best = std::max(best, contrast(shot.pixelColor(x, y), background));
  }
  return best;
}

// Where a push button draws its caption: centred in it.
QRect ButtonCaption(const QPushButton& b) {
  const QFontMetrics m(b.font());
  return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(m.horizontalAdvance(b.text()), m.height()),
                             b.rect());
}

// Every caption as the skins draw it on the main window: the buttons at
// rest, under the mouse and held down, and the hyperlink on the window's
// colour. The button's background is taken between its frame and caption.
// The captions are drawn without antialiasing here, so that their strokes
// show the text colour itself rather than blends of it with the background.
TEST_F(SkinAttach, EverySkinDrawsEveryCaptionReadably) {
  constexpr double kReadable = 4.5;
  MainWindow window;
  window.show();
  QPushButton& button = *window.在线试听;
  HyperlinkBox& link = *window.超级链接框1;
  for (QWidget* w : std::initializer_list<QWidget*>{&button, &link}) {
    QFont f = w->font();
    f.setStyleStrategy(QFont::NoAntialias);
    w->setFont(f);
  }
  for (int n = 1; n <= kSkinCount; ++n) {
    SCOPED_TRACE(n);
    ApplySkin(n);
    struct State {
      const char* what;
      bool under_mouse, down;
    } states[] = {{"at rest", false, false}, {"under the mouse", true, false}, {"held down", false, true}};
    for (const State& s : states) {
      SCOPED_TRACE(s.what);
      button.setAttribute(Qt::WA_UnderMouse, s.under_mouse);
      button.setDown(s.down);
      const QRect caption = ButtonCaption(button);
      EXPECT_GE(DrawnContrast(button.grab().toImage(), caption, caption.left() - 4), kReadable);
    }
    button.setAttribute(Qt::WA_UnderMouse, false);
    button.setDown(false);

    const QFontMetrics m(link.font());
    const QRect caption(0, 0, m.horizontalAdvance(link.text()), link.height());
    ASSERT_LT(caption.right(), link.width() - 1);
    EXPECT_GE(DrawnContrast(link.grab().toImage(), caption, link.width() - 1), kReadable)
        << link.palette().color(QPalette::WindowText).name().toStdString() << " on "
        << window.palette().color(QPalette::Window).name().toStdString();
  }
}

// A button reads as a button when its frame closes round it: on each of its
// four sides the outermost pixels stand out from the window's colour (a line
// under the caption alone reads as underlined text).
// A button reads as a button when its frame closes round it: on each of its
// four sides the outermost pixels are not the window's colour (a line under
// the caption alone reads as underlined text).
TEST_F(SkinAttach, EverySkinDrawsAFrameOnAllFourSidesOfAButton) {
  MainWindow window;
  window.show();
  QPushButton& button = *window.在线试听;
  for (int n = 1; n <= kSkinCount; ++n) {
    SCOPED_TRACE(n);
    ApplySkin(n);
    const QImage shot = button.grab().toImage();
    const QRgb window_colour = window.palette().color(QPalette::Window).rgb();
    const int w = shot.width();
    const int h = shot.height();
    const struct Side {
      const char* what;
      QPoint outer, inner;  // the outermost pixel and the next one in
    } sides[] = {{"left", {0, h / 2}, {1, h / 2}},
                 {"right", {w - 1, h / 2}, {w - 2, h / 2}},
                 {"top", {w / 2, 0}, {w / 2, 1}},
                 {"bottom", {w / 2, h - 1}, {w / 2, h - 2}}};
    for (const Side& side : sides) {
      SCOPED_TRACE(side.what);
      EXPECT_TRUE(shot.pixel(side.outer) != window_colour || shot.pixel(side.inner) != window_colour)
          << "no frame: " << QColor(window_colour).name().toStdString();
    }
  }
}

TEST_F(SkinAttach, ALaterSkinReplacesTheEarlierOneWhole) {
  ApplySkin(2);
  const std::string two = look();
  ApplySkin(5);
  ASSERT_NE(look(), two);
  ApplySkin(2);
  EXPECT_EQ(look(), two);
}

TEST_F(SkinAttach, NumbersOutsideOneToThirtyThreeChangeNothing) {
  ApplySkin(4);
  const std::string before = look();
  const int calls = CurrentSkinHost()->ProcedureCalls();
  for (int n : {0, 34, -1, 1000}) {
    SCOPED_TRACE(n);
    ApplySkin(n);
    EXPECT_EQ(look(), before);
    EXPECT_EQ(CurrentSkinHost()->ProcedureCalls(), calls);
  }
}

TEST_F(SkinAttach, BytesOutsideTheStoredSkinsAreNotHandedOn) {
  const std::vector<uint8_t> copy = bytes_of(SkinBlobs()[0]);
  const std::string before = look();
  EXPECT_EQ(AttachSkinBlob(copy), 0u);
  // Starting inside the stored block, running past its end.
  const std::span<const uint8_t> data = SkinData();
  EXPECT_EQ(AttachSkinBlob(std::span<const uint8_t>(data.data() + data.size() - 4, 8)), 0u);
  EXPECT_EQ(CurrentSkinHost()->ProcedureCalls(), 0);
  EXPECT_EQ(look(), before);
}

TEST_F(SkinAttach, WithoutTheLoaderApplySkinDoesNothing) {
  ReleaseSkinLoader();
  const std::string before = look();
  ApplySkin(1);
  EXPECT_EQ(AttachSkinBlob(SkinBlobs()[0]), 0u);
  EXPECT_EQ(look(), before);
}

// --- the look on the windows ----------------------------------------------------

// The colour of a button's face, away from its caption and frame.
QColor button_face(QPushButton& b) {
  const QImage shot = b.grab().toImage();
  return shot.pixelColor(6, shot.height() / 2);
}

TEST_F(SkinAttach, WindowsOpenedLaterWearTheSkin) {
  const auto rows = table_rows();
  // Flat frames, so the face is one colour.
  for (int n : {2, 13, 33}) {
    SCOPED_TRACE(n);
    ApplySkin(n);
    QWidget later;
    auto* layout = new QVBoxLayout(&later);
    auto* b = new QPushButton(QStringLiteral("OK"), &later);
    b->setFixedSize(80, 24);
    layout->addWidget(b);
    later.show();
    EXPECT_EQ(later.palette().color(QPalette::Window), rgb(rows[n - 1].face));
    EXPECT_EQ(button_face(*b), rgb(rows[n - 1].face));

    // The program's own later windows: the cover window and a message box
    // with its OK button.
    CoverWindow cover;
    cover.show();
    EXPECT_EQ(cover.palette().color(QPalette::Window), rgb(rows[n - 1].face));
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("caption"), QStringLiteral("text"), QMessageBox::Ok);
    box.show();
    auto* ok = qobject_cast<QPushButton*>(box.button(QMessageBox::Ok));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(box.palette().color(QPalette::WindowText), rgb(rows[n - 1].text));
    EXPECT_EQ(button_face(*ok), rgb(rows[n - 1].face));
  }
}

TEST_F(SkinAttach, TheFormsOwnColoursStay) {
  // As at start-up: the form is made, its created event attaches the skin,
  // then it is shown.
  MainWindow window;
  ApplySkin(2);  // dark
  window.show();
  const QPalette info = window.编辑框_信息->palette();
  EXPECT_EQ(info.color(QPalette::Text), QColor(0, 128, 0));
  EXPECT_EQ(info.color(QPalette::Base), QColor(Qt::white));
  const QPalette address = window.编辑框_地址->palette();
  EXPECT_EQ(address.color(QPalette::Text), QColor(Qt::black));
  EXPECT_EQ(address.color(QPalette::Base), QColor(Qt::white));
  // What the form leaves at the default takes the skin.
  EXPECT_EQ(window.palette().color(QPalette::Window), rgb(table_rows().at(1).face));
  EXPECT_EQ(window.解析->palette().color(QPalette::ButtonText), rgb(table_rows().at(1).button_text));
}

}  // namespace
}  // namespace pindrel
