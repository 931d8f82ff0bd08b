/*
 * Drives MainWindow through its public hooks under one shared QApplication. Each test gets a fresh
 * data folder and window, whose message boxes, modal dialogs, URL opening and command reports are
 * captured into vectors instead of being shown. Tests call command, send, notify and timerTick
 * directly, then check the captured texts, the controls, the list panel, the level strips and the
 * tray icon. MP3 fixtures come from the analysis folder of the test data.
 */
#include "app/MainWindow.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QMenu>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>

#include "TestPaths.h"
#include "library/Mp3FileCache.h"
#include "library/Mp3FileTable.h"
#include "platform/ControlIds.h"
#include "playback/PlayerContext.h"
#include "ui/LevelStrip.h"
#include "ui/Mp3ListPanel.h"
#include "ui/SelectionSlider.h"
#include "ui/TrayIcon.h"

namespace fs = std::filesystem;

// fontconfig keeps its caches until the process ends; they are not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
using namespace repetora;
using app::MainWindow;

namespace {

// One application for all tests, deleted after the last one.
class ApplicationEnvironment : public ::testing::Environment {
 public:
  // Runs once after the last test, so the QApplication outlives every window the tests create.
  void TearDown() override { app_.reset(); }
  QApplication& get() {
    // argc and argv are static because QApplication keeps referring to them for its whole
    // lifetime.
    static int argc = 1;
    static char name[] = "app_gui_tests";
    static char* argv[] = {name, nullptr};
    // Created on first use, from the first test's SetUp.
    if (!app_) app_ = std::make_unique<QApplication>(argc, argv);
    return *app_;
  }

 private:
  std::unique_ptr<QApplication> app_;
};

// Registered during static initialisation; gtest owns the environment and calls TearDown at the
// end.
ApplicationEnvironment* const environment = static_cast<ApplicationEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment));

QApplication& application() { return environment->get(); }

std::string mp3(const std::string& name) { return test::fixture("analysis/" + name); }

// One captured messageBox call: the window's text, caption and question flag.
struct Message {
  std::string text, caption;
  bool question;
};

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    application();
    // The folder name holds the process id and the test name, so tests and runs do not share data
    // files. REPETORA_DATA_DIR sends the window's files, such as zelocfg.ini, there.
    dir = fs::temp_directory_path() /
          ("repetora-window-" + std::to_string(getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    setenv("REPETORA_DATA_DIR", dir.c_str(), 1);
    window = makeWindow();
  }
  void TearDown() override {
    // The window is destroyed while its data folder and variable still exist.
    window.reset();
    unsetenv("REPETORA_DATA_DIR");
    fs::remove_all(dir);
  }

  std::unique_ptr<MainWindow> makeWindow(const std::string& moduleFolder = {},
                                         bool expectStart = true) {
    MainWindow::Options options;
    // No desktop entries are written by tests.
    options.writeDesktopEntries = false;
    options.moduleFolder = moduleFolder;
    auto w = std::make_unique<MainWindow>(options);
    // Every message box is recorded and answered with answerYes, which a test sets to false to
    // answer No.
    w->messageBox = [this](std::string_view text, std::string_view caption, bool question) {
      messages.push_back({std::string(text), std::string(caption), question});
      return answerYes;
    };
    // Modal dialogs are recorded by title and URLs are only recorded, so nothing blocks or opens.
    w->runModal = [this](QDialog& d) { modals.push_back(d.windowTitle().toStdString()); };
    w->openUrl = [this](const QString& url) { urls.push_back(url.toStdString()); };
    // Each command reports its id and action name here.
    w->commandReached = [this](int id, const char* action) { actions.emplace_back(id, action); };
    // initialise returns false when start-up fails, as with missing modules.
    EXPECT_EQ(w->initialise(), expectStart);
    return w;
  }

  // The last reported action, or empty when none was reported.
  std::string lastAction() const { return actions.empty() ? "" : actions.back().second; }

  fs::path dir;
  std::unique_ptr<MainWindow> window;
  std::vector<Message> messages;
  std::vector<std::string> modals, urls;
  std::vector<std::pair<int, std::string>> actions;
  bool answerYes = true;
};

