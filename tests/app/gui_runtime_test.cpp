// The GUI run-time layer with real Qt widgets (offscreen): text crossing,
// edit boxes, dialog-mode windows, the message loop with its exit routines,
// the real message box, file writing and the picture box.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <memory>

#include "desktop_double.h"
#include "foundation/gui/browser_box.h"
#include "foundation/gui/controls.h"
#include "foundation/gui/desktop_services.h"
#include "foundation/gui/exit_routines.h"
#include "foundation/gui/gui_text.h"
#include "foundation/gui/hyperlink_box.h"
#include "foundation/gui/message_loop.h"
#include "foundation/gui/qt_desktop_services.h"
#include "foundation/gui/write_file.h"
#include "tests/support/test_text.h"

namespace pindrel {
namespace {

using testing::DesktopDouble;

TEST(GuiText, CrossesBetweenCodePage936AndQString) {
  struct Row {
    std::u8string_view utf8;
  } rows[] = {{u8""}, {u8"解析"}, {u8"信息：【korlan】"}, {u8"ASCII only"}, {u8"—Tessaly专版"}};
  for (const Row& r : rows) {
    const Text t = L(r.utf8);
    const QString q = to_qstring(t);
    // The UTF-8 view is reinterpreted as char and its size passed explicitly, so the expected
    // QString is decoded straight from the same bytes without going through Text, and an empty row
    // gives an empty QString.
    EXPECT_EQ(q, QString::fromUtf8(reinterpret_cast<const char*>(r.utf8.data()), static_cast<qsizetype>(r.utf8.size())));
    // Crossing back must give exactly the Text the row started with, so for characters code page
    // 936 can show, the trip through QString loses nothing.
    EXPECT_EQ(from_qstring(q), t);
  }
  // A character code page 936 cannot show becomes "?"; U+0000 ends the Text.
  EXPECT_EQ(from_qstring(QString::fromUtf8("a\xF0\x9F\x98\x80" "b")), Text::from_bytes("a?b"));
  // The NUL is appended as a QChar so the QString really holds five characters; from_qstring must
  // stop at it and give "ab", dropping "cd".
  EXPECT_EQ(from_qstring(QString(QStringLiteral("ab")) + QChar(u'\0') + QStringLiteral("cd")), Text::from_bytes("ab"));
}

TEST(EditBox, MultiLineBoxReadsLineBreaksAsCrLf) {
  QPlainTextEdit box;
  // Each append goes after what the box already holds, and the CR LF pairs are stored as plain
  // line breaks inside the QPlainTextEdit.
  append_text(box, Text::from_bytes("\r\nfirst\r\n"));
  append_text(box, Text::from_bytes("\r\nsecond\r\n"));
  EXPECT_EQ(edit_text(box), Text::from_bytes("\r\nfirst\r\n\r\nsecond\r\n"));
  // Four line breaks give five blocks: empty, "first", empty, "second", empty; edit_text turns
  // each break back into CR LF, which is why the text read back matches the bytes appended.
  EXPECT_EQ(box.blockCount(), 5);
  // Setting an empty Text clears the box, and an empty box reads back as an empty Text, not as a
  // lone line break.
  set_edit_text(box, Text());
  EXPECT_EQ(edit_text(box), Text());
}

TEST(EditBox, AppendGoesToTheEndWhereverTheCaretWas) {
  QPlainTextEdit box;
  set_edit_text(box, L(u8"甲乙"));
  QTextCursor c = box.textCursor();
  // The caret is moved to the start first, so the append below proves the text lands at the end
  // regardless of where the caret was.
  c.setPosition(0);
  box.setTextCursor(c);
  append_text(box, L(u8"丙"));
  EXPECT_EQ(edit_text(box), L(u8"甲乙丙"));
  // The caret ends after the appended text; 3 counts characters in the box, not bytes of the code
  // page.
  EXPECT_EQ(box.textCursor().position(), 3);

  // A single-line QLineEdit follows the same rule: with the caret at 0, "c" still goes after "ab".
  QLineEdit line;
  set_edit_text(line, Text::from_bytes("ab"));
  line.setCursorPosition(0);
  append_text(line, Text::from_bytes("c"));
  EXPECT_EQ(edit_text(line), Text::from_bytes("abc"));
}

TEST(CheckBox, StateIsOneWhenTicked) {
  QCheckBox box;
  // check_state gives 0 for an unticked box and 1 once it is ticked.
  EXPECT_EQ(check_state(box), 0);
  box.setChecked(true);
  EXPECT_EQ(check_state(box), 1);
}

// Counts each emission of Window::created, so tests can check how often load_window and
// load_startup_window raise it.
class RecordingWindow : public Window {
 public:
  RecordingWindow() { connect(this, &Window::created, this, [this] { ++created_count; }); }
  int created_count = 0;
};

TEST(LoadWindow, DisablesTheOtherWindowsAndReturnsAfterTheWindowClosed) {
  Window main;
  main.show();
  QWidget other;  // a second top-level window, shown or not, is disabled too
  RecordingWindow dialog;

  bool seen_open = false;
  // load_window does not return until the dialog closes, so this zero-delay timer fires inside its
  // loop, sees the dialog open, and closing the dialog here is what lets load_window return.
  QTimer::singleShot(0, [&] {
    seen_open = dialog.isVisible() && !main.isEnabled() && !other.isEnabled() && dialog.isEnabled();
    dialog.close();
  });
  load_window(dialog);

  EXPECT_TRUE(seen_open);
  // created is raised once for the one opening.
  EXPECT_EQ(dialog.created_count, 1);
  EXPECT_FALSE(dialog.isVisible());
  // After the dialog closes, both windows it disabled are enabled again.
  EXPECT_TRUE(main.isEnabled());
  EXPECT_TRUE(other.isEnabled());
}

TEST(LoadWindow, CreatedEventRunsBeforeTheWindowIsShownAndOnEveryOpening) {
  RecordingWindow dialog;
  // Starts true, so the check below fails both if created is never raised and if it is raised
  // after the window is already visible.
  bool visible_in_created = true;
  QObject::connect(&dialog, &Window::created, [&] { visible_in_created = dialog.isVisible(); });
  for (int opening = 1; opening <= 2; ++opening) {
    QTimer::singleShot(0, [&] { dialog.close(); });
    load_window(dialog);
    // Each opening raises created once more: 1 after the first, 2 after the second.
    EXPECT_EQ(dialog.created_count, opening);
  }
  EXPECT_FALSE(visible_in_created);
}

TEST(LoadWindow, WindowClosedByItsOwnCreatedHandlerDoesNotHang) {
  Window main;
  main.show();
  RecordingWindow dialog;
  // The window closes itself before it is ever shown; load_window must notice this and return
  // instead of waiting for a close that has already happened, and still re-enable the main window.
  QObject::connect(&dialog, &Window::created, &dialog, [&] { dialog.close(); });
  load_window(dialog);
  EXPECT_EQ(dialog.created_count, 1);
  EXPECT_TRUE(main.isEnabled());
}

TEST(LoadWindow, LeavesAWindowThatWasAlreadyDisabledDisabled) {
  Window main;
  main.show();
  // Disabled before the dialog opens, so load_window must not enable it when the dialog ends; it
  // only restores windows it disabled itself.
  main.setEnabled(false);
  Window dialog;
  QTimer::singleShot(0, [&] { dialog.close(); });
  load_window(dialog);
  EXPECT_FALSE(main.isEnabled());
}

TEST(LoadWindow, AWindowItHoldsDisabledRefusesToCloseUntilTheDialogEnds) {
  Window main;
  main.show();
  Window dialog;
  bool refused = false, held = false, in_dialog_mode = false;
  QTimer::singleShot(0, [&] {
    held = main.held_for_dialog();
    in_dialog_mode = dialog.dialog_mode();
    // While the main window is held for the dialog, its close() returns false instead of closing
    // it.
    refused = !main.close();
    dialog.close();
  });
  load_window(dialog);
  EXPECT_TRUE(held);
  EXPECT_TRUE(in_dialog_mode);
  EXPECT_TRUE(refused);
  // Once the dialog ends, the hold and the dialog mode are both lifted, the refused close left the
  // main window visible, and closing it now succeeds.
  EXPECT_FALSE(main.held_for_dialog());
  EXPECT_FALSE(dialog.dialog_mode());
  EXPECT_TRUE(main.isVisible());
  EXPECT_TRUE(main.close());
}

TEST(LoadWindow, NestedOpeningsHoldTheMainWindowUntilTheOuterOneEnds) {
  Window main;
  main.show();
  Window outer, inner;
  bool held_after_inner = false;
  QTimer::singleShot(0, [&] {
    // The inner dialog is closed by a timer that fires while inner's own load_window loop runs;
    // the timer is tied to inner as its context object.
    QTimer::singleShot(10, &inner, [&] { inner.close(); });
    load_window(inner);
    // The inner dialog has ended but the outer one is still open, so the main window must still be
    // held and still refuse to close.
    held_after_inner = main.held_for_dialog() && !main.close();
    outer.close();
  });
  load_window(outer);
  EXPECT_TRUE(held_after_inner);
  // Only the end of the outer opening releases the main window.
  EXPECT_TRUE(main.isEnabled());
  EXPECT_TRUE(main.close());
}

TEST(MessageLoop, RunsUntilTheMainWindowClosesThenTheExitRoutinesOnce) {
  RecordingWindow main;
  std::vector<int> order;
  register_exit_routine([&] { order.push_back(1); });
  register_exit_routine([&] { order.push_back(2); });
  // load_startup_window raises created once and shows the window, without running the loop.
  load_startup_window(main);
  EXPECT_EQ(main.created_count, 1);
  EXPECT_TRUE(main.isVisible());
  bool closed_from_loop = false;
  QTimer::singleShot(0, [&] {
    // Checks that no exit routine has run before the main window closes.
    closed_from_loop = order.empty();
    main.close();
  });
  // The loop returns 0 after the main window closes, having run the routines in the order they
  // were registered.
  EXPECT_EQ(run_message_loop(main), 0);
  EXPECT_TRUE(closed_from_loop);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));

