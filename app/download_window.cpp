/*
 * Shows every download of the engine as a table row and lets the user pause, resume, cancel or
 * open the folder of the selected one. A timer calls Refresh, which reads the engine's statuses,
 * appends a row for each new id, rewrites every row's cells and keeps a copy of each status in
 * last_. UpdateButtons and EndBatches work only from that copy. EndBatches drops each watched
 * batch once all its downloads have finished, with a desktop notification when the window is not
 * active. The file also builds the state, failure, tag and restart texts for a row, and a delegate
 * that paints the progress bar so its text stays readable.
 */
#include "app/download_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/download_figures.h"
#include "app/media_tags.h"
#include "foundation/ascii_case.h"
#include "foundation/code_page/code_page.h"
#include "foundation/gui/desktop_services.h"
#include "foundation/gui/gui_text.h"
#include "foundation/local_text.h"
#include "foundation/text_primitives.h"

namespace pindrel {

namespace {

// How often the rows are brought up to date while the window is open.
constexpr int kRefreshMs = 250;

// Turns a UTF-8 literal into the program's code page with local_text, then into a QString for Qt.
QString Q(std::u8string_view literal) { return to_qstring(local_text(literal)); }

// The parts one after another (concat_text takes a fixed list).
Text Joined(const std::vector<Text>& parts) {
  // Appends the raw bytes of each part in order; an empty list gives an empty Text.
  std::string bytes;
  for (const Text& t : parts) bytes += t.bytes();
  return Text::from_bytes(bytes);
}

QString SizeLabel(double bytes) { return QString::fromLatin1(SizeText(bytes).c_str()); }

QString TimeLabel(std::int64_t seconds) { return QString::fromLatin1(TimeText(seconds).c_str()); }

// The engine's path is in the local 8-bit file name encoding, and decodeName reads it back into a
// QString.
QString PathText(const std::string& path) { return QFile::decodeName(path.c_str()); }

// The file kind as the user knows it, from the target's extension: "MP3".
Text KindOf(const DownloadStatus& s) {
  const std::string& path = s.request.path;
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  // A dot before the last slash belongs to a folder name, so the file has no extension: "/a.b/c"
  // has dot 2 and slash 4, so it falls back to the generic word. A path ending in "." gives an
  // empty kind.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return local_text(u8"下载的");
  // Everything after the last dot, upper-cased: "/x/song.mp3" gives "MP3".
  return Text::from_bytes(ascii_upper(std::string_view(path).substr(dot + 1)));
}

// Every way a transfer can end has its words: a new one does not compile
// until it gets them here.
Text TransferText(TransferEnd end) {
  switch (end) {
    // kNotEnded and kCompleted are not failures, but they share the generic text so that every
    // enumerator is named and the switch stays complete.
    case TransferEnd::kNotEnded:
    case TransferEnd::kCompleted:
    case TransferEnd::kOtherFailure: return local_text(u8"下载出错");
    case TransferEnd::kBadAddress: return local_text(u8"链接的地址无法使用");
    case TransferEnd::kHostNotFound: return local_text(u8"找不到服务器");
    case TransferEnd::kRefused: return local_text(u8"服务器拒绝连接");
    case TransferEnd::kClosedAddress: return local_text(u8"这个地址不允许访问");
    case TransferEnd::kUnreachable: return local_text(u8"连不上服务器");
    case TransferEnd::kConnectTimeout: return local_text(u8"连接服务器超时");
    case TransferEnd::kTlsFailure: return local_text(u8"无法建立安全连接");
    case TransferEnd::kNoResponse: return local_text(u8"服务器没有回应");
    case TransferEnd::kBadResponse: return local_text(u8"服务器的回应无法读取");
    case TransferEnd::kIdleTimeout: return local_text(u8"服务器很久没有发来数据");
    case TransferEnd::kLowSpeed: return local_text(u8"下载速度太慢");
    case TransferEnd::kDeadline: return local_text(u8"下载超时");
    case TransferEnd::kBodyCap: return local_text(u8"文件太大");
    case TransferEnd::kCutShort:
    case TransferEnd::kReset:
    case TransferEnd::kBrokenBody: return local_text(u8"连接中断，文件没有下载完整");
    case TransferEnd::kTooManyRedirects:
    case TransferEnd::kRefusedRedirect: return local_text(u8"服务器的跳转不对");
    case TransferEnd::kCancelled: return local_text(u8"下载被停止");
  }
  // Reached only for a value outside the enumerators.
  return local_text(u8"下载出错");
}

Text FailureText(const DownloadStatus& s) {
  switch (s.failure) {
    // No failure gives an empty text, so the state column shows only the state word.
    case DownloadFailure::kNone: return {};
    case DownloadFailure::kNotWebAddress: return local_text(u8"这个链接不是 http:// 或 https:// 开头的网址");
    case DownloadFailure::kFolderMissing: return local_text(u8"文件夹不存在");
    case DownloadFailure::kFolderNotWritable: return local_text(u8"这个文件夹不能写入");
    case DownloadFailure::kAlreadyDownloading: return local_text(u8"这个文件已经在下载了");
    case DownloadFailure::kNotAFile: return local_text(u8"临时文件的位置上不是普通文件");
    case DownloadFailure::kTransfer: return TransferText(s.transfer.end);
    case DownloadFailure::kHttpStatus:
      // Adds the numeric HTTP status to the text, for example 404.
      return concat_text({local_text(u8"服务器返回错误 "), Text::from_bytes(std::to_string(s.transfer.status))});
    case DownloadFailure::kPageInsteadOfFile:
      return concat_text({local_text(u8"服务器返回的是网页，不是"), KindOf(s),
                          local_text(u8"文件（解析没有找到这个链接时，只剩下镜像站的地址）")});
    case DownloadFailure::kBadRange: return local_text(u8"服务器发来的续传数据不对");
    case DownloadFailure::kDiskFull: return local_text(u8"磁盘已满");
    case DownloadFailure::kWriteFailed: return local_text(u8"文件写入失败");
    case DownloadFailure::kTargetExists: return local_text(u8"已有同名的文件，没有替换它（下载的部分留着）");
  }
  return {};
}

// The user's settings ($XDG_CONFIG_HOME/pindrel/pindrel.conf).
QSettings UserSettings() { return QSettings(QStringLiteral("pindrel"), QStringLiteral("pindrel")); }
// When this key is absent, the check box starts ticked (the default at the setValue read in
// CreateControls).
const QString kEmbedTagsKey = QStringLiteral("downloads/embed_tags");

Text TagsText(const DownloadStatus& s) {
  // A download with no finish step (tagging off, or a kind without tags) adds nothing to the state
  // text.
  if (!s.part_finish) return {};
  Text why;
  switch (TagProblemOf(*s.part_finish)) {
    case TagProblem::kNone: return local_text(u8"（已写入标签）");
    case TagProblem::kNotReadable:
      why = concat_text({local_text(u8"无法识别为"), KindOf(s), local_text(u8"文件")});
      break;
    case TagProblem::kNoRoom: why = local_text(u8"磁盘空间不足"); break;
    case TagProblem::kWriteFailed: why = local_text(u8"文件写入失败"); break;
  }
  // Puts the reason between a fixed opening and closing.
  return concat_text({local_text(u8"（未写入标签："), why, local_text(u8"，文件保持下载时的原样）")});
}

Text RestartText(DownloadRestart restart) {
  switch (restart) {
    case DownloadRestart::kNone: return {};
    case DownloadRestart::kRangeIgnored: return local_text(u8"（服务器不支持断点续传，已从头下载）");
    case DownloadRestart::kFileChanged: return local_text(u8"（服务器上的文件已变，已从头下载）");
    case DownloadRestart::kRangeRefused: return local_text(u8"（已下载的部分与服务器上的文件不符，已从头下载）");
  }
  return {};
}

int Permille(const DownloadStatus& s) {
  // A completed download is full even when its total was never known.
  if (s.state == DownloadState::kCompleted) return 1000;
  // An unknown or zero total gives an empty bar, which also avoids dividing by zero.
  if (s.total <= 0) return 0;
  const auto total = static_cast<std::uint64_t>(s.total);
  // Bytes are capped at the total so the bar never passes 1000: 300 of 1200 bytes gives
  // 300*1000/1200 = 250.
  return static_cast<int>(std::min<std::uint64_t>(s.bytes, total) * 1000 / total);
}

// WCAG 2's relative luminance and contrast ratio (1 to 21).
double Luminance(const QColor& c) {
  // The sRGB channel linearisation, with 0.03928 as the break between the linear and the power
  // segment.
  const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  // The +0.05 keeps the ratio finite: black on white is (1+0.05)/(0+0.05) = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The palette's text colour for that background when it reads (4.5:1, the
// WCAG's level for text), else black or white, whichever reads better. A
// dark palette under a style sheet can leave the bar light and its text
// light too.
QColor ReadableOn(const QColor& background, const QColor& preferred) {
  if (Contrast(preferred, background) >= 4.5) return preferred;
  // A tie goes to black.
  return Contrast(Qt::black, background) >= Contrast(Qt::white, background) ? QColor(Qt::black) : QColor(Qt::white);
}

// The progress cell: a bar drawn by the style, with the cell's text over it.
// The text over the filled part and over the rest each takes a colour that
// reads on what the style drew there, so that "100%" reads under a dark
// palette as under a light one.
class ProgressDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QWidget* view = option.widget;
    // Without a view widget, the application's style draws the cell.
    QStyle* style = view != nullptr ? view->style() : QApplication::style();
    // The cell's own background first: the selection shows on this cell too.
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // The text is cleared so the base panel does not draw it; it is drawn later, over the bar.
    cell.text.clear();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &cell, painter, view);