// Checks the start state: caption, status line, 14-pixel panel font, the config file, the speed
// slider's range and value, the disabled file-play and unit-save controls, and display mode 2.
TEST_F(MainWindowTest, StartsWithCaptionStatusAndControls) {
  EXPECT_EQ(window->windowTitle(), QStringLiteral("泽乐VE3doraz V6.0.1"));
  EXPECT_EQ(window->statusLine(), QStringLiteral("欢迎使用VE3doraz 请选择功能"));
  EXPECT_EQ(window->panelFont().pixelSize(), 14);
  EXPECT_EQ(window->control(controls::kStatusLine)->font().pixelSize(), 14);
  EXPECT_TRUE(messages.empty());
  EXPECT_TRUE(fs::exists(dir / "zelocfg.ini"));
  auto* speed = qobject_cast<QSlider*>(window->control(controls::kSpeedSlider));
  ASSERT_NE(speed, nullptr);
  EXPECT_EQ(speed->minimum(), 13230);
  EXPECT_EQ(speed->maximum(), 66150);
  EXPECT_EQ(speed->value(), 50000);
  EXPECT_EQ(window->controlText(controls::kSpeedText), "50000");
  EXPECT_EQ(window->controlText(controls::kPositionText), QStringLiteral("0秒"));
  EXPECT_EQ(window->getComboSelection(controls::kQualityList), 1);
  EXPECT_FALSE(window->control(controls::kFilePlay)->isEnabled());
  EXPECT_FALSE(window->control(controls::kUnitSave[2])->isEnabled());
  EXPECT_EQ(window->control(controls::kPlay)->toolTip(), QStringLiteral("正常播放MP3文件"));
  EXPECT_EQ(window->displayMode(), 2);

  // With a 0 to 100 range, the band 20 to 40 lies inside it and is stored unchanged.
  window->setSliderRange(controls::kPositionSlider, 0, 100);
  window->setSliderSelection(controls::kPositionSlider, 20, 40);
  auto* position = qobject_cast<ui::SelectionSlider*>(window->control(controls::kPositionSlider));
  ASSERT_NE(position, nullptr);
  EXPECT_EQ(position->selectionStart(), 20);
  EXPECT_EQ(position->selectionEnd(), 40);
  position->grab();  // paints the band

  // Every control sits inside the window; frames hold their controls.
  for (int id : {1000, 1003, 1017, 1022, 1049, 1086, 1087}) {
    // Each listed control must exist and lie wholly inside the window's rect.
    QWidget* c = window->control(id);
    ASSERT_NE(c, nullptr) << id;
    EXPECT_TRUE(window->rect().contains(c->geometry())) << id;
  }
  // Frame 1021 holds the centre of control 1003, which the command table below reports as play.
  EXPECT_TRUE(window->control(1021)->geometry().contains(window->control(1003)->geometry().center()));
  EXPECT_EQ(window->listPanel()->parentWidget(), window->control(1017));
  // The list panel is a child of frame 1017, placed at (3, 17) inside it.
  EXPECT_EQ(window->listPanel()->pos(), QPoint(3, 17));
  EXPECT_EQ(window->listPanel()->windowTitle(), QStringLiteral("   MP3文件管理"));
}

// With an empty module folder, initialise fails and the first message names the missing library.
// The caption and list panel are still set up, and the window ends Accepted.
TEST_F(MainWindowTest, MissingModulesCloseTheWindowAfterTheRemainingSteps) {
  window.reset();
  messages.clear();
  fs::create_directories(dir / "no-modules");
  // expectStart false requires initialise to return false.
  window = makeWindow((dir / "no-modules").string(), false);
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.front().text, "装载动态库zelosoundmix.dll错误");
  // The steps after the failure still ran.
  EXPECT_EQ(window->windowTitle(), QStringLiteral("泽乐VE3doraz V6.0.1"));
  EXPECT_NE(window->listPanel(), nullptr);
  EXPECT_EQ(window->result(), QDialog::Accepted);
}

