#include "app/listen_window.h"

#include "foundation/gui/gui_text.h"
#include "foundation/local_text.h"

namespace pindrel {

ListenWindow::ListenWindow() {
  setObjectName(QStringLiteral("ListenWindow"));
  // No caption on the form: the created event sets it.
  move(50, 50);
  set_form_size(386, 71);

  超文本浏览框1 = new BrowserBox(this);
  超文本浏览框1->setObjectName(QStringLiteral("超文本浏览框1"));
  超文本浏览框1->setGeometry(10, 8, 360, 27);
  超文本浏览框1->setAccessibleName(to_qstring(local_text(u8"在线试听播放器")));
  anchor(超文本浏览框1, kLeft | kTop | kRight | kBottom);  // fills the window

  connect(this, &Window::created, this, [this] { InitListenWindow(*this); });
}

}  // namespace pindrel
