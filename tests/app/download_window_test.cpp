// Downloads in the window: the information box's menu after a parse, a file
// and all files fetched from the stand-in mirror into real folders, names
// that are taken already, the download window's rows and buttons (with the
// cover window open too), three downloads at once while the event loop goes
// on, what assistive tools and a dark palette show, the notification at the
// end of a batch, and the question when the program closes during a
// download.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPalette>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/cover_window.h"
#include "app/download_actions.h"
#include "app/download_window.h"
#include "app/main_window.h"
#include "app/skin_host.h"
#include "foundation/gui/gui_text.h"
#include "foundation/gui/message_loop.h"
#include "foundation/text_primitives.h"
#include "main_window_fixture.h"
#include "net/download_part.h"
#include "tests/app/tag_reader.h"
#include "tests/net/download_server.h"
#include "tests/support/read_file.h"
#include "tests/support/test_text.h"
#include "tools/standin_sites/demo_media.h"

namespace pindrel {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::DownloadServer;
using testing::Served;
using testing::ServedFile;

constexpr std::size_t kMiB = std::size_t{1} << 20;
const std::string kTitle = "【MMD】夏日祭的烟火 ～Vantoro示例～";

using testing::read_file;

// Lets the event loop run until `done` holds. No clock of its own: the test
// runner's time-out is the backstop.
template <typename Done>
void run_until(Done done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A plain request: the address and the final name.
DownloadRequest Get(std::string url, std::string path) {
  DownloadRequest r;
  r.url = std::move(url);
  r.path = std::move(path);
  return r;
}

QString state_text(const DownloadWindow& dw, int row) {
  return dw.表格_下载->item(row, DownloadWindow::kState)->text();
}

class DownloadWindowTest : public testing::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ASSERT_TRUE(folder_.isValid());
    // A new user: no settings yet, in a folder of this test process's own
    // (the tests run in parallel processes).
    static const QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    QSettings(QStringLiteral("pindrel"), QStringLiteral("pindrel")).clear();
  }

  // The main window's downloads (the window releases them when it goes).
  Downloads& downloads() { return DownloadsOf(*window); }
  DownloadEngine& engine() { return downloads().Engine(); }
  DownloadWindow& download_window() { return downloads().Window(); }
  // The folder the next folder dialog answers with.
  void choose(const QString& folder) { desktop.folder_answer = QFile::encodeName(folder).toStdString(); }

  std::string in_folder(const std::string& name) const { return folder_.path().toStdString() + "/" + name; }

  // Where the report line beginning with `label` is drawn in 编辑框_信息.
  QPoint line_position(std::u8string_view label) const {
    QPlainTextEdit* box = window->编辑框_信息;
    const QString wanted = to_qstring(local_text(label));
    for (QTextBlock b = box->document()->firstBlock(); b.isValid(); b = b.next()) {
      if (b.text().startsWith(wanted)) {
        QTextCursor c(b);
        return box->cursorRect(c).center();
      }
    }
    ADD_FAILURE() << "no such line";
    return {};
  }

  // The download entries of the box's menu at the line of `label`.
  std::vector<std::string> menu_entries(std::u8string_view label) {
    std::unique_ptr<QMenu> menu(CreateInfoBoxMenu(*window, line_position(label)));
    std::vector<std::string> names;
    for (QAction* a : menu->actions())
      if (!a->objectName().isEmpty() && a->objectName().at(0).unicode() > 0x7F) names.push_back(a->objectName().toStdString());
    return names;
  }

  void trigger(std::u8string_view label, const char* entry) {
    std::unique_ptr<QMenu> menu(CreateInfoBoxMenu(*window, line_position(label)));
    QAction* a = menu->findChild<QAction*>(QString::fromUtf8(entry));
    ASSERT_NE(a, nullptr) << entry;
    a->trigger();
  }

  bool all_finished() {
    for (const DownloadStatus& s : engine().Statuses())
      if (!IsFinished(s.state)) return false;
    return true;
  }

  QTemporaryDir folder_;
};