// Each command id must report itself first with the listed action name. Ids that share an action,
// such as the three layouts, share one name.
TEST_F(MainWindowTest, EveryCommandReachesItsAction) {
  const std::pair<int, const char*> table[] = {
      {16, "system about"},
      {1001, "effects window (later)"},
      {1003, "play"},
      {1004, "stop"},
      {1005, "layout menu"},
      {1008, "repeat menu"},
      {1010, "about"},
      {1012, "spectrum bars (later)"},
      {1013, "spectrum bars (later)"},
      {1014, "display style"},
      {1015, "web site"},
      {1018, "mail"},
      {1023, "restore speed defaults (later)"},
      {1030, "file play (later)"},
      {1031, "unit replay (later)"},
      {1032, "unit replay (later)"},
      {1033, "unit replay (later)"},
      {1034, "unit capture (later)"},
      {1035, "unit capture (later)"},
      {1036, "unit capture (later)"},
      {1043, "select unit for saving"},
      {1046, "select unit for saving"},
      {1049, "select unit for saving"},
      {1050, "clear units (later)"},
      {1060, "quality (later)"},
      {1066, "voice filter (later)"},
      {1073, "noise (later)"},
      {1085, "lyrics (later)"},
      {32775, "sentence repeat (later)"},
      {32776, "sentence repeat (later)"},
      {32777, "sentence repeat (later)"},
      {32784, "about"},
      {32787, "nothing"},
      {32800, "save mp3/wav (later)"},
      {32801, "save mp3/wav (later)"},
      {32802, "save program (later)"},
      {32803, "layout"},
      {32804, "layout"},
      {32805, "layout"},
      {32809, "show"},
      {1006, "hide to tray"},
      {1009, "help"},
      {32783, "help"},
  };
  // Actions are cleared for each id, so front() belongs to this command.
  for (const auto& [id, action] : table) {
    actions.clear();
    window->command(id);
    ASSERT_FALSE(actions.empty()) << id;
    EXPECT_EQ(actions.front().first, id);
    EXPECT_EQ(actions.front().second, action) << id;
  }
  // The last select-unit command was 1049, leaving unit 2 chosen.
  EXPECT_EQ(window->saveUnit(), 2);
  // In table order: 16 opens the titled about dialog, then 1010 and 32784 each open the plain one.
  EXPECT_EQ(modals, (std::vector<std::string>{"关于 repetora", "关于", "关于"}));
  // URLs arrive from 1015, 1018, 1009 and 32783 in that order; the third, from 1009, is the help
  // page.
  ASSERT_EQ(urls.size(), 4u);
  EXPECT_NE(urls[2].find("repetora-help.html"), std::string::npos);
  // Help hides to the tray even without a help document; with no tray host
  // the failure is told and the window stays.
  EXPECT_EQ(messages.back().text, "创建Tray icon 初始化失败");
  EXPECT_EQ(messages.back().caption, "ve3doraz");
  EXPECT_TRUE(window->windowShown());

  // Notifications.
  const std::pair<std::uint32_t, const char*> notes[] = {
      {12, "levels"}, {22, "playback ended"}, {44, "lyric time (later)"},
      {33, "lyric colours (later)"}, {8886, "skin"}, {18885, "transparency (later)"},
      {18887, "transparency (later)"}, {5552, "online update (omitted)"},
  };
  // Each notification goes through send with a zero parameter and must report its action.
  for (const auto& [code, action] : notes) {
    actions.clear();
    window->send(code, 0);
    ASSERT_FALSE(actions.empty()) << code;
    EXPECT_EQ(actions.front().second, action) << code;
  }
  actions.clear();
  // For code 1333999, notify picks the action by its parameter: 3 gives about, 2 the skin window.
  window->notify(1333999, 3);
  EXPECT_EQ(lastAction(), "about");
  window->notify(1333999, 2);
  EXPECT_EQ(lastAction(), "skin window (later)");
}

