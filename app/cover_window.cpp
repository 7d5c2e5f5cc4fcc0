/*
 * Builds CoverWindow's controls and wires its events: a frameless picture box anchored on all four
 * sides so it follows the window's size, and a save dialog set up with JPEG, PNG, GIF and BMP
 * filters and a .jpg default. The created event runs InitCoverWindow, and a right click on the
 * picture runs SaveCover, which receives this window.
 */
#include "app/cover_window.h"

#include "app/site_hosts.h"
#include "foundation/gui/gui_text.h"
#include "foundation/local_text.h"
#include "foundation/text_primitives.h"

namespace pindrel {

CoverWindow::CoverWindow() {
  setObjectName(QStringLiteral("CoverWindow"));
  // The caption puts the current site's forum domain between two fixed local texts.
  set_caption(concat_text(local_text(u8"封面展示 - [Korlan]Tessaly专版 "), CurrentSiteHosts().forumDomain,
                          local_text(u8" [ 小贴士：右击图片即可保存到本地喔！]")));
  move(50, 50);
  set_form_size(600, 330);

  图片 = new PictureBox(this);
  图片->setObjectName(QStringLiteral("图片"));
  图片->setGeometry(-3, -4, 600, 320);
  图片->setFrameShape(QFrame::NoFrame);
  图片->setAccessibleName(to_qstring(local_text(u8"封面")));
  图片->setAccessibleDescription(to_qstring(local_text(u8"右击图片即可保存到本地")));
  anchor(图片, kLeft | kTop | kRight | kBottom);  // fills the window

  通用对话框1 = new FileDialog(图片);
  通用对话框1->setObjectName(QStringLiteral("通用对话框1"));
  通用对话框1->form_place = QRect(528, 256, 40, 40);
  通用对话框1->mode = FileDialog::Mode::kSave;
  通用对话框1->filter = local_text(
      u8"JPEG图片文件（*.jpg）|*.jpg|PNG图片文件（*.png）|*.png|GIF动态图片（*.gif）|*.gif|BMP图片文件（*.bmp）|*.bmp");
  通用对话框1->filter_index = 1;
  通用对话框1->default_extension = local_text(u8".jpg");
  通用对话框1->overwrite_prompt = true;
  通用对话框1->create_prompt = true;
  通用对话框1->path_must_exist = true;
  通用对话框1->hide_read_only = true;

  // These connections come after every control exists, so both handlers can rely on 图片 and 通用对话框1.
  connect(this, &Window::created, this, [this] { InitCoverWindow(*this); });
  connect(图片, &PictureBox::right_button_pressed, this, [this] { SaveCover(*this); });
}

}  // namespace pindrel