  // The routines ran once: a second loop runs none of them again.
  Window again;
  load_startup_window(again);
  QTimer::singleShot(0, [&] { again.close(); });
  run_message_loop(again);
  // The routines ran once: the second loop adds nothing, so order still holds two entries.
  EXPECT_EQ(order.size(), 2u);
}

TEST(MessageBox, DefaultCaptionAndButtonsReachTheServices) {
  DesktopDouble desktop;
  // desktop records each message box request in messages and answers from answers; the first call
  // takes kResultYes from there.
  desktop.answers = {kResultYes};
  EXPECT_EQ(message_box(L(u8"有新版本"), kButtonsYesNo, L(u8"问题")), kResultYes);
  // With only the text given, the box uses the default buttons and caption and answers kResultOk.
  EXPECT_EQ(message_box(L(u8"完成")), kResultOk);
  ASSERT_EQ(desktop.messages.size(), 2u);
  EXPECT_EQ(desktop.messages[0].caption, L(u8"问题"));
  // kButtonsYesNo reaches the services as 4, and the default buttons of the second call as 0.
  EXPECT_EQ(desktop.messages[0].buttons, 4);
  EXPECT_EQ(desktop.messages[1].caption, L(u8"信息："));
  EXPECT_EQ(desktop.messages[1].buttons, 0);
  EXPECT_EQ(desktop.messages[1].text, L(u8"完成"));
}

