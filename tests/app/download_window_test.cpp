// Downloads in the window: the information box's menu after a parse, a file
// and all files fetched from the stand-in mirror into real folders, the
// download window's rows and buttons, three downloads at once while the event
// loop goes on, and the question when the program closes during a download.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/download_actions.h"
#include "app/download_window.h"
#include "app/main_window.h"
#include "foundation/gui/gui_text.h"
#include "main_window_fixture.h"
#include "net/download_part.h"
#include "tests/app/tag_reader.h"
#include "tests/net/download_server.h"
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

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Lets the event loop run until `done` holds. No clock of its own: the test
// runner's time-out is the backstop.
template <typename Done>
void run_until(Done done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

QString state_text(const DownloadWindow& dw, int row) {
  return dw.表格_下载->item(row, DownloadWindow::kState)->text();
}

class DownloadWindowTest : public testing::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    ASSERT_TRUE(folder_.isValid());
    // A new user: no settings yet (in the test's own XDG_CONFIG_HOME).
    QSettings(QStringLiteral("pindrel"), QStringLiteral("pindrel")).clear();
    former_chooser_ = set_folder_chooser([this](const QString&) { return chosen_; });
  }
  void TearDown() override {
    ReleaseDownloads();
    set_folder_chooser(std::move(former_chooser_));
    MainWindowTest::TearDown();
  }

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

  static bool all_finished() {
    for (const DownloadStatus& s : download_engine().statuses())
      if (!IsFinished(s.state)) return false;
    return true;
  }

  QTemporaryDir folder_;
  QString chosen_;
  FolderChooser former_chooser_;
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

// The save dialog as it opens (the name it proposes), answered with a name.
class SaveDialogAnswer final : public DesktopServices {
 public:
  explicit SaveDialogAnswer(Text answer) : answer_(std::move(answer)), scope_(*this) {}
  int message_box(const Text&, int, const Text&) override { return kResultOk; }
  void set_clipboard_text(const Text&) override {}
  bool open_file_dialog(FileDialog& dialog) override {
    proposed = dialog.file_name;
    default_extension = dialog.default_extension;
    overwrite_prompt = dialog.overwrite_prompt;
    dialog.file_name = answer_;
    return true;
  }
  void open_address(const Text&) override {}

  Text proposed;
  Text default_extension;
  bool overwrite_prompt = false;

 private:
  Text answer_;
  ScopedDesktopServices scope_;
};

TEST_F(DownloadWindowTest, DownloadThisFileProposesTheTitleAndFetchesTheMp4ByteForByte) {
  parse("av1917648/");
  // Unticked, the file stays as served; the next window remembers it.
  download_window().选择框_写入标签->click();
  EXPECT_FALSE(download_window().embed_tags());
  const std::string target = in_folder("saved.mp4");
  SaveDialogAnswer dialog(from_qstring(QString::fromStdString(target)));
  trigger(u8"Mp4下载：", "下载此文件");
  EXPECT_TRUE(to_qstring(dialog.proposed).endsWith(QString::fromStdString("/" + kTitle + ".mp4")))
      << to_qstring(dialog.proposed).toStdString();
  EXPECT_EQ(dialog.default_extension, Text::from_bytes(".mp4"));
  EXPECT_TRUE(dialog.overwrite_prompt);
  DownloadWindow& dw = download_window();
  EXPECT_TRUE(dw.isVisible());
  EXPECT_FALSE(window->isHidden()) << "the main window stays usable";
  run_until([] { return all_finished(); });
  dw.refresh();
  ASSERT_EQ(dw.表格_下载->rowCount(), 1);
  EXPECT_EQ(state_text(dw, 0), to_qstring(local_text(u8"已完成")));
  EXPECT_EQ(dw.表格_下载->item(0, DownloadWindow::kName)->text(), QStringLiteral("saved.mp4"));
  EXPECT_EQ(static_cast<QProgressBar*>(dw.表格_下载->cellWidget(0, DownloadWindow::kProgress))->value(), 1000);
  EXPECT_TRUE(read_file(target) == standin::demo_mp4());

  // "open folder", once the file is done.
  QString opened;
  dw.open_folder = [&](const QString& f) { opened = f; };
  dw.表格_下载->selectRow(0);
  ASSERT_TRUE(dw.打开文件夹->isEnabled());
  EXPECT_FALSE(dw.暂停->isEnabled());
  dw.打开文件夹->click();
  EXPECT_EQ(opened, folder_.path());

  ReleaseDownloads();
  EXPECT_FALSE(download_window().选择框_写入标签->isChecked());
}