    // A 2-pixel margin inside the cell. A cell too small for it keeps only its background.
    const QRect place = option.rect.adjusted(2, 2, -2, -2);
    if (place.isEmpty()) return;
    QStyleOptionProgressBar bar;
    bar.initFrom(view);
    bar.palette = option.palette;
    // The bar sits at the origin because it is drawn into an image the size of place, not onto the
    // cell.
    bar.rect = QRect(QPoint(0, 0), place.size());
    bar.minimum = 0;
    bar.maximum = 1000;
    bar.progress = index.data(DownloadWindow::kPermilleRole).toInt();
    // Only the enabled bit is passed on, so the bar looks the same whether or not the row is
    // selected.
    bar.state = (option.state & QStyle::State_Enabled) | QStyle::State_Horizontal;
    bar.textVisible = false;
    // Drawn apart first, so that the text's colours can be read off it.
    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
    QImage drawn(place.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    drawn.setDevicePixelRatio(ratio);
    // Pre-filled with Base so parts the style leaves transparent have a known colour when sampled.
    drawn.fill(option.palette.color(QPalette::Base));
    {
      QPainter p(&drawn);
      style->drawControl(QStyle::CE_ProgressBarGroove, &bar, &p, view);
      style->drawControl(QStyle::CE_ProgressBarContents, &bar, &p, view);
    }
    painter->drawImage(place.topLeft(), drawn);

    const QString text = index.data(Qt::DisplayRole).toString();
    // With no text (size unknown and not completed), only the bar is shown.
    if (text.isEmpty()) return;
    const QRect inner = style->subElementRect(QStyle::SE_ProgressBarContents, &bar, view);
    // The filled width inside the contents rectangle: a 100-pixel-wide inner area at progress 420
    // gives 42 pixels.
    const int filled = inner.width() * bar.progress / 1000;
    const int split = inner.left() + filled;
    const int middle = bar.rect.height() / 2;
    // Reads the drawn colour at logical x on the middle row, scaled to device pixels and clamped
    // inside the image.
    const auto drawn_at = [&](int x) {
      const int px = std::clamp(static_cast<int>(x * ratio), 0, drawn.width() - 1);
      return drawn.pixelColor(px, std::clamp(static_cast<int>(middle * ratio), 0, drawn.height() - 1));
    };
    const QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    const struct {
      QRect part;
      QColor colour;
    } parts[] = {
        {QRect(0, 0, filled > 0 ? split : 0, bar.rect.height()),
         ReadableOn(drawn_at(inner.left() + filled / 2), option.palette.color(group, QPalette::HighlightedText))},
        {QRect(split, 0, bar.rect.width() - split, bar.rect.height()),
         ReadableOn(drawn_at((split + inner.right()) / 2), option.palette.color(group, QPalette::Text))},
    };
    painter->save();
    painter->translate(place.topLeft());
    painter->setFont(option.font);
    // The whole text is drawn once per part, each time clipped to that part, so a glyph that
    // crosses the split takes both colours.
    for (const auto& [part, colour] : parts) {
      if (part.width() <= 0) continue;
      painter->setClipRect(part);
      painter->setPen(colour);
      painter->drawText(bar.rect, Qt::AlignCenter, text);
    }
    // restore undoes the translate, clip and pen, so the next cell does not inherit them.
    painter->restore();
  }
};

}  // namespace

