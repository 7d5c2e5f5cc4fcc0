// The top-level window of a form over Qt Widgets: its caption, its form size
// and anchored controls, its creation and close events, and the state a
// dialog-mode opening (dialog_mode.h) keeps in it.
#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

#include "foundation/text.h"

class QShortcut;

namespace pindrel {

// A top-level window of a form, in form_font(). `created` is the form's
// creation event: the run time emits it once per opening, before the window
// is first shown.
//
// While a dialog-mode opening holds it disabled (hold_for_dialog), the window
// refuses to close; while a blocking transfer keeps the program busy,
// busy_wait.h drops the window manager's close requests. A window opened in
// dialog mode closes on Esc. Enter presses the push button that has the
// focus.
class Window : public QWidget {
  Q_OBJECT

 public:
  explicit Window(QWidget* parent = nullptr);

  void set_caption(const Text& caption);
  Text caption() const;

  // The form's size: the window's size when it opens and the smallest it
  // can be made.
  void set_form_size(int width, int height);

  // Which edges of a control keep their distance to the same edge of the
  // window when the window is made larger than its form: a control anchored
  // left and right grows with the window's width, one anchored right only
  // moves with the right edge; likewise top and bottom. Controls that are
  // not anchored keep their places (left and top).
  enum Anchor { kLeft = 1, kTop = 2, kRight = 4, kBottom = 8 };
  // Anchors `control`, a child of this window, from its place on the form
  // (its geometry now) and the form's size.
  void anchor(QWidget* control, int anchors);

  // Set by load_window for the length of a dialog-mode opening, before the
  // window is shown. The window then belongs to its owner, the window that
  // was active when it opened (failing that, the innermost dialog-mode
  // window open, or the first program window on screen), as an owned modal
  // window does on the platform: it is a dialog, transient for its owner
  // (WM_TRANSIENT_FOR) and modal (_NET_WM_STATE_MODAL), so that the window
  // manager keeps it above its owner and the taskbar shows the owner alone.
  // A click on a window it holds disabled brings it forward: the toolkit
  // hands the focus such a window gets on to the modal one.
  // (Defined with the rest of dialog mode, in dialog_mode.cpp.)
  void set_dialog_mode(bool on);
  bool dialog_mode() const { return dialog_mode_; }
  // Counted: each dialog-mode opening that disables this window holds it
  // once and releases it when it ends.
  void hold_for_dialog(bool hold) { dialog_holds_ += hold ? 1 : -1; }
  bool held_for_dialog() const { return dialog_holds_ > 0; }
  // A window of its own that a dialog-mode opening leaves usable (a view of
  // work that goes on meanwhile, such as the downloads): it is neither
  // disabled nor held, and the opening is modal to its owner alone.
  void set_usable_in_dialog_mode(bool usable) { usable_in_dialog_mode_ = usable; }
  bool usable_in_dialog_mode() const { return usable_in_dialog_mode_; }

 signals:
  void created();
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // In dialog mode: the native window stands transient for the owner's.
  void tie_to_owner();

  struct Anchored {
    QPointer<QWidget> control;
    QRect form_place;
    int anchors;
  };
  QSize form_size_;
  std::vector<Anchored> anchored_;
  // The window a dialog-mode opening belongs to.
  QPointer<QWidget> owner_;
  bool dialog_mode_ = false;
  int dialog_holds_ = 0;
  bool usable_in_dialog_mode_ = false;
  // Esc for the whole window in dialog mode, before any control (the
  // browser's page, say) can take the key for itself.
  QShortcut* escape_ = nullptr;
};

}  // namespace pindrel
