/*
 * Gives each main-window control a fixed integer ID, grouped by the area of the window it sits in,
 * so the window and the engine name a control by the same number. All IDs lie between 1000 and
 * 1089, and no two are equal, the array entries included. Within a group the values follow no
 * numeric order, so a new ID has to be checked against every group, not just its neighbours.
 */
#pragma once

// IDs of the main window's controls, shared by the window and the engine
// (which reaches the controls through platform::Dialog).
namespace repetora::controls {

// Transport row.
inline constexpr int kTransportFrame = 1021;
inline constexpr int kPlay = 1003;
inline constexpr int kRepeatMenu = 1008;
inline constexpr int kStop = 1004;
inline constexpr int kEffectsWindow = 1001;
inline constexpr int kHideToTray = 1006;
inline constexpr int kLayoutMenu = 1005;
inline constexpr int kExit = 1000;
inline constexpr int kColourStrip = 1089;
inline constexpr int kStatusLine = 1022;

// Position, speed, balance and volume.
inline constexpr int kPositionLabel = 1078;
inline constexpr int kPositionText = 1044;
inline constexpr int kPositionSlider = 1051;
inline constexpr int kSpeedLabel = 1059;
inline constexpr int kBalanceLabel = 1058;
inline constexpr int kVolumeLabel = 1057;
inline constexpr int kSpeedText = 1025;
inline constexpr int kBalanceText = 1020;
inline constexpr int kVolumeText = 1026;
inline constexpr int kSpeedSlider = 1019;
inline constexpr int kBalanceSlider = 1027;
inline constexpr int kVolumeSlider = 1028;
// The six end labels pair with the three sliders above: slow and fast with speed, left and right
// with balance, low and high with volume.
inline constexpr int kSpeedSlowLabel = 1079;
inline constexpr int kSpeedFastLabel = 1082;
inline constexpr int kBalanceLeftLabel = 1080;
inline constexpr int kBalanceRightLabel = 1083;
inline constexpr int kVolumeLowLabel = 1081;
inline constexpr int kVolumeHighLabel = 1084;
inline constexpr int kQualityList = 1060;
inline constexpr int kLyricsButton = 1085;

// Noise and voice filter.
inline constexpr int kNoiseCheck = 1073;
inline constexpr int kNoiseTypeLabel = 1075;
inline constexpr int kNoiseLevelLabel = 1076;
inline constexpr int kNoiseTypeSlider = 1077;
inline constexpr int kNoiseLevelSlider = 1074;
inline constexpr int kVoiceFilterCheck = 1066;
inline constexpr int kVoiceRangeLabel = 1069;
inline constexpr int kVoiceStrengthLabel = 1071;
inline constexpr int kVoiceRangeText = 1070;
inline constexpr int kVoiceStrengthText = 1072;
inline constexpr int kVoiceRangeSlider = 1067;
inline constexpr int kVoiceStrengthSlider = 1068;
inline constexpr int kInfoPanel = 1061;

// Lower buttons.
inline constexpr int kLowerFrame = 1045;
inline constexpr int kHelp = 1009;
inline constexpr int kAbout = 1010;
inline constexpr int kWebLink = 1015;
inline constexpr int kMailLink = 1018;

// Audio units.
inline constexpr int kFilePlay = 1030;
inline constexpr int kClearUnits = 1050;
inline constexpr int kCaptureFromStart = 1048;
inline constexpr int kReplayFromStart = 1047;
// Index n of each of these five arrays, n from 0 to 2, names a control of the same audio unit. One
// index therefore reaches a unit's replay, capture, save, progress and time controls together.
inline constexpr int kUnitReplay[3] = {1031, 1032, 1033};
inline constexpr int kUnitCapture[3] = {1034, 1035, 1036};
inline constexpr int kUnitSave[3] = {1043, 1046, 1049};
inline constexpr int kUnitProgress[3] = {1037, 1038, 1039};
inline constexpr int kUnitTime[3] = {1040, 1041, 1042};

// Display area.
inline constexpr int kDisplayFrame = 1064;
inline constexpr int kDisplayStyle = 1014;
inline constexpr int kRestoreDefaults = 1023;
inline constexpr int kSpectrumView = 1016;
inline constexpr int kFewerBars = 1012;
inline constexpr int kMoreBars = 1013;
inline constexpr int kLevelLeft = 1086;
inline constexpr int kLevelRight = 1087;
inline constexpr int kFileListHost = 1017;

}  // namespace repetora::controls
