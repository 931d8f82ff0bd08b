#pragma once
#include <QWidget>
#include <functional>
#include <string>

class QTreeWidget;
class QTreeWidgetItem;
class QToolButton;
class QLabel;

namespace repetora::library {
class Mp3FileTable;
struct ProbedFacts;
}  // namespace repetora::library
namespace repetora::mpeg {
struct Mp3FileInfo;
}
namespace repetora::platform {
class Dialogs;
}

namespace repetora::ui {

// The media library's child window "   MP3文件管理": a checkable list of the
// table's entries with add, delete, play and save buttons. It keeps the list
// rows and the table in step; the rows are matched to records by path.
class Mp3ListPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kColumns = 12;

  Mp3ListPanel(library::Mp3FileTable& table, platform::Dialogs& dialogs, std::string cachePath,
               QWidget* parent = nullptr);

  // Fills the table and the rows from the cache file.
  void loadCache();

  // The table index of the first checked row, or -1.
  int FindCheckedEntry() const;

  // The buttons' actions.
  void addFile(const std::string& path);
  void addWithDialog();
  void deleteChecked();
  void save();
  void playChecked();
  // Mouse on the list.
  void singleClick();
  void doubleClick();

  // PlayListEntryMessage: asks the main window to play a table entry.
  std::function<void(int)> playEntry;
  // The Open dialog; replaced by tests. Returns "" when cancelled.
  std::function<std::string()> chooseFile;

  QTreeWidget* list() const { return list_; }
  QToolButton* addButton() const { return buttons_[0]; }
  QToolButton* deleteButton() const { return buttons_[1]; }
  QToolButton* playButton() const { return buttons_[2]; }
  QToolButton* saveButton() const { return buttons_[3]; }
  // A row's texts, for tests and the window's refresh.
  QString cellText(int row, int column) const;
  bool rowChecked(int row) const;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void appendRow(const mpeg::Mp3FileInfo& record, int number, int versionIndex, int vbrKind,
                 int layerIndex);
  void checkOnly(int row);
  void applyColumnColors();
  int recordForRow(int row) const;

  library::Mp3FileTable& table_;
  platform::Dialogs& dialogs_;
  std::string cachePath_;
  QLabel* caption_;
  QTreeWidget* list_;
  QToolButton* buttons_[4];
};

}  // namespace repetora::ui