TEST_F(DownloadWindowTest, TheMenuOffersDownloadsOnlyAfterAParseAndThisFileOnlyOnALinkLine) {
  window->编辑框_信息->setPlainText(QStringLiteral("typed by hand"));
  {
    std::unique_ptr<QMenu> menu(CreateInfoBoxMenu(*window, QPoint(5, 5)));
    EXPECT_EQ(menu->findChild<QAction*>(QStringLiteral("全部下载")), nullptr) << "no parse yet";
  }
  parse("av1917648/");
  const struct {
    std::u8string_view label;
    std::vector<std::string> entries;
  } rows[] = {
      {u8"视频名称：", {"全部下载"}},
      {u8"Up主：", {"全部下载"}},
      {u8"封面：", {"下载此文件", "全部下载"}},
      {u8"Mp3下载：", {"下载此文件", "全部下载"}},
      {u8"Mp4下载：", {"下载此文件", "全部下载"}},
      {u8"Ass弹幕下载：", {"下载此文件", "全部下载"}},
      {u8"XML弹幕下载：", {"下载此文件", "全部下载"}},
      {u8"温馨提醒：", {"全部下载"}},
  };
  for (const auto& row : rows)
    EXPECT_EQ(menu_entries(row.label), row.entries) << std::string(row.label.begin(), row.label.end());

  // A failed parse empties the box and leaves nothing to download.
  parse("av9999999/");
  std::unique_ptr<QMenu> menu(CreateInfoBoxMenu(*window, QPoint(5, 5)));
  EXPECT_EQ(menu->findChild<QAction*>(QStringLiteral("全部下载")), nullptr);
}

TEST_F(DownloadWindowTest, DownloadThisFileProposesTheTitleAndFetchesTheMp4ByteForByte) {
  parse("av1917648/");
  // Unticked, the file stays as served; the next window remembers it.
  download_window().选择框_写入标签->click();
  EXPECT_FALSE(download_window().EmbedTags());
  const std::string target = in_folder("saved.mp4");
  desktop.dialog_answer = from_qstring(QString::fromStdString(target));
  trigger(u8"Mp4下载：", "下载此文件");
  ASSERT_EQ(desktop.dialogs.size(), 1u);
  EXPECT_TRUE(to_qstring(desktop.proposed_names[0]).endsWith(QString::fromStdString("/" + kTitle + ".mp4")))
      << to_qstring(desktop.proposed_names[0]).toStdString();
  EXPECT_EQ(desktop.dialogs[0]->default_extension, Text::from_bytes(".mp4"));
  EXPECT_TRUE(desktop.dialogs[0]->overwrite_prompt);
  DownloadWindow& dw = download_window();
  EXPECT_TRUE(dw.isVisible());
  EXPECT_FALSE(window->isHidden()) << "the main window stays usable";
  run_until([this] { return all_finished(); });
  dw.Refresh();
  ASSERT_EQ(dw.表格_下载->rowCount(), 1);
  EXPECT_EQ(state_text(dw, 0), to_qstring(local_text(u8"已完成")));
  EXPECT_EQ(dw.表格_下载->item(0, DownloadWindow::kName)->text(), QStringLiteral("saved.mp4"));
  EXPECT_EQ(dw.表格_下载->item(0, DownloadWindow::kName)->toolTip(), QString::fromStdString(target));
  EXPECT_EQ(dw.表格_下载->item(0, DownloadWindow::kProgress)->data(DownloadWindow::kPermilleRole).toInt(), 1000);
  EXPECT_TRUE(read_file(target) == standin::demo_mp4());
  EXPECT_FALSE(engine().Status(dw.RowDownload(0))->request.overwrite) << "nothing stood there";

  // "open folder", once the file is done; a desktop without a file manager
  // says so.
  dw.表格_下载->selectRow(0);
  ASSERT_TRUE(dw.打开文件夹->isEnabled());
  EXPECT_FALSE(dw.暂停->isEnabled());
  dw.打开文件夹->click();
  EXPECT_EQ(desktop.opened_folders, std::vector<std::string>{folder_.path().toStdString()});
  EXPECT_TRUE(desktop.messages.empty());
  desktop.folder_opens = false;
  dw.打开文件夹->click();
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text,
            concat_text(L(u8"没有找到能打开文件夹的程序（文件管理器）。文件在这个文件夹里：\r\n"),
                        Text::from_bytes(folder_.path().toStdString())));

  // The same name once more: the dialog asked before it confirmed the taken
  // name, so this download may replace it.
  trigger(u8"Mp4下载：", "下载此文件");
  run_until([this] { return all_finished(); });
  dw.Refresh();
  ASSERT_EQ(dw.表格_下载->rowCount(), 2);
  EXPECT_TRUE(engine().Status(dw.RowDownload(1))->request.overwrite);

  // The check box as the user left it, in the next window.
  DownloadWindow next(engine());
  EXPECT_FALSE(next.选择框_写入标签->isChecked());
}