// Display style steps through 0 to 3 and wraps: four presses from 2 land on 2 again, and two more
// land on 0.
TEST_F(MainWindowTest, DisplayStyleButtonStoresEveryStyle) {
  for (int i = 0; i < 4; ++i) window->command(controls::kDisplayStyle);
  EXPECT_EQ(window->displayMode(), 2);
  window->command(controls::kDisplayStyle);
  window->command(controls::kDisplayStyle);
  EXPECT_EQ(window->displayMode(), 0);
  window.reset();
  window = makeWindow();  // repaired to 1 at start; the display starts in style 2
  EXPECT_EQ(window->displayMode(), 2);
}

// 32803 narrows the window to 318 pixels at full height (mode 1), and 32804 shrinks it to 318 by
// 180. 32805 restores the saved full size, whichever layout it is reached from.
TEST_F(MainWindowTest, Layouts) {
  const QSize full = window->size();
  window->command(32803);
  const QSize playAndReplay = window->size();
  EXPECT_EQ(playAndReplay, QSize(318, full.height()));
  window->command(32803);  // twice in a row changes once
  EXPECT_EQ(window->size(), playAndReplay);
  EXPECT_EQ(window->windowMode(), 1);
  window->command(32804);
  EXPECT_EQ(window->size(), QSize(318, 180));
  window->command(32805);  // from mode 2 back to the full size exactly
  EXPECT_EQ(window->size(), full);
  EXPECT_EQ(window->windowMode(), 0);
  window->command(32804);
  EXPECT_EQ(window->size(), QSize(318, 180));
  window->command(32803);
  EXPECT_EQ(window->size(), QSize(318, full.height()));
  window->command(32805);
  EXPECT_EQ(window->size(), full);
}

// Checks the status line. A handed-over statusText shows on the next tick, and while playing,
// three texts rotate every 6 ticks.
TEST_F(MainWindowTest, StatusHandOverAndRotation) {
  // The entry is added to the table directly, so sessionStarted(0) has a file to describe.
  ASSERT_EQ(window->table().add([] {
    mpeg::Mp3FileInfo f;
    mpeg::SetRecordText(f.path, "/music/a.mp3");
    f.sampleRate = 22050;
    f.channels = 1;
    f.channelMode = 3;
    f.fileSize = 100000;
    f.durationSeconds = 20;
    return f;
  }()), 0);
  auto& context = window->context();
  context.statusText.set("文件结束");
  window->timerTick();
  EXPECT_EQ(window->statusLine(), QStringLiteral("文件结束"));

  context.isPlaying.store(true);
  window->sessionStarted(0);
  std::vector<QString> shown;
  // 18 ticks cover three rotation steps, at ticks 6, 12 and 18; the text may change only on those
  // ticks.
  for (int tick = 1; tick <= 18; ++tick) {
    const QString before = window->statusLine();
    window->timerTick();
    if (window->statusLine() != before) shown.push_back(window->statusLine());
    if (tick % 6 != 0) {
      EXPECT_EQ(window->statusLine(), before) << tick;
    }
  }
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], QStringLiteral("正在播放文件[/music/a.mp3]"));
  EXPECT_EQ(shown[1], QStringLiteral("名称[无] 演唱[无] 专集[无]"));
  // Channel mode 3 gives the single-channel text.
  EXPECT_EQ(shown[2], QStringLiteral("采样率[22050] 通道[1] 单通道"));

  // A handed-over text replaces the rotation for its tick and holds the count.
  for (int tick = 0; tick < 5; ++tick) window->timerTick();
  // Five more ticks bring the count to 23, so the next tick is the one where rotation is due; the
  // handed-over text takes it.
  context.statusText.set("提示");
  window->timerTick();
  EXPECT_EQ(window->statusLine(), QStringLiteral("提示"));
  window->timerTick();
  // The following tick shows the rotation's next text, the file path again after the format text.
  EXPECT_EQ(window->statusLine(), QStringLiteral("正在播放文件[/music/a.mp3]"));

  // Unit replay.
  context.playSource.store(0);
  // With playSource 0, the next rotation step shows the unit 1 replay text instead of the file.
  for (int tick = 0; tick < 6; ++tick) window->timerTick();
  EXPECT_EQ(window->statusLine(), QStringLiteral("正在播放单元1回放的内容"));

  // Position follows the file.
  context.positionFollows.store(true);
  // 50000 bytes of a 100000-byte, 20-second file is half, shown as 10 of 20 seconds.
  context.filePosition.store(50000);
  window->timerTick();
  EXPECT_EQ(window->getSliderPosition(controls::kPositionSlider), 0);  // range not set without a session
  EXPECT_EQ(window->controlText(controls::kPositionText), QStringLiteral("10/20秒"));

  // Choosing a file while playing is refused.
  window->notify(8888, 0);
  // Choosing a file (8888) while isPlaying is set is refused with this message.
  EXPECT_EQ(messages.back().text, "有节目在播放，请先停止播放在选择");
  EXPECT_EQ(messages.back().caption, "VE3doraz");
  // Both flags are reset so teardown sees no playback.
  context.isPlaying.store(false);
  context.playSource.store(-1);
}

