#include "foundation/gui/browser_box.h"

#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include "foundation/gui/gui_text.h"
#include "foundation/gui/web_view_loader.h"

namespace pindrel {

BrowserBox::BrowserBox(QWidget* parent) : QWidget(parent) {}

void BrowserBox::set_address(const Text& address) {
  address_ = address;
  if (view_ == nullptr && note_ == nullptr) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = create_web_view(this);
    if (view_ == nullptr) {
      // No browser module: say so in the box; the handler stays silent.
      note_ = new QLabel(QString::fromUtf8(u8"浏览器组件未能加载，无法播放。"), this);
      note_->setAlignment(Qt::AlignCenter);
      note_->setWordWrap(true);
      layout->addWidget(note_);
      note_->show();
      return;
    }
    layout->addWidget(view_);
  }
  if (view_ == nullptr) return;
  // The address is used as given: a query the caller built stays unescaped.
  open_web_address(view_, QUrl(to_qstring(address), QUrl::TolerantMode));
}

QStringList BrowserBox::console_messages() const { return web_console_messages(view_); }

}  // namespace pindrel