// Folder and file names that code page 936 cannot hold (Hangul, emoji) and
// one that it can: the file arrives under the very path the dialog gave.
TEST_F(DownloadWindowTest, DownloadThisFileWritesUnderTheChosenPathWhateverItsCharacters) {
  parse("av1917648/");
  // The bytes as served: no tags written into them here.
  download_window().选择框_写入标签->setChecked(false);
  const QStringList folders = {QStringLiteral("ㄱ한국어"), QStringLiteral("🎵"), QStringLiteral("音乐")};
  for (const QString& folder : folders) {
    ASSERT_TRUE(QDir(folder_.path()).mkdir(folder));
    const QString target = QDir(folder_.path()).filePath(folder + QStringLiteral("/") + folder + QStringLiteral("-♪.mp3"));
    desktop.dialog_path = target;
    trigger(u8"Mp3下载：", "下载此文件");
    run_until([this] { return all_finished(); });
    EXPECT_TRUE(read_file(QFile::encodeName(target).toStdString()) == standin::tone_mp3()) << target.toStdString();
  }
  // Nothing went anywhere else ("????" folders or names).
  QStringList entries = QDir(folder_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  QStringList expected = folders;
  entries.sort();
  expected.sort();
  EXPECT_EQ(entries, expected);
  for (const QString& folder : folders)
    EXPECT_EQ(QDir(QDir(folder_.path()).filePath(folder)).entryList(QDir::Files).size(), 1) << folder.toStdString();
  for (const DownloadStatus& s : engine().Statuses()) EXPECT_EQ(s.state, DownloadState::kCompleted);
  EXPECT_TRUE(desktop.messages.empty());
  download_window().选择框_写入标签->setChecked(true);  // as a new user has it
}

TEST_F(DownloadWindowTest, DownloadAllFetchesTheFiveFilesNamedAfterTheTitleWithTagsInTheMp3AndMp4) {
  parse("av1917648/");
  EXPECT_TRUE(download_window().选择框_写入标签->isChecked()) << "ticked for a new user";
  EXPECT_EQ(download_window().选择框_写入标签->text(), to_qstring(local_text(u8"写入标签（标题、UP主、封面）")));
  choose(folder_.path());
  trigger(u8"视频名称：", "全部下载");
  run_until([this] { return all_finished(); });
  DownloadWindow& dw = download_window();
  dw.Refresh();
  ASSERT_EQ(dw.表格_下载->rowCount(), 5);
  for (int row = 0; row < 5; ++row)
    EXPECT_EQ(state_text(dw, row), to_qstring(local_text(row < 2 ? u8"已完成（已写入标签）" : u8"已完成"))) << row;
  // The tags, as another reader sees them; the cover is the served one.
  const std::string cover = standin::cover_picture("av1917648", "JPEG");
  const std::string address = "http://" + sites.video_site_host() + "/video/av1917648/";
  const nlohmann::json id3 = testing::ReadTags(in_folder(kTitle + ".mp3"), "mp3");
  EXPECT_EQ(id3["title"], kTitle);
  EXPECT_EQ(id3["artist"], "星野小夜");
  EXPECT_EQ(id3["address"], address);
  EXPECT_TRUE(testing::FromHex(id3["cover"]) == cover);
  const nlohmann::json ilst = testing::ReadTags(in_folder(kTitle + ".mp4"), "mp4");
  EXPECT_EQ(ilst["title"], kTitle);
  EXPECT_EQ(ilst["artist"], "星野小夜");
  EXPECT_EQ(ilst["comment"], address);
  EXPECT_TRUE(testing::FromHex(ilst["cover"]) == cover);
  EXPECT_TRUE(read_file(in_folder(kTitle + ".ass")) == standin::ass_comments(kTitle));
  EXPECT_TRUE(read_file(in_folder(kTitle + ".xml")) == standin::xml_comments("av1917648"));
  EXPECT_TRUE(read_file(in_folder(kTitle + ".jpg")) == standin::cover_picture("av1917648", "JPEG"));
  EXPECT_TRUE(desktop.messages.empty());
}

TEST(DownloadStateText, SaysWhetherTagsWereWrittenAndWhyNot) {
  const struct {
    std::optional<PartFinish> finish;
    const char8_t* text;
  } rows[] = {
      {std::nullopt, u8"已完成"},  // no tags asked for
      {PartFinish{true, ""}, u8"已完成（已写入标签）"},
      {PartFinish{false, "not an MP3 file that can be read"}, u8"已完成（未写入标签：无法识别为MP3文件，文件保持下载时的原样）"},
      {PartFinish{false, "no room on the disk for the tags (No space left on device)"},
       u8"已完成（未写入标签：磁盘空间不足，文件保持下载时的原样）"},
      {PartFinish{false, "the tags could not be written (Input/output error)"},
       u8"已完成（未写入标签：文件写入失败，文件保持下载时的原样）"},
  };
  for (const auto& row : rows) {
    DownloadStatus s;
    s.request.path = "/d/a.mp3";
    s.state = DownloadState::kCompleted;
    s.part_finish = row.finish;
    EXPECT_EQ(DownloadStateText(s), local_text(row.text)) << (row.finish ? row.finish->note : "none");
  }
}

TEST_F(DownloadWindowTest, DownloadAllSaysWhatItSkippedAndWhyAFolderWillNotDo) {
  parse("av2000001/");  // no MP4 block
  choose(QString::fromStdString(in_folder("missing")));
  trigger(u8"视频名称：", "全部下载");
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, L(u8"这个文件夹不存在，请换一个文件夹。"));
  choose(folder_.path());
  trigger(u8"视频名称：", "全部下载");
  ASSERT_EQ(desktop.messages.size(), 2u);
  EXPECT_EQ(desktop.messages[1].text, L(u8"解析结果里有 1 个文件没有链接，已跳过。"));
  run_until([this] { return all_finished(); });
  EXPECT_EQ(download_window().表格_下载->rowCount(), 4);
}

