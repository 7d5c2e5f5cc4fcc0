// The download window: one row per download of the program's engine (name,
// progress bar, size, speed, time left, state) and the buttons that act on
// the selected row: pause, resume, cancel, and "open folder" once its file is
// done; and the check box that has MP3 and MP4 downloads tagged (ticked
// unless the user unticked it, which the user's settings remember). Not modal: it stays usable while the main window is used, and reads
// the engine's progress a few times a second while it is open.
#pragma once

#include <QString>
#include <functional>
#include <map>

#include "foundation/gui/controls.h"
#include "net/download_engine.h"

class QCheckBox;
class QPushButton;
class QTableWidget;
class QTimer;

namespace pindrel {

// The state column's text for a download, in the program's words:
// "下载中", "已暂停", "失败：服务器返回的是网页，不是MP3文件……".
Text DownloadStateText(const DownloadStatus& status);

class DownloadWindow : public Window {
  Q_OBJECT

 public:
  // The column order of 表格_下载.
  enum Column { kName, kProgress, kSize, kSpeed, kTimeLeft, kState, kColumns };

  explicit DownloadWindow(DownloadEngine& engine);

  // Reads every download's status and brings the rows and buttons up to date.
  void refresh();
  // The download of a row; 0 for none.
  DownloadId row_download(int row) const;
  int row_of(DownloadId id) const;

  // Opens a folder in the desktop's file manager; a test puts its own here.
  std::function<void(const QString& folder)> open_folder;

  QTableWidget* 表格_下载;
  QPushButton* 暂停;
  QPushButton* 继续;
  QPushButton* 取消;
  QPushButton* 打开文件夹;
  QCheckBox* 选择框_写入标签;  // "写入标签（标题、UP主、封面）"

  // Whether downloads started now get their tags written.
  bool embed_tags() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void create_controls();
  void update_row(int row, const DownloadStatus& status);
  void update_buttons();
  DownloadId selected() const;
  void act_on_selected(void (DownloadEngine::*action)(DownloadId));

  DownloadEngine& engine_;
  QTimer* timer_;
  std::map<DownloadId, int> rows_;
  std::map<DownloadId, DownloadStatus> last_;
};

}  // namespace pindrel
