// The skin engine's host side: SetSysColors as guest code calls it, and the
// mapping of the platform's colour indices onto Qt's palette roles.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <string>
#include <vector>

#include "app/skin_attach.h"
#include "app/skin_host.h"
#include "tests/app/skin_attach_fixture.h"

extern "C" {
#include "resources/skin_engine/skin_format.h"
}

namespace pindrel {
namespace {

using testing::look;
using testing::put_le32;
using testing::SkinAttach;

// SetSysColors called on its own, as guest code would call the Win32 call:
// the colours go on the application at once; a count the host does not take
// or arrays outside the process change nothing.
TEST_F(SkinAttach, SetSysColorsOnItsOwnChangesThePaletteAtOnce) {
  EmulatedProcess& process = *SkinProcess();
  const uint32_t set_sys_colors = process.FindProcedure(process.FindModule("USER32.dll"), "SetSysColors");
  ASSERT_NE(set_sys_colors, 0u);
  const uint32_t arrays = process.AllocateImage(0, 0x1000);
  ASSERT_NE(arrays, 0u);
  std::vector<uint8_t> words(16);
  put_le32(words, 0, SHE_COLOR_BTNFACE);
  put_le32(words, 4, SHE_COLOR_WINDOW);
  put_le32(words, 8, 0x00332211);  // COLORREF: red 0x11, green 0x22, blue 0x33
  put_le32(words, 12, 0x00665544);
  ASSERT_TRUE(process.CopyToProcess(arrays, words));

  struct Case {
    const char* what;
    uint32_t count, indices, colours, result;
  };
  const Case refused[] = {
      {"a negative count", 0xFFFFFFFFu, arrays, arrays + 8, 0},
      {"more than the host takes", SkinHost::kMaxSysColors + 1, arrays, arrays + 8, 0},
      {"indices outside the process", 2, 0x00001000, arrays + 8, 0},
      {"colours outside the process", 2, arrays, 0x7FFFF000, 0},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    const std::string before = look();
    EXPECT_EQ(CallAddress(process, set_sys_colors, c.count, c.indices, c.colours), c.result);
    EXPECT_EQ(process.LastCallOutcome(), EmulatedProcess::CallOutcome::kReturned);
    EXPECT_EQ(look(), before);
  }
  EXPECT_EQ(CallAddress(process, set_sys_colors, 2, arrays, arrays + 8), 1u);
  EXPECT_EQ(QApplication::palette().color(QPalette::Button), QColor(0x11, 0x22, 0x33));
  EXPECT_EQ(QApplication::palette().color(QPalette::Base), QColor(0x44, 0x55, 0x66));
}

// --- the host's colour mapping ---------------------------------------------------

TEST(SkinHostColours, TextColoursLeaveTheDisabledGroupToGrayText) {
  QPalette p(Qt::white);
  const QColor gray(1, 2, 3);
  const QColor text(4, 5, 6);
  // Either order gives the same palette.
  QPalette q = p;
  ASSERT_TRUE(SetPaletteSysColor(p, 17, gray));  // COLOR_GRAYTEXT
  ASSERT_TRUE(SetPaletteSysColor(p, 8, text));   // COLOR_WINDOWTEXT
  ASSERT_TRUE(SetPaletteSysColor(q, 8, text));
  ASSERT_TRUE(SetPaletteSysColor(q, 17, gray));
  EXPECT_EQ(p, q);
  EXPECT_EQ(p.color(QPalette::Active, QPalette::Text), text);
  EXPECT_EQ(p.color(QPalette::Inactive, QPalette::WindowText), text);
  EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Text), gray);
  EXPECT_EQ(p.color(QPalette::Disabled, QPalette::ButtonText), gray);
}

TEST(SkinHostColours, IndicesWithoutARoleChangeNothing) {
  for (uint32_t index : {0u, 2u, 9u, 25u, 30u, 31u, 1000u}) {
    SCOPED_TRACE(index);
    QPalette p(Qt::white);
    const QPalette before = p;
    EXPECT_FALSE(SetPaletteSysColor(p, index, QColor(9, 9, 9)));
    EXPECT_EQ(p, before);
  }
  EXPECT_EQ(FromColorRef(0x00332211), QColor(0x11, 0x22, 0x33));
}

}  // namespace
}  // namespace pindrel