class DownloadWindowServerTest : public DownloadWindowTest {
 protected:
  void SetUp() override {
    DownloadWindowTest::SetUp();
    ASSERT_TRUE(server_.start());
  }
  void TearDown() override {
    server_.release();
    DownloadWindowTest::TearDown();
    server_.stop();
  }
  DownloadServer server_;
};

TEST_F(DownloadWindowServerTest, ThreeDownloadAtOnceWhileTheEventLoopKeepsHandlingEvents) {
  ServedFile file = Served(Bytes(2 * kMiB), "\"v1\"");
  file.hold_after = kMiB;
  server_.set_file(file);
  DownloadEngine& engine = this->engine();
  for (int i = 0; i < 4; ++i) engine.Add(Get(server_.url("/f"), in_folder("f" + std::to_string(i))));
  DownloadWindow& dw = download_window();
  dw.show();
  // Three bodies stand half-sent at the server, the fourth waits its turn.
  run_until([&] {
    int halfway = 0;
    for (const DownloadStatus& s : engine.Statuses()) halfway += s.bytes == kMiB ? 1 : 0;
    return halfway == 3;
  });
  // Meanwhile the window's thread answers every event: a chain of a hundred
  // timers, each set off by the one before, runs to its end.
  int ticks = 0;
  QEventLoop loop;
  std::function<void()> tick = [&] {
    if (++ticks == 100) {
      loop.quit();
    } else {
      QTimer::singleShot(0, tick);
    }
  };
  QTimer::singleShot(0, tick);
  loop.exec();
  EXPECT_EQ(ticks, 100);
  EXPECT_EQ(engine.ActiveCount(), 4);
  dw.Refresh();
  ASSERT_EQ(dw.表格_下载->rowCount(), 4);
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(state_text(dw, row), to_qstring(local_text(u8"下载中"))) << row;
    EXPECT_EQ(dw.表格_下载->item(row, DownloadWindow::kProgress)->data(DownloadWindow::kPermilleRole).toInt(), 500);
    EXPECT_EQ(dw.表格_下载->item(row, DownloadWindow::kProgress)->text(), QStringLiteral("50%"));
  }
  EXPECT_EQ(state_text(dw, 3), to_qstring(local_text(u8"等待中")));

  server_.release();
  run_until([this] { return all_finished(); });
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(read_file(in_folder("f" + std::to_string(i))) == file.body) << i;
}

