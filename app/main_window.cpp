#include "app/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QIcon>
#include <QPixmap>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/site_hosts.h"
#include "app/skin_attach.h"
#include "foundation/gui/edit_boxes.h"
#include "foundation/gui/gui_text.h"
#include "foundation/gui/open_address.h"
#include "foundation/local_text.h"
#include "foundation/text_primitives.h"
#include "resources/banner.h"
#include "resources/icon.h"

namespace pindrel {

namespace {

template <typename W>
W* Place(W* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(QString::fromUtf8(name));
  widget->setGeometry(left, top, width, height);
  return widget;
}

void SetColours(QWidget* w, const QColor& text, const QColor& base) {
  QPalette p = w->palette();
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Base, base);
  w->setPalette(p);
}

// The program's own icon in every size it carries.
QIcon ApplicationIcon() {
  QIcon icon;
  for (const ByteArray& png : ApplicationIconPictures()) {
    QPixmap p;
    if (p.loadFromData(png.data(), static_cast<uint>(png.size()), "PNG")) icon.addPixmap(p);
  }
  return icon;
}

QPushButton* Button(QWidget* parent, const char* name, const char8_t* caption, int left, int top) {
  return Place(new QPushButton(to_qstring(local_text(caption)), parent), name, left, top, 80, 24);
}

}  // namespace

MainWindow::MainWindow(int skin) {
  setObjectName(QStringLiteral("MainWindow"));
  set_caption(concat_text(local_text(u8"Pindrelv1.0 - "), CurrentSiteHosts().forumDomain));
  move(50, 50);
  set_form_size(425, 447);
  // The window and the ones it opens (they take the application's icon).
  const QIcon icon = ApplicationIcon();
  setWindowIcon(icon);
  if (QApplication::windowIcon().isNull()) QApplication::setWindowIcon(icon);
  CreateBanner();
  CreateParseControls();
  CreateActionControls();
  AnchorControls();
  WireEvents(skin);
}

void MainWindow::CreateBanner() {
  图片框1 = Place(new PictureBox(this), "图片框1", -3, 0, 425, 100);
  图片框1->setFrameShape(QFrame::NoFrame);
  图片框1->setAutoFillBackground(true);
  QPalette p = 图片框1->palette();
  p.setColor(QPalette::Window, Qt::white);
  图片框1->setPalette(p);
  图片框1->set_picture(BannerPicture());
  图片框1->set_sharp_picture(BannerPicture2x(), 2);
  图片框1->setAccessibleName(to_qstring(local_text(u8"Pindrel 横幅")));
  图片框1->setAccessibleDescription(to_qstring(local_text(u8"单击打开论坛首页")));

  // The caption is 75 pixels wide in the form font, more than the form's 63:
  // the label keeps its place and reaches to the banner's right edge, so the
  // caption reads whole at the font every other control uses.
  标签1 = Place(new QLabel(to_qstring(local_text(u8"—Tessaly专版")), 图片框1), "标签1", 348, 79, 425 - 348, 16);
}

void MainWindow::CreateParseControls() {
  编辑框_地址 = Place(new QLineEdit(this), "编辑框_地址", 8, 106, 344, 24);
  SetColours(编辑框_地址, Qt::black, Qt::white);
  set_edit_text(*编辑框_地址, ExampleVideoAddress());
  编辑框_地址->setAccessibleName(to_qstring(local_text(u8"视频地址")));

  解析 = Place(new QPushButton(to_qstring(local_text(u8"解析")), this), "解析", 358, 106, 56, 24);

  编辑框_信息 = Place(new QPlainTextEdit(this), "编辑框_信息", 6, 136, 408, 248);
  编辑框_信息->setAccessibleName(to_qstring(local_text(u8"解析结果")));
  SetColours(编辑框_信息, QColor(0, 128, 0), Qt::white);
  编辑框_信息->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  编辑框_信息->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  编辑框_信息->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  编辑框_信息->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  编辑框_信息->setFrameStyle(QFrame::Box | QFrame::Plain);
  编辑框_信息->setLineWidth(1);
  move_focus_on_tab(*编辑框_信息);

  选择框1 = Place(new QCheckBox(to_qstring(local_text(u8"自动展示封面")), this), "选择框1", 317, 363, 96, 16);
  选择框1->setChecked(true);
}

void MainWindow::CreateActionControls() {
  在线试听 = Button(this, "在线试听", u8"在线试听", 8, 390);
  下载MP3 = Button(this, "下载MP3", u8"下载MP3", 96, 390);
  下载Mp4 = Button(this, "下载Mp4", u8"下载MP4", 184, 390);
  检查更新 = Button(this, "检查更新", u8"检查更新", 272, 390);

  超级链接框1 = Place(new HyperlinkBox(this), "超级链接框1", 362, 396, 48, 16);
  超级链接框1->set_caption(local_text(u8"@Korlan"));
  超级链接框1->set_target(HyperlinkTarget());
}

void MainWindow::AnchorControls() {
  // In a larger window the address box and the information box grow, the
  // banner's white strip reaches across with 标签1 at its right edge, and
  // every other control keeps its place beside the box it belongs to: 解析 at the address box's right end,
  // the check box and the link at the information box's lower right corner,
  // the four buttons under its left end.
  anchor(图片框1, kLeft | kTop | kRight);
  anchor(标签1, kTop | kRight);  // inside the banner, at its right edge
  anchor(编辑框_地址, kLeft | kTop | kRight);
  anchor(解析, kTop | kRight);
  anchor(编辑框_信息, kLeft | kTop | kRight | kBottom);
  anchor(选择框1, kRight | kBottom);
  for (QPushButton* b : {在线试听, 下载MP3, 下载Mp4, 检查更新}) anchor(b, kLeft | kBottom);
  anchor(超级链接框1, kRight | kBottom);
}

void MainWindow::WireEvents(int skin) {
  connect(this, &Window::created, this, [skin] { ApplySkin(skin); });
  connect(图片框1, &PictureBox::left_button_pressed, this, [] { BannerClick(); });
  connect(解析, &QPushButton::clicked, this, [this] { ParseVideoPage(*this); });
  // Enter in the address box presses 解析, as a dialog's default button.
  connect(编辑框_地址, &QLineEdit::returnPressed, 解析, &QPushButton::click);
  connect(在线试听, &QPushButton::clicked, this, [] { ListenOnline(); });
  connect(下载MP3, &QPushButton::clicked, this, [] { CopyMp3Link(); });
  connect(下载Mp4, &QPushButton::clicked, this, [] { CopyMp4Link(); });
  connect(检查更新, &QPushButton::clicked, this, [] { CheckForUpdate(); });
  编辑框_信息->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(编辑框_信息, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { ShowInfoBoxMenu(*this, pos); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // While files download, the user is asked first; a window held by a
  // dialog-mode opening refuses in Window::closeEvent as before.
  if (!held_for_dialog() && !MayCloseWhileDownloading(*this)) {
    event->ignore();
    return;
  }
  Window::closeEvent(event);
}

void BannerClick() { open_address(ForumHomeAddress()); }

}  // namespace pindrel
