/*
 * The main dialog of the player, with a fixed size. Its widgets are built from the kControls
 * table: sizes in dialog units are converted with the window font, and every widget is kept in
 * controls_ under its numeric id. Buttons, menus, check boxes and the combo box all go to
 * command(), while sliders go to sliderTracked and sliderReleased. Engine notifications come
 * through mailbox_, whose wakeup posts a queued dispatch, and are handled by notify() on the
 * window thread. Setters called by engine threads hop to the window thread through
 * runOnWindowThread. initialise() must run after construction; the 250 ms timer keeps status,
 * position and banner current; shutdownEngine tears everything down in order and runs at most
 * once.
 */
#include "app/MainWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdio>

#include "app/DesktopEntries.h"
#include "app/StartupChecks.h"
#include "app/StatusRotation.h"
#include "library/Mp3FileCache.h"
#include "library/Mp3FileTable.h"
#include "modules/CompanionModules.h"
#include "platform/ControlIds.h"
#include "platform/ProgramFolder.h"
#include "platform/audio/SoundDevice.h"
#include "playback/MainNotifyMessage.h"
#include "playback/PlaySession.h"
#include "playback/PlayerContext.h"
#include "playback/RepeatUnit.h"
#include "playback/StreamingBuffer.h"
#include "ui/AppIcon.h"
#include "ui/DialogUnits.h"
#include "ui/LevelStrip.h"
#include "ui/Mp3ListPanel.h"
#include "ui/SelectionSlider.h"
#include "ui/TrayIcon.h"