TEST_F(DownloadWindowServerTest, PauseAndResumeFromTheWindowKeepThePartAndEndByteForByte) {
  ServedFile file = Served(Bytes(3 * kMiB), "\"v1\"");
  file.hold_after = kMiB;
  server_.set_file(file);
  const std::string target = in_folder("clip.mp4");
  const DownloadId id = engine().Add(Get(server_.url("/clip.mp4"), target));
  DownloadWindow& dw = download_window();
  dw.show();
  run_until([&] { return engine().Status(id)->bytes == kMiB; });
  dw.Refresh();
  dw.表格_下载->selectRow(dw.RowOf(id));
  ASSERT_TRUE(dw.暂停->isEnabled());
  EXPECT_FALSE(dw.继续->isEnabled());
  EXPECT_FALSE(dw.打开文件夹->isEnabled());
  dw.暂停->click();
  run_until([&] { return engine().Status(id)->state == DownloadState::kPaused; });
  dw.Refresh();
  EXPECT_EQ(state_text(dw, 0), to_qstring(local_text(u8"已暂停")));
  EXPECT_TRUE(read_file(PartPath(target)) == file.body.substr(0, kMiB));
  ASSERT_TRUE(dw.继续->isEnabled());
  server_.release();
  dw.继续->click();
  run_until([this] { return all_finished(); });
  EXPECT_TRUE(read_file(target) == file.body);
  EXPECT_EQ(server_.requests().back().range, "bytes=1048576-");
}

TEST_F(DownloadWindowServerTest, ClosingDuringADownloadAsksAndKeepsThePart) {
  ServedFile file = Served(Bytes(2 * kMiB), "\"v1\"");
  file.hold_after = kMiB;
  server_.set_file(file);
  const std::string target = in_folder("big.bin");
  const DownloadId id = engine().Add(Get(server_.url("/big.bin"), target));
  run_until([&] { return engine().Status(id)->bytes == kMiB; });

  desktop.answers = {kResultNo};
  window->close();
  EXPECT_TRUE(window->isVisible()) << "No: the program stays";
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].buttons, kButtonsYesNo);
  EXPECT_EQ(desktop.messages[0].caption, L(u8"问题"));
  EXPECT_EQ(desktop.messages[0].text.bytes().substr(0, L(u8"还有 1 个文件").length()), L(u8"还有 1 个文件").bytes());
  EXPECT_EQ(engine().Status(id)->state, DownloadState::kRunning);

  desktop.answers = {kResultYes};
  window->close();
  EXPECT_FALSE(window->isVisible());
  run_until([&] { return engine().ActiveCount() == 0; });
  EXPECT_EQ(engine().Status(id)->state, DownloadState::kCancelled);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(read_file(PartPath(target)) == file.body.substr(0, kMiB));
  EXPECT_TRUE(fs::exists(PartMetaPath(target)));
}

TEST_F(DownloadWindowTest, ClosingWithNothingDownloadingAsksNothing) {
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(desktop.messages.empty());
}

