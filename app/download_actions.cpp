#include "app/download_actions.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <algorithm>
#include <memory>

#include "app/download_tags.h"
#include "app/download_window.h"
#include "app/main_window.h"
#include "app/parse_result.h"
#include "foundation/code_page/code_page.h"
#include "foundation/gui/desktop_services.h"
#include "foundation/gui/exit_routines.h"
#include "foundation/gui/gui_text.h"
#include "foundation/gui/runtime.h"
#include "foundation/local_text.h"
#include "foundation/text_primitives.h"

namespace pindrel {

namespace {

std::unique_ptr<DownloadEngine> engine;
std::unique_ptr<DownloadWindow> window;
QString last_folder;
// The save dialog of "下载此文件…": like a form's dialog it lives on, and
// keeps the name last confirmed.
std::unique_ptr<FileDialog> save_dialog;

FolderChooser& folder_chooser() {
  static FolderChooser chooser = [](const QString& start) {
    return QFileDialog::getExistingDirectory(nullptr, to_qstring(local_text(u8"选择保存文件的文件夹")), start);
  };
  return chooser;
}

// The labels of the report lines that hold a link, and which link.
struct LinkLine {
  std::u8string_view label;
  DownloadKind kind;
};
constexpr LinkLine kLinkLines[] = {
    {u8"封面：", DownloadKind::kCover},           {u8"Mp3下载：", DownloadKind::kMp3},
    {u8"Mp4下载：", DownloadKind::kMp4},          {u8"Ass弹幕下载：", DownloadKind::kAss},
    {u8"XML弹幕下载：", DownloadKind::kXml},
};

// A parse succeeded and its report is in the box: after a failed parse the
// box is empty.
bool IsParsed(MainWindow& w) { return !ParseResult.title.empty() && !w.编辑框_信息->toPlainText().isEmpty(); }

std::optional<DownloadLink> LinkOf(DownloadKind kind) {
  const auto links = DownloadLinks(ParseResult, {kind});
  if (links.empty()) return std::nullopt;
  return links.front();
}

void Say(std::u8string_view text) { message_box(local_text(text), kButtonsOk); }

// Tells the user why a link cannot be downloaded; true when it can.
bool IsUsable(const DownloadLink& link) {
  if (link.missing) {
    Say(u8"解析结果里没有这个文件的链接（只剩下镜像站的地址），无法下载。");
    return false;
  }
  const std::string& u = link.url;
  const auto starts = [&](const char* p) {
    const std::string_view prefix(p);
    if (u.size() <= prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(u[i])) != prefix[i]) return false;
    return true;
  };
  if (!starts("http://") && !starts("https://")) {
    Say(u8"这个链接不是 http:// 或 https:// 开头的网址，无法下载。");
    return false;
  }
  return true;
}

bool IsMedia(DownloadKind kind) { return kind == DownloadKind::kMp3 || kind == DownloadKind::kMp4; }

// The one cover for the tags of a batch of `links`, fetched in memory while
// they download; null when nothing of it is tagged (the window's check box,
// or no MP3 or MP4 among them).
std::shared_ptr<TagCover> BatchCover(const std::vector<DownloadLink>& links) {
  if (!download_window().embed_tags()) return nullptr;
  if (std::none_of(links.begin(), links.end(), [](const DownloadLink& l) { return IsMedia(l.kind) && !l.missing; }))
    return nullptr;
  const bool no_link = DownloadLinks(ParseResult, {DownloadKind::kCover}).front().missing;
  return std::make_shared<TagCover>(no_link ? Text() : ParseResult.coverUrl);
}

// Hands the download to the engine and shows the window with its row; with
// the batch's `cover`, an MP3 or MP4 gets its tags before it takes its name.
void BeginDownload(const DownloadLink& link, const std::string& path, const std::shared_ptr<TagCover>& cover) {
  DownloadRequest request{link.url, path, IsMedia(link.kind), false, {}};
  if (cover) request.finish_part = TagStep(link.kind, TagsOfParse(ParseResult), cover);
  download_engine().add(std::move(request));
  DownloadWindow& dw = download_window();
  dw.refresh();
  dw.show();
  dw.raise();
}

}  // namespace

DownloadEngine& download_engine() {
  if (!engine) {
    engine = std::make_unique<DownloadEngine>();
    register_exit_routine(&ReleaseDownloads);
  }
  return *engine;
}

DownloadWindow& download_window() {
  if (!window) window = std::make_unique<DownloadWindow>(download_engine());
  return *window;
}

void ReleaseDownloads() {
  // A download waiting for its cover ends now, without it.
  AbandonTagCovers();
  save_dialog.reset();
  window.reset();
  engine.reset();
}

