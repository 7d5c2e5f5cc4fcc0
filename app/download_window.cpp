#include "app/download_window.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "app/download_figures.h"
#include "app/media_tags.h"
#include "foundation/ascii_case.h"
#include "foundation/gui/gui_text.h"
#include "foundation/local_text.h"
#include "foundation/text_primitives.h"

namespace pindrel {

namespace {

// How often the rows are brought up to date while the window is open.
constexpr int kRefreshMs = 250;

QString q(std::u8string_view literal) { return to_qstring(local_text(literal)); }

// "1.5 KB": the units of the desktop's file managers.
QString size_text(double bytes) { return QString::fromLatin1(SizeText(bytes, SizeUnits::kDesktop).c_str()); }

QString time_text(std::int64_t seconds) { return QString::fromLatin1(TimeText(seconds).c_str()); }

// The file kind as the user knows it, from the target's extension: "MP3".
Text kind_of(const DownloadStatus& s) {
  const std::string& path = s.request.path;
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return local_text(u8"下载的");
  return Text::from_bytes(ascii_upper(std::string_view(path).substr(dot + 1)));
}

Text transfer_text(TransferEnd end) {
  switch (end) {
    case TransferEnd::kHostNotFound: return local_text(u8"找不到服务器");
    case TransferEnd::kRefused: return local_text(u8"服务器拒绝连接");
    case TransferEnd::kUnreachable: return local_text(u8"连不上服务器");
    case TransferEnd::kConnectTimeout: return local_text(u8"连接服务器超时");
    case TransferEnd::kTlsFailure: return local_text(u8"无法建立安全连接");
    case TransferEnd::kIdleTimeout: return local_text(u8"服务器很久没有发来数据");
    case TransferEnd::kLowSpeed: return local_text(u8"下载速度太慢");
    case TransferEnd::kCutShort:
    case TransferEnd::kReset:
    case TransferEnd::kBrokenBody: return local_text(u8"连接中断，文件没有下载完整");
    case TransferEnd::kTooManyRedirects:
    case TransferEnd::kRefusedRedirect: return local_text(u8"服务器的跳转不对");
    default: return local_text(u8"下载出错");
  }
}

Text failure_text(const DownloadStatus& s) {
  switch (s.failure) {
    case DownloadFailure::kNone: return {};
    case DownloadFailure::kNotWebAddress: return local_text(u8"这个链接不是 http:// 或 https:// 开头的网址");
    case DownloadFailure::kFolderMissing: return local_text(u8"文件夹不存在");
    case DownloadFailure::kFolderNotWritable: return local_text(u8"这个文件夹不能写入");
    case DownloadFailure::kAlreadyDownloading: return local_text(u8"这个文件已经在下载了");
    case DownloadFailure::kTransfer: return transfer_text(s.transfer_end);
    case DownloadFailure::kHttpStatus:
      return concat_text({local_text(u8"服务器返回错误 "), Text::from_bytes(std::to_string(s.http_status))});
    case DownloadFailure::kPageInsteadOfFile:
      return concat_text({local_text(u8"服务器返回的是网页，不是"), kind_of(s),
                          local_text(u8"文件（解析没有找到这个链接时，只剩下镜像站的地址）")});
    case DownloadFailure::kBadRange: return local_text(u8"服务器发来的续传数据不对");
    case DownloadFailure::kDiskFull: return local_text(u8"磁盘已满");
    case DownloadFailure::kWriteFailed: return local_text(u8"文件写入失败");
    case DownloadFailure::kTargetExists: return local_text(u8"同名的文件已经存在");
  }
  return {};
}

// The user's settings ($XDG_CONFIG_HOME/pindrel/pindrel.conf).
QSettings user_settings() { return QSettings(QStringLiteral("pindrel"), QStringLiteral("pindrel")); }
const QString kEmbedTagsKey = QStringLiteral("downloads/embed_tags");

Text tags_text(const DownloadStatus& s) {
  if (!s.part_finish) return {};
  Text why;
  switch (TagProblemOf(*s.part_finish)) {
    case TagProblem::kNone: return local_text(u8"（已写入标签）");
    case TagProblem::kNotReadable:
      why = concat_text({local_text(u8"无法识别为"), kind_of(s), local_text(u8"文件")});
      break;
    case TagProblem::kNoRoom: why = local_text(u8"磁盘空间不足"); break;
    case TagProblem::kWriteFailed: why = local_text(u8"文件写入失败"); break;
  }
  return concat_text({local_text(u8"（未写入标签："), why, local_text(u8"，文件保持下载时的原样）")});
}

Text restart_text(DownloadRestart restart) {
  switch (restart) {
    case DownloadRestart::kNone: return {};
    case DownloadRestart::kRangeIgnored: return local_text(u8"（服务器不支持断点续传，已从头下载）");
    case DownloadRestart::kFileChanged: return local_text(u8"（服务器上的文件已变，已从头下载）");
    case DownloadRestart::kRangeRefused: return local_text(u8"（已下载的部分与服务器上的文件不符，已从头下载）");
  }
  return {};
}

}  // namespace

Text DownloadStateText(const DownloadStatus& s) {
  Text state;
  switch (s.state) {
    case DownloadState::kQueued: state = local_text(u8"等待中"); break;
    case DownloadState::kRunning: state = local_text(u8"下载中"); break;
    case DownloadState::kPaused: state = local_text(u8"已暂停"); break;
    case DownloadState::kCancelled: state = local_text(u8"已取消"); break;
    case DownloadState::kCompleted: state = local_text(u8"已完成"); break;
    case DownloadState::kFailed: state = concat_text({local_text(u8"失败："), failure_text(s)}); break;
  }
  return concat_text({state, tags_text(s), restart_text(s.restart)});
}

DownloadWindow::DownloadWindow(DownloadEngine& engine) : engine_(engine), timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("DownloadWindow"));
  set_caption(local_text(u8"下载"));
  resize(640, 260);
  open_folder = [](const QString& folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
  create_controls();
  timer_->setInterval(kRefreshMs);
  connect(timer_, &QTimer::timeout, this, &DownloadWindow::refresh);
}

