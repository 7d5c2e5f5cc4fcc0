// The desktop services: the forwarders the handlers call, and the Qt
// implementation with its real message box, clipboard and save dialog
// (offscreen), each answered as a person would.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>
#include <functional>
#include <memory>

#include "foundation/gui/window.h"
#include "foundation/gui/file_dialog.h"
#include "foundation/gui/desktop_services.h"
#include "foundation/gui/gui_text.h"
#include "foundation/gui/message_loop.h"
#include "foundation/gui/internal/qt_desktop_services.h"
#include "tests/foundation/gui/desktop_double.h"
#include "tests/support/test_text.h"

namespace pindrel {
namespace {

using testing::DesktopDouble;

// The DesktopDouble records each message box and replies from `answers`. Only one answer is
// queued, for the Yes/No box; the test still expects kResultOk from the second box, which passes
// only its text.
TEST(MessageBox, DefaultCaptionAndButtonsReachTheServices) {
  DesktopDouble desktop;
  desktop.answers = {kResultYes};
  EXPECT_EQ(message_box(L(u8"有新版本"), kButtonsYesNo, L(u8"问题")), kResultYes);
  EXPECT_EQ(message_box(L(u8"完成")), kResultOk);
  // Both calls reach the double, in order. The first keeps its caption and arrives with the yes/no
  // button set as 4. The second is filled in with the caption "信息：" and button set 0.
  ASSERT_EQ(desktop.messages.size(), 2u);
  EXPECT_EQ(desktop.messages[0].caption, L(u8"问题"));
  EXPECT_EQ(desktop.messages[0].buttons, 4);
  EXPECT_EQ(desktop.messages[1].caption, L(u8"信息："));
  EXPECT_EQ(desktop.messages[1].buttons, 0);
  EXPECT_EQ(desktop.messages[1].text, L(u8"完成"));
}

// The real QMessageBox, answered by clicking one of its buttons.
struct BoxSeen {
  // Filled inside the timer callback while the box is open. Read only after message_box has
  // returned.
  QString caption, text;
  // Button texts with the '&' mnemonic marker removed, so "&OK" compares as "OK".
  QStringList buttons;
  bool icon_less = false;
  bool application_modal = false;
};

TEST(QtMessageBox, OkBoxHasOneButtonNoIconAndTheCaption) {
  QtDesktopServices qt;
  BoxSeen seen;
  // A zero-delay timer fires only once message_box has entered its modal loop, so the callback
  // finds the box as the active modal widget. It clicks the first button to end that loop; without
  // the click, message_box would block for good.
  QTimer::singleShot(0, [&seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seen.caption = box->windowTitle();
    seen.text = box->text();
    seen.icon_less = box->icon() == QMessageBox::NoIcon;
    seen.application_modal = box->windowModality() == Qt::ApplicationModal;
    for (QAbstractButton* b : box->buttons()) seen.buttons << b->text().remove(QChar(u'&'));
    box->buttons().front()->click();
  });
  // The CRLF in the text is expected to reach the box as a single "\n", as the check on seen.text
  // shows.
  EXPECT_EQ(qt.message_box(L(u8"第一行\r\n第二行"), kButtonsOk, L(u8"信息：")), kResultOk);
  EXPECT_EQ(seen.caption, QStringLiteral("信息："));
  EXPECT_EQ(seen.text, QStringLiteral("第一行\n第二行"));
  EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("OK")});
  EXPECT_TRUE(seen.icon_less);
  EXPECT_TRUE(seen.application_modal);
}

TEST(QtMessageBox, IsOwnedByTheActiveWindowAndCentredOverIt) {
  Window main;
  main.setGeometry(300, 200, 425, 447);
  main.show();
  // The box is expected to take the active window as its parent, so the main window must really be
  // active before the box is asked for.
  QApplication::setActiveWindow(&main);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  QtDesktopServices qt;
  QPoint box_centre;
  QWidget* owner = &main;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    // Read while the box is shown. A tolerance of 2 pixels (Manhattan distance) allows for
    // rounding when centring over a 425×447 window, whose half-width is 212.5.
    box_centre = box->frameGeometry().center();
    owner = box->parentWidget();
    box->buttons().front()->click();
  });
  qt.message_box(L(u8"完成"), kButtonsOk, L(u8"信息："));
  EXPECT_EQ(owner, &main);
  EXPECT_TRUE(QTest::qWaitForWindowActive(&main));  // the focus is back
  const QPoint window_centre = main.frameGeometry().center();
  EXPECT_LE((box_centre - window_centre).manhattanLength(), 2)
      << box_centre.x() << "," << box_centre.y() << " vs " << window_centre.x() << "," << window_centre.y();
}