// Names already taken in the folder: one question for the whole batch, and
// each answer does what it says; nothing is replaced without a yes.
TEST_F(DownloadWindowTest, TakenNamesAreAskedAboutOnceAndEachAnswerIsKept) {
  const std::string kOld = "the file that was there";
  const std::vector<std::string> kFive = {".mp3", ".mp4", ".ass", ".xml", ".jpg"};
  struct Row {
    const char* what;
    int answer;
    std::vector<std::string> made;  // files the batch writes (suffix of the title)
    bool overwrite;                 // the requests for the taken names replace them
  } rows[] = {
      {"yes: replace", kResultYes, {".mp3", ".mp4", ".ass", ".xml", ".jpg"}, true},
      {"no: keep both", kResultNo, {" (2).mp3", " (2).mp4", ".ass", ".xml", ".jpg"}, false},
      {"cancel: skip", kResultCancel, {".ass", ".xml", ".jpg"}, false},
  };
  parse("av1917648/");
  download_window().选择框_写入标签->setChecked(false);  // the files as served
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string d = dir.path().toStdString() + "/";
    for (const char* ext : {".mp3", ".mp4"}) std::ofstream(d + kTitle + ext) << kOld;
    desktop.messages.clear();
    desktop.answers = {r.answer};
    choose(dir.path());
    const std::size_t before = engine().Statuses().size();
    trigger(u8"视频名称：", "全部下载");
    ASSERT_EQ(desktop.messages.size(), 1u);
    EXPECT_EQ(desktop.messages[0].buttons, kButtonsYesNoCancel);
    EXPECT_EQ(desktop.messages[0].text.bytes().substr(0, L(u8"文件夹里已经有 2 个同名的文件").length()),
              L(u8"文件夹里已经有 2 个同名的文件").bytes());
    run_until([this] { return all_finished(); });
    const std::vector<DownloadStatus> all = engine().Statuses();
    std::vector<std::string> made;
    for (std::size_t i = before; i < all.size(); ++i) {
      EXPECT_EQ(all[i].state, DownloadState::kCompleted) << all[i].request.path;
      made.push_back(all[i].request.path.substr(d.size() + kTitle.size()));
      const bool taken = made.back() == ".mp3" || made.back() == ".mp4";
      EXPECT_EQ(all[i].request.overwrite, taken && r.overwrite) << made.back();
    }
    EXPECT_EQ(made, r.made);
    const bool replaced = r.answer == kResultYes;
    EXPECT_EQ(read_file(d + kTitle + ".mp3") == kOld, !replaced);
    EXPECT_EQ(read_file(d + kTitle + ".mp4") == kOld, !replaced);
    if (r.answer == kResultNo) {
      EXPECT_TRUE(read_file(d + kTitle + " (2).mp4") == standin::demo_mp4());
    }
  }
}

// Two videos of one title into one folder: the second keeps its own names.
TEST_F(DownloadWindowTest, ASecondBatchOfTheSameTitleKeepsBothWhenToldSo) {
  parse("av1917648/");
  download_window().选择框_写入标签->setChecked(false);  // the files as served
  choose(folder_.path());
  trigger(u8"视频名称：", "全部下载");
  run_until([this] { return all_finished(); });
  EXPECT_TRUE(desktop.messages.empty());
  desktop.answers = {kResultNo};
  trigger(u8"视频名称：", "全部下载");
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text.bytes().substr(0, L(u8"文件夹里已经有 5 个同名的文件").length()),
            L(u8"文件夹里已经有 5 个同名的文件").bytes());
  run_until([this] { return all_finished(); });
  for (const char* ext : {".mp3", ".mp4", ".ass", ".xml", ".jpg"}) {
    EXPECT_TRUE(fs::exists(in_folder(kTitle + ext))) << ext;
    EXPECT_TRUE(fs::exists(in_folder(kTitle + " (2)" + ext))) << ext;
  }
  EXPECT_TRUE(read_file(in_folder(kTitle + " (2).mp4")) == standin::demo_mp4());
}

// The update check writes its manifest's name into the global title; the
// downloads keep the name of the parse whose links they fetch, and so do
// their tags.
TEST_F(DownloadWindowTest, AfterAnUpdateCheckDownloadAllStillNamesTheFilesAfterTheVideo) {
  parse("av1917648/");
  ASSERT_TRUE(sites.use_manifest("newer"));
  desktop.answers = {kResultNo};
  window->检查更新->click();
  ASSERT_EQ(ParseResult.title, L(u8"Pindrel视频解析 1.1")) << "the check did replace the global title";
  choose(folder_.path());
  trigger(u8"视频名称：", "全部下载");
  run_until([this] { return all_finished(); });
  EXPECT_EQ(testing::ReadTags(in_folder(kTitle + ".mp4"), "mp4")["title"], kTitle);
  EXPECT_EQ(testing::ReadTags(in_folder(kTitle + ".mp3"), "mp3")["title"], kTitle);
  EXPECT_TRUE(read_file(in_folder(kTitle + ".jpg")) == standin::cover_picture("av1917648", "JPEG"));
  EXPECT_FALSE(fs::exists(in_folder("Pindrel视频解析 1.1.mp4")));
}

