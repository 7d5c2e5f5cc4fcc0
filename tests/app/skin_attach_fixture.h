// The skin attach with the real engine (built from resources/skin_engine) and
// the real emulated process: a fixture that gives every test a fresh loader
// with the stored engine and puts the application's look back afterwards,
// and the helpers its tests share.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QPalette>
#include <cstdint>
#include <ios>
#include <span>
#include <string>
#include <vector>

#include "app/skin_attach.h"
#include "foundation/little_endian.h"
#include "resources/skin_engine/skin_table.h"
#include "tests/support/skin_table_rows.h"

namespace pindrel::testing {

inline std::vector<skins::SkinRow> table_rows() { return skin_table_rows(PINDREL_SKIN_TABLE); }

inline QColor rgb(uint32_t value) { return QColor(QRgb(value)); }

inline uint32_t le32(const std::vector<uint8_t>& b, std::size_t at) {
  return load_le32(b.data() + at);
}

inline void put_le32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) { store_le32(b.data() + at, v); }

inline std::vector<uint8_t> bytes_of(std::span<const uint8_t> s) { return {s.begin(), s.end()}; }

inline std::vector<uint8_t> guest_bytes(uint32_t address, std::size_t n) {
  std::vector<uint8_t> out(n);
  EXPECT_TRUE(SkinProcess()->CopyFromProcess(address, out)) << std::hex << address;
  return out;
}

// The look of the application as a comparable value: every palette colour
// of every group, and the style sheet.
inline std::string look() {
  const QPalette p = QApplication::palette();
  std::string key;
  for (int g = 0; g < QPalette::NColorGroups; ++g)
    for (int r = 0; r < QPalette::NColorRoles; ++r)
      key += p.color(static_cast<QPalette::ColorGroup>(g), static_cast<QPalette::ColorRole>(r))
                 .name(QColor::HexArgb)
                 .toStdString();
  return key + "|" + qApp->styleSheet().toStdString();
}

// A fresh loader with the stored engine for every test, and the
// application's look put back afterwards.
class SkinAttach : public ::testing::Test {
 protected:
  void SetUp() override {
    palette_ = QApplication::palette();
    font_ = QApplication::font();
    ASSERT_TRUE(CreateSkinLoader());
    EXPECT_EQ(LoadSkinEngine(), 0);
    ASSERT_NE(skinLoader->GetImageBase(), 0u) << "the stored engine did not load";
  }
  void TearDown() override {
    ReleaseSkinLoader();
    QApplication::setPalette(palette_);
    qApp->setStyleSheet(QString());
  }

  uint32_t Export(const char* name) const { return skinLoader->FindExport(Text::from_bytes(name)); }

  // Calls SkinH_AttachRes on bytes put into the process's own memory (not
  // the stored skins), as the engine would see a skin from anywhere.
  uint32_t AttachCopy(const std::vector<uint8_t>& skin, uint32_t length) {
    if (scratch_ == 0) scratch_ = SkinProcess()->AllocateImage(0, 0x10000);
    EXPECT_NE(scratch_, 0u);
    EXPECT_TRUE(SkinProcess()->CopyToProcess(scratch_, skin));
    return CallAddress(*SkinProcess(), Export("SkinH_AttachRes"), scratch_, length);
  }
  uint32_t LastError() { return CallAddress(*SkinProcess(), Export("SkinH_LastError")); }

  QPalette palette_;
  QFont font_;
  uint32_t scratch_ = 0;
};

}  // namespace pindrel::testing