namespace repetora::app {
namespace id = controls;
namespace {

// With the modulo-6 test in timerTick, the rotating status line changes every 6 ticks, that is
// every 1.5 s.
constexpr int kTimerInterval = 250;
constexpr const char* kWebSite = "https://repetora.example.org/";
constexpr const char* kMailAddress = "mailto:support@repetora.example.org";
// The help page is looked up in the program folder by showHelp.
constexpr const char* kHelpFileName = "repetora-help.html";

// Picks the widget class that createControls builds for a spec.
enum class Kind {
  kGroup,        // group frame
  kFrame,        // static frame
  kButton,       // skinned bitmap button
  kMenuButton,   // bitmap button that opens its menu
  kTextButton,   // push button with a caption
  kTextMenuButton,
  kStatic,
  kSlider,
  kCombo,
  kPushCheck,
  kCheck,
  kProgress,
  kLevelLeft,
  kLevelRight,
};

// One row of the control table. id becomes the key in controls_ and the widget's object name; x,
// y, w and h are in dialog units of the window font.
struct ControlSpec {
  int id;
  Kind kind;
  const char* text;
  int x, y, w, h;
};

// Position and size in dialog units.
const ControlSpec kControls[] = {
    {1021, Kind::kGroup, "", 2, 8, 194, 23},
    {1064, Kind::kFrame, "", 201, 2, 182, 70},
    {1061, Kind::kFrame, "", 2, 122, 194, 41},
    {1045, Kind::kGroup, "", 2, 164, 193, 28},
    {1017, Kind::kGroup, "", 200, 79, 183, 191},
    {1003, Kind::kButton, "", 16, 10, 23, 20},
    {1008, Kind::kMenuButton, "", 40, 10, 23, 20},
    {1004, Kind::kButton, "", 63, 10, 23, 20},
    {1001, Kind::kButton, "", 86, 10, 23, 20},
    {1006, Kind::kButton, "", 110, 10, 22, 20},
    {1005, Kind::kMenuButton, "", 132, 10, 23, 20},
    {1000, Kind::kButton, "", 155, 10, 23, 20},
    {1089, Kind::kStatic, "", 11, 2, 175, 8},
    {1022, Kind::kStatic, "", 13, 30, 172, 12},
    {1078, Kind::kStatic, "播放进度", 2, 44, 43, 9},
    {1044, Kind::kStatic, "0秒", 46, 44, 44, 10},
    {1051, Kind::kSlider, "", 89, 43, 102, 12},
    {1059, Kind::kStatic, "变速调节", 2, 55, 43, 9},
    {1058, Kind::kStatic, "平衡调节", 2, 67, 43, 9},
    {1057, Kind::kStatic, "音量调节", 2, 79, 43, 9},
    {1025, Kind::kStatic, "", 46, 56, 30, 9},
    {1020, Kind::kStatic, "", 46, 68, 30, 9},
    {1026, Kind::kStatic, "", 46, 80, 30, 9},
    {1019, Kind::kSlider, "", 85, 55, 47, 12},
    {1027, Kind::kSlider, "", 85, 67, 47, 12},
    {1028, Kind::kSlider, "", 85, 79, 47, 11},
    {1079, Kind::kStatic, "慢", 77, 56, 8, 9},
    {1082, Kind::kStatic, "快", 133, 56, 8, 9},
    {1080, Kind::kStatic, "左", 77, 68, 8, 9},
    {1083, Kind::kStatic, "右", 133, 68, 8, 9},
    {1081, Kind::kStatic, "小", 77, 80, 8, 9},
    {1084, Kind::kStatic, "大", 133, 80, 8, 9},
    {1060, Kind::kCombo, "", 143, 54, 51, 72},
    {1085, Kind::kPushCheck, "歌词显示", 143, 74, 50, 12},
    {1073, Kind::kCheck, "增加噪音", 5, 99, 48, 10},
    {1075, Kind::kStatic, "噪音类型", 58, 100, 36, 9},
    {1076, Kind::kStatic, "噪音大小", 128, 100, 36, 9},
    {1077, Kind::kSlider, "", 96, 99, 30, 11},
    {1074, Kind::kSlider, "", 164, 98, 30, 11},
    {1066, Kind::kCheck, "人声过滤", 5, 111, 48, 10},
    {1069, Kind::kStatic, "范围", 58, 111, 17, 9},
    {1071, Kind::kStatic, "强度", 128, 111, 17, 9},
    {1070, Kind::kStatic, "200", 75, 111, 20, 9},
    {1072, Kind::kStatic, "6", 146, 111, 17, 9},
    {1067, Kind::kSlider, "", 96, 110, 30, 11},
    {1068, Kind::kSlider, "", 164, 110, 30, 11},
    {1009, Kind::kButton, "", 7, 167, 21, 22},
    {1010, Kind::kButton, "", 30, 167, 21, 22},
    {1015, Kind::kButton, "", 52, 167, 21, 22},
    {1018, Kind::kButton, "", 73, 167, 21, 22},
    {1030, Kind::kTextButton, "文件  播放", 4, 196, 65, 17},
    {1050, Kind::kTextButton, "清除单元", 70, 196, 60, 17},
    {1048, Kind::kCheck, "提取从头开始", 131, 195, 63, 10},
    {1047, Kind::kCheck, "回放从头开始", 131, 205, 63, 10},
    {1031, Kind::kTextButton, "音频单元1  回放", 4, 218, 65, 15},
    {1032, Kind::kTextButton, "音频单元2  回放", 4, 237, 65, 15},
    {1033, Kind::kTextButton, "音频单元3  回放", 4, 255, 65, 15},
    {1034, Kind::kTextButton, "提取", 70, 218, 38, 15},
    {1035, Kind::kTextButton, "提取", 70, 237, 38, 15},
    {1036, Kind::kTextButton, "提取", 70, 255, 38, 15},
    {1043, Kind::kTextMenuButton, "保存", 109, 218, 35, 15},
    {1046, Kind::kTextMenuButton, "保存", 109, 237, 35, 15},
    {1049, Kind::kTextMenuButton, "保存", 109, 255, 35, 15},
    {1037, Kind::kProgress, "", 147, 219, 48, 6},
    {1038, Kind::kProgress, "", 147, 238, 48, 6},
    {1039, Kind::kProgress, "", 147, 256, 48, 6},
    {1040, Kind::kStatic, "0秒", 147, 226, 48, 8},
    {1041, Kind::kStatic, "0秒", 147, 245, 48, 8},
    {1042, Kind::kStatic, "0秒", 147, 262, 48, 8},
    {1014, Kind::kButton, "", 206, 7, 24, 24},
    {1023, Kind::kButton, "", 205, 32, 24, 24},
    {1016, Kind::kStatic, "", 232, 8, 118, 47},
    {1012, Kind::kButton, "", 352, 7, 24, 24},
    {1013, Kind::kButton, "", 352, 32, 24, 24},
    {1086, Kind::kLevelLeft, "", 206, 59, 83, 10},
    {1087, Kind::kLevelRight, "", 291, 59, 83, 10},
};

// Looked up by control id in createControls; ids with no entry get no tooltip.
const std::map<int, const char*> kTooltips = {
    {1000, "退出应用程序"},
    {1001, "泽乐音效器显示/隐藏切换"},
    {1003, "正常播放MP3文件"},
    {1004, "停止播放MP3"},
    {1005, "循环切换改变窗口显示大小的不同方式"},
    {1006, "隐藏窗口"},
    {1008, "重复逐句播放MP3"},
    {1009, "泽乐VU3zodev帮助"},
    {1010, "关于泽乐VU3zodev"},
    {1012, "减少频谱显示精度"},
    {1013, "增加频谱显示精度"},
    {1014, "改变频谱显示模式"},
    {1019, "请通过滑动条拖动选择音频播放变速不变调频率"},
    {1023, "恢复缺省值"},
    {1027, "请通过滑动条拖动选择左右声道平衡大小"},
    {1028, "请通过滑动条拖动选择播放声音大小"},
    {1030, "mp3文件的播放"},
    {1031, "音频单元1的播放"},
    {1032, "音频单元2的播放"},
    {1033, "音频单元3的播放"},
    {1034, "提取/停止复读内容单元1"},
    {1035, "提取/停止复读内容单元2"},
    {1036, "提取/停止复读内容单元3"},
    {1043, "保存复读内容1成MP3/WAV/EXE"},
    {1046, "保存复读内容2成MP3/WAV/EXE"},
    {1049, "保存复读内容3成MP3/WAV/EXE"},
    {1050, "清除单元复读内容"},
    {1051, "请通过滑动条拖动选择需播放的MP3文件位置"},
    {1060, "请通过下拉框选择变速不变调调整音频效果"},
    {1066, "选择是否过滤声音中人的声音"},
    {1073, "选择是否在声音中增加噪音"},
    {1085, "歌词与波形显示相互切换"},
};

// The pictures of the bitmap buttons.
const std::map<int, QStyle::StandardPixmap> kButtonIcons = {
    {1003, QStyle::SP_MediaPlay},         {1008, QStyle::SP_BrowserReload},
    {1004, QStyle::SP_MediaStop},         {1001, QStyle::SP_MediaVolume},
    {1006, QStyle::SP_TitleBarMinButton}, {1005, QStyle::SP_TitleBarNormalButton},
    {1000, QStyle::SP_DialogCloseButton}, {1009, QStyle::SP_DialogHelpButton},
    {1010, QStyle::SP_MessageBoxInformation}, {1015, QStyle::SP_DirHomeIcon},
    {1018, QStyle::SP_FileDialogContentsView}, {1014, QStyle::SP_FileDialogDetailedView},
    {1023, QStyle::SP_DialogResetButton}, {1012, QStyle::SP_ArrowLeft},
    {1013, QStyle::SP_ArrowRight},
};

// 16 x 16 pictures of the menu items.
const std::map<int, QStyle::StandardPixmap> kMenuIcons = {
    {32809, QStyle::SP_TitleBarMaxButton}, {1003, QStyle::SP_MediaPlay},
    {1004, QStyle::SP_MediaStop},          {1000, QStyle::SP_DialogCloseButton},
    {32783, QStyle::SP_DialogHelpButton},  {32784, QStyle::SP_MessageBoxInformation},
    {32787, QStyle::SP_DialogHelpButton},  {32775, QStyle::SP_MediaSeekForward},
    {32776, QStyle::SP_MediaSeekForward},  {32777, QStyle::SP_MediaSeekForward},
    {32800, QStyle::SP_DialogSaveButton},  {32801, QStyle::SP_DialogSaveButton},
    {32802, QStyle::SP_DialogSaveButton},  {32803, QStyle::SP_TitleBarNormalButton},
    {32804, QStyle::SP_TitleBarMinButton}, {32805, QStyle::SP_TitleBarMaxButton},
};

QColor qcolor(Rgb c) { return QColor(c.r, c.g, c.b); }

// Uses the view's explicit length, so the text does not need to end in a null byte.
QString qs(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// While nothing plays, animateBanner rotates this text in the spectrum view, one character per
// timer tick.
const char* const kBanner =
    "泽乐VE3doraz  语言学习复读机  变速不变调  逐句重复  音频单元  歌词同步显示  ";

}  // namespace

MainWindow::MainWindow(Options options, QWidget* parent)
    : QDialog(parent),
      options_(std::move(options)),
      context_(std::make_unique<playback::PlayerContext>()),
      table_(std::make_unique<library::Mp3FileTable>()),
      mailbox_([this](std::uint32_t code, std::intptr_t value) { notify(code, value); }) {
  // The wakeup may be called from any thread. The queued invoke makes the mailbox's dispatch, and
  // so notify(), run on the window's thread.
  mailbox_.setWakeup([this] {
    QMetaObject::invokeMethod(this, [this] { mailbox_.dispatch(); }, Qt::QueuedConnection);
  });
  // Answers true only for Yes when a question is asked; an information box always returns true.
  // The message box, modal run and URL opening are held in replaceable members, and the rest of
  // the class calls them instead of Qt directly.
  messageBox = [this](std::string_view text, std::string_view caption, bool question) {
    if (question)
      return QMessageBox::question(this, qs(caption), qs(text),
                                   QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    QMessageBox::information(this, qs(caption), qs(text));
    return true;
  };
  runModal = [](QDialog& d) { d.exec(); };
  openUrl = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };

  setFont(ui::DialogFont());
  // The window is fixed at 397 x 287 dialog units in pixels of the dialog font; changeLayout later
  // changes this fixed size by dx_ and dy_.
  const QSize du = ui::DialogUnitsToPixels(font(), QRect(0, 0, 397, 287)).size();
  resize(du);
  setFixedSize(du);
  setWindowIcon(ui::AppIcon());
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  createControls();
  createMenus();
}

// shutdownEngine returns at once if an exit path already ran it.
MainWindow::~MainWindow() { shutdownEngine(); }

// ---------------------------------------------------------------------------
// Start-up

void MainWindow::closeDuringStart() {
  // Start-up is not cut short: the remaining steps of initialise still run, and startFailed_ makes
  // it return false at the end.
  startFailed_ = true;
  done(QDialog::Accepted);
}

bool MainWindow::initialise() {
  // 1. The system menu's about item: the window's context menu here.
  auto* separator = new QAction(this);
  separator->setSeparator(true);
  auto* aboutItem = new QAction(QStringLiteral("关于 repetora(&A)..."), this);
  // 16 is the command that command() maps to the system about box.
  connect(aboutItem, &QAction::triggered, this, [this] { command(16); });
  addAction(separator);
  addAction(aboutItem);
  setContextMenuPolicy(Qt::ActionsContextMenu);

  // 2. Sound card.
  {
    // The device only probes for a sound card and is destroyed at the end of the block. Only
    // kSoundNoDevice ends start-up; any other result lets it go on.
    std::unique_ptr<platform::SoundDevice> device;
    if (platform::SoundDevice::create(platform::PcmFormat::make(2, 44100, 16), &device) ==
        platform::kSoundNoDevice) {
      message(kNoSoundCardText, "");
      closeDuringStart();
    }
  }
  // 3. Sound platform version.
  const DirectXRegistry registry = ReadDirectXRegistry();
  if (const auto found = DirectXTooOld(registry.keyFound, registry.version)) {
    message(DirectXMessage(*found), "");
    closeDuringStart();
  }
  // 4. Settings; 5. the skin.
  settings_ = Settings::load(platform::dataFile(Settings::kFileName));
  displayMode_ = settings_.displayMode;
  applySkin();
  // 6. Companion modules.
  modules_ = std::make_unique<modules::CompanionModules>(this, options_.moduleFolder);
  // begin() is called only after load() succeeded; a failed load ends start-up.
  if (modules_->load())
    modules_->begin();
  else
    closeDuringStart();
  // 7. The window fonts.
  panelFont_ = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  panelFont_.setPixelSize(14);
  controls_.at(id::kStatusLine)->setFont(panelFont_);
  // 8. The file list inside frame 1017.
  QWidget* host = controls_.at(id::kFileListHost);
  // The list panel is a child of the frame and sits 3 px from its left, right and bottom edges and
  // 17 px below its top, computed from the frame's size at this point.
  listPanel_ = new ui::Mp3ListPanel(*table_, *this, platform::dataFile(library::kMp3CacheFileName), host);
  listPanel_->setGeometry(3, 17, host->width() - 6, host->height() - 20);
  // Choosing an entry goes through the mailbox as code 8888, so chooseFile always runs from
  // notify() on the window thread.
  listPanel_->playEntry = [this](int entry) { send(8888, entry); };
  listPanel_->loadCache();
  listPanel_->show();
  // 9. Caption and status.
  setWindowTitle(qs(kProgramName) + ' ' + qs(kVersionText));
  setStatus(QStringLiteral("欢迎使用VE3doraz 请选择功能"));
  // 11. Sliders and the quality list.
  setSliderRange(id::kSpeedSlider, 13230, 66150);
  setSliderPosition(id::kSpeedSlider, 50000);
  setText(id::kSpeedText, "50000");
  setSliderRange(id::kBalanceSlider, -10000, 10000);
  setSliderPosition(id::kBalanceSlider, 0);
  setText(id::kBalanceText, "0");
  // The balance and volume slider values are passed unchanged to the buffer's setPan and setVolume
  // in sliderTracked.
  setSliderRange(id::kVolumeSlider, -5000, 0);
  setSliderPosition(id::kVolumeSlider, 0);
  setText(id::kVolumeText, "0");
  // The position slider starts with an empty range, 0 to 0.
  setSliderRange(id::kPositionSlider, 0, 0);
  setSliderPosition(id::kPositionSlider, 0);
  setText(id::kPositionText, "0秒");
  setSliderRange(id::kNoiseLevelSlider, 0, 100);
  setSliderPosition(id::kNoiseLevelSlider, 50);
  setSliderRange(id::kNoiseTypeSlider, 0, 6);
  setSliderPosition(id::kNoiseTypeSlider, 3);
  setSliderRange(id::kVoiceRangeSlider, 0, 1000);
  setSliderPosition(id::kVoiceRangeSlider, 200);
  setSliderRange(id::kVoiceStrengthSlider, 0, 20);
  setSliderPosition(id::kVoiceStrengthSlider, 6);
  setText(id::kVoiceRangeText, "200");
  setText(id::kVoiceStrengthText, "6");
  // Index 1 selects the middle one of the three quality entries.
  setComboSelection(id::kQualityList, 1);
  // 12. Unit controls and buffers.
  for (int k = 0; k < 3; ++k) {
    setProgressRange(id::kUnitProgress[k], 0, 1000);
    setProgress(id::kUnitProgress[k], 0);
    setText(id::kUnitTime[k], "0秒");
    enable(id::kUnitReplay[k], false);
    enable(id::kUnitCapture[k], false);
    enable(id::kUnitSave[k], false);
  }
  enable(id::kFilePlay, false);
  enable(id::kClearUnits, false);
  units_ = std::make_unique<playback::UnitBuffers>();
  // A failed buffer allocation is reported as out of memory and ends start-up.
  if (!units_->allAllocated()) {
    message(kOutOfMemoryText, "");
    closeDuringStart();
  }
  // Both sources are marked as none before the session is built on this context.
  context_->captureTarget.store(playback::kPlaySourceNone, std::memory_order_relaxed);
  context_->playSource.store(playback::kPlaySourceNone, std::memory_order_relaxed);
  session_ = std::make_unique<playback::PlaySession>(*context_, *units_, *table_, modules_.get(),
                                                     *this);
  // 13. Layout deltas, from the window's own size.
  dx_ = width() - 318;
  dy_ = height() - 180;
  // 15. Status timer.
  uiTimer_ = new QTimer(this);
  uiTimer_->setInterval(kTimerInterval);
  connect(uiTimer_, &QTimer::timeout, this, [this] { timerTick(); });
  // The timer starts only after the session and units exist, since timerTick reads the context and
  // the file table.
  uiTimer_->start();
  // 16. Desktop entries; 17. the update program's leftovers.
  if (options_.writeDesktopEntries)
    WriteDesktopEntries(platform::programFolder() + "/repetora", kWebSite);
  RemoveUpdateLeftovers();
  return !startFailed_;
}

void MainWindow::createControls() {
  for (const ControlSpec& c : kControls) {
    // Every rectangle is converted with the current font, so setFont in the constructor must come
    // before this call.
    const QRect r = ui::DialogUnitsToPixels(font(), QRect(c.x, c.y, c.w, c.h));
    QWidget* w = nullptr;
    const QString text = QString::fromUtf8(c.text);
    switch (c.kind) {
      case Kind::kGroup:
        w = new QGroupBox(this);
        break;
      case Kind::kFrame: {
        auto* f = new QFrame(this);
        f->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        w = f;
        break;
      }
      case Kind::kButton:
      case Kind::kMenuButton: {
        auto* b = new QToolButton(this);
        b->setIcon(style()->standardIcon(kButtonIcons.at(c.id)));
        b->setAutoRaise(false);
        // Menu buttons get no clicked handler; their command comes from the pressed connection
        // made in createMenus.
        if (c.kind == Kind::kMenuButton) b->setPopupMode(QToolButton::InstantPopup);
        else connect(b, &QToolButton::clicked, this, [this, id = c.id] { command(id); });
        w = b;
        break;
      }
      case Kind::kTextButton: {
        auto* b = new QPushButton(text, this);
        // Only the file-play button is checkable, so setCheck can show its state.
        if (c.id == id::kFilePlay) b->setCheckable(true);
        connect(b, &QPushButton::clicked, this, [this, id = c.id] { command(id); });
        w = b;
        break;
      }
      case Kind::kTextMenuButton: {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setPopupMode(QToolButton::InstantPopup);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        w = b;
        break;
      }
      case Kind::kStatic: {
        auto* l = new QLabel(text, this);
        l->setTextFormat(Qt::PlainText);
        w = l;
        break;
      }
      case Kind::kSlider: {
        auto* s = new ui::SelectionSlider(this);
        connect(s, &QSlider::sliderMoved, this, [this, id = c.id](int v) { sliderTracked(id, v); });
        connect(s, &QSlider::sliderReleased, this, [this, id = c.id] { sliderReleased(id); });
        // Keyboard and page steps: a move and a release at once.
        connect(s, &QSlider::actionTriggered, this, [this, s, id = c.id](int action) {
          if (action == QAbstractSlider::SliderMove) return;
          QTimer::singleShot(0, this, [this, s, id] {
            sliderTracked(id, s->value());
            sliderReleased(id);
          });
        });
        w = s;
        break;
      }
      case Kind::kCombo: {
        auto* combo = new QComboBox(this);
        combo->addItems({QStringLiteral("低质量"), QStringLiteral("一般质量"), QStringLiteral("高质量")});
        connect(combo, &QComboBox::activated, this, [this, id = c.id] { command(id); });
        w = combo;
        // The height of a drop-down list is its opened height.
        w->setGeometry(r.x(), r.y(), r.width(), std::min(r.height(), ui::DialogUnitsToPixels(font(), QRect(0, 0, 0, 12)).height()));
        break;
      }
      case Kind::kPushCheck: {
        auto* b = new QPushButton(text, this);
        b->setCheckable(true);
        connect(b, &QPushButton::clicked, this, [this, id = c.id] { command(id); });
        w = b;
        break;
      }
      case Kind::kCheck: {
        auto* b = new QCheckBox(text, this);
        connect(b, &QCheckBox::clicked, this, [this, id = c.id] { command(id); });
        w = b;
        break;
      }
      case Kind::kProgress: {
        auto* p = new QProgressBar(this);
        p->setTextVisible(false);
        w = p;
        break;
      }
      case Kind::kLevelLeft:
        w = levelLeft_ = new ui::LevelStrip(ui::LevelStrip::Anchor::kRight, this);
        break;
      case Kind::kLevelRight:
        w = levelRight_ = new ui::LevelStrip(ui::LevelStrip::Anchor::kLeft, this);
        break;
    }
    // Combo boxes are skipped because they were already placed with their clamped height.
    if (c.kind != Kind::kCombo) w->setGeometry(r);
    w->setObjectName(QString::number(c.id));
    if (auto tip = kTooltips.find(c.id); tip != kTooltips.end())
      w->setToolTip(QString::fromUtf8(tip->second));
    // Qt owns every widget through its parent, this window; the map only holds pointers for
    // lookups by id.
    controls_[c.id] = w;
  }
  // Frames lie below the controls they hold.
  for (int frame : {id::kTransportFrame, id::kLowerFrame, id::kDisplayFrame, id::kInfoPanel,
                    id::kFileListHost})
    controls_.at(frame)->lower();

  QPalette red = controls_.at(id::kReplayFromStart)->palette();
  red.setColor(QPalette::WindowText, QColor(196, 32, 32));
  controls_.at(id::kReplayFromStart)->setPalette(red);
  QPalette blue = controls_.at(id::kCaptureFromStart)->palette();
  blue.setColor(QPalette::WindowText, QColor(16, 32, 132));
  controls_.at(id::kCaptureFromStart)->setPalette(blue);

  // The cast relies on the spectrum view's id being a kStatic entry, which makes it a QLabel.
  auto* spectrum = static_cast<QLabel*>(controls_.at(id::kSpectrumView));
  spectrum->setAutoFillBackground(true);
  spectrum->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
  spectrum->setText(QString::fromUtf8(kBanner));
  controls_.at(id::kColourStrip)->setAutoFillBackground(true);
}

void MainWindow::createMenus() {
  auto makeMenu = [this](const char* title, std::initializer_list<std::pair<int, const char*>> items) {
    auto* menu = new QMenu(QString::fromUtf8(title), this);
    for (const auto& [cmd, text] : items) {
      // A command of 0 means a separator line, not an action.
      if (cmd == 0) {
        menu->addSeparator();
        continue;
      }
      QAction* a = menu->addAction(QString::fromUtf8(text));
      // The command id is stored in the action's data as well as in the triggered handler.
      a->setData(cmd);
      if (auto icon = kMenuIcons.find(cmd); icon != kMenuIcons.end())
        a->setIcon(style()->standardIcon(icon->second));
      connect(a, &QAction::triggered, this, [this, cmd] { command(cmd); });
    }
    return menu;
  };
  QMenu* repeat = makeMenu("重复播放", {{32775, "每句重复1次"}, {32776, "每句重复3次"}, {32777, "每句重复5次"}});
  QMenu* layout = makeMenu("窗口方式", {{32804, "播放控制窗口"}, {32803, "播放回放窗口"}, {32805, "所有显示窗口"}});
  QMenu* save = makeMenu("保存", {{32800, "保存为MP3文件"}, {32801, "保存为WAV文件"},
                                  {32802, "保存为泽乐音频播放EXE文件"}});
  QMenu* help = makeMenu("帮助", {{32787, "RU3dir帮助"}, {32784, "关于"}});
  trayMenu_ = makeMenu("ve3doraz", {{32809, "显示"}, {0, ""}, {1003, "播放"}, {1004, "停止"}, {0, ""},
                                    {1000, "退出"}, {0, ""}, {32783, "帮助"}});
  for (QMenu* m : {repeat, layout, save, help, trayMenu_}) {
    const QColor selection(0, 64, 200);
    QPalette p = m->palette();
    p.setColor(QPalette::Highlight, selection);
    m->setPalette(p);
  }
  menus_[id::kRepeatMenu] = repeat;
  menus_[id::kLayoutMenu] = layout;
  // The help menu has no button: it is kept under 32786 so menu() can still find it, and it is
  // shown through the window's context menu.
  menus_[32786] = help;  // the help menu hangs in the context menu
  // The three save buttons share one menu; saveUnit_, set when a button is pressed, tells which
  // unit a save command is for.
  for (int k = 0; k < 3; ++k) menus_[id::kUnitSave[k]] = save;

  for (int button : {id::kRepeatMenu, id::kLayoutMenu, id::kUnitSave[0], id::kUnitSave[1], id::kUnitSave[2]}) {
    auto* b = static_cast<QToolButton*>(controls_.at(button));
    b->setMenu(menus_.at(button));
    // Pressing the button is its command; the menu then opens.
    connect(b, &QToolButton::pressed, this, [this, button] { command(button); });
  }
  // Because initialise sets ActionsContextMenu, this puts the help menu into the window's
  // right-click menu.
  addAction(help->menuAction());

  tray_ = new ui::TrayIcon(ui::AppIcon(), QStringLiteral("ve3doraz"), trayMenu_, this);
  // A double click toggles the window: it hides the window when shown and shows it otherwise,
  // tracking the state in windowShown_.
  tray_->onDoubleClick = [this] {
    if (windowShown_.load()) {
      hide();
      windowShown_.store(false);
    } else {
      showFromTray();
    }
  };
}

// Needs the controls and both level strips to exist, since controls_.at throws for an id with no
// widget and the strips are dereferenced directly. It is called again when notify gets code 8886.
void MainWindow::applySkin() {
  skin_ = DeriveSkinColors(settings_.skinColor);
  QPalette p = palette();
  p.setColor(QPalette::Window, qcolor(skin_.faceColor));
  p.setColor(QPalette::WindowText, Qt::white);
  p.setColor(QPalette::Button, qcolor(lighten(skin_.faceColor, 40)));
  setPalette(p);
  // The two check boxes are filled with the window's lightened button colour, and autofill is
  // needed for that background to be drawn at all.
  for (int check : {id::kReplayFromStart, id::kCaptureFromStart}) {
    QPalette cp = controls_.at(check)->palette();
    cp.setColor(QPalette::Window, palette().color(QPalette::Button));
    controls_.at(check)->setPalette(cp);
    controls_.at(check)->setAutoFillBackground(true);
  }
  QPalette strip = controls_.at(id::kColourStrip)->palette();
  strip.setColor(QPalette::Window, qcolor(skin_.captionColor));
  controls_.at(id::kColourStrip)->setPalette(strip);
  QPalette sp = controls_.at(id::kSpectrumView)->palette();
  sp.setColor(QPalette::Window, QColor(0, 0, 192));
  sp.setColor(QPalette::WindowText, QColor(255, 255, 0));
  controls_.at(id::kSpectrumView)->setPalette(sp);
  // Peak colour shared by both strips: the skin background colour darkened by 92.
  const QColor peak = qcolor(darken(skin_.skinBackColor, 92));
  levelLeft_->setColors(qcolor(skin_.skinColor), peak, qcolor(skin_.waveColor));
  levelRight_->setColors(qcolor(skin_.skinColor), peak, qcolor(skin_.waveColor));
}

// ---------------------------------------------------------------------------
// Commands

void MainWindow::reached(int cmd, const char* action) {
  // Reports each handled command with a short label; it does nothing when no listener is set.
  if (commandReached) commandReached(cmd, action);
}

void MainWindow::command(int cmd) {
  // The three save-button ids are handled before the switch: each maps to a unit index 0, 1 or 2
  // and does nothing else.
  if (cmd >= id::kUnitSave[0] && (cmd == id::kUnitSave[0] || cmd == id::kUnitSave[1] || cmd == id::kUnitSave[2])) {
    saveUnit_ = cmd == id::kUnitSave[0] ? 0 : cmd == id::kUnitSave[1] ? 1 : 2;
    return reached(cmd, "select unit for saving");
  }
  switch (cmd) {
    case 16:
      showSystemAbout();
      return reached(cmd, "system about");
    case id::kExit:
      // The command is reported before exitSequence, which ends the dialog.
      reached(cmd, "exit");
      return exitSequence();
    case id::kEffectsWindow:
      return reached(cmd, "effects window (later)");
    case id::kPlay:
      reached(cmd, "play");
      if (session_) session_->StartSession();
      return;
    case id::kStop:
      reached(cmd, "stop");
      if (session_) session_->StopSession();
      return;
    case id::kLayoutMenu:
      return reached(cmd, "layout menu");
    case id::kHideToTray:
      reached(cmd, "hide to tray");
      return hideToTray();
    case id::kRepeatMenu:
      return reached(cmd, "repeat menu");
    case id::kHelp:
    case 32783:
      reached(cmd, "help");
      return showHelp();
    case id::kAbout:
    case 32784:
      reached(cmd, "about");
      return showAbout();
    case id::kFewerBars:
    case id::kMoreBars:
      return reached(cmd, "spectrum bars (later)");
    case id::kDisplayStyle: {
      // The display mode cycles 0, 1, 2, 3, 0 and is saved to the settings file right away.
      const int mode = (displayMode_ + 1) % 4;
      displayMode_ = mode;
      Settings::storeDisplayMode(platform::dataFile(Settings::kFileName), mode);
      return reached(cmd, "display style");
    }
    case id::kWebLink:
      reached(cmd, "web site");
      return openLink(QString::fromUtf8(kWebSite));
    case id::kMailLink:
      reached(cmd, "mail");
      return openLink(QString::fromUtf8(kMailAddress));
    case id::kRestoreDefaults:
      return reached(cmd, "restore speed defaults (later)");
    case id::kFilePlay:
      return reached(cmd, "file play (later)");
    case id::kUnitReplay[0]:
    case id::kUnitReplay[1]:
    case id::kUnitReplay[2]:
      return reached(cmd, "unit replay (later)");
    case id::kUnitCapture[0]:
    case id::kUnitCapture[1]:
    case id::kUnitCapture[2]:
      return reached(cmd, "unit capture (later)");
    case id::kClearUnits:
      return reached(cmd, "clear units (later)");
    case id::kQualityList:
      return reached(cmd, "quality (later)");
    case id::kVoiceFilterCheck:
      return reached(cmd, "voice filter (later)");
    case id::kNoiseCheck:
      return reached(cmd, "noise (later)");
    case id::kLyricsButton:
      // Lyric lines come with the lyric display; until then the button
      // shows the state, which stays off.
      setCheck(id::kLyricsButton, lyricsShown_.load());
      return reached(cmd, "lyrics (later)");
    case id::kCaptureFromStart:
    case id::kReplayFromStart:
      return reached(cmd, "check box");
    case 32775:
    case 32776:
    case 32777:
      return reached(cmd, "sentence repeat (later)");
    case 32787:
      return reached(cmd, "nothing");
    case 32800:
    case 32801:
      return reached(cmd, "save mp3/wav (later)");
    case 32802:
      return reached(cmd, "save program (later)");
    case 32803:
    case 32804:
    case 32805:
      reached(cmd, "layout");
      return changeLayout(cmd);
    case 32809:
      reached(cmd, "show");
      return showFromTray();
    default:
      return reached(cmd, "unknown");
  }
}

void MainWindow::sliderTracked(int cmd, int value) {
  switch (cmd) {
    case id::kSpeedSlider:
      // While playing, the speed text follows the drag. When not playing, the slider is set back
      // to the current file's sample rate. setSliderPosition drops that call while the user holds
      // the slider, so the reset takes effect for keyboard and page steps.
      if (context_->isPlaying.load()) {
        setText(id::kSpeedText, std::to_string(value));
      } else if (table_->contains(currentFile_)) {
        setSliderPosition(id::kSpeedSlider, table_->at(currentFile_).sampleRate);
      }
      return reached(cmd, "speed drag");
    case id::kBalanceSlider:
    case id::kVolumeSlider: {
      const bool isBalance = cmd == id::kBalanceSlider;
      // Without a streaming buffer, neither the sound nor the label changes, and balance_ and
      // volume_ keep their old values.
      if (session_ && session_->streamingBuffer()) {
        auto& buffer = session_->streamingBuffer()->buffer();
        if (isBalance) buffer.setPan(value);
        else buffer.setVolume(value);
        auto* label = static_cast<QLabel*>(controls_.at(isBalance ? id::kBalanceText : id::kVolumeText));
        label->setText(QString::number(value));
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, isBalance ? QColor(0, 160, 0) : QColor(0, 0, 255));
        label->setPalette(p);
        (isBalance ? balance_ : volume_) = value;
      }
      return reached(cmd, isBalance ? "balance" : "volume");
    }
    case id::kPositionSlider:
      // Clearing positionFollows stops timerTick from moving the slider under the user's drag.
      context_->positionFollows.store(false);
      if (table_->contains(currentFile_) && context_->isPlaying.load())
        setText(id::kPositionText, PositionText(value, table_->at(currentFile_).durationSeconds));
      return reached(cmd, "position drag");
    case id::kVoiceRangeSlider:
    case id::kVoiceStrengthSlider:
      if (table_->contains(currentFile_))
        setText(cmd == id::kVoiceRangeSlider ? id::kVoiceRangeText : id::kVoiceStrengthText,
                std::to_string(value));
      return reached(cmd, "voice filter slider (later)");
    case id::kNoiseLevelSlider:
    case id::kNoiseTypeSlider:
      return reached(cmd, "noise slider (later)");
    default:
      return;
  }
}

void MainWindow::sliderReleased(int cmd) {
  if (cmd == id::kPositionSlider) {
    // Seeking happens only on release, through the session.
    if (session_) session_->OnPositionSliderReleased();
    reached(cmd, "seek");
  } else if (cmd == id::kSpeedSlider) {
    reached(cmd, "speed change (later)");
  }
}

// ---------------------------------------------------------------------------
// Notifications

void MainWindow::notify(std::uint32_t code, std::intptr_t value) {
  switch (code) {
    case playback::LevelReportMessage:
      reached(static_cast<int>(code), "levels");
      // The packed left and right levels are passed on to the two level strips.
      return showLevels(value);
    case playback::PlaybackEndedMessage:
      reached(static_cast<int>(code), "playback ended");
      // When playback ends, the session is stopped from the window thread.
      if (session_) session_->StopSession();
      return;
    case 44:
      return reached(44, "lyric time (later)");
    case 33:
      return reached(33, "lyric colours (later)");
    case 8888:
      reached(8888, "choose file");
      return chooseFile(static_cast<int>(value));
    case 8886:
      reached(8886, "skin");
      return applySkin();
    case 18885:
    case 18887:
      return reached(static_cast<int>(code), "transparency (later)");
    // The value chooses the action: 1 exits, 3 shows about, and any other value takes the
    // remaining branch.
    case 1333999:
      if (value == 1) {
        reached(1333999, "exit");
        return exitSequence();
      }
      if (value == 3) {
        reached(1333999, "about");
        return showAbout();
      }
      return reached(1333999, "skin window (later)");
    case 5552:
    case 5553:
    case 5555:
      return reached(static_cast<int>(code), "online update (omitted)");
    default:
      return;
  }
}

void MainWindow::chooseFile(int entry) {
  // A new file cannot be chosen during playback; the user is told to stop first.
  if (context_->isPlaying.load()) {
    message("有节目在播放，请先停止播放在选择", "VE3doraz");
    return;
  }
  if (!table_->contains(entry) || !units_) return;
  const mpeg::Mp3FileInfo& chosen = table_->at(entry);
  // A file with the same sample rate and channel count as the current one keeps the captured
  // units, and replay comes back for every unit holding more than 100 in length.
  const bool sameFormat = table_->contains(currentFile_) &&
                          table_->at(currentFile_).sampleRate == chosen.sampleRate &&
                          table_->at(currentFile_).channels == chosen.channels;
  if (sameFormat) {
    for (int k = 0; k < 3; ++k)
      if ((*units_)[k].length.load() > 100) enable(id::kUnitReplay[k], true);
  } else {
    // A change of format empties every unit and disables all file and unit buttons.
    for (int k = 0; k < playback::UnitBuffers::kCount; ++k) {
      (*units_)[k].length.store(0);
      (*units_)[k].replayPosition.store(0);
    }
    for (int b : {id::kFilePlay, id::kUnitReplay[0], id::kUnitReplay[1], id::kUnitReplay[2],
                  id::kUnitCapture[0], id::kUnitCapture[1], id::kUnitCapture[2], id::kUnitSave[0],
                  id::kUnitSave[1], id::kUnitSave[2]})
      enable(b, false);
    setCheck(id::kFilePlay, true);
    if (table_->contains(currentFile_))
      modules_->mixInit(table_->at(currentFile_).sampleRate, table_->at(currentFile_).channels,
                        effectsShown_.load());
  }
  currentFile_ = entry;
  // Choosing a file always starts playing it through the play command.
  command(id::kPlay);
}

void MainWindow::showLevels(std::intptr_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  // The value packs two signed 16-bit levels: left in the high half, right in the low half, each
  // sign-extended. For example, 0x0005FFFE gives left 5 and right -2.
  const int left = static_cast<std::int16_t>(bits >> 16);
  const int right = static_cast<std::int16_t>(bits & 0xffff);
  levelLeft_->showLevel(left);
  levelRight_->showLevel(right);
}

// ---------------------------------------------------------------------------
// Timer

void MainWindow::setStatus(const QString& text) {
  static_cast<QLabel*>(controls_.at(id::kStatusLine))->setText(text);
}

QString MainWindow::statusLine() const {
  return static_cast<QLabel*>(controls_.at(id::kStatusLine))->text();
}

void MainWindow::timerTick() {
  const bool playing = context_->isPlaying.load();
  const bool haveFile = table_->contains(currentFile_);
  std::string handed;
  // A status text handed over by the engine takes this whole tick: the rotating status and the
  // position update are skipped.
  if (context_->statusText.take(&handed)) {
    setStatus(qs(handed));
  } else {
    if (playing && currentFile_ >= 0) {
      ++tickCounter_;
      // The counter counts only while playing, so the first rotating text appears on the sixth
      // tick after sessionStarted resets it.
      if (tickCounter_ % 6 == 0 && haveFile)
        setStatus(qs(ComposeRotatingStatus(context_->playSource.load(),
                                           context_->captureTarget.load(),
                                           table_->at(currentFile_), rotationStep_)));
    }
    if (context_->positionFollows.load() && haveFile) {
      const mpeg::Mp3FileInfo& file = table_->at(currentFile_);
      const int seconds = PlayPositionSeconds(context_->filePosition.load(), file);
      // A negative result from PlayPositionSeconds leaves the slider and its text unchanged.
      if (seconds >= 0) {
        setSliderPosition(id::kPositionSlider, seconds);
        setText(id::kPositionText, PositionText(seconds, file.durationSeconds));
      }
    }
  }
  // Unit displays come with the audio units.
  if (haveFile && table_->at(currentFile_).fileSize > 1000) {
    const mpeg::Mp3FileInfo& file = table_->at(currentFile_);
    // The multiplication is done in 64 bits before dividing. For example, a 200 s file of
    // 4,000,000 bytes at byte 1,000,000 gives second 50.
    const int s = static_cast<int>(static_cast<long long>(file.durationSeconds) *
                                   context_->filePosition.load() / file.fileSize);
    if (s != lastLyricSecond_ && playing) {
      // Code 44 is sent only when lyrics are shown and there are lines. The last second is updated
      // either way, so each second is handled at most once.
      if (lyricsShown_.load() && lyricLineCount_ > 0) send(44, s);
      lastLyricSecond_ = s;
    }
  }
  if (!playing) {
    levelLeft_->clear();
    levelRight_->clear();
    animateBanner();
  }
}

void MainWindow::animateBanner() {
  const QString banner = QString::fromUtf8(kBanner);
  // The offset wraps at the banner's length in UTF-16 units. For example, "ABCD" at offset 1 shows
  // "BCDA".
  bannerOffset_ = (bannerOffset_ + 1) % banner.size();
  static_cast<QLabel*>(controls_.at(id::kSpectrumView))
      ->setText(banner.mid(bannerOffset_) + banner.left(bannerOffset_));
}

// ---------------------------------------------------------------------------
// Layouts, tray, help, about

void MainWindow::changeLayout(int cmd) {
  int w = width(), h = height();
  int mode = windowMode_;
  // The size change depends on both the current mode and the new one. Choosing the mode that is
  // already active matches no branch and leaves the size unchanged. For example, going from
  // kPlayControl to kAllWindows adds both dx_ and dy_.
  switch (cmd) {
    case 32805:
      if (mode == kPlayAndReplay) w += dx_;
      else if (mode == kPlayControl) w += dx_, h += dy_;
      mode = kAllWindows;
      break;
    case 32803:
      if (mode == kAllWindows) w -= dx_;
      else if (mode == kPlayControl) h += dy_;
      mode = kPlayAndReplay;
      break;
    case 32804:
      if (mode == kAllWindows) w -= dx_, h -= dy_;
      else if (mode == kPlayAndReplay) h -= dy_;
      mode = kPlayControl;
      break;
    default:
      return;
  }
  windowMode_ = mode;
  // Only the fixed size changes; the window's top-left corner stays where it is.
  setFixedSize(w, h);  // keeps the top-left corner
  update();
}

void MainWindow::hideToTray() {
  // When the tray icon cannot be added, the window stays visible and a message is shown.
  if (!tray_->add()) {
    message("创建Tray icon 初始化失败", "ve3doraz");
    return;
  }
  hide();
  windowShown_.store(false);
}

void MainWindow::showFromTray() {
  show();
  raise();
  activateWindow();
  windowShown_.store(true);
}

void MainWindow::showHelp() {
  // Opens the help page as a local file URL, then hides the window to the tray.
  openLink(QUrl::fromLocalFile(QString::fromStdString(platform::programFolder() + "/" + kHelpFileName)).toString());
  hideToTray();
}

void MainWindow::openLink(const QString& url) {
  if (openUrl) openUrl(url);
}

void MainWindow::showAbout() {
  // The dialog lives on the stack; the labels and the button are its children and go away with it.
  QDialog about(this);
  about.setWindowTitle(QStringLiteral("关于"));
  about.setFont(font());
  about.setFixedSize(ui::DialogUnitsToPixels(font(), QRect(0, 0, 207, 105)).size());
  auto* icon = new QLabel(&about);
  icon->setPixmap(ui::AppIcon().pixmap(32, 32));
  icon->setGeometry(ui::DialogUnitsToPixels(font(), QRect(11, 17, 20, 20)));
  auto* name = new QLabel(qs(kProgramName) + ' ' + qs(kVersionText), &about);
  name->setGeometry(ui::DialogUnitsToPixels(font(), QRect(40, 20, 150, 10)));
  auto* visit = new QLabel(QStringLiteral("<a href=\"%1\">访问我</a>").arg(QString::fromUtf8(kWebSite)), &about);
  visit->setGeometry(ui::DialogUnitsToPixels(font(), QRect(40, 45, 60, 10)));
  auto* mail = new QLabel(QStringLiteral("<a href=\"%1\">联系我</a>").arg(QString::fromUtf8(kMailAddress)), &about);
  mail->setGeometry(ui::DialogUnitsToPixels(font(), QRect(110, 45, 60, 10)));
  for (QLabel* link : {visit, mail}) {
    link->setTextFormat(Qt::RichText);
    // Link clicks go through openLink, so they honour the replaceable openUrl member.
    connect(link, &QLabel::linkActivated, this, [this](const QString& url) { openLink(url); });
  }
  auto* ok = new QPushButton(QStringLiteral("确定"), &about);
  ok->setGeometry(ui::DialogUnitsToPixels(font(), QRect(150, 80, 50, 14)));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, &about, &QDialog::accept);
  // Without a runModal member the about box is built but never shown.
  if (runModal) runModal(about);
}