// The download window can be brought back from the information box's menu
// while it has rows, whatever the box shows.
TEST_F(DownloadWindowTest, TheDownloadListComesBackFromTheMenuWhileItHasRows) {
  window->编辑框_信息->setPlainText(QStringLiteral("typed by hand"));
  {
    std::unique_ptr<QMenu> menu(CreateInfoBoxMenu(*window, QPoint(5, 5)));
    EXPECT_EQ(menu->findChild<QAction*>(QStringLiteral("下载列表")), nullptr);
  }
  parse("av1917648/");
  choose(folder_.path());
  trigger(u8"视频名称：", "全部下载");
  run_until([this] { return all_finished(); });
  DownloadWindow& dw = download_window();
  dw.close();
  ASSERT_FALSE(dw.isVisible());
  parse("av9999999/");  // a failed parse: nothing to download, the list stays
  std::unique_ptr<QMenu> menu(CreateInfoBoxMenu(*window, QPoint(5, 5)));
  EXPECT_EQ(menu->findChild<QAction*>(QStringLiteral("全部下载")), nullptr);
  QAction* list = menu->findChild<QAction*>(QStringLiteral("下载列表"));
  ASSERT_NE(list, nullptr);
  list->trigger();
  EXPECT_TRUE(dw.isVisible());
  EXPECT_EQ(dw.表格_下载->rowCount(), 5);
}

// Rows on one line with the name's middle elided and the whole path in the
// tooltip; the newest row scrolled into view however many came before.
TEST_F(DownloadWindowTest, NewRowsScrollIntoViewAndLongNamesStayOnOneLine) {
  DownloadWindow& dw = download_window();
  dw.show();
  const std::string long_name = std::string(150, 'a') + " middle " + std::string(40, 'z') + ".mp4";
  for (int i = 0; i < 30; ++i)  // refused at once: no server needed
    engine().Add(Get("ftp://127.0.0.1/" + std::to_string(i), in_folder(std::to_string(i) + long_name)));
  dw.Refresh();
  ASSERT_EQ(dw.表格_下载->rowCount(), 30);
  QTableWidgetItem* last = dw.表格_下载->item(29, DownloadWindow::kName);
  EXPECT_TRUE(dw.表格_下载->viewport()->rect().contains(dw.表格_下载->visualItemRect(last)))
      << "the newest row is in view";
  EXPECT_FALSE(dw.表格_下载->viewport()->rect().intersects(
      dw.表格_下载->visualItemRect(dw.表格_下载->item(0, DownloadWindow::kName))))
      << "thirty rows do not all fit: the view did scroll";
  EXPECT_FALSE(dw.表格_下载->wordWrap());
  EXPECT_EQ(dw.表格_下载->textElideMode(), Qt::ElideMiddle);
  EXPECT_EQ(last->toolTip(), QString::fromStdString(in_folder("29" + long_name)));
  EXPECT_GT(dw.表格_下载->fontMetrics().horizontalAdvance(last->text()), dw.表格_下载->visualItemRect(last).width())
      << "the name is long enough to need eliding";
}

// The cover window open in dialog mode disables the main window; the
// download window stays enabled and takes real clicks: a queued download is
// paused and a running one cancelled meanwhile.
TEST_F(DownloadWindowServerTest, PauseAndCancelWorkWhileTheCoverWindowIsOpen) {
  ServedFile file = Served(Bytes(2 * kMiB), "\"v1\"");
  file.hold_after = kMiB;
  server_.set_file(file);
  std::vector<DownloadId> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(engine().Add(Get(server_.url("/f"), in_folder("f" + std::to_string(i)))));
  DownloadWindow& dw = download_window();
  dw.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dw));
  run_until([&] { return engine().Status(ids[0])->bytes == kMiB; });
  dw.Refresh();
  const auto click = [&](QPushButton* b) {
    QTest::mouseClick(dw.windowHandle(), Qt::LeftButton, {}, b->mapTo(&dw, b->rect().center()));
  };

  bool checked = false;
  CoverWindow cover;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &cover, [&] {
    if (!cover.isVisible() || checked) return;
    checked = true;
    EXPECT_FALSE(window->isEnabled()) << "the main window is held by the cover window";
    EXPECT_TRUE(dw.isEnabled());
    dw.表格_下载->selectRow(dw.RowOf(ids[3]));  // the fourth waits its turn
    EXPECT_TRUE(dw.暂停->isEnabled());
    click(dw.暂停);
    EXPECT_EQ(engine().Status(ids[3])->state, DownloadState::kPaused) << "the click reached the window";
    dw.表格_下载->selectRow(dw.RowOf(ids[0]));
    EXPECT_TRUE(dw.取消->isEnabled());
    click(dw.取消);
    // Carried out by the worker; it stops waiting on the held body at once.
    if (engine().Status(ids[3])->state == DownloadState::kPaused)
      run_until([&] { return engine().Status(ids[0])->state == DownloadState::kCancelled; });
    cover.close();
  });
  poll.start(10);
  load_window(cover);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(window->isEnabled());
}

