// The check box of a form is Qt's own (QCheckBox); its state is read as the
// forms' handlers use it.
#pragma once

class QCheckBox;

namespace pindrel {

// 1 when ticked, 0 otherwise.
int check_state(const QCheckBox& box);

}  // namespace pindrel
