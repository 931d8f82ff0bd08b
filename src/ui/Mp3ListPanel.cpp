/*
 * Shows the MP3 table as a checkable twelve-column list and keeps the rows and table entries in
 * step. Rows come from the add button's file dialog, from dropped files, or all at once from the
 * cache file. Each row stores its record's path bytes, and recordForRow finds the table entry by
 * that path, since shown numbers need not match table positions after deletes. Adding, loading,
 * clicking and deleting move the check mark through checkOnly, and the play actions hand a table
 * index to playEntry.
 */
#include "ui/Mp3ListPanel.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>

#include "library/Mp3FileCache.h"
#include "library/Mp3FileTable.h"
#include "mpeg/Mp3FileInfo.h"
#include "platform/Dialogs.h"
#include "platform/TextDecoding.h"

namespace repetora::ui {
namespace {

// Stored in column 0 of each row, apart from the decoded text shown, so lookups use the record's
// exact path bytes.
constexpr int kPathRole = Qt::UserRole + 1;  // the record's path bytes

// Header texts and pixel widths, one per column, in column order.
const char* const kHeaders[Mp3ListPanel::kColumns] = {
    "序号", "文件名称", "节目名称", "播放速率", "播放时间", "声音模式",
    "采样率", "文件大小", "编码类型", "编码方式", "编码层次", "专集"};
const int kWidths[Mp3ListPanel::kColumns] = {30, 150, 150, 80, 80, 100, 80, 80, 80, 80, 80, 80};

// Base colours of the list; applyColumnColors derives each column's text and background from kText
// and kListBackground.
const QColor kListBackground(30, 96, 246);
const QColor kTextBackground(92, 32, 20);
const QColor kText(255, 255, 0);

// A table value outside its texts shows the last text.
QString pick(std::initializer_list<const char*> texts, int index) {
  // With the four channel-mode texts, index 3 shows the last text, and so do 7 and -1.
  const int n = static_cast<int>(texts.size());
  if (index < 0 || index >= n) index = n - 1;
  return QString::fromUtf8(texts.begin()[index]);
}

// Record bytes go through the platform decoder before they are shown.
QString byteText(std::string_view bytes) {
  return QString::fromStdString(platform::DecodeByteText(bytes));
}

// Keeps shifted colour components within 0 to 255.
int saturate(int v) { return std::clamp(v, 0, 255); }

}  // namespace

Mp3ListPanel::Mp3ListPanel(library::Mp3FileTable& table, platform::Dialogs& dialogs,
                           std::string cachePath, QWidget* parent)
    : QWidget(parent), table_(table), dialogs_(dialogs), cachePath_(std::move(cachePath)) {
  setObjectName("mp3ListPanel");
  setWindowTitle(QStringLiteral("   MP3文件管理"));
  setAcceptDrops(true);

  // Caption strip showing the window title, white on a dark background.
  caption_ = new QLabel(windowTitle(), this);
  caption_->setAutoFillBackground(true);
  QPalette cp = caption_->palette();
  cp.setColor(QPalette::Window, QColor(0, 25, 25));
  cp.setColor(QPalette::WindowText, Qt::white);
  caption_->setPalette(cp);

  list_ = new QTreeWidget(this);
  list_->setColumnCount(kColumns);
  QStringList headers;
  for (const char* h : kHeaders) headers << QString::fromUtf8(h);
  list_->setHeaderLabels(headers);
  for (int c = 0; c < kColumns; ++c) list_->setColumnWidth(c, kWidths[c]);
  list_->setRootIsDecorated(false);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setAllColumnsShowFocus(true);
  // Drops then reach the panel's own dropEvent rather than the list.
  list_->setAcceptDrops(false);
  QPalette lp = list_->palette();
  lp.setColor(QPalette::Base, kListBackground);
  lp.setColor(QPalette::AlternateBase, kTextBackground);
  lp.setColor(QPalette::Text, kText);
  list_->setPalette(lp);
  // The clicked item itself is ignored; both handlers read the list's selection instead.
  connect(list_, &QTreeWidget::itemClicked, this, [this] { singleClick(); });
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { doubleClick(); });

  const struct {
    QStyle::StandardPixmap icon;
    const char* tip;
  } buttons[4] = {{QStyle::SP_DialogOpenButton, "增加MP3文件"},
                  {QStyle::SP_TrashIcon, "删除列表中的MP3文件记录"},
                  {QStyle::SP_MediaPlay, "选择列表中的MP3文件进行播放"},
                  {QStyle::SP_DialogSaveButton, "保存列表中的MP3文件记录"}};
  // The array order fixes which action each button gets below: add, delete, play, save.
  for (int i = 0; i < 4; ++i) {
    buttons_[i] = new QToolButton(this);
    buttons_[i]->setIcon(style()->standardIcon(buttons[i].icon));
    buttons_[i]->setToolTip(QString::fromUtf8(buttons[i].tip));
    buttons_[i]->setAutoRaise(true);
  }
  connect(buttons_[0], &QToolButton::clicked, this, [this] { addWithDialog(); });
  connect(buttons_[1], &QToolButton::clicked, this, [this] { deleteChecked(); });
  connect(buttons_[2], &QToolButton::clicked, this, [this] { playChecked(); });
  connect(buttons_[3], &QToolButton::clicked, this, [this] { save(); });