// Each row clicks one named button, and the result is compared with the row's value: kResultYes
// for "Yes", kResultNo for "No".
TEST(QtMessageBox, YesNoBoxAnswersFiveForYesAndSixForNo) {
  QtDesktopServices qt;
  struct Row {
    const char* button;
    int result;
  } rows[] = {{"Yes", kResultYes}, {"No", kResultNo}};
  for (const Row& r : rows) {
    QStringList buttons;
    // A fresh one-shot timer for each pass, set before the blocking call. Capturing `r` and
    // `buttons` by reference holds because message_box blocks until this callback has clicked,
    // within the same iteration.
    QTimer::singleShot(0, [&buttons, &r] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      QAbstractButton* target = nullptr;
      for (QAbstractButton* b : box->buttons()) {
        buttons << b->text().remove(QChar(u'&'));
        // The match ignores '&', so "Yes" finds a button shown as "&Yes".
        if (b->text().remove(QChar(u'&')) == QLatin1String(r.button)) target = b;
      }
      ASSERT_NE(target, nullptr);
      target->click();
    });
    EXPECT_EQ(qt.message_box(L(u8"更新？"), kButtonsYesNo, L(u8"问题")), r.result) << r.button;
    // Sorted so that only the set of buttons is checked, not their order in the box.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("No"), QStringLiteral("Yes")}));
  }
}

TEST(QtMessageBox, ClosingAYesNoBoxCountsAsNo) {
  QtDesktopServices qt;
  // Escape on a Yes/No box, which has no Cancel button, is expected to give the same answer as No.
  QTimer::singleShot(0, [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
      QTest::keyClick(box, Qt::Key_Escape);
  });
  EXPECT_EQ(qt.message_box(L(u8"更新？"), kButtonsYesNo, L(u8"问题")), kResultNo);
}

TEST(QtClipboard, ReplacesTheContentWithTheText) {
  QtDesktopServices qt;
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  qt.set_clipboard_text(L(u8"http://127.0.0.1:1/mp3/视频.mp3"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("http://127.0.0.1:1/mp3/视频.mp3"));
  // An empty Text is expected to leave the clipboard empty rather than keep the previous URL.
  qt.set_clipboard_text(Text());
  EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
}

TEST(QtFileDialog, FilterPairsBecomeQtNameFilters) {
  // Each "description|pattern" pair becomes "description (pattern)". The description keeps its own
  // full-width parentheses, so they appear twice in different forms.
  EXPECT_EQ(qt_name_filters(L(u8"JPEG图片文件（*.jpg）|*.jpg|PNG图片文件（*.png）|*.png")),
            (QStringList{QStringLiteral("JPEG图片文件（*.jpg） (*.jpg)"), QStringLiteral("PNG图片文件（*.png） (*.png)")}));
  // Patterns joined by ';' become separated by spaces. A trailing description with no pattern
  // after it ("Dangling") is dropped, leaving one filter.
  EXPECT_EQ(qt_name_filters(Text::from_bytes("Pictures|*.jpg;*.png|Dangling")),
            QStringList{QStringLiteral("Pictures (*.jpg *.png)")});
  EXPECT_TRUE(qt_name_filters(Text()).isEmpty());
}

// Polls for the next modal window and hands it to `act` until `act` takes it
// (returns true); gives up after a few hundred tries.
void when_modal(std::function<bool(QWidget*)> act) {
  // The timer has no parent and deletes itself with deleteLater once `act` takes a widget or the
  // tries pass 500. At one try every 5 ms, that is about 2.5 s of polling. when_modal returns at
  // once, so the caller can then make the blocking call that shows the window.
  auto* timer = new QTimer;
  // Shared so that the counter lives as long as the lambda copies, not just the when_modal call.
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, act] {
    QWidget* w = QApplication::activeModalWidget();
    // `act` returns false for a modal widget it does not want, such as a dialog-mode window, and
    // polling goes on.
    if ((w != nullptr && act(w)) || ++*tries > 500) timer->deleteLater();
  });
  timer->start(5);
}

// Created on first call and shared by each caller for the rest of the process.
QtDesktopServices& qt_services() {
  static QtDesktopServices qt;
  return qt;
}