// The real QMessageBox, answered by clicking one of its buttons.
struct BoxSeen {
  // Filled by the timer from the live QMessageBox before it is clicked, since the box is gone once
  // message_box returns.
  QString caption, text;
  QStringList buttons;
  bool icon_less = false;
  bool application_modal = false;
};

TEST(QtMessageBox, OkBoxHasOneButtonNoIconAndTheCaption) {
  QtDesktopServices qt;
  BoxSeen seen;
  QTimer::singleShot(0, [&seen] {
    // The box runs modally, so the zero-delay timer fires inside its loop and finds it as the
    // active modal widget.
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    seen.caption = box->windowTitle();
    seen.text = box->text();
    seen.icon_less = box->icon() == QMessageBox::NoIcon;
    seen.application_modal = box->windowModality() == Qt::ApplicationModal;
    // Mnemonic markers are removed so a button labelled "&OK" compares as "OK".
    for (QAbstractButton* b : box->buttons()) seen.buttons << b->text().remove(QChar(u'&'));
    box->buttons().front()->click();
  });
  EXPECT_EQ(qt.message_box(L(u8"第一行\r\n第二行"), kButtonsOk, L(u8"信息：")), kResultOk);
  EXPECT_EQ(seen.caption, QStringLiteral("信息："));
  // The CR LF in the Text shows in the box as a single "\n".
  EXPECT_EQ(seen.text, QStringLiteral("第一行\n第二行"));
  EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("OK")});
  EXPECT_TRUE(seen.icon_less);
  EXPECT_TRUE(seen.application_modal);
}