// send(12, left << 16 | right) carries both levels, and each strip measures them against its own
// width.
TEST_F(MainWindowTest, LevelStripsGrowFromTheCentre) {
  auto& context = window->context();
  context.isPlaying.store(true);
  ui::LevelStrip* left = window->levelStrip(controls::kLevelLeft);
  ui::LevelStrip* right = window->levelStrip(controls::kLevelRight);
  const int w = left->width(), h = left->height();
  window->send(12, (10000 << 16) | 20000);
  // 10000 of 20000 is half the left strip's width; 20000 fills the right one.
  EXPECT_EQ(left->bar(), w / 2);
  EXPECT_EQ(right->bar(), right->width());
  // Left grows leftwards from the right edge, right rightwards from the left.
  EXPECT_EQ(left->barRect(), QRect(QPoint(w - w / 2, 3), QPoint(w - 1, h - 5)));
  EXPECT_EQ(right->barRect().left(), 0);
  EXPECT_EQ(right->barRect().right(), right->width() - 1);

  // Lower levels keep the peak mark; a negative level draws no bar.
  window->send(12, (2000 << 16) | 0xffff);  // right = -1
  // 2000 gives a tenth of the width, while the peak stays at the earlier half.
  EXPECT_EQ(left->bar(), 2000 * w / 20000);
  EXPECT_EQ(left->peak(), w / 2);
  EXPECT_EQ(left->peakRect().left(), w - w / 2);
  EXPECT_EQ(right->bar(), 0);
  EXPECT_TRUE(right->barRect().isEmpty());
  EXPECT_EQ(right->peak(), right->width());

  // The timer clears both while nothing plays.
  window->timerTick();
  // Still playing, so the peak holds.
  EXPECT_EQ(left->peak(), w / 2);
  context.isPlaying.store(false);
  window->timerTick();
  // Once isPlaying is false, one tick clears both peaks.
  EXPECT_EQ(left->peak(), 0);
  EXPECT_EQ(right->peak(), 0);
}