void DownloadWindow::create_controls() {
  表格_下载 = new QTableWidget(0, kColumns, this);
  表格_下载->setObjectName(QStringLiteral("表格_下载"));
  表格_下载->setHorizontalHeaderLabels(
      {q(u8"名称"), q(u8"进度"), q(u8"大小"), q(u8"速度"), q(u8"剩余时间"), q(u8"状态")});
  表格_下载->setSelectionBehavior(QAbstractItemView::SelectRows);
  表格_下载->setSelectionMode(QAbstractItemView::SingleSelection);
  表格_下载->setEditTriggers(QAbstractItemView::NoEditTriggers);
  表格_下载->verticalHeader()->hide();
  QHeaderView* header = 表格_下载->horizontalHeader();
  header->setSectionResizeMode(kName, QHeaderView::Stretch);
  header->setSectionResizeMode(kState, QHeaderView::ResizeToContents);
  header->setSectionResizeMode(kSize, QHeaderView::ResizeToContents);
  // Columns whose text comes and goes keep their width, so the rows do not
  // jump as downloads start and end.
  const std::pair<Column, int> fixed[] = {{kProgress, 110}, {kSpeed, 84}, {kTimeLeft, 64}};
  for (const auto& [column, width] : fixed) {
    header->setSectionResizeMode(column, QHeaderView::Fixed);
    表格_下载->setColumnWidth(column, width);
  }

  const auto button = [this](const char* name, std::u8string_view caption) {
    auto* b = new QPushButton(q(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setEnabled(false);
    return b;
  };
  暂停 = button("暂停", u8"暂停");
  继续 = button("继续", u8"继续");
  取消 = button("取消", u8"取消");
  打开文件夹 = button("打开文件夹", u8"打开文件夹");
  暂停->setObjectName(QString::fromUtf8("暂停"));
  继续->setObjectName(QString::fromUtf8("继续"));
  取消->setObjectName(QString::fromUtf8("取消"));
  打开文件夹->setObjectName(QString::fromUtf8("打开文件夹"));

  选择框_写入标签 = new QCheckBox(q(u8"写入标签（标题、UP主、封面）"), this);
  选择框_写入标签->setObjectName(QString::fromUtf8("选择框_写入标签"));
  选择框_写入标签->setChecked(user_settings().value(kEmbedTagsKey, true).toBool());
  connect(选择框_写入标签, &QCheckBox::toggled, this, [](bool on) { user_settings().setValue(kEmbedTagsKey, on); });

  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {暂停, 继续, 取消}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(选择框_写入标签);
  buttons->addWidget(打开文件夹);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(表格_下载, 1);
  layout->addLayout(buttons);

  connect(表格_下载, &QTableWidget::itemSelectionChanged, this, &DownloadWindow::update_buttons);
  connect(暂停, &QPushButton::clicked, this, [this] { act_on_selected(&DownloadEngine::pause); });
  connect(继续, &QPushButton::clicked, this, [this] { act_on_selected(&DownloadEngine::resume); });
  connect(取消, &QPushButton::clicked, this, [this] { act_on_selected(&DownloadEngine::cancel); });
  connect(打开文件夹, &QPushButton::clicked, this, [this] {
    const auto s = engine_.status(selected());
    if (s && s->state == DownloadState::kCompleted && open_folder)
      open_folder(QFileInfo(QString::fromUtf8(s->request.path.c_str())).absolutePath());
  });
}

void DownloadWindow::showEvent(QShowEvent* event) {
  refresh();
  timer_->start();
  Window::showEvent(event);
}

void DownloadWindow::hideEvent(QHideEvent* event) {
  timer_->stop();
  Window::hideEvent(event);
}

bool DownloadWindow::embed_tags() const { return 选择框_写入标签->isChecked(); }

DownloadId DownloadWindow::row_download(int row) const {
  for (const auto& [id, r] : rows_)
    if (r == row) return id;
  return 0;
}

int DownloadWindow::row_of(DownloadId id) const {
  const auto it = rows_.find(id);
  return it == rows_.end() ? -1 : it->second;
}

DownloadId DownloadWindow::selected() const {
  const auto rows = 表格_下载->selectionModel()->selectedRows();
  return rows.isEmpty() ? 0 : row_download(rows.front().row());
}

void DownloadWindow::act_on_selected(void (DownloadEngine::*action)(DownloadId)) {
  const DownloadId id = selected();
  if (id == 0) return;
  (engine_.*action)(id);
  refresh();
}

void DownloadWindow::refresh() {
  for (const DownloadStatus& s : engine_.statuses()) {
    auto it = rows_.find(s.id);
    if (it == rows_.end()) {
      const int row = 表格_下载->rowCount();
      表格_下载->insertRow(row);
      for (int c = 0; c < kColumns; ++c)
        if (c != kProgress) 表格_下载->setItem(row, c, new QTableWidgetItem);
      auto* bar = new QProgressBar;
      bar->setRange(0, 1000);
      bar->setTextVisible(true);
      表格_下载->setCellWidget(row, kProgress, bar);
      表格_下载->item(row, kName)->setText(QFileInfo(QString::fromUtf8(s.request.path.c_str())).fileName());
      表格_下载->item(row, kName)->setToolTip(QString::fromUtf8(s.request.path.c_str()));
      it = rows_.emplace(s.id, row).first;
    }
    update_row(it->second, s);
  }
  update_buttons();
}

void DownloadWindow::update_row(int row, const DownloadStatus& s) {
  auto* bar = static_cast<QProgressBar*>(表格_下载->cellWidget(row, kProgress));
  if (s.total > 0) {
    bar->setRange(0, 1000);
    bar->setValue(static_cast<int>(std::min<std::uint64_t>(s.bytes, static_cast<std::uint64_t>(s.total)) * 1000 /
                                   static_cast<std::uint64_t>(s.total)));
    bar->setFormat(QStringLiteral("%p%"));
  } else if (s.state == DownloadState::kCompleted) {
    bar->setRange(0, 1000);
    bar->setValue(1000);
  } else {
    bar->setRange(0, 1000);
    bar->setValue(0);
  }
  QString size = size_text(static_cast<double>(s.bytes));
  if (s.total >= 0 && s.state != DownloadState::kCompleted) size += QStringLiteral(" / ") + size_text(static_cast<double>(s.total));
  表格_下载->item(row, kSize)->setText(size);
  const bool running = s.state == DownloadState::kRunning;
  表格_下载->item(row, kSpeed)->setText(running ? size_text(s.bytes_per_second) + QStringLiteral("/s") : QString());
  表格_下载->item(row, kTimeLeft)->setText(running ? time_text(s.seconds_left) : QString());
  表格_下载->item(row, kState)->setText(to_qstring(DownloadStateText(s)));
  last_[s.id] = s;
}

void DownloadWindow::update_buttons() {
  const auto it = last_.find(selected());
  const DownloadState state = it == last_.end() ? DownloadState::kCompleted : it->second.state;
  const bool any = it != last_.end();
  暂停->setEnabled(any && (state == DownloadState::kRunning || state == DownloadState::kQueued));
  继续->setEnabled(any && (state == DownloadState::kPaused || state == DownloadState::kCancelled ||
                           (state == DownloadState::kFailed &&
                            it->second.failure != DownloadFailure::kNotWebAddress)));
  取消->setEnabled(any && !IsFinished(state));
  打开文件夹->setEnabled(any && state == DownloadState::kCompleted);
}

}  // namespace pindrel