TEST(QtMessageBox, IsCentredOverTheActiveWindowWithoutBeingOwnedByIt) {
  Window main;
  main.setGeometry(300, 200, 425, 447);
  main.show();
  QApplication::setActiveWindow(&main);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
  QtDesktopServices qt;
  QPoint box_centre;
  // Starts as &main, so the owner check fails if the timer never ran.
  QWidget* owner = &main;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    box_centre = box->frameGeometry().center();
    owner = box->parentWidget();
    box->buttons().front()->click();
  });
  qt.message_box(L(u8"完成"), kButtonsOk, L(u8"信息："));
  // The box has no parent widget, yet its frame centre must lie within 2 pixels (Manhattan
  // distance) of the main window's frame centre.
  EXPECT_EQ(owner, nullptr);
  const QPoint window_centre = main.frameGeometry().center();
  EXPECT_LE((box_centre - window_centre).manhattanLength(), 2)
      << box_centre.x() << "," << box_centre.y() << " vs " << window_centre.x() << "," << window_centre.y();
}

TEST(QtMessageBox, YesNoBoxAnswersFiveForYesAndSixForNo) {
  QtDesktopServices qt;
  struct Row {
    const char* button;
    int result;
  } rows[] = {{"Yes", kResultYes}, {"No", kResultNo}};
  for (const Row& r : rows) {
    QStringList buttons;
    QTimer::singleShot(0, [&buttons, &r] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      QAbstractButton* target = nullptr;
      for (QAbstractButton* b : box->buttons()) {
        buttons << b->text().remove(QChar(u'&'));
        if (b->text().remove(QChar(u'&')) == QLatin1String(r.button)) target = b;
      }
      ASSERT_NE(target, nullptr);
      target->click();
    });
    EXPECT_EQ(qt.message_box(L(u8"更新？"), kButtonsYesNo, L(u8"问题")), r.result) << r.button;
    // Sorted so the check holds regardless of the order the box lays out its two buttons.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("No"), QStringLiteral("Yes")}));
  }
}

TEST(QtMessageBox, ClosingAYesNoBoxCountsAsNo) {
  QtDesktopServices qt;
  QTimer::singleShot(0, [] {
    // Escape closes the box without clicking either button; a yes/no box closed this way answers
    // kResultNo.
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
      QTest::keyClick(box, Qt::Key_Escape);
  });
  EXPECT_EQ(qt.message_box(L(u8"更新？"), kButtonsYesNo, L(u8"问题")), kResultNo);
}

TEST(QtClipboard, ReplacesTheContentWithTheText) {
  QtDesktopServices qt;
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  // The old clipboard content is replaced, not appended to.
  qt.set_clipboard_text(L(u8"http://127.0.0.1:1/mp3/视频.mp3"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("http://127.0.0.1:1/mp3/视频.mp3"));
  // An empty Text leaves the clipboard empty.
  qt.set_clipboard_text(Text());
  EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
}

TEST(QtFileDialog, FilterPairsBecomeQtNameFilters) {
  // The filter alternates description and pattern; each pair becomes "description (pattern)",
  // keeping the description's own brackets.
  EXPECT_EQ(qt_name_filters(L(u8"JPEG图片文件（*.jpg）|*.jpg|PNG图片文件（*.png）|*.png")),
            (QStringList{QStringLiteral("JPEG图片文件（*.jpg） (*.jpg)"), QStringLiteral("PNG图片文件（*.png） (*.png)")}));
  // Patterns split by ";" are joined by spaces, and a trailing description with no pattern is
  // dropped.
  EXPECT_EQ(qt_name_filters(Text::from_bytes("Pictures|*.jpg;*.png|Dangling")),
            QStringList{QStringLiteral("Pictures (*.jpg *.png)")});
  // An empty filter gives no name filters.
  EXPECT_TRUE(qt_name_filters(Text()).isEmpty());
}

// Polls for the next modal window and hands it to `act` until `act` takes it
// (returns true); gives up after a few hundred tries.
void when_modal(std::function<bool(QWidget*)> act) {
  // The timer is on the heap and deletes itself; at 5 ms a tick and up to 500 tries it gives up
  // after about 2.5 seconds.
  auto* timer = new QTimer;
  // The counter is shared because the lambda is not mutable, so a captured int could not be
  // incremented.
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, act] {
    QWidget* w = QApplication::activeModalWidget();
    // act is called only while a modal widget exists; a false return means it was not the wanted
    // one, so polling goes on, for example until the QFileDialog replaces an earlier box.
    if ((w != nullptr && act(w)) || ++*tries > 500) timer->deleteLater();
  });
  timer->start(5);
}