// filter_index 1 is expected to select the first pair, the JPEG one, so the index counts from 1.
void set_cover_save(FileDialog& d) {
  d.mode = FileDialog::Mode::kSave;
  d.filter = L(u8"JPEG图片文件（*.jpg）|*.jpg|PNG图片文件（*.png）|*.png");
  d.filter_index = 1;
  // Given with its dot; Qt's default suffix is expected to be "jpg", without the dot.
  d.default_extension = Text::from_bytes(".jpg");
  d.overwrite_prompt = true;
  d.create_prompt = true;
  d.path_must_exist = true;
}

TEST(QtFileDialog, SaveDialogAddsTheDefaultExtensionAndAsksBeforeCreating) {
  QTemporaryDir dir;
  QtDesktopServices qt;
  FileDialog d;
  set_cover_save(d);
  QStringList filters;
  QString selected_filter, suffix;
  bool save_mode = false, asked_to_create = false;
  // Accepts only a QFileDialog. Inside it, a second poll waits for the create prompt. That prompt
  // comes only after accept, because 封面.jpg does not yet exist and create_prompt is set.
  when_modal([&](QWidget* w) {
    auto* fd = qobject_cast<QFileDialog*>(w);
    if (fd == nullptr) return false;
    filters = fd->nameFilters();
    selected_filter = fd->selectedNameFilter();
    suffix = fd->defaultSuffix();
    save_mode = fd->acceptMode() == QFileDialog::AcceptSave;
    fd->setDirectory(dir.path());
    // Chosen without an extension; the default suffix turns it into 封面.jpg.
    fd->selectFile(QStringLiteral("封面"));
    when_modal([&](QWidget* next) {
      auto* box = qobject_cast<QMessageBox*>(next);
      if (box == nullptr) return false;
      asked_to_create = true;
      box->button(QMessageBox::Yes)->click();
      return true;
    });
    static_cast<QDialog*>(fd)->accept();  // QFileDialog's own accept, through the public slot
    return true;
  });
  // True only once the create prompt has been answered Yes by the nested poll.
  ASSERT_TRUE(qt.open_file_dialog(d));
  EXPECT_EQ(filters, (QStringList{QStringLiteral("JPEG图片文件（*.jpg） (*.jpg)"), QStringLiteral("PNG图片文件（*.png） (*.png)")}));
  EXPECT_EQ(selected_filter, filters.value(0));
  EXPECT_EQ(suffix, QStringLiteral("jpg"));
  EXPECT_TRUE(save_mode);
  EXPECT_TRUE(asked_to_create);
  // file_name holds the absolute path in the temporary folder with ".jpg" added, in code page
  // text.
  EXPECT_EQ(d.file_name, from_qstring(QDir(dir.path()).absoluteFilePath(QStringLiteral("封面.jpg"))));
}

// A folder whose name code page 936 cannot hold: the dialog hands over the
// path exactly in `path`, file_name is only its code page text ("?" for what
// the code page lacks), and the next opening starts on the exact path.
TEST(QtFileDialog, HandsOverTheChosenPathExactly) {
  QTemporaryDir dir;
  // The emoji lies outside code page 936, so a path through this folder cannot round-trip through
  // file_name.
  const QString folder = QDir(dir.path()).filePath(QStringLiteral("🎵ㄱ한"));
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString chosen = QDir(folder).absoluteFilePath(QStringLiteral("커버.jpg"));
  QtDesktopServices qt;
  FileDialog d;
  set_cover_save(d);
  // No Yes/No box is expected here, so none is answered; only the file dialog is handled.
  d.create_prompt = false;
  when_modal([&](QWidget* w) {
    auto* fd = qobject_cast<QFileDialog*>(w);
    if (fd == nullptr) return false;
    fd->setDirectory(folder);
    fd->selectFile(QStringLiteral("커버.jpg"));
    static_cast<QDialog*>(fd)->accept();  // QFileDialog's own accept, through the public slot
    return true;
  });
  ASSERT_TRUE(qt.open_file_dialog(d));
  EXPECT_EQ(d.path, chosen);
  EXPECT_EQ(d.file_name, from_qstring(chosen));
  EXPECT_NE(to_qstring(d.file_name), chosen);  // the code page cannot hold it

  QStringList selected;
  QString directory;
  // The second opening is cancelled after reading where the dialog starts. Both the selected file
  // and the folder should be the exact Unicode path kept in d.path, not the '?'-altered file_name.
  when_modal([&](QWidget* w) {
    auto* fd = qobject_cast<QFileDialog*>(w);
    if (fd == nullptr) return false;
    selected = fd->selectedFiles();
    directory = fd->directory().absolutePath();
    fd->reject();
    return true;
  });
  EXPECT_FALSE(qt.open_file_dialog(d));
  EXPECT_EQ(selected, QStringList{chosen});
  EXPECT_EQ(directory, QDir(folder).absolutePath());
  EXPECT_EQ(d.path, chosen);  // a cancel keeps the former answer
}