Text DownloadStateText(const DownloadStatus& s) {
  Text state;
  switch (s.state) {
    case DownloadState::kQueued: state = local_text(u8"等待中"); break;
    case DownloadState::kRunning: state = local_text(u8"下载中"); break;
    case DownloadState::kPaused: state = local_text(u8"已暂停"); break;
    case DownloadState::kCancelled: state = local_text(u8"已取消"); break;
    case DownloadState::kCompleted: state = local_text(u8"已完成"); break;
    case DownloadState::kFailed: state = concat_text({local_text(u8"失败："), FailureText(s)}); break;
  }
  // The state word, then the tag note, then the restart note; an empty note adds nothing.
  return concat_text({state, TagsText(s), RestartText(s.restart)});
}

QString ProgressText(const DownloadStatus& s) {
  if (s.state != DownloadState::kCompleted && s.total <= 0) return {};
  // Integer division rounds down: 999 permille shows "99%", and "100%" appears only at 1000.
  return QString::number(Permille(s) / 10) + QChar(u'%');
}

// The timer is owned by the window. It runs only after showEvent or WatchBatch starts it.
DownloadWindow::DownloadWindow(DownloadEngine& engine) : engine_(engine), timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("DownloadWindow"));
  set_caption(local_text(u8"下载"));
  // Pause and cancel must stay at hand while the cover or listen window is
  // open in dialog mode.
  set_usable_in_dialog_mode(true);
  resize(640, 260);
  CreateControls();
  timer_->setInterval(kRefreshMs);
  connect(timer_, &QTimer::timeout, this, &DownloadWindow::Refresh);
}