void set_cover_save(FileDialog& d) {
  d.mode = FileDialog::Mode::Save;
  d.filter = L(u8"JPEG图片文件（*.jpg）|*.jpg|PNG图片文件（*.png）|*.png");
  // filter_index counts from 1: 1 selects the first pair, the JPEG filter.
  d.filter_index = 1;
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
  when_modal([&](QWidget* w) {
    auto* fd = qobject_cast<QFileDialog*>(w);
    if (fd == nullptr) return false;
    filters = fd->nameFilters();
    selected_filter = fd->selectedNameFilter();
    suffix = fd->defaultSuffix();
    save_mode = fd->acceptMode() == QFileDialog::AcceptSave;
    fd->setDirectory(dir.path());
    fd->selectFile(QStringLiteral("封面"));
    // Armed before accept so it can catch the create-confirmation box that accept raises for a
    // file that does not exist.
    when_modal([&](QWidget* next) {
      auto* box = qobject_cast<QMessageBox*>(next);
      if (box == nullptr) return false;
      asked_to_create = true;
      // Answering Yes lets the dialog finish and keep the name.
      box->button(QMessageBox::Yes)->click();
      return true;
    });
    static_cast<QDialog*>(fd)->accept();  // QFileDialog's own accept, through the public slot
    return true;
  });
  ASSERT_TRUE(qt.open_file_dialog(d));
  EXPECT_EQ(filters, (QStringList{QStringLiteral("JPEG图片文件（*.jpg） (*.jpg)"), QStringLiteral("PNG图片文件（*.png） (*.png)")}));
  EXPECT_EQ(selected_filter, filters.value(0));
  EXPECT_EQ(suffix, QStringLiteral("jpg"));
  EXPECT_TRUE(save_mode);
  EXPECT_TRUE(asked_to_create);
  // "封面" was typed without an extension, so ".jpg" is added, and the stored name is the absolute
  // path in the chosen folder.
  EXPECT_EQ(d.file_name, from_qstring(QDir(dir.path()).absoluteFilePath(QStringLiteral("封面.jpg"))));
}

TEST(QtFileDialog, CancelOrNoToCreatingGivesFalseAndKeepsTheName) {
  QTemporaryDir dir;
  QtDesktopServices qt;
  FileDialog d;
  set_cover_save(d);
  d.file_name = Text::from_bytes("before");
  when_modal([](QWidget* w) {
    auto* fd = qobject_cast<QFileDialog*>(w);
    if (fd == nullptr) return false;
    // Cancelling the dialog makes open_file_dialog give false.
    fd->reject();
    return true;
  });
  EXPECT_FALSE(qt.open_file_dialog(d));

  when_modal([&](QWidget* w) {
    auto* fd = qobject_cast<QFileDialog*>(w);
    if (fd == nullptr) return false;
    fd->setDirectory(dir.path());
    fd->selectFile(QStringLiteral("new.png"));
    when_modal([](QWidget* next) {
      auto* box = qobject_cast<QMessageBox*>(next);
      if (box == nullptr) return false;
      // Answering No to creating the file also gives false.
      box->button(QMessageBox::No)->click();
      return true;
    });
    static_cast<QDialog*>(fd)->accept();  // QFileDialog's own accept, through the public slot
    return true;
  });
  EXPECT_FALSE(qt.open_file_dialog(d));
  // Neither the cancel nor the refused creation changes file_name.
  EXPECT_EQ(d.file_name, Text::from_bytes("before"));
}

