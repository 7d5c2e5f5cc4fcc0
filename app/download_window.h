// The download window: one row per download of the program's engine (name,
// progress, size, speed, time left, state) and the buttons that act on the
// selected row: pause, resume, cancel, and "open folder" once its file is
// done; and the check box that has MP3 and MP4 downloads tagged (ticked
// unless the user unticked it, which the user's settings remember). A window
// of its own, not modal, that no dialog-mode opening disables (the cover or
// listen window may be open while files download); it reads the engine's
// progress a few times a second while it is open or a batch of its downloads
// is still going, and when a batch ends while the window is not the active
// one, a desktop notification says so.
#pragma once

#include <QString>
#include <map>
#include <vector>

#include "foundation/gui/window.h"
#include "net/download_engine.h"

class QCheckBox;
class QPushButton;
class QTableWidget;
class QTimer;

namespace pindrel {

// The state column's text for a download, in the program's words:
// "下载中", "已暂停", "失败：服务器返回的是网页，不是MP3文件……".
Text DownloadStateText(const DownloadStatus& status);

// The progress column's text: "42%" once the size is known, "100%" for a
// finished file, empty while the size is unknown. It is the cell's text for
// assistive tools too.
QString ProgressText(const DownloadStatus& status);

class DownloadWindow : public Window {
  Q_OBJECT

 public:
  // The column order of 表格_下载.
  enum Column { kName, kProgress, kSize, kSpeed, kTimeLeft, kState, kColumns };
  // The progress cell's value, 0 to 1000, under this item data role.
  static constexpr int kPermilleRole = Qt::UserRole + 1;

  explicit DownloadWindow(DownloadEngine& engine);

  // Reads every download's status and brings the rows and buttons up to
  // date; a new row is scrolled into view.
  void Refresh();
  // The download of a row; 0 for none.
  DownloadId RowDownload(int row) const;
  int RowOf(DownloadId id) const;

  // Follows the downloads of one "全部下载…" or "下载此文件…": once all of
  // them have finished, a desktop notification tells how many arrived,
  // unless this window is the active one (the user sees the rows).
  void WatchBatch(std::vector<DownloadId> batch);

  QTableWidget* 表格_下载;
  QPushButton* 暂停;
  QPushButton* 继续;
  QPushButton* 取消;
  QPushButton* 打开文件夹;
  QCheckBox* 选择框_写入标签;  // "写入标签（标题、UP主、封面）"

  // Whether downloads started now get their tags written.
  bool EmbedTags() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void CreateControls();
  void AddRow(const DownloadStatus& status);
  void UpdateRow(int row, const DownloadStatus& status);
  void UpdateButtons();
  void EndBatches();
  void OpenSelectedFolder();
  DownloadId Selected() const;
  void ActOnSelected(void (DownloadEngine::*action)(DownloadId));

  DownloadEngine& engine_;
  QTimer* timer_;
  std::map<DownloadId, int> rows_;
  std::map<DownloadId, DownloadStatus> last_;
  std::vector<std::vector<DownloadId>> batches_;
};

}  // namespace pindrel
