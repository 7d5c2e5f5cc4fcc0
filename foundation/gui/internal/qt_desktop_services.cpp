#include "foundation/gui/internal/qt_desktop_services.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QUrl>
#include <utility>
#include <vector>

#include "foundation/gui/window.h"
#include "foundation/gui/file_dialog.h"
#include "foundation/gui/gui_text.h"

namespace pindrel {

namespace {

struct ButtonChoice {
  QMessageBox::StandardButton button;
  int result;
};

// The button sets of the platform's message box, in their order on screen.
std::vector<ButtonChoice> button_set(int buttons) {
  switch (buttons) {
    case kButtonsOkCancel: return {{QMessageBox::Ok, kResultOk}, {QMessageBox::Cancel, kResultCancel}};
    case kButtonsAbortRetryIgnore:
      return {{QMessageBox::Abort, kResultAbort}, {QMessageBox::Retry, kResultRetry}, {QMessageBox::Ignore, kResultIgnore}};
    case kButtonsYesNoCancel:
      return {{QMessageBox::Yes, kResultYes}, {QMessageBox::No, kResultNo}, {QMessageBox::Cancel, kResultCancel}};
    case kButtonsYesNo: return {{QMessageBox::Yes, kResultYes}, {QMessageBox::No, kResultNo}};
    case kButtonsRetryCancel: return {{QMessageBox::Retry, kResultRetry}, {QMessageBox::Cancel, kResultCancel}};
    default: return {{QMessageBox::Ok, kResultOk}};
  }
}

// The window a message box or a file dialog belongs to: the active window
// while it takes input (the download window stays usable beside a
// dialog-mode one), else the innermost modal window (the dialog-mode window,
// when the desktop has put the focus on a window it holds disabled), else
// the topmost visible program window that takes input. The box is its child: transient
// for it, so that the window manager or the Wayland compositor keeps the box
// above it and hands the focus back to it when the box closes.
QWidget* owner_window() {
  QWidget* active = QApplication::activeWindow();
  if (active != nullptr && active->isEnabled()) return active;
  QWidget* modal = QApplication::activeModalWidget();
  if (modal != nullptr && modal->isVisible()) return modal;
  if (active != nullptr) return active;
  const QWidgetList windows = QApplication::topLevelWidgets();
  for (auto it = windows.crbegin(); it != windows.crend(); ++it)
    if ((*it)->isVisible() && (*it)->isEnabled() && qobject_cast<Window*>(*it) != nullptr) return *it;
  return nullptr;
}

// When a box or dialog is done, on every way out: the keyboard focus goes
// back to the window it belonged to, not to whichever window the desktop
// picks (on Wayland that could be one a dialog-mode window holds disabled,
// where the next Esc would go nowhere).
class FocusGoesBack {
 public:
  explicit FocusGoesBack(QWidget* owner) : owner_(owner) {}
  ~FocusGoesBack() {
    if (owner_ == nullptr || !owner_->isVisible()) return;
    owner_->activateWindow();
    owner_->raise();
  }
  FocusGoesBack(const FocusGoesBack&) = delete;
  FocusGoesBack& operator=(const FocusGoesBack&) = delete;

 private:
  QPointer<QWidget> owner_;
};

// A message box owned by `owner` and modal over the whole program, placed
// over the owner's frame.
class CentredMessageBox : public QMessageBox {
 public:
  explicit CentredMessageBox(QWidget* owner) : QMessageBox(owner), anchor_(owner) {}

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);  // sizes the box
    if (anchor_ == nullptr || event->spontaneous()) return;
    QRect place = frameGeometry();
    place.moveCenter(anchor_->frameGeometry().center());
    move(place.topLeft());
  }

 private:
  QPointer<QWidget> anchor_;
};

}  // namespace

int QtDesktopServices::message_box(const Text& text, int buttons, const Text& caption) {
  QWidget* owner = owner_window();
  const FocusGoesBack focus(owner);
  CentredMessageBox box(owner);
  box.setIcon(QMessageBox::NoIcon);
  box.setWindowTitle(to_display_text(caption));
  box.setText(to_display_text(text));
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  const std::vector<ButtonChoice> set = button_set(buttons);
  std::vector<std::pair<QAbstractButton*, int>> results;
  for (const ButtonChoice& c : set) {
    QPushButton* b = box.addButton(c.button);
    b->setIcon(QIcon());  // plain captions, as on the platform's message box
    results.emplace_back(b, c.result);
  }
  box.setDefaultButton(static_cast<QPushButton*>(results.front().first));
  // Closing the box counts as its last button (Cancel or No; OK for one button).
  box.setEscapeButton(results.back().first);
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  for (const auto& [button, result] : results)
    if (button == clicked) return result;
  return results.back().second;
}