TEST(WriteFile, WritesThePartsInOrderAndTruncates) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const Text name = from_qstring(dir.filePath(QStringLiteral("封面.jpg")));
  // The explicit length 24 is the whole old content, longer than what is written next, so a
  // leftover tail would show if the file were not truncated.
  ASSERT_TRUE(write_file(name, {ByteArray(std::string("old content that is long", 24))}));
  // The length 3 keeps the NUL byte; the empty middle part adds nothing, so the file holds 3 + 0 +
  // 3 = 6 bytes.
  EXPECT_TRUE(write_file(name, {ByteArray(std::string("\xFF\xD8\0", 3)), ByteArray(), ByteArray(std::string("end"))}));
  QFile f(to_qstring(name));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("\xFF\xD8\0end", 6));
}

TEST(WriteFile, FailsForAnEmptyNameOrAMissingFolder) {
  QTemporaryDir dir;
  EXPECT_FALSE(write_file(Text(), {ByteArray(std::string("x"))}));
  // A missing folder is not created; the write fails instead.
  EXPECT_FALSE(write_file(from_qstring(dir.filePath(QStringLiteral("no/such/folder/a.jpg"))), {ByteArray(std::string("x"))}));
  // No parts at all still creates the (empty) file.
  const QString empty = dir.filePath(QStringLiteral("empty.bin"));
  // An empty list of parts still succeeds and leaves an empty file behind.
  EXPECT_TRUE(write_file(from_qstring(empty), {}));
  EXPECT_TRUE(QFile::exists(empty));
}

TEST(PictureBox, GivesBackExactlyTheBytesItWasGiven) {
  PictureBox box;
  QImage image(7, 5, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray png;
  {
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&b, "PNG"));
  }
  // The PNG bytes are copied into a ByteArray so the box can be compared against exactly what it
  // was given.
  const ByteArray bytes = ByteArray::from_view(std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
  box.set_picture(bytes);
  EXPECT_EQ(box.picture(), bytes);
  // The picture is also decoded for display, so the 7 by 5 image gives a 7 by 5 pixmap.
  EXPECT_EQ(box.pixmap().size(), QSize(7, 5));

  // Length 15 keeps the NUL and the byte after it; these bytes are not a picture.
  const ByteArray junk(std::string("not a picture\0\x01", 15));
  box.set_picture(junk);
  EXPECT_EQ(box.picture(), junk);
  // Undecodable bytes are still kept as given, only the pixmap stays null.
  EXPECT_TRUE(box.pixmap().isNull());
}

TEST(PictureBox, ReportsLeftAndRightButtonPresses) {
  PictureBox box;
  box.resize(20, 20);
  int left = 0, right = 0;
  QObject::connect(&box, &PictureBox::left_button_pressed, [&] { ++left; });
  QObject::connect(&box, &PictureBox::right_button_pressed, [&] { ++right; });
  QTest::mousePress(&box, Qt::LeftButton);
  QTest::mousePress(&box, Qt::RightButton);
  QTest::mousePress(&box, Qt::RightButton);
  EXPECT_EQ(left, 1);
  // Each press emits one signal for its own button: one left, two right.
  EXPECT_EQ(right, 2);
}

TEST(HyperlinkBox, ClickOpensItsTargetInTheBrowser) {
  DesktopDouble desktop;
  HyperlinkBox link;
  link.resize(48, 16);
  link.set_caption(L(u8"@Korlan"));
  link.set_target(Text::from_bytes("http://127.0.0.1:9/page.html"));
  // A right click opens nothing.
  QTest::mouseClick(&link, Qt::RightButton);
  EXPECT_TRUE(desktop.opened.empty());
  QTest::mouseClick(&link, Qt::LeftButton);
  // A left click opens the target once through the desktop services, and the caption stays as set.
  EXPECT_EQ(desktop.opened, std::vector<Text>{Text::from_bytes("http://127.0.0.1:9/page.html")});
  EXPECT_EQ(link.caption(), L(u8"@Korlan"));
}

TEST(BrowserBox, StartsNoBrowserUntilAnAddressIsWritten) {
  BrowserBox box;
  // A fresh box has no view and an empty address.
  EXPECT_EQ(box.view(), nullptr);
  EXPECT_TRUE(box.address().empty());
}

}  // namespace
}  // namespace pindrel
