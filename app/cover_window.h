// CoverWindow: the cover picture of the last parse, with the save dialog
// that a right click on the picture opens; and the handlers its events are
// bound to, which receive the window (main_window.h tells how a form's
// header declares its handlers).
#pragma once

#include "foundation/gui/window.h"
#include "foundation/gui/picture_box.h"
#include "foundation/gui/file_dialog.h"

namespace pindrel {

class CoverWindow : public Window {
  Q_OBJECT

 public:
  CoverWindow();

  PictureBox* 图片;         // the cover as fetched, byte for byte; a right click saves it
  FileDialog* 通用对话框1;  // the save dialog of the cover, with its picture filters; never shown itself
};

// The handlers of CoverWindow's events (result_actions.cpp).
void InitCoverWindow(CoverWindow& window);  // CoverWindow created
void SaveCover(CoverWindow& window);        // 图片 right button pressed

}  // namespace pindrel