  // Default file chooser; a cancelled dialog gives an empty string, which addWithDialog ignores.
  chooseFile = [this]() -> std::string {
    const QString file = QFileDialog::getOpenFileName(
        this, QStringLiteral("选择MP3文件"), QString(),
        QStringLiteral("MP3 File (*.MP3 *.mp3);;All files (*)"));
    return file.toStdString();
  };
}

// Puts a 16-pixel caption on top and 24-pixel buttons at the bottom, with the list between and a
// 2-pixel gap. For a height of 200 the list is 158 high, and the buttons sit 28 pixels apart
// starting at x 4.
void Mp3ListPanel::resizeEvent(QResizeEvent*) {
  const int w = width(), h = height();
  const int captionH = 16, buttonH = 24;
  caption_->setGeometry(0, 0, w, captionH);
  list_->setGeometry(0, captionH, w, std::max(0, h - captionH - buttonH - 2));
  for (int i = 0; i < 4; ++i) buttons_[i]->setGeometry(4 + i * 28, h - buttonH, 26, buttonH);
}

void Mp3ListPanel::appendRow(const mpeg::Mp3FileInfo& r, int number, int versionIndex, int vbrKind,
                             int layerIndex) {
  auto* item = new QTreeWidgetItem(list_);
  // Rows start unchecked; the callers decide which row carries the check.
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(0, Qt::Unchecked);
  const std::string_view path = mpeg::RecordText(r.path);
  // These raw path bytes are what recordForRow later matches against the table.
  item->setData(0, kPathRole, QByteArray(path.data(), static_cast<int>(path.size())));
  // number is the table index when the row is made; later deletes do not renumber the shown rows.
  item->setText(0, QString::number(number));
  item->setText(1, byteText(path));
  item->setText(2, byteText(mpeg::RecordText(r.title)));
  item->setText(3, QString::number(r.bitRateScaled));
  item->setText(4, QString::number(r.durationSeconds));
  // channelMode picks the mode text, and out-of-range values show the last one.
  item->setText(5, pick({"立体声", "联合立体声", "双通道", "单通道"}, r.channelMode));
  item->setText(6, QString::number(r.sampleRate));
  item->setText(7, QString::number(r.fileSize));
  item->setText(8, pick({"MPEG1音频编码", "MPEG2音频编码", "MPEG2.5音频编码"}, versionIndex));
  item->setText(9, pick({"CBR(固定速率编码)", "VBR(VBRI)可变速率编码", "VBR(XING)可变速率编码"},
                        vbrKind));
  item->setText(10, pick({"第一层编码", "第二层编码", "第三层编码"}, layerIndex));
  item->setText(11, byteText(mpeg::RecordText(r.album)));
}

// Column c lightens the text by 180 - 15c and darkens the background by 27 + 45(c mod 4): column 3
// gets text (255, 255, 135) on (0, 0, 84). Only rows present now are coloured, so callers run it
// again after adding rows.
void Mp3ListPanel::applyColumnColors() {
  for (int c = 0; c < kColumns; ++c) {
    const int up = 180 - 15 * c, down = 27 + 45 * (c % 4);
    const QColor text(saturate(kText.red() + up), saturate(kText.green() + up),
                      saturate(kText.blue() + up));
    const QColor back(saturate(kListBackground.red() - down),
                      saturate(kListBackground.green() - down),
                      saturate(kListBackground.blue() - down));
    for (int row = 0; row < list_->topLevelItemCount(); ++row) {
      QTreeWidgetItem* item = list_->topLevelItem(row);
      item->setForeground(c, text);
      item->setBackground(c, back);
    }
  }
}

void Mp3ListPanel::loadCache() {
  list_->clear();
  // facts is indexed like the table and supplies each entry's probed coding fields.
  const std::vector<library::ProbedFacts> facts = library::LoadMp3FileCache(cachePath_, table_);
  // Rows are numbered by table position, from 0.
  for (int i = 0; i < table_.count(); ++i)
    appendRow(table_.at(i), i, facts[i].versionIndex, facts[i].vbrKind, facts[i].layerIndex);
  // With entries, colours are applied and the first row is the only one checked; an empty table
  // leaves the list empty.
  if (table_.count() > 0) {
    applyColumnColors();
    checkOnly(0);
  }
}

// A row index with no row, such as -1, unchecks every row.
void Mp3ListPanel::checkOnly(int row) {
  for (int i = 0; i < list_->topLevelItemCount(); ++i)
    list_->topLevelItem(i)->setCheckState(0, i == row ? Qt::Checked : Qt::Unchecked);
}

