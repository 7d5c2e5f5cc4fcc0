// Downloads from the main window: the context menu of 编辑框_信息 with
// "下载此文件…" on a report line that holds a link and "全部下载…" after a
// successful parse, "下载列表…" while the download window has rows, and the
// question asked when the program is closed while files download.
//
// The downloads belong to the main window (MainWindow::downloads): its
// engine, its download window, the folder last chosen and a copy of the parse
// whose report stands in the box. Handlers reach them through the window
// they receive, as the other handlers reach their controls.
#pragma once

#include <QObject>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/download_names.h"
#include "app/parse_result.h"
#include "net/download_engine.h"

class QMenu;
class QPoint;

namespace pindrel {

class DownloadWindow;
class FileDialog;
class MainWindow;

class Downloads : public QObject {
 public:
  // A child of the main window, which owns it through Qt's parent chain.
  explicit Downloads(MainWindow& owner);
  // The window goes first, then the engine, which stops every transfer (the
  // parts stay) and joins its worker: nothing is left running.
  ~Downloads() override;

  // Made on first use; the window is a top-level window of its own, never a
  // child of the main window, so that nothing that disables the main window
  // disables it.
  DownloadEngine& Engine();
  DownloadWindow& Window();
  // The window exists and has at least one row.
  bool HasRows() const;
  // Running or queued downloads; 0 before the engine is made.
  int ActiveCount() const;

  // The parse whose report is in 编辑框_信息: the links and the names of the
  // downloads come from it, whatever later replaces ParseResult (the update
  // check writes its manifest's name into the title).
  ParseResultTexts parse;
  // The folder of the last download, as the file system's bytes.
  std::string last_folder;
  // The save dialog of "下载此文件…": like a form's dialog it lives on.
  std::unique_ptr<FileDialog> save_dialog;

 private:
  std::unique_ptr<DownloadEngine> engine_;
  std::unique_ptr<DownloadWindow> window_;
};

// The window's downloads, made on first use.
Downloads& DownloadsOf(MainWindow& w);

// Keeps a copy of ParseResult with the window's downloads: the parse action
// calls it after every parse, failed ones included (their empty title offers
// nothing to download).
void KeepParseForDownloads(MainWindow& w);

// The report line at `pos` of 编辑框_信息, as the kind of link it holds;
// nullopt for a line without one.
std::optional<DownloadKind> LinkKindAt(MainWindow& w, const QPoint& pos);

// The context menu of 编辑框_信息 at `pos`: the box's own entries, then
// "下载此文件…" when the line there holds a link, "全部下载…" after a
// successful parse and "下载列表…" while the download window has rows. The
// caller owns the menu.
QMenu* CreateInfoBoxMenu(MainWindow& w, const QPoint& pos);
// ShowInfoBoxMenu (declared with MainWindow's handlers) shows that menu.

// "下载此文件…": the save dialog, proposing the title with the link's
// extension, then the download (replacing a file of that name only when the
// dialog asked and the user said yes).
void DownloadThisFile(MainWindow& w, DownloadKind kind);
// "全部下载…": a folder, then the five files named after the title. Names
// already taken in the folder are asked about once for the whole batch:
// replace them, keep both ("name (2).mp4") or skip those files.
void DownloadAll(MainWindow& w);
// "下载列表…": the download window, shown and brought to the front.
void ShowDownloadList(MainWindow& w);

// MayCloseWhileDownloading (declared with MainWindow's handlers): with
// downloads still running, a question whether to stop them; true when the
// window may close (the downloads are then stopped, their parts kept, and
// the download window closes).

}  // namespace pindrel