// A message box or a save dialog asked for while a dialog-mode window is open
// belongs to that window (its transient child, so that the desktop keeps it
// above), whichever window the desktop has activated; once it closes, the
// dialog-mode window has the focus again, so that the next Esc closes it.
TEST(QtDesktopOwner, BoxesAndDialogsBelongToTheDialogModeWindowAndGiveItTheFocusBack) {
  // Each row asks for one kind of window from inside the dialog-mode cover: a message box or a
  // save dialog.
  struct Row {
    const char* what;
    std::function<void(QtDesktopServices&)> ask;
  } rows[] = {
      {"message box", [](QtDesktopServices& qt) { qt.message_box(L(u8"完成"), kButtonsOk, L(u8"信息：")); }},
      {"save dialog",
       [](QtDesktopServices& qt) {
         FileDialog d;
         set_cover_save(d);
         qt.open_file_dialog(d);
       }},
  };
  // Fresh main and cover windows for each row, so that one row's focus and ownership cannot carry
  // into the next.
  for (const Row& r : rows) {
    Window main;
    main.setObjectName(QStringLiteral("main"));
    main.setGeometry(100, 100, 400, 300);
    main.show();
    QApplication::setActiveWindow(&main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    Window cover;
    cover.setGeometry(150, 150, 300, 200);
    QWidget* owner = nullptr;
    QWidget* transient_for = nullptr;
    QWidget* active_after = nullptr;
    // The created signal fires before cover is shown. The zero timer defers the asking until
    // load_window's modal loop is running with cover open.
    QObject::connect(&cover, &Window::created, &cover, [&] {
      QTimer::singleShot(0, &cover, [&] {
        // The desktop has put the focus on the disabled main window.
        QApplication::setActiveWindow(&main);
        // Passes over cover itself, which is also modal, and takes the box or dialog. It records
        // that window's Qt parent and the top-level whose native window is its transient parent,
        // then closes it with Esc.
        when_modal([&](QWidget* w) {
          if (w == &cover) return false;
          owner = w->parentWidget();
          if (w->windowHandle() != nullptr && w->windowHandle()->transientParent() != nullptr)
            for (QWidget* top : QApplication::topLevelWidgets())
              if (top->windowHandle() == w->windowHandle()->transientParent()) transient_for = top;
          QTest::keyClick(w, Qt::Key_Escape);
          return true;
        });
        // Blocks in the box's or dialog's own modal loop until the Esc above closes it.
        r.ask(qt_services());
        // Lets pending activation events run before the active window is read.
        QTest::qWait(0);
        active_after = QApplication::activeWindow();
        // Closing cover ends load_window, so the expectations below run.
        cover.close();
      });
    });
    load_window(cover);
    EXPECT_EQ(owner, &cover) << r.what;
    EXPECT_EQ(transient_for, &cover) << r.what;
    EXPECT_EQ(active_after, &cover) << r.what;
  }
}

TEST(QtFileDialog, CancelOrNoToCreatingGivesFalseAndKeepsTheName) {
  QTemporaryDir dir;
  QtDesktopServices qt;
  FileDialog d;
  set_cover_save(d);
  // A previous name that neither a cancel nor a No to creating should overwrite.
  d.file_name = Text::from_bytes("before");
  when_modal([](QWidget* w) {
    auto* fd = qobject_cast<QFileDialog*>(w);
    if (fd == nullptr) return false;
    fd->reject();
    return true;
  });
  EXPECT_FALSE(qt.open_file_dialog(d));

  when_modal([&](QWidget* w) {
    auto* fd = qobject_cast<QFileDialog*>(w);
    if (fd == nullptr) return false;
    fd->setDirectory(dir.path());
    // new.png does not exist in the fresh temporary folder, so create_prompt brings up the Yes/No
    // box, which is answered No.
    fd->selectFile(QStringLiteral("new.png"));
    when_modal([](QWidget* next) {
      auto* box = qobject_cast<QMessageBox*>(next);
      if (box == nullptr) return false;
      box->button(QMessageBox::No)->click();
      return true;
    });
    static_cast<QDialog*>(fd)->accept();  // QFileDialog's own accept, through the public slot
    return true;
  });
  EXPECT_FALSE(qt.open_file_dialog(d));
  EXPECT_EQ(d.file_name, Text::from_bytes("before"));
}

}  // namespace
}  // namespace pindrel