// Adds three fixtures and checks their texts and the check on the newest row. Then it refuses a
// duplicate, answers a delete with No and then Yes, saves, and reloads into a fresh window.
TEST_F(MainWindowTest, ListAddDeleteSaveReload) {
  ui::Mp3ListPanel* list = window->listPanel();
  const std::string files[] = {mp3("cbr128-44k-joint.mp3"), mp3("id3v1-lame.mp3"),
                               mp3("layer2-48k-192.mp3")};
  for (const auto& f : files) list->addFile(f);
  ASSERT_EQ(window->table().count(), 3);
  ASSERT_EQ(list->list()->topLevelItemCount(), 3);
  // Each add leaves only the new row checked.
  EXPECT_TRUE(list->rowChecked(2));
  EXPECT_FALSE(list->rowChecked(0));
  EXPECT_EQ(list->cellText(1, 2), QStringLiteral("Lame Title"));
  EXPECT_EQ(list->cellText(2, 8), QStringLiteral("MPEG1音频编码"));
  EXPECT_EQ(list->cellText(2, 10), QStringLiteral("第二层编码"));
  EXPECT_EQ(list->cellText(0, 9), QStringLiteral("CBR(固定速率编码)"));
  EXPECT_EQ(list->FindCheckedEntry(), 2);

  // Adding the same path again is refused with a message and creates no entry.
  list->addFile(files[0]);
  EXPECT_EQ(messages.back().text, "MP3文件已存在");
  EXPECT_EQ(messages.back().caption, "MP3文件增加");
  EXPECT_EQ(window->table().count(), 3);

  // Deleting asks; No keeps the entry.
  answerYes = false;
  // Row 0 becomes the only checked row, so deleteChecked, searching from the bottom, picks it.
  list->list()->topLevelItem(0)->setCheckState(0, Qt::Checked);
  list->list()->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
  list->deleteChecked();
  EXPECT_EQ(window->table().count(), 3);
  // The prompt carries the fixture path decoded from the record bytes.
  EXPECT_EQ(messages.back().text, "确认删除MP3文件" + files[0] + "记录");
  EXPECT_EQ(messages.back().caption, "MP3记录删除");
  answerYes = true;
  list->deleteChecked();
  ASSERT_EQ(window->table().count(), 2);
  ASSERT_EQ(list->list()->topLevelItemCount(), 2);
  // Index texts are not renumbered; table positions are.
  EXPECT_EQ(list->cellText(0, 0), "1");
  // The shown numbers keep their old values after the delete.
  EXPECT_EQ(list->cellText(1, 0), "2");
  // After the delete, the first row is checked again.
  EXPECT_TRUE(list->rowChecked(0));
  EXPECT_EQ(list->FindCheckedEntry(), 0);

  list->save();
  window.reset();
  // The new window reads the saved cache: rows are numbered from 0 again and the first is checked.
  window = makeWindow();
  list = window->listPanel();
  ASSERT_EQ(list->list()->topLevelItemCount(), 2);
  EXPECT_EQ(list->cellText(0, 0), "0");
  EXPECT_EQ(list->cellText(1, 0), "1");
  EXPECT_EQ(list->cellText(0, 1).toStdString(), files[1]);
  EXPECT_EQ(list->cellText(1, 1).toStdString(), files[2]);
  EXPECT_TRUE(list->rowChecked(0));
  EXPECT_FALSE(list->rowChecked(1));
}

// A double-click with nothing selected shows a message, and a single click checks the selected
// row. playChecked and doubleClick then both hand entry 0 to playEntry.
TEST_F(MainWindowTest, ListClicksFollowTheSelection) {
  ui::Mp3ListPanel* list = window->listPanel();
  list->doubleClick();
  EXPECT_EQ(messages.back().text, "没有选择MP3文件");
  EXPECT_EQ(messages.back().caption, "泽乐VE3doraz");
  list->addFile(mp3("cbr128-44k-joint.mp3"));
  list->addFile(mp3("id3v1-lame.mp3"));
  ASSERT_EQ(list->list()->topLevelItemCount(), 2) << "fixtures missing: run scripts/make-fixtures.sh";
  list->list()->topLevelItem(0)->setSelected(true);
  list->singleClick();
  EXPECT_TRUE(list->rowChecked(0));
  EXPECT_FALSE(list->rowChecked(1));

  std::vector<int> played;
  // playEntry is set only now, so the earlier clicks played nothing.
  list->playEntry = [&](int e) { played.push_back(e); };
  list->playChecked();
  list->doubleClick();
  EXPECT_EQ(played, (std::vector<int>{0, 0}));
}

// Drops go through real drag-enter and drop events. Only the first local file is added, and
// dropping it again gets the duplicate message.
TEST_F(MainWindowTest, DroppedFilesAreAdded) {
  ui::Mp3ListPanel* list = window->listPanel();
  auto drop = [&](const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list, &enter);
    // The enter event is accepted because the data carries URLs.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(list, &event);
  };
  // Only the first name is taken.
  drop({QUrl::fromLocalFile(QString::fromStdString(mp3("cbr128-44k-joint.mp3"))),
        QUrl::fromLocalFile(QString::fromStdString(mp3("id3v1-lame.mp3")))});
  // Of the two dropped files, only the first reached the table.
  ASSERT_EQ(window->table().count(), 1);
  EXPECT_EQ(list->cellText(0, 1).toStdString(), mp3("cbr128-44k-joint.mp3"));
  drop({QUrl::fromLocalFile(QString::fromStdString(mp3("cbr128-44k-joint.mp3")))});
  EXPECT_EQ(messages.back().text, "MP3文件已存在");
  EXPECT_EQ(window->table().count(), 1);
}

