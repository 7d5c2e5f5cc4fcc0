/*
 * Gives assistive tools a role, name, description and press action for the program's Window,
 * HyperlinkBox and PictureBox controls. accessible_control picks an interface by the object's type
 * and returns null for any other object, which leaves it to Qt's own handling;
 * install_accessible_controls registers that factory with Qt once.
 */
#include "foundation/gui/internal/accessible_controls.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "foundation/gui/window.h"
#include "foundation/gui/picture_box.h"
#include "foundation/gui/gui_text.h"
#include "foundation/gui/hyperlink_box.h"

namespace pindrel {

namespace {

// A Window: a frame of its own, or a dialog while a dialog-mode opening
// holds the program.
class WindowAccessible : public QAccessibleWidget {
 public:
  explicit WindowAccessible(Window* window) : QAccessibleWidget(window, QAccessible::Window) {}

  QAccessible::Role role() const override {
    // Read at each query, so the role follows dialog_mode as it changes while the window stays
    // open.
    return static_cast<const Window*>(widget())->dialog_mode() ? QAccessible::Dialog : QAccessible::Window;
  }
};

class LinkAccessible : public QAccessibleWidget {
 public:
  explicit LinkAccessible(HyperlinkBox* box) : QAccessibleWidget(box, QAccessible::Link) {}

  QString text(QAccessible::Text t) const override {
    const auto* box = static_cast<const HyperlinkBox*>(widget());
    switch (t) {
      case QAccessible::Name:
        // An accessible name or description set on the box wins; otherwise the caption, and for
        // the description the stored address.
        return box->accessibleName().isEmpty() ? box->text() : box->accessibleName();
      case QAccessible::Description:
        return box->accessibleDescription().isEmpty() ? to_qstring(box->target()) : box->accessibleDescription();
      default:
        return QAccessibleWidget::text(t);
    }
  }
  QStringList actionNames() const override {
    QStringList names = QAccessibleWidget::actionNames();
    // Press is offered only while the box is enabled, ahead of the inherited actions; doAction
    // checks enablement again before activating.
    if (widget()->isEnabled()) names.prepend(pressAction());
    return names;
  }
  void doAction(const QString& name) override {
    if (name == pressAction() && widget()->isEnabled()) {
      static_cast<HyperlinkBox*>(widget())->activate();
      return;
    }
    QAccessibleWidget::doAction(name);
  }
};

QAccessibleInterface* accessible_control(const QString& /*class_name*/, QObject* object) {
  if (auto* window = qobject_cast<Window*>(object)) return new WindowAccessible(window);
  if (auto* link = qobject_cast<HyperlinkBox*>(object)) return new LinkAccessible(link);
  if (auto* picture = qobject_cast<PictureBox*>(object)) return new QAccessibleWidget(picture, QAccessible::Graphic);
  return nullptr;
}

}  // namespace

void install_accessible_controls() {
  // The static's initializer runs only once, so later calls never install the factory a second
  // time.
  static const bool kInstalled = [] {
    QAccessible::installFactory(accessible_control);
    return true;
  }();
  (void)kInstalled;
}

}  // namespace pindrel
