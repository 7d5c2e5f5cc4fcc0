/*
 * Reads a Qt check box's ticked state as the integer the forms' handlers use.
 */
#include "foundation/gui/check_box.h"

#include <QCheckBox>

namespace pindrel {

int check_state(const QCheckBox& box) { return box.isChecked() ? 1 : 0; }

}  // namespace pindrel