void MainWindow::showSystemAbout() {
  QMessageBox box(QMessageBox::Information, QStringLiteral("关于 repetora"),
                  QStringLiteral("repetora 1.0 版"), QMessageBox::Ok, this);
  box.setIconPixmap(ui::AppIcon().pixmap(32, 32));
  if (runModal) runModal(box);
}

// ---------------------------------------------------------------------------
// Exit

void MainWindow::shutdownEngine() {
  // Called from the destructor, reject, closeEvent and exitSequence; engineDown_ makes every call
  // after the first do nothing.
  if (engineDown_) return;
  engineDown_ = true;
  // The timer stops first, so timerTick cannot run while the state it reads is being torn down.
  if (uiTimer_) uiTimer_->stop();
  // Every thread ends and is joined before what it uses goes away; waiting
  // serves their messages, so none is left blocked.
  if (session_) session_->Shutdown();
  session_.reset();
  // The mailbox is closed only after the session is gone, and the units are freed only after that.
  mailbox_.close();
  units_.reset();
  // Deleting a child also removes it from its parent's child list, so the host frame will not
  // delete the panel a second time.
  if (listPanel_) delete listPanel_;
  if (modules_) modules_->close();
  if (tray_) tray_->remove();
}

void MainWindow::exitSequence() {
  // closing_ stops a second exit request from running the sequence again.
  if (closing_) return;
  closing_ = true;
  shutdownEngine();
  done(QDialog::Accepted);
}