void QtDesktopServices::set_clipboard_text(const Text& text) {
  QGuiApplication::clipboard()->setText(to_qstring(text));
}

QStringList qt_name_filters(const Text& filter) {
  const QStringList pieces = to_qstring(filter).split(QChar(u'|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < pieces.size(); i += 2)
    filters << pieces[i] + QStringLiteral(" (") + QString(pieces[i + 1]).replace(QChar(u';'), QChar(u' ')) +
                   QStringLiteral(")");
  return filters;
}

bool QtDesktopServices::open_file_dialog(FileDialog& dialog) {
  QWidget* owner = owner_window();
  const FocusGoesBack focus(owner);
  QFileDialog d(owner, to_qstring(dialog.title), to_qstring(dialog.initial_folder));
  d.setWindowModality(Qt::ApplicationModal);
  const bool save = dialog.mode == FileDialog::Mode::kSave;
  d.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  d.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  const QStringList filters = qt_name_filters(dialog.filter);
  if (!filters.isEmpty()) {
    d.setNameFilters(filters);
    const qsizetype index = dialog.filter_index >= 1 && dialog.filter_index <= filters.size() ? dialog.filter_index - 1 : 0;
    d.selectNameFilter(filters[index]);
  }
  QString suffix = to_qstring(dialog.default_extension);
  if (suffix.startsWith(QChar(u'.'))) suffix.remove(0, 1);
  d.setDefaultSuffix(suffix);
  if (!dialog.overwrite_prompt) d.setOption(QFileDialog::DontConfirmOverwrite);
  // hide_read_only needs nothing: Qt's dialog has no read-only check box.
  // The exact path of the last confirmed name, unless the caller has put
  // another name in since.
  if (!dialog.path.isEmpty() && from_qstring(dialog.path) == dialog.file_name) d.selectFile(dialog.path);
  else if (!dialog.file_name.empty()) d.selectFile(to_qstring(dialog.file_name));
  if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return false;

  const QString chosen = d.selectedFiles().constFirst();
  const QFileInfo info(chosen);
  if (dialog.path_must_exist && !info.absoluteDir().exists()) return false;
  if (save && dialog.create_prompt && !info.exists()) {
    // The dialog has closed; the question belongs to the same owner.
    QMessageBox ask(QMessageBox::Question, d.windowTitle(),
                    QStringLiteral("%1 不存在。\n要创建该文件吗？").arg(info.fileName()),
                    QMessageBox::Yes | QMessageBox::No, owner);
    ask.setWindowModality(Qt::ApplicationModal);
    if (ask.exec() != QMessageBox::Yes) return false;
  }
  dialog.path = info.absoluteFilePath();
  dialog.file_name = from_qstring(dialog.path);
  return true;
}

void QtDesktopServices::open_address(const Text& address) {
  QDesktopServices::openUrl(QUrl(to_qstring(address), QUrl::TolerantMode));
}

// The folder dialog, the file manager and the notifications: paths cross as
// the file system's bytes (QFile's encoding of names), never through the
// program's code page.

std::string QtDesktopServices::choose_folder(const Text& title, const std::string& start) {
  QWidget* owner = owner_window();
  const FocusGoesBack focus(owner);
  const QString chosen =
      QFileDialog::getExistingDirectory(owner, to_qstring(title), QFile::decodeName(start.c_str()));
  return chosen.isEmpty() ? std::string() : QFile::encodeName(chosen).toStdString();
}

bool QtDesktopServices::open_folder(const std::string& folder) {
  // False when Qt finds no launcher (xdg-open and the desktop's own are
  // missing) or the launcher could not be started.
  return QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(folder.c_str())));
}

bool QtDesktopServices::notify(const Text& title, const Text& text) {
  // freedesktop.org's org.freedesktop.Notifications.Notify call, sent without
  // waiting for its answer: a busy or slow notification daemon never holds
  // the program.
  static const QString kService = QStringLiteral("org.freedesktop.Notifications");
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || bus.interface() == nullptr) return false;
  const QDBusConnectionInterface& names = *bus.interface();
  if (!names.isServiceRegistered(kService).value() && !names.activatableServiceNames().value().contains(kService))
    return false;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/Notifications"),
                                                     kService, QStringLiteral("Notify"));
  QVariantMap hints;
  hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("pindrel"));
  call << QStringLiteral("Pindrel") << 0u << QStringLiteral("pindrel") << to_qstring(title) << to_qstring(text)
       << QStringList() << hints << -1;
  return bus.send(call);
}

}  // namespace pindrel
