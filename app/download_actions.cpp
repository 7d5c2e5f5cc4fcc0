#include "app/download_actions.h"

#include <sys/stat.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTextBlock>
#include <algorithm>
#include <memory>
#include <set>

#include "app/download_tags.h"
#include "app/download_window.h"
#include "app/main_window.h"
#include "foundation/code_page/code_page.h"
#include "foundation/folder_access.h"
#include "foundation/gui/desktop_services.h"
#include "foundation/gui/gui_text.h"
#include "foundation/gui/open_address.h"
#include "foundation/local_text.h"
#include "foundation/text_primitives.h"

namespace pindrel {

namespace {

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

QString Q(std::u8string_view literal) { return to_qstring(local_text(literal)); }

// The parts one after another (concat_text takes a fixed list).
Text Joined(const std::vector<Text>& parts) {
  std::string bytes;
  for (const Text& t : parts) bytes += t.bytes();
  return Text::from_bytes(bytes);
}

std::string Encoded(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString Decoded(const std::string& path) { return QFile::decodeName(path.c_str()); }

// A parse succeeded and its report is in the box: after a failed parse the
// box is empty.
bool IsParsed(MainWindow& w) {
  return w.downloads != nullptr && !w.downloads->parse.title.empty() && !w.编辑框_信息->toPlainText().isEmpty();
}

std::optional<DownloadLink> LinkOf(const ParseResultTexts& parse, DownloadKind kind) {
  const auto links = DownloadLinks(parse, {kind});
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
  if (!is_web_address(utf8_to_local(Text::from_bytes(link.url)))) {
    Say(u8"这个链接不是 http:// 或 https:// 开头的网址，无法下载。");
    return false;
  }
  return true;
}

// Something stands under the name: a file, a folder, a link (dangling ones
// included, which a download would follow).
bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// A download of this engine that has not finished writes to the path.
bool BeingWritten(const DownloadEngine& engine, const std::string& path) {
  for (const DownloadStatus& s : engine.Statuses())
    if (!IsFinished(s.state) && s.request.path == path) return true;
  return false;
}

// What "全部下载…" does with the names already taken in the folder.
enum class TakenNames { kReplace, kKeepBoth, kSkip };

// One question for the whole batch. Closing the box skips: nothing is
// replaced and nothing new is written.
TakenNames AskAboutTakenNames(const std::vector<std::string>& names) {
  std::vector<Text> parts = {local_text(u8"文件夹里已经有 "), Text::from_bytes(std::to_string(names.size())),
                             local_text(u8" 个同名的文件：\r\n")};
  for (const std::string& name : names)
    parts.push_back(concat_text({local_text(u8"    "), utf8_to_local(Text::from_bytes(name)), local_text(u8"\r\n")}));
  parts.push_back(local_text(u8"\r\n是：替换这些文件\r\n否：都保留，新下载的文件另起名字（如“名称 (2).mp4”）\r\n"
                             u8"取消：跳过这些文件，不下载"));
  switch (message_box(Joined(parts), kButtonsYesNoCancel, local_text(u8"问题"))) {
    case kResultYes: return TakenNames::kReplace;
    case kResultNo: return TakenNames::kKeepBoth;
    default: return TakenNames::kSkip;
  }
}

// Hands the downloads to the engine as one batch and shows the window with
// their rows.
void BeginDownloads(Downloads& downloads, std::vector<DownloadRequest> requests) {
  if (requests.empty()) return;
  DownloadEngine& engine = downloads.Engine();
  std::vector<DownloadId> batch;
  for (DownloadRequest& r : requests) batch.push_back(engine.Add(std::move(r)));
  DownloadWindow& dw = downloads.Window();
  dw.WatchBatch(std::move(batch));
  dw.Refresh();
  dw.show();
  dw.raise();
}

// What tags the MP3 and MP4 of one batch get: the parse's texts and one
// cover, fetched in memory while they download. Untagged when the window's
// check box is off or the batch has no MP3 or MP4.
struct BatchTags {
  MediaTags texts;
  std::shared_ptr<TagCover> cover;

  BatchTags(Downloads& downloads, const std::vector<DownloadLink>& links) {
    if (!downloads.Window().EmbedTags()) return;
    if (std::none_of(links.begin(), links.end(), [](const DownloadLink& l) { return IsMediaLink(l.kind) && !l.missing; }))
      return;
    texts = TagsOfParse(downloads.parse);
    const bool no_link = DownloadLinks(downloads.parse, {DownloadKind::kCover}).front().missing;
    cover = std::make_shared<TagCover>(no_link ? Text() : downloads.parse.coverUrl);
  }
  // `r` with its tagging step, for a download of `kind`.
  DownloadRequest operator()(DownloadRequest r, DownloadKind kind) const {
    if (cover) r.finish_part = TagStep(kind, texts, cover);
    return r;
  }
};

DownloadRequest RequestFor(const DownloadLink& link, std::string path, bool overwrite) {
  DownloadRequest r;
  r.url = link.url;
  r.path = std::move(path);
  r.refuse_html = IsMediaLink(link.kind);
  r.overwrite = overwrite;
  return r;
}

}  // namespace

Downloads::Downloads(MainWindow& owner) : QObject(&owner) {}

Downloads::~Downloads() {
  // A download waiting for its cover ends now, without it.
  AbandonTagCovers();
  window_.reset();
  engine_.reset();
}

DownloadEngine& Downloads::Engine() {
  if (!engine_) engine_ = std::make_unique<DownloadEngine>();
  return *engine_;
}

DownloadWindow& Downloads::Window() {
  if (!window_) window_ = std::make_unique<DownloadWindow>(Engine());
  return *window_;
}

bool Downloads::HasRows() const { return window_ != nullptr && window_->表格_下载->rowCount() > 0; }

int Downloads::ActiveCount() const { return engine_ ? engine_->ActiveCount() : 0; }

Downloads& DownloadsOf(MainWindow& w) {
  if (w.downloads == nullptr) w.downloads = new Downloads(w);
  return *w.downloads;
}

void KeepParseForDownloads(MainWindow& w) { DownloadsOf(w).parse = ParseResult; }

std::optional<DownloadKind> LinkKindAt(MainWindow& w, const QPoint& pos) {
  const QString line = w.编辑框_信息->cursorForPosition(pos).block().text();
  for (const LinkLine& l : kLinkLines)
    if (line.startsWith(Q(l.label))) return l.kind;
  return std::nullopt;
}

QMenu* CreateInfoBoxMenu(MainWindow& w, const QPoint& pos) {
  QMenu* menu = w.编辑框_信息->createStandardContextMenu(pos);
  const bool parsed = IsParsed(w);
  const std::optional<DownloadKind> kind = parsed ? LinkKindAt(w, pos) : std::nullopt;
  const bool list = w.downloads != nullptr && w.downloads->HasRows();
  if (parsed || list) menu->addSeparator();
  if (kind) {
    QAction* one = menu->addAction(Q(u8"下载此文件…"));
    one->setObjectName(QStringLiteral("下载此文件"));
    QObject::connect(one, &QAction::triggered, &w, [&w, k = *kind] { DownloadThisFile(w, k); });
  }
  if (parsed) {
    QAction* all = menu->addAction(Q(u8"全部下载…"));
    all->setObjectName(QStringLiteral("全部下载"));
    QObject::connect(all, &QAction::triggered, &w, [&w] { DownloadAll(w); });
  }
  if (list) {
    QAction* show = menu->addAction(Q(u8"下载列表…"));
    show->setObjectName(QStringLiteral("下载列表"));
    QObject::connect(show, &QAction::triggered, &w, [&w] { ShowDownloadList(w); });
  }
  return menu;
}

void ShowInfoBoxMenu(MainWindow& w, const QPoint& pos) {
  std::unique_ptr<QMenu> menu(CreateInfoBoxMenu(w, pos));
  menu->exec(w.编辑框_信息->viewport()->mapToGlobal(pos));
}

void DownloadThisFile(MainWindow& w, DownloadKind kind) {
  Downloads& downloads = DownloadsOf(w);
  const std::optional<DownloadLink> link = LinkOf(downloads.parse, kind);
  if (!link || !IsUsable(*link)) return;
  const std::string ext = LinkExtension(link->url, kind);
  downloads.save_dialog = std::make_unique<FileDialog>();
  FileDialog& dialog = *downloads.save_dialog;
  dialog.mode = FileDialog::Mode::kSave;
  const Text pattern = Text::from_bytes("*." + ext);
  dialog.filter = concat_text({utf8_to_local(Text::from_bytes(DownloadKindName(kind))), local_text(u8"文件（"),
                               pattern, local_text(u8"）|"), pattern, local_text(u8"|所有文件（*.*）|*.*")});
  dialog.default_extension = Text::from_bytes("." + ext);
  const QString start = downloads.last_folder.empty() ? QDir::homePath() : Decoded(downloads.last_folder);
  dialog.file_name = from_qstring(QDir(start).filePath(QString::fromUtf8(link->file_name.c_str())));
  // The dialog asks before it confirms a name that is taken: a yes there is
  // the user's say to replace it.
  dialog.overwrite_prompt = true;
  dialog.path_must_exist = true;
  if (!open_file_dialog(dialog)) return;
  const std::string path = Encoded(dialog.path);  // exactly as chosen, not through the code page
  downloads.last_folder = Encoded(QFileInfo(dialog.path).absolutePath());
  const BatchTags tagged(downloads, {*link});
  BeginDownloads(downloads, {tagged(RequestFor(*link, path, Exists(path)), link->kind)});
}

void DownloadAll(MainWindow& w) {
  if (!IsParsed(w)) return;
  Downloads& downloads = DownloadsOf(w);
  const std::string start = downloads.last_folder.empty() ? Encoded(QDir::homePath()) : downloads.last_folder;
  const std::string folder = choose_folder(local_text(u8"选择保存文件的文件夹"), start);
  if (folder.empty()) return;
  switch (check_folder(folder).access) {
    case FolderAccess::kMissing: Say(u8"这个文件夹不存在，请换一个文件夹。"); return;
    case FolderAccess::kNotWritable: Say(u8"这个文件夹不能写入，请换一个文件夹。"); return;
    case FolderAccess::kWritable: break;
  }
  const QFileInfo info(Decoded(folder));
  downloads.last_folder = Encoded(info.absoluteFilePath());
  const std::string dir = downloads.last_folder.back() == '/' ? downloads.last_folder : downloads.last_folder + "/";

  // The names of this batch, and which of them are taken in the folder
  // already (a file, or a download of this program still writing there).
  DownloadEngine& engine = downloads.Engine();
  const auto taken = [&](const std::string& name) {
    return Exists(dir + name) || BeingWritten(engine, dir + name);
  };
  std::vector<DownloadLink> links;
  int skipped = 0;
  for (DownloadLink& link : DownloadLinks(downloads.parse, {})) {
    if (link.missing) {
      ++skipped;
    } else {
      links.push_back(std::move(link));
    }
  }
  std::vector<std::string> taken_names;
  for (const DownloadLink& link : links)
    if (taken(link.file_name)) taken_names.push_back(link.file_name);
  const TakenNames choice = taken_names.empty() ? TakenNames::kSkip : AskAboutTakenNames(taken_names);
  const BatchTags tagged(downloads, links);

  std::set<std::string> batch_names;
  for (const DownloadLink& link : links) batch_names.insert(link.file_name);
  const std::string title = local_to_utf8(downloads.parse.title);
  const std::string id = local_to_utf8(downloads.parse.videoId);
  std::vector<DownloadRequest> requests;
  for (const DownloadLink& link : links) {
    const bool is_taken = std::find(taken_names.begin(), taken_names.end(), link.file_name) != taken_names.end();
    if (!is_taken) {
      requests.push_back(tagged(RequestFor(link, dir + link.file_name, false), link.kind));
      continue;
    }
    switch (choice) {
      case TakenNames::kReplace:
        requests.push_back(tagged(RequestFor(link, dir + link.file_name, true), link.kind));
        break;
      case TakenNames::kKeepBoth: {
        const std::string name = FreeFileName(title, id, LinkExtension(link.url, link.kind), [&](const std::string& n) {
          return batch_names.count(n) > 0 || taken(n);
        });
        batch_names.insert(name);
        requests.push_back(tagged(RequestFor(link, dir + name, false), link.kind));
        break;
      }
      case TakenNames::kSkip: break;
    }
  }
  BeginDownloads(downloads, std::move(requests));
  if (skipped > 0)
    message_box(concat_text({local_text(u8"解析结果里有 "), Text::from_bytes(std::to_string(skipped)),
                             local_text(u8" 个文件没有链接，已跳过。")}),
                kButtonsOk);
}

void ShowDownloadList(MainWindow& w) {
  DownloadWindow& dw = DownloadsOf(w).Window();
  dw.Refresh();
  dw.show();
  dw.raise();
  dw.activateWindow();
}

bool MayCloseWhileDownloading(MainWindow& w) {
  Downloads* downloads = w.downloads;
  const int active = downloads != nullptr ? downloads->ActiveCount() : 0;
  if (active > 0) {
    const Text question =
        concat_text({local_text(u8"还有 "), Text::from_bytes(std::to_string(active)),
                     local_text(u8" 个文件正在下载或等待下载。现在退出会停止下载，已下载的部分会留在文件夹里，"
                                u8"下次把同一个文件下载到同一个地方时会接着下载。\r\n确定要退出吗？")});
    if (message_box(question, kButtonsYesNo, local_text(u8"问题")) != kResultYes) return false;
    downloads->Engine().CancelAll();
  }
  // The download window is a window of its own: it goes with the program.
  if (downloads != nullptr && downloads->HasRows()) downloads->Window().close();
  return true;
}

}  // namespace pindrel
