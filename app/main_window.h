// MainWindow, the start-up window: the banner, the address box and the parse
// button, the information box, the cover check box, the four action buttons
// and the hyperlink box, each at its place on the form and named as the
// handlers know it; and the handlers its events are bound to.
//
// A form's header is its event table: it declares every handler the form
// binds, and the form hands each the window it acts on. The handlers are
// defined in the files of their subjects (parse_action.cpp,
// result_actions.cpp, update_check.cpp), which include this header; the
// form's own file includes none of theirs.
#pragma once

#include "foundation/gui/window.h"
#include "foundation/gui/picture_box.h"
#include "foundation/gui/hyperlink_box.h"

class QCheckBox;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPoint;
class QPushButton;

namespace pindrel {

class Downloads;

class MainWindow : public Window {
  Q_OBJECT

 public:
  // `skin`: the number of the stored skin that the created event attaches.
  explicit MainWindow(int skin = 1);

  // The controls of the form; the window owns each through Qt's parent chain.
  PictureBox* 图片框1;         // the banner picture; a left click opens the forum's home page
  QLabel* 标签1;               // "—Tessaly专版", drawn on the banner
  QLineEdit* 编辑框_地址;       // the video-page address to parse, the example address at start
  QPushButton* 解析;           // parses the address (ParseVideoPage); Enter in the address box presses it
  QPlainTextEdit* 编辑框_信息;  // the report of the last parse, green on white; the user may type in it
  QCheckBox* 选择框1;          // "自动展示封面": ticked (as at start), a parse opens CoverWindow
  QPushButton* 在线试听;        // opens ListenWindow on the parsed MP3
  QPushButton* 下载MP3;         // copies the MP3 link to the clipboard
  QPushButton* 下载Mp4;         // copies the MP4 link to the clipboard (its caption reads "下载MP4")
  QPushButton* 检查更新;        // checks the maker's manifest for a newer version
  HyperlinkBox* 超级链接框1;    // "@Korlan", which opens the maker's page by itself

  // The window's downloads (download_actions.h): made by the first parse or
  // download, owned through Qt's parent chain.
  Downloads* downloads = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateBanner();
  void CreateParseControls();
  void CreateActionControls();
  void AnchorControls();
  void WireEvents(int skin);
};

// The handlers of MainWindow's events; the created event runs ApplySkin
// (skin_attach.h) with the window's skin number and nothing else.
void BannerClick();                       // 图片框1 left button pressed: the forum's home page
void ParseVideoPage(MainWindow& window);  // 解析 clicked (parse_action.cpp)
void ListenOnline();                      // 在线试听 clicked (result_actions.cpp)
void CopyMp3Link();                       // 下载MP3 clicked (result_actions.cpp)
void CopyMp4Link();                       // 下载Mp4 clicked (result_actions.cpp)
void CheckForUpdate();                    // 检查更新 clicked (update_check.cpp)
// 编辑框_信息's context menu asked for at `pos`: its entries with the
// downloads (download_actions.cpp)
void ShowInfoBoxMenu(MainWindow& window, const QPoint& pos);
// MainWindow about to close: false keeps it open (download_actions.cpp)
bool MayCloseWhileDownloading(MainWindow& window);

}  // namespace pindrel