// Maps a row to a table index through its stored path; a missing row gives -1, otherwise the
// result is the path lookup's answer.
int Mp3ListPanel::recordForRow(int row) const {
  QTreeWidgetItem* item = list_->topLevelItem(row);
  if (!item) return -1;
  const QByteArray path = item->data(0, kPathRole).toByteArray();
  return library::FindEntryByPath(table_, std::string_view(path.constData(), path.size()));
}

// The topmost checked row wins.
int Mp3ListPanel::FindCheckedEntry() const {
  for (int row = 0; row < list_->topLevelItemCount(); ++row)
    if (list_->topLevelItem(row)->checkState(0) == Qt::Checked) return recordForRow(row);
  return -1;
}

void Mp3ListPanel::addFile(const std::string& path) {
  int index = -1;
  // index is read only in the added case, where it holds the new entry's table position.
  switch (library::AddMp3File(table_, path, &index)) {
    case library::AddResult::kDuplicate:
      dialogs_.message("MP3文件已存在", "MP3文件增加");
      return;
    // Nothing is shown when the file is not added.
    case library::AddResult::kNotAdded:
      return;
    case library::AddResult::kAdded:
      break;
  }
  const mpeg::Mp3FileInfo& r = table_.at(index);
  // The new row shows the entry's table index and becomes the only checked row.
  appendRow(r, index, r.versionIndex, r.vbrKind, r.layerIndex);
  checkOnly(list_->topLevelItemCount() - 1);
  applyColumnColors();
}

void Mp3ListPanel::addWithDialog() {
  if (!chooseFile) return;
  const std::string path = chooseFile();
  if (!path.empty()) addFile(path);
}

// Deletes the lowest checked row, found by searching from the bottom, after a yes/no prompt naming
// its decoded path.
void Mp3ListPanel::deleteChecked() {
  int row = list_->topLevelItemCount() - 1;
  while (row >= 0 && list_->topLevelItem(row)->checkState(0) != Qt::Checked) --row;
  if (row < 0) return;
  const int index = recordForRow(row);
  if (index < 0) return;
  const std::string path(mpeg::RecordText(table_.at(index).path));
  if (!dialogs_.askYesNo("确认删除MP3文件" + platform::DecodeByteText(path) + "记录", "MP3记录删除"))
    return;
  // Nothing is removed when no row is checked or its path is not found; otherwise the row goes
  // first, then the table entry.
  delete list_->takeTopLevelItem(row);
  library::RemoveMp3Entry(table_, index);
  // While entries remain, the first row becomes the only checked one.
  if (table_.count() > 0) checkOnly(0);
}

void Mp3ListPanel::save() { library::SaveMp3FileCache(cachePath_, table_); }

void Mp3ListPanel::playChecked() {
  const int index = FindCheckedEntry();
  // Nothing plays without a checked row found in the table and a playEntry handler.
  if (index >= 0 && playEntry) playEntry(index);
}

// The lowest selected row becomes the only checked row; with nothing selected the checks stay as
// they are.
void Mp3ListPanel::singleClick() {
  int last = -1;
  for (int row = 0; row < list_->topLevelItemCount(); ++row)
    if (list_->topLevelItem(row)->isSelected()) last = row;
  if (last >= 0) checkOnly(last);
}

void Mp3ListPanel::doubleClick() {
  int first = -1;
  // The first selected row from the top is checked and played; with no selection a message is
  // shown instead.
  for (int row = 0; row < list_->topLevelItemCount() && first < 0; ++row)
    if (list_->topLevelItem(row)->isSelected()) first = row;
  if (first < 0) {
    dialogs_.message("没有选择MP3文件", "泽乐VE3doraz");
    return;
  }
  checkOnly(first);
  const int index = recordForRow(first);
  if (index >= 0 && playEntry) playEntry(index);
}

void Mp3ListPanel::dragEnterEvent(QDragEnterEvent* event) {
  // Only drags carrying URLs are accepted.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void Mp3ListPanel::dropEvent(QDropEvent* event) {
  for (const QUrl& url : event->mimeData()->urls()) {
    const QString name = url.toLocalFile();
    // The first URL whose local name is longer than one character is added, and the rest are
    // ignored. URLs that are not local files give an empty name and are skipped.
    if (name.size() > 1) {
      event->acceptProposedAction();
      addFile(name.toStdString());
      return;
    }
  }
}

// Gives empty text for a row that does not exist.
QString Mp3ListPanel::cellText(int row, int column) const {
  QTreeWidgetItem* item = list_->topLevelItem(row);
  return item ? item->text(column) : QString();
}

bool Mp3ListPanel::rowChecked(int row) const {
  QTreeWidgetItem* item = list_->topLevelItem(row);
  return item && item->checkState(0) == Qt::Checked;
}

}  // namespace repetora::ui