void DownloadWindow::CreateControls() {
  // The table starts with no rows; AddRow appends them.
  表格_下载 = new QTableWidget(0, kColumns, this);
  表格_下载->setObjectName(QStringLiteral("表格_下载"));
  表格_下载->setAccessibleName(Q(u8"下载列表"));
  表格_下载->setHorizontalHeaderLabels(
      {Q(u8"名称"), Q(u8"进度"), Q(u8"大小"), Q(u8"速度"), Q(u8"剩余时间"), Q(u8"状态")});
  表格_下载->setSelectionBehavior(QAbstractItemView::SelectRows);
  表格_下载->setSelectionMode(QAbstractItemView::SingleSelection);
  表格_下载->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // One line per row: a long name loses its middle ("【MMD】夏日…示例～.mp4"),
  // where the title's end and the extension stay readable; the tooltip has
  // the whole path.
  表格_下载->setWordWrap(false);
  表格_下载->setTextElideMode(Qt::ElideMiddle);
  // The delegate is parented to the table and paints only the progress column.
  表格_下载->setItemDelegateForColumn(kProgress, new ProgressDelegate(表格_下载));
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

  // Every button starts disabled; UpdateButtons enables them once a row with a known status is
  // selected.
  const auto button = [this](const char* name, std::u8string_view caption) {
    auto* b = new QPushButton(Q(caption), this);
    b->setObjectName(QString::fromUtf8(name));
    b->setEnabled(false);
    return b;
  };
  暂停 = button("暂停", u8"暂停");
  继续 = button("继续", u8"继续");
  取消 = button("取消", u8"取消");
  打开文件夹 = button("打开文件夹", u8"打开文件夹");

  选择框_写入标签 = new QCheckBox(Q(u8"写入标签（标题、UP主、封面）"), this);
  选择框_写入标签->setObjectName(QString::fromUtf8("选择框_写入标签"));
  // The stored choice is read once, here. The toggled handler below writes it back on every
  // change, so the next start shows the same state.
  选择框_写入标签->setChecked(UserSettings().value(kEmbedTagsKey, true).toBool());
  connect(选择框_写入标签, &QCheckBox::toggled, this, [](bool on) { UserSettings().setValue(kEmbedTagsKey, on); });

  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {暂停, 继续, 取消}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(选择框_写入标签);
  buttons->addWidget(打开文件夹);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(表格_下载, 1);
  layout->addLayout(buttons);

  connect(表格_下载, &QTableWidget::itemSelectionChanged, this, &DownloadWindow::UpdateButtons);
  // Each button passes the engine member it calls, and ActOnSelected applies it to the selected
  // download.
  connect(暂停, &QPushButton::clicked, this, [this] { ActOnSelected(&DownloadEngine::Pause); });
  connect(继续, &QPushButton::clicked, this, [this] { ActOnSelected(&DownloadEngine::Resume); });
  connect(取消, &QPushButton::clicked, this, [this] { ActOnSelected(&DownloadEngine::Cancel); });
  connect(打开文件夹, &QPushButton::clicked, this, &DownloadWindow::OpenSelectedFolder);
}

