// The hyperlink box: a caption that opens its stored address in the default
// browser when it is clicked, or when it has the focus and Enter or Space is
// pressed; the program adds no handler of its own. It takes the focus in the
// Tab order and shows it with a dotted frame around the caption.
//
// The caption is drawn in the platform's link blue, underlined; on a window
// colour (a skin's) on which that blue would read poorly, in the lightest
// darker blue that reads at 4.5:1 (the WCAG 2 text contrast) or better.
#pragma once

#include <QLabel>

#include "foundation/text.h"

namespace pindrel {

// WCAG 2 contrast ratio of two colours, from 1 (the same) to 21.
double contrast_ratio(const QColor& a, const QColor& b);

class HyperlinkBox : public QLabel {
  Q_OBJECT

 public:
  explicit HyperlinkBox(QWidget* parent = nullptr);

  void set_caption(const Text& caption);
  Text caption() const;
  void set_target(const Text& target) { target_ = target; }
  const Text& target() const { return target_; }

  // The caption's colour on a background of `background`.
  static QColor link_colour(const QColor& background);

  // Opens the address, as a click does (assistive tools' press action).
  void activate();

 protected:
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void colour_caption();

  Text target_;
  bool colouring_ = false;
};

}  // namespace pindrel
