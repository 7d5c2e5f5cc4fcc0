// The picture box of a form over a QLabel.
#pragma once

#include <QLabel>

#include "foundation/text.h"

class QMovie;

namespace pindrel {

// Shows a picture given as the bytes of an image file (JPEG, PNG, GIF, BMP
// and what else Qt's image readers know); an animated GIF plays. Reading the
// picture gives back exactly the bytes that were written, decodable or not.
class PictureBox : public QLabel {
  Q_OBJECT

 public:
  explicit PictureBox(QWidget* parent = nullptr);

  void set_picture(const ByteArray& bytes);
  const ByteArray& picture() const { return picture_; }
  // The same still picture drawn at `scale` times its pixels: shown in its
  // place, at the same size on screen, wherever the screen has more device
  // pixels than logical ones (a desktop scaled 1.5 or 2 times), so that the
  // picture is not an enlarged copy. Kept until the next set_picture.
  void set_sharp_picture(const ByteArray& bytes, int scale);
  // The running animation of an animated picture, otherwise nullptr.
  QMovie* animation() const { return animation_; }

 signals:
  void left_button_pressed();
  void right_button_pressed();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // The plain or the sharp rendering, for the screen the box is on now.
  void show_for_screen();

  ByteArray picture_;
  ByteArray sharp_;
  int sharp_scale_ = 1;
  QMovie* animation_ = nullptr;
};

}  // namespace pindrel