void DownloadWindow::OpenSelectedFolder() {
  const auto s = engine_.Status(Selected());
  // The folder opens only for a completed file. No selection, or an unknown id, gives no status
  // and does nothing.
  if (!s || s->state != DownloadState::kCompleted) return;
  // The path goes through QString to take the absolute parent folder, then back to local 8-bit
  // bytes for open_folder.
  const std::string folder = QFile::encodeName(QFileInfo(PathText(s->request.path)).absolutePath()).toStdString();
  if (open_folder(folder)) return;
  // When no program opens the folder, the path is shown instead so the user can find the file by
  // hand.
  message_box(concat_text({local_text(u8"没有找到能打开文件夹的程序（文件管理器）。文件在这个文件夹里：\r\n"),
                           utf8_to_local(Text::from_bytes(folder))}),
              kButtonsOk);
}

void DownloadWindow::showEvent(QShowEvent* event) {
  // Refreshes before the window appears so the first paint shows current rows rather than waiting
  // a tick.
  Refresh();
  timer_->start();
  Window::showEvent(event);
}

void DownloadWindow::hideEvent(QHideEvent* event) {
  // A batch still going keeps the rows read, for its notification.
  if (batches_.empty()) timer_->stop();
  Window::hideEvent(event);
}

bool DownloadWindow::EmbedTags() const { return 选择框_写入标签->isChecked(); }

// A linear search of rows_. It works because AddRow only appends, so each id keeps the row index
// recorded for it.
DownloadId DownloadWindow::RowDownload(int row) const {
  for (const auto& [id, r] : rows_)
    if (r == row) return id;
  return 0;
}

int DownloadWindow::RowOf(DownloadId id) const {
  const auto it = rows_.find(id);
  // -1 means no row has been added for this id yet.
  return it == rows_.end() ? -1 : it->second;
}

DownloadId DownloadWindow::Selected() const {
  const auto rows = 表格_下载->selectionModel()->selectedRows();
  // The selection is a single row, so the first selected row is the only one.
  return rows.isEmpty() ? 0 : RowDownload(rows.front().row());
}

void DownloadWindow::ActOnSelected(void (DownloadEngine::*action)(DownloadId)) {
  const DownloadId id = Selected();
  if (id == 0) return;
  (engine_.*action)(id);
  // Refreshes at once, so the row and buttons show the new state without waiting for the timer.
  Refresh();
}

void DownloadWindow::WatchBatch(std::vector<DownloadId> batch) {
  // An empty batch is ignored; otherwise it would end at once and report zero files.
  if (batch.empty()) return;
  batches_.push_back(std::move(batch));
  // Starts the timer even while the window is hidden, so the batch's end is noticed.
  timer_->start();
}

void DownloadWindow::Refresh() {
  int added = -1;
  for (const DownloadStatus& s : engine_.Statuses()) {
    auto it = rows_.find(s.id);
    if (it == rows_.end()) {
      AddRow(s);
      it = rows_.find(s.id);
      // Remembers the last new row so the view can scroll to it after the loop.
      added = it->second;
    }
    UpdateRow(it->second, s);
  }
  if (added >= 0) {
    // The view lays new rows out later; laid out now, the scroll reaches them.
    表格_下载->doItemsLayout();
    表格_下载->scrollToItem(表格_下载->item(added, kName));
  }
  UpdateButtons();
  // Runs after every row is updated, so last_ holds this tick's statuses.
  EndBatches();
  // Stops the timer only when nothing needs watching: the window is hidden and no batch remains.
  if (isHidden() && batches_.empty()) timer_->stop();
}