TEST_F(DownloadWindowTest, DownloadAllFetchesTheFiveFilesNamedAfterTheTitleWithTagsInTheMp3AndMp4) {
  parse("av1917648/");
  EXPECT_TRUE(download_window().选择框_写入标签->isChecked()) << "ticked for a new user";
  EXPECT_EQ(download_window().选择框_写入标签->text(), to_qstring(local_text(u8"写入标签（标题、UP主、封面）")));
  chosen_ = folder_.path();
  trigger(u8"视频名称：", "全部下载");
  run_until([] { return all_finished(); });
  DownloadWindow& dw = download_window();
  dw.refresh();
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
  chosen_ = QString::fromStdString(in_folder("missing"));
  trigger(u8"视频名称：", "全部下载");
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].text, L(u8"这个文件夹不存在，请换一个文件夹。"));
  chosen_ = folder_.path();
  trigger(u8"视频名称：", "全部下载");
  ASSERT_EQ(desktop.messages.size(), 2u);
  EXPECT_EQ(desktop.messages[1].text, L(u8"解析结果里有 1 个文件没有链接，已跳过。"));
  run_until([] { return all_finished(); });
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
  DownloadEngine& engine = download_engine();
  for (int i = 0; i < 4; ++i) engine.add({server_.url("/f"), in_folder("f" + std::to_string(i))});
  DownloadWindow& dw = download_window();
  dw.show();
  // Three bodies stand half-sent at the server, the fourth waits its turn.
  run_until([&] {
    int halfway = 0;
    for (const DownloadStatus& s : engine.statuses()) halfway += s.bytes == kMiB ? 1 : 0;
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
  EXPECT_EQ(engine.active_count(), 4);
  dw.refresh();
  ASSERT_EQ(dw.表格_下载->rowCount(), 4);
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(state_text(dw, row), to_qstring(local_text(u8"下载中"))) << row;
    EXPECT_EQ(static_cast<QProgressBar*>(dw.表格_下载->cellWidget(row, DownloadWindow::kProgress))->value(), 500);
  }
  EXPECT_EQ(state_text(dw, 3), to_qstring(local_text(u8"等待中")));

  server_.release();
  run_until([] { return all_finished(); });
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(read_file(in_folder("f" + std::to_string(i))) == file.body) << i;
}

TEST_F(DownloadWindowServerTest, PauseAndResumeFromTheWindowKeepThePartAndEndByteForByte) {
  ServedFile file = Served(Bytes(3 * kMiB), "\"v1\"");
  file.hold_after = kMiB;
  server_.set_file(file);
  const std::string target = in_folder("clip.mp4");
  const DownloadId id = download_engine().add({server_.url("/clip.mp4"), target});
  DownloadWindow& dw = download_window();
  dw.show();
  run_until([&] { return download_engine().status(id)->bytes == kMiB; });
  dw.refresh();
  dw.表格_下载->selectRow(dw.row_of(id));
  ASSERT_TRUE(dw.暂停->isEnabled());
  EXPECT_FALSE(dw.继续->isEnabled());
  EXPECT_FALSE(dw.打开文件夹->isEnabled());
  dw.暂停->click();
  run_until([&] { return download_engine().status(id)->state == DownloadState::kPaused; });
  dw.refresh();
  EXPECT_EQ(state_text(dw, 0), to_qstring(local_text(u8"已暂停")));
  EXPECT_TRUE(read_file(PartPath(target)) == file.body.substr(0, kMiB));
  ASSERT_TRUE(dw.继续->isEnabled());
  server_.release();
  dw.继续->click();
  run_until([] { return all_finished(); });
  EXPECT_TRUE(read_file(target) == file.body);
  EXPECT_EQ(server_.requests().back().range, "bytes=1048576-");
}

TEST_F(DownloadWindowServerTest, ClosingDuringADownloadAsksAndKeepsThePart) {
  ServedFile file = Served(Bytes(2 * kMiB), "\"v1\"");
  file.hold_after = kMiB;
  server_.set_file(file);
  const std::string target = in_folder("big.bin");
  const DownloadId id = download_engine().add({server_.url("/big.bin"), target});
  run_until([&] { return download_engine().status(id)->bytes == kMiB; });

  desktop.answers = {kResultNo};
  window->close();
  EXPECT_TRUE(window->isVisible()) << "No: the program stays";
  ASSERT_EQ(desktop.messages.size(), 1u);
  EXPECT_EQ(desktop.messages[0].buttons, kButtonsYesNo);
  EXPECT_EQ(desktop.messages[0].caption, L(u8"问题"));
  EXPECT_EQ(desktop.messages[0].text.bytes().substr(0, L(u8"还有 1 个文件").length()), L(u8"还有 1 个文件").bytes());
  EXPECT_EQ(download_engine().status(id)->state, DownloadState::kRunning);

  desktop.answers = {kResultYes};
  window->close();
  EXPECT_FALSE(window->isVisible());
  run_until([&] { return download_engine().active_count() == 0; });
  EXPECT_EQ(download_engine().status(id)->state, DownloadState::kCancelled);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(read_file(PartPath(target)) == file.body.substr(0, kMiB));
  EXPECT_TRUE(fs::exists(PartMetaPath(target)));
}

TEST_F(DownloadWindowTest, ClosingWithNothingDownloadingAsksNothing) {
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_TRUE(desktop.messages.empty());
}

}  // namespace
}  // namespace pindrel