// With two files in the list, send(8888, 1) reports choose and then play, and entry 1 becomes
// current.
TEST_F(MainWindowTest, ChoosingAFileMakesItCurrentAndPlays) {
  ui::Mp3ListPanel* list = window->listPanel();
  list->addFile(mp3("cbr128-44k-joint.mp3"));
  list->addFile(mp3("cbr64-32k-mono.mp3"));
  actions.clear();
  window->send(8888, 1);
  ASSERT_GE(actions.size(), 2u);
  EXPECT_EQ(actions[0].second, "choose file");
  EXPECT_EQ(actions[1].second, "play");
  EXPECT_EQ(window->currentFile(), 1);
  EXPECT_TRUE(window->getCheck(controls::kFilePlay));  // another format: units emptied
  // Stops the session started by the choice.
  window->command(controls::kStop);
}

// Hiding to the tray hides the window and adds one icon, and double-clicks toggle the window while
// the icon stays. 32809 shows the window again, and the tray menu's items and title are checked
// last.
TEST_F(MainWindowTest, TrayHideShowAndToggle) {
  window->show();
  // Forces a tray host so that adding the icon succeeds.
  window->tray()->trayAvailable = [] { return true; };
  window->command(controls::kHideToTray);
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->windowShown());
  EXPECT_TRUE(window->tray()->added());
  window->command(32783);  // help while hidden: still one icon
  EXPECT_TRUE(window->tray()->added());
  // Help while hidden adds the icon anew, and only one QSystemTrayIcon child remains.
  EXPECT_EQ(window->tray()->findChildren<QSystemTrayIcon*>().size(), 1u);
  window->tray()->onDoubleClick();
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->windowShown());
  EXPECT_TRUE(window->tray()->added());  // the icon stays
  window->tray()->onDoubleClick();
  EXPECT_FALSE(window->isVisible());
  window->command(32809);
  EXPECT_TRUE(window->isVisible());

  QMenu* menu = window->trayMenu();
  QStringList items;
  // Separators are listed as "-".
  for (QAction* a : menu->actions()) items << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(items.join(','), QStringLiteral("显示,-,播放,停止,-,退出,-,帮助"));
  EXPECT_EQ(menu->title(), "ve3doraz");
}

// Exit ends the session, accepts the window and clears isPlaying. Afterwards, send returns false
// and choosing a file changes nothing.
TEST_F(MainWindowTest, ExitStopsEverything) {
  window->listPanel()->addFile(mp3("cbr128-44k-joint.mp3"));
  window->command(controls::kPlay);
  window->command(controls::kExit);
  EXPECT_EQ(window->session(), nullptr);
  EXPECT_EQ(window->result(), QDialog::Accepted);
  EXPECT_FALSE(window->context().isPlaying.load());
  // A sender after the window went away is released at once.
  EXPECT_FALSE(window->send(12, 0));
  // With the window gone, the choice leaves the current file at 0.
  window->notify(8888, 0);  // nothing left to choose with
  EXPECT_EQ(window->currentFile(), 0);
}

// reject ends the session just as Exit does, but the result is Rejected.
TEST_F(MainWindowTest, EscapeStopsAndJoinsToo) {
  window->listPanel()->addFile(mp3("cbr128-44k-joint.mp3"));
  window->command(controls::kPlay);
  static_cast<QDialog*>(window.get())->reject();  // what Esc does
  EXPECT_EQ(window->session(), nullptr);
  EXPECT_EQ(window->result(), QDialog::Rejected);
}

}  // namespace