void MainWindow::reject() {
  // Esc: the dialog ends; the threads are stopped and joined all the same.
  shutdownEngine();
  QDialog::reject();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  shutdownEngine();
  QDialog::closeEvent(event);
}

// Ends the dialog without stopping the engine here; the destructor's shutdownEngine does that.
void MainWindow::closeMainWindow() { done(QDialog::Accepted); }

void MainWindow::sessionStarted(int file) {
  // Resets the rotation counters, so the rotating status starts over for the new session.
  currentFile_ = file;
  tickCounter_ = 0;
  rotationStep_ = 0;
}

int MainWindow::findCheckedEntry() { return listPanel_ ? listPanel_->FindCheckedEntry() : -1; }

// ---------------------------------------------------------------------------
// Controls for the engine

QWidget* MainWindow::control(int cid) const {
  // Returns null for an unknown id, where controls_.at would throw.
  auto it = controls_.find(cid);
  return it == controls_.end() ? nullptr : it->second;
}

QMenu* MainWindow::menu(int buttonId) const {
  auto it = menus_.find(buttonId);
  return it == menus_.end() ? nullptr : it->second;
}

QString MainWindow::controlText(int cid) const {
  QWidget* w = control(cid);
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  return {};
}

ui::LevelStrip* MainWindow::levelStrip(int cid) const {
  // Only the two level-strip ids give a strip; any other id gives null.
  return cid == id::kLevelLeft ? levelLeft_ : cid == id::kLevelRight ? levelRight_ : nullptr;
}