// What a screen reader reads in the progress column, and "100%" readable
// over the bar under a dark palette with a skin's style sheet on the
// application (a style sheet turns a QProgressBar's text faint there): the
// text's pixels stand out from the bar behind them by at least WCAG's 4.5:1.
TEST_F(DownloadWindowServerTest, ProgressReadsAsTextAndStaysReadableUnderADarkPalette) {
  server_.set_file(Served(Bytes(4096), "\"v1\""));
  DownloadWindow& dw = download_window();
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
  dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
  dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
  dark.setColor(QPalette::AlternateBase, QColor(0x2b, 0x2b, 0x2b));
  dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
  dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
  dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
  dark.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
  dark.setColor(QPalette::HighlightedText, QColor(0x10, 0x10, 0x10));
  dw.setPalette(dark);
  qApp->setStyleSheet(ButtonStyleSheet(dark, ButtonFrame{0, 2, 1, QColor(0x80, 0x80, 0x80)}));
  struct NoStyleSheet {
    ~NoStyleSheet() { qApp->setStyleSheet(QString()); }
  } no_style_sheet_afterwards;
  dw.show();
  const DownloadId id = engine().Add(Get(server_.url("/small"), in_folder("small.bin")));
  run_until([this] { return all_finished(); });
  dw.Refresh();
  dw.表格_下载->clearSelection();
  const int row = dw.RowOf(id);

  QAccessibleInterface* table = QAccessible::queryAccessibleInterface(dw.表格_下载);
  ASSERT_NE(table, nullptr);
  ASSERT_NE(table->tableInterface(), nullptr);
  QAccessibleInterface* cell = table->tableInterface()->cellAt(row, DownloadWindow::kProgress);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->text(QAccessible::Name), QStringLiteral("100%"));

  QTableWidgetItem* progress = dw.表格_下载->item(row, DownloadWindow::kProgress);
  const QRect place = dw.表格_下载->visualItemRect(progress);
  const QImage with = dw.表格_下载->viewport()->grab(place).toImage();
  progress->setText(QString());
  const QImage without = dw.表格_下载->viewport()->grab(place).toImage();
  const auto luminance = [](QRgb c) {
    const auto channel = [](int v) {
      const double s = v / 255.0;
      return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
  };
  double best = 1;
  int text_pixels = 0;
  for (int y = 0; y < with.height(); ++y) {
    for (int x = 0; x < with.width(); ++x) {
      const QRgb a = with.pixel(x, y);
      const QRgb b = without.pixel(x, y);
      if (a == b) continue;
      ++text_pixels;
      const double la = luminance(a);
      const double lb = luminance(b);
      best = std::max(best, (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05));
    }
  }
  EXPECT_GT(text_pixels, 0) << "the text was drawn";
  EXPECT_GE(best, 4.5);
}

// A batch that ends while the download window is in the background is
// announced on the desktop; one the user watches end is not.
TEST_F(DownloadWindowTest, ABatchEndingInTheBackgroundIsAnnouncedOnTheDesktop) {
  parse("av2000001/");  // no MP4 block: four files
  QTemporaryDir first;
  QTemporaryDir second;
  choose(first.path());
  trigger(u8"视频名称：", "全部下载");
  DownloadWindow& dw = download_window();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  run_until([&] { return all_finished() && !desktop.notifications.empty(); });
  ASSERT_EQ(desktop.notifications.size(), 1u);
  EXPECT_EQ(desktop.notifications[0].caption, L(u8"下载结束"));
  EXPECT_EQ(desktop.notifications[0].text, L(u8"4 个文件已下载完成。"));

  choose(second.path());
  trigger(u8"视频名称：", "全部下载");
  dw.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dw));
  run_until([this] { return all_finished(); });
  // The next refresh ends the batch.
  dw.Refresh();
  EXPECT_EQ(desktop.notifications.size(), 1u);
}

}  // namespace
}  // namespace pindrel
