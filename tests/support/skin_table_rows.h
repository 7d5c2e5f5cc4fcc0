// The rows of the skin table the skins are built from, for the suites that
// check what a skin does against the row it came from:
//
//   const auto rows = skin_table_rows(PINDREL_SKIN_TABLE);   // 33 rows
//
// A table that cannot be read fails the test that asked, with the reader's
// reason, and gives no rows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/skin_engine/skin_table.h"

namespace pindrel {

inline std::vector<skins::SkinRow> skin_table_rows(const std::string& path) {
  std::string error;
  auto rows = skins::ReadSkinTable(path, error);
  EXPECT_TRUE(rows.has_value()) << path << ": " << error;
  return rows.value_or(std::vector<skins::SkinRow>{});
}

}  // namespace pindrel
