#include "foundation/gui/hyperlink_box.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>
#include <cmath>

#include "foundation/gui/internal/accessible_controls.h"
#include "foundation/gui/gui_text.h"
#include "foundation/gui/open_address.h"

namespace pindrel {

namespace {

// Relative luminance of an sRGB colour (WCAG 2).
double luminance(const QColor& c) {
  const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

constexpr double kReadable = 4.5;

}  // namespace

double contrast_ratio(const QColor& a, const QColor& b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor HyperlinkBox::link_colour(const QColor& background) {
  // The platform's hyperlink blue first, then darker blues down to navy;
  // on a background too dark for any of them, black or white, whichever
  // reads better.
  for (int blue = 255; blue >= 64; blue -= 8) {
    const QColor c(0, 0, blue);
    if (contrast_ratio(c, background) >= kReadable) return c;
  }
  const QColor black(Qt::black);
  const QColor white(Qt::white);
  return contrast_ratio(black, background) >= contrast_ratio(white, background) ? black : white;
}

HyperlinkBox::HyperlinkBox(QWidget* parent) : QLabel(parent) {
  install_accessible_controls();
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  QFont f = font();
  f.setUnderline(true);
  setFont(f);
  colour_caption();
}

void HyperlinkBox::set_caption(const Text& caption) { setText(to_qstring(caption)); }

Text HyperlinkBox::caption() const { return from_qstring(text()); }

void HyperlinkBox::colour_caption() {
  // The box paints no background of its own: the caption lies on the
  // window's colour, which a skin may change at any time.
  colouring_ = true;
  QPalette p = palette();
  const QColor link = link_colour(p.color(QPalette::Window));
  // A disabled box keeps the skin's grey, as every other disabled control.
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) p.setColor(g, QPalette::WindowText, link);
  setPalette(p);
  colouring_ = false;
}

void HyperlinkBox::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::PaletteChange && !colouring_) colour_caption();
}

void HyperlinkBox::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        activate();
        return;
      }
      break;
    default:
      break;
  }
  QLabel::keyPressEvent(event);
}

void HyperlinkBox::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // A click is a left press released inside the control.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) activate();
}

void HyperlinkBox::activate() { open_address(target_); }

void HyperlinkBox::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  if (!hasFocus()) return;
  // The focus mark: the style's dotted frame around the caption, as a
  // focused check box shows it.
  QPainter painter(this);
  QStyleOptionFocusRect option;
  option.initFrom(this);
  const QRect caption = fontMetrics().boundingRect(contentsRect(), int(alignment()), text());
  option.rect = caption.adjusted(-1, 0, 1, 0).intersected(rect());
  option.backgroundColor = palette().color(QPalette::Window);
  style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

}  // namespace pindrel
