// The check box's state as the forms' handlers read it.
#include <gtest/gtest.h>

#include <QCheckBox>

#include "foundation/gui/check_box.h"

namespace pindrel {
namespace {

TEST(CheckBox, StateIsOneWhenTicked) {
  QCheckBox box;
  EXPECT_EQ(check_state(box), 0);
  box.setChecked(true);
  EXPECT_EQ(check_state(box), 1);
}

}  // namespace
}  // namespace pindrel
