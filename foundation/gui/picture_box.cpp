/*
 * Shows an image from encoded bytes in a QLabel. Multi-frame images play through a QMovie the box
 * owns, and stills become a pixmap. An optional sharper rendering replaces the still when the
 * screen's device pixel ratio exceeds 1, and this is rechecked on show and on screen change.
 */
#include "foundation/gui/picture_box.h"

#include <QBuffer>
#include <QImageReader>
#include <QMouseEvent>
#include <QMovie>
#include <QPixmap>

#include "foundation/gui/internal/accessible_controls.h"

namespace pindrel {

PictureBox::PictureBox(QWidget* parent) : QLabel(parent) {
  install_accessible_controls();
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// Each new picture drops the sharp rendering and any running animation, so neither outlives the
// picture it belonged to.
void PictureBox::set_picture(const ByteArray& bytes) {
  picture_ = bytes;
  sharp_ = ByteArray();
  sharp_scale_ = 1;
  if (animation_ != nullptr) {
    setMovie(nullptr);
    delete animation_;
    animation_ = nullptr;
  }
  clear();
  if (bytes.empty()) return;
  const QByteArray encoded(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  {
    QBuffer probe;
    probe.setData(encoded);
    QImageReader reader(&probe);
    if (reader.supportsAnimation() && reader.imageCount() > 1) {
      // The probe only inspects the bytes. The movie needs its own buffer, which is made its child
      // so it is deleted with the movie.
      auto* source = new QBuffer;
      source->setData(encoded);
      animation_ = new QMovie(source, QByteArray(), this);
      source->setParent(animation_);
      setMovie(animation_);
      animation_->start();
      return;
    }
  }
  // Bytes that no reader decodes leave the box empty, as an empty array does.
  QPixmap pixmap;
  if (pixmap.loadFromData(encoded)) setPixmap(pixmap);
}

void PictureBox::set_sharp_picture(const ByteArray& bytes, int scale) {
  sharp_ = bytes;
  sharp_scale_ = scale;
  show_for_screen();
}

void PictureBox::show_for_screen() {
  if (animation_ != nullptr || picture_.empty()) return;
  // With scale 2 on a screen of ratio 1.5, the sharp bytes are drawn at device pixel ratio 2. On a
  // screen of ratio 1.0, the plain bytes are drawn at ratio 1.
  const bool sharp = !sharp_.empty() && sharp_scale_ > 1 && devicePixelRatioF() > 1.0;
  const ByteArray& bytes = sharp ? sharp_ : picture_;
  QPixmap pixmap;
  if (!pixmap.loadFromData(bytes.data(), static_cast<uint>(bytes.size()))) return;
  pixmap.setDevicePixelRatio(sharp ? sharp_scale_ : 1);
  setPixmap(pixmap);
}

bool PictureBox::event(QEvent* event) {
  const bool handled = QLabel::event(event);
  // Shown, or moved to a screen of another scale: the rendering that suits it.
  if (!sharp_.empty() && (event->type() == QEvent::Show || event->type() == QEvent::ScreenChangeInternal))
    show_for_screen();
  return handled;
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
  QLabel::mousePressEvent(event);
  if (event->button() == Qt::LeftButton) emit left_button_pressed();
  if (event->button() == Qt::RightButton) emit right_button_pressed();
}

}  // namespace pindrel