void DownloadWindow::AddRow(const DownloadStatus& s) {
  const int row = 表格_下载->rowCount();
  表格_下载->insertRow(row);
  // Every cell gets an item, so UpdateRow's item() calls never return null.
  for (int c = 0; c < kColumns; ++c) 表格_下载->setItem(row, c, new QTableWidgetItem);
  const QString path = PathText(s.request.path);
  QTableWidgetItem* name = 表格_下载->item(row, kName);
  // The name and tooltip are set once; later updates leave them as they are.
  name->setText(QFileInfo(path).fileName());
  name->setToolTip(path);
  rows_.emplace(s.id, row);
}

void DownloadWindow::UpdateRow(int row, const DownloadStatus& s) {
  QTableWidgetItem* progress = 表格_下载->item(row, kProgress);
  progress->setData(kPermilleRole, Permille(s));
  progress->setText(ProgressText(s));
  QString size = SizeLabel(static_cast<double>(s.bytes));
  // The total is shown only while it is known and the file is not complete: "1.2 MB / 5 MB".
  if (s.total >= 0 && s.state != DownloadState::kCompleted) size += QStringLiteral(" / ") + SizeLabel(static_cast<double>(s.total));
  表格_下载->item(row, kSize)->setText(size);
  const bool running = s.state == DownloadState::kRunning;
  // Speed and time left are blank for any state but running.
  表格_下载->item(row, kSpeed)->setText(running ? SizeLabel(s.bytes_per_second) + QStringLiteral("/s") : QString());
  表格_下载->item(row, kTimeLeft)->setText(running ? TimeLabel(s.seconds_left) : QString());
  表格_下载->item(row, kState)->setText(to_qstring(DownloadStateText(s)));
  // This copy is what UpdateButtons and EndBatches read.
  last_[s.id] = s;
}

void DownloadWindow::EndBatches() {
  for (auto it = batches_.begin(); it != batches_.end();) {
    int completed = 0;
    int failed = 0;
    bool finished = true;
    for (DownloadId id : *it) {
      const auto s = last_.find(id);
      // A download with no status read yet, or one not finished, keeps the whole batch open.
      if (s == last_.end() || !IsFinished(s->second.state)) {
        finished = false;
        break;
      }
      if (s->second.state == DownloadState::kCompleted) ++completed;
      if (s->second.state == DownloadState::kFailed) ++failed;
    }
    if (!finished) {
      ++it;
      continue;
    }
    if (!isActiveWindow()) {
      std::vector<Text> parts = {Text::from_bytes(std::to_string(completed)), local_text(u8" 个文件已下载完成")};
      if (failed > 0)
        parts.insert(parts.end(), {local_text(u8"，"), Text::from_bytes(std::to_string(failed)), local_text(u8" 个失败")});
      // The remainder, neither completed nor failed, is reported as cancelled: 5 ids with 3
      // completed and 1 failed gives 1.
      const int cancelled = static_cast<int>(it->size()) - completed - failed;
      if (cancelled > 0)
        parts.insert(parts.end(),
                     {local_text(u8"，"), Text::from_bytes(std::to_string(cancelled)), local_text(u8" 个已取消")});
      parts.push_back(local_text(u8"。"));
      notify(local_text(u8"下载结束"), Joined(parts));
    }
    // A finished batch is dropped whether or not a notification was shown.
    it = batches_.erase(it);
  }
}

void DownloadWindow::UpdateButtons() {
  const auto it = last_.find(Selected());
  // With no selection or no status, the state falls back to completed only to have a value; any
  // keeps every button disabled.
  const DownloadState state = it == last_.end() ? DownloadState::kCompleted : it->second.state;
  const bool any = it != last_.end();
  暂停->setEnabled(any && CanPause(state));
  // any is tested first, so it->second is read only for an entry that was found.
  继续->setEnabled(any && CanResume(it->second));
  取消->setEnabled(any && !IsFinished(state));
  打开文件夹->setEnabled(any && state == DownloadState::kCompleted);
}

}  // namespace pindrel