void MainWindow::runOnWindowThread(std::function<void()> work) {
  // On the window thread the work runs at once. From another thread it is queued and the caller
  // does not wait, so every caller passes its data into the lambda by value.
  if (QThread::currentThread() == thread())
    work();
  else
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void MainWindow::enable(int cid, bool enabled) {
  runOnWindowThread([this, cid, enabled] {
    if (QWidget* w = control(cid)) w->setEnabled(enabled);
  });
}

void MainWindow::setText(int cid, std::string_view text) {
  // The text is turned into a QString before the hop, so the caller's string_view need not outlive
  // the call.
  runOnWindowThread([this, cid, t = qs(text)] {
    QWidget* w = control(cid);
    if (auto* l = qobject_cast<QLabel*>(w)) l->setText(t);
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(t);
  });
}

void MainWindow::repaint(int cid) {
  runOnWindowThread([this, cid] {
    if (QWidget* w = control(cid)) w->update();
  });
}

void MainWindow::setCheck(int cid, bool checked) {
  runOnWindowThread([this, cid, checked] {
    if (auto* b = qobject_cast<QAbstractButton*>(control(cid))) {
      // Blocks the button's signals, so a change made by code does not reach the connected
      // handlers.
      const QSignalBlocker quiet(b);
      b->setChecked(checked);
    }
  });
}

bool MainWindow::getCheck(int cid) {
  // Reads the state at once on the calling thread, without a hop; it is false for an id that is
  // not a button.
  auto* b = qobject_cast<QAbstractButton*>(control(cid));
  return b && b->isChecked();
}

void MainWindow::setSliderRange(int cid, int minimum, int maximum) {
  runOnWindowThread([this, cid, minimum, maximum] {
    if (auto* s = qobject_cast<QSlider*>(control(cid))) {
      const QSignalBlocker quiet(s);
      s->setRange(minimum, maximum);
    }
  });
}

void MainWindow::setSliderPosition(int cid, int position) {
  runOnWindowThread([this, cid, position] {
    if (auto* s = qobject_cast<QSlider*>(control(cid))) {
      // While the user holds the slider the new position is dropped, not saved for later.
      if (s->isSliderDown()) return;  // the user holds it
      const QSignalBlocker quiet(s);
      s->setValue(position);
    }
  });
}

int MainWindow::getSliderPosition(int cid) {
  auto* s = qobject_cast<QSlider*>(control(cid));
  // Gives 0 for an id that is not a slider; getComboSelection gives -1 in the same case.
  return s ? s->value() : 0;
}

void MainWindow::setSliderSelection(int cid, int first, int last) {
  runOnWindowThread([this, cid, first, last] {
    if (auto* s = qobject_cast<ui::SelectionSlider*>(control(cid))) s->setSelection(first, last);
  });
}

void MainWindow::setProgressRange(int cid, int minimum, int maximum) {
  runOnWindowThread([this, cid, minimum, maximum] {
    if (auto* p = qobject_cast<QProgressBar*>(control(cid))) p->setRange(minimum, maximum);
  });
}

void MainWindow::setProgress(int cid, int position) {
  runOnWindowThread([this, cid, position] {
    if (auto* p = qobject_cast<QProgressBar*>(control(cid))) p->setValue(position);
  });
}

void MainWindow::setComboSelection(int cid, int index) {
  runOnWindowThread([this, cid, index] {
    if (auto* c = qobject_cast<QComboBox*>(control(cid))) c->setCurrentIndex(index);
  });
}

int MainWindow::getComboSelection(int cid) {
  auto* c = qobject_cast<QComboBox*>(control(cid));
  return c ? c->currentIndex() : -1;
}

// ---------------------------------------------------------------------------
// Message boxes and notifications

void MainWindow::message(std::string_view text, std::string_view caption) {
  // The text and caption are copied into owned strings before either path uses them.
  const std::string t(text), c(caption);
  if (QThread::currentThread() == thread()) {
    if (messageBox) messageBox(t, c, false);
    return;
  }
  // A worker's message is shown on the window thread while the worker waits;
  // the window serves it also while it waits for that worker.
  mailbox_.call([this, &t, &c] {
    if (messageBox) messageBox(t, c, false);
  });
}

bool MainWindow::askYesNo(std::string_view text, std::string_view caption) {
  const std::string t(text), c(caption);
  bool yes = false;
  // Without a messageBox member the answer is false.
  if (QThread::currentThread() == thread()) return messageBox && messageBox(t, c, true);
  // yes is written by the lambda on the window thread before call returns to this thread.
  mailbox_.call([this, &t, &c, &yes] { yes = messageBox && messageBox(t, c, true); });
  return yes;
}

bool MainWindow::send(std::uint32_t code, std::intptr_t value) { return mailbox_.send(code, value); }

// Serves mailbox messages on the calling thread until done returns true.
void MainWindow::serveUntil(const std::function<bool()>& done) { mailbox_.serveUntil(done); }

}  // namespace repetora::app