std::optional<DownloadKind> LinkKindAt(MainWindow& w, const QPoint& pos) {
  const QString line = w.编辑框_信息->cursorForPosition(pos).block().text();
  for (const LinkLine& l : kLinkLines)
    if (line.startsWith(to_qstring(local_text(l.label)))) return l.kind;
  return std::nullopt;
}

QMenu* CreateInfoBoxMenu(MainWindow& w, const QPoint& pos) {
  QMenu* menu = w.编辑框_信息->createStandardContextMenu(pos);
  const std::optional<DownloadKind> kind = IsParsed(w) ? LinkKindAt(w, pos) : std::nullopt;
  if (kind || IsParsed(w)) menu->addSeparator();
  if (kind) {
    QAction* one = menu->addAction(to_qstring(local_text(u8"下载此文件…")));
    one->setObjectName(QStringLiteral("下载此文件"));
    QObject::connect(one, &QAction::triggered, &w, [&w, k = *kind] { DownloadThisFile(w, k); });
  }
  if (IsParsed(w)) {
    QAction* all = menu->addAction(to_qstring(local_text(u8"全部下载…")));
    all->setObjectName(QStringLiteral("全部下载"));
    QObject::connect(all, &QAction::triggered, &w, [&w] { DownloadAll(w); });
  }
  return menu;
}

void ShowInfoBoxMenu(MainWindow& w, const QPoint& pos) {
  std::unique_ptr<QMenu> menu(CreateInfoBoxMenu(w, pos));
  menu->exec(w.编辑框_信息->viewport()->mapToGlobal(pos));
}

void DownloadThisFile(MainWindow& w, DownloadKind kind) {
  (void)w;
  const std::optional<DownloadLink> link = LinkOf(kind);
  if (!link || !IsUsable(*link)) return;
  const std::string ext = LinkExtension(link->url, kind);
  save_dialog = std::make_unique<FileDialog>();
  FileDialog& dialog = *save_dialog;
  dialog.mode = FileDialog::Mode::Save;
  const Text pattern = Text::from_bytes("*." + ext);
  dialog.filter = concat_text({utf8_to_local(Text::from_bytes(DownloadKindName(kind))), local_text(u8"文件（"),
                               pattern, local_text(u8"）|"), pattern, local_text(u8"|所有文件（*.*）|*.*")});
  dialog.default_extension = Text::from_bytes("." + ext);
  const QString start = last_folder.isEmpty() ? QDir::homePath() : last_folder;
  dialog.file_name = from_qstring(QDir(start).filePath(QString::fromUtf8(link->file_name.c_str())));
  dialog.overwrite_prompt = true;
  dialog.path_must_exist = true;
  if (!open_file_dialog(dialog)) return;
  const QString path = to_qstring(dialog.file_name);
  last_folder = QFileInfo(path).absolutePath();
  BeginDownload(*link, path.toStdString(), BatchCover({*link}));
}

void DownloadAll(MainWindow& w) {
  if (!IsParsed(w)) return;
  const QString folder = folder_chooser()(last_folder.isEmpty() ? QDir::homePath() : last_folder);
  if (folder.isEmpty()) return;
  const QFileInfo info(folder);
  if (!info.isDir()) {
    Say(u8"这个文件夹不存在，请换一个文件夹。");
    return;
  }
  if (!info.isWritable()) {
    Say(u8"这个文件夹不能写入，请换一个文件夹。");
    return;
  }
  last_folder = info.absoluteFilePath();
  const QDir dir(last_folder);
  int skipped = 0;
  const std::vector<DownloadLink> links = DownloadLinks(ParseResult, {});
  const std::shared_ptr<TagCover> cover = BatchCover(links);
  for (const DownloadLink& link : links) {
    if (link.missing) {
      ++skipped;
      continue;
    }
    BeginDownload(link, dir.filePath(QString::fromUtf8(link.file_name.c_str())).toStdString(), cover);
  }
  if (skipped > 0)
    message_box(concat_text({local_text(u8"解析结果里有 "), Text::from_bytes(std::to_string(skipped)),
                             local_text(u8" 个文件没有链接，已跳过。")}),
                kButtonsOk);
}

bool MayCloseWhileDownloading(MainWindow& w) {
  (void)w;
  if (!engine || engine->active_count() == 0) return true;
  const Text question =
      concat_text({local_text(u8"还有 "), Text::from_bytes(std::to_string(engine->active_count())),
                   local_text(u8" 个文件正在下载或等待下载。现在退出会停止下载，已下载的部分会留在文件夹里，"
                              u8"下次把同一个文件下载到同一个地方时会接着下载。\r\n确定要退出吗？")});
  if (message_box(question, kButtonsYesNo, local_text(u8"问题")) != kResultYes) return false;
  engine->cancel_all();
  return true;
}

FolderChooser set_folder_chooser(FolderChooser chooser) {
  FolderChooser former = std::move(folder_chooser());
  folder_chooser() = std::move(chooser);
  return former;
}

}  // namespace pindrel
