// Downloads from the main window: the context menu of 编辑框_信息 with
// "下载此文件…" on a report line that holds a link and "全部下载…" after a
// successful parse, the one download engine of the program with its window,
// and the question asked when the program is closed while files download.
//
// Handlers receive the window they act on, as the other handlers do.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "app/download_names.h"
#include "app/main_window.h"
#include "net/download_engine.h"

class QMenu;
class QPoint;

namespace pindrel {

class MainWindow;
class DownloadWindow;

// The program's download engine, made on first use, and its window (made
// with it, shown by the first download).
DownloadEngine& download_engine();
DownloadWindow& download_window();
// Ends every transfer (the parts stay) and closes the window: the exit
// routine's share. Nothing is left running after it.
void ReleaseDownloads();

// The report line at `pos` of 编辑框_信息, as the kind of link it holds;
// nullopt for a line without one.
std::optional<DownloadKind> LinkKindAt(MainWindow& w, const QPoint& pos);

// The context menu of 编辑框_信息 at `pos`: the box's own entries, then
// "下载此文件…" when the line there holds a link, and "全部下载…" after a
// successful parse. The caller owns the menu.
QMenu* CreateInfoBoxMenu(MainWindow& w, const QPoint& pos);
// ShowInfoBoxMenu (declared with MainWindow's handlers) shows that menu.

// "下载此文件…": the save dialog, proposing the title with the link's
// extension, then the download.
void DownloadThisFile(MainWindow& w, DownloadKind kind);
// "全部下载…": a folder, then the five files named after the title.
void DownloadAll(MainWindow& w);

// MayCloseWhileDownloading (declared with MainWindow's handlers): with
// downloads still running, a question whether to stop them; true when the
// window may close (the downloads are then stopped, their parts kept).

// The folder chooser of "全部下载…" (an empty answer: the user cancelled).
// The default is the desktop's folder dialog; a test installs its own and
// gets the former one back.
using FolderChooser = std::function<QString(const QString& start)>;
FolderChooser set_folder_chooser(FolderChooser chooser);

}  // namespace pindrel
