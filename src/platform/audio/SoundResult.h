#pragma once
#include <cstdint>

namespace repetora::platform {

// Outcome of every sound device and buffer call: 0 or a small negative code.
enum SoundResult : int {
  kSoundOk = 0,
  kSoundFailed = -1,              // unexpected failure
  kSoundInvalidParam = -2,        // an argument is out of range
  kSoundInvalidCall = -3,         // not allowed in the buffer's current state
  kSoundControlUnavailable = -4,  // the buffer was created without that control
  kSoundNoDevice = -5,            // no playback device
  kSoundBufferLost = -6,          // the device went away; restore() the buffer
  kSoundOutOfMemory = -7,
};

// A short English name for logs and test messages.
const char* soundResultName(int result);

// Buffer capabilities for createBuffer (the classic bit values, so that
// 0x181E0 asks for frequency, pan, volume, notification, global focus and
// precise cursor).
inline constexpr uint32_t kBufferCtrlFrequency = 0x20;
inline constexpr uint32_t kBufferCtrlPan = 0x40;
inline constexpr uint32_t kBufferCtrlVolume = 0x80;
inline constexpr uint32_t kBufferCtrlPositionNotify = 0x100;
inline constexpr uint32_t kBufferGlobalFocus = 0x8000;
inline constexpr uint32_t kBufferGetCurrentPosition2 = 0x10000;

// play() flags.
inline constexpr uint32_t kPlayLooping = 0x1;

// lock() flags.
inline constexpr uint32_t kLockFromWriteCursor = 0x1;
inline constexpr uint32_t kLockEntireBuffer = 0x2;

// getStatus() bits.
inline constexpr uint32_t kSoundStatusPlaying = 0x1;
inline constexpr uint32_t kSoundStatusBufferLost = 0x2;
inline constexpr uint32_t kSoundStatusLooping = 0x4;

// A notification position that fires when the buffer is stopped.
inline constexpr uint32_t kNotifyOnStop = 0xFFFFFFFFu;

// Limits of the buffer controls.
inline constexpr uint32_t kFrequencyOriginal = 0;  // back to the format's rate
inline constexpr uint32_t kFrequencyMin = 100;
inline constexpr uint32_t kFrequencyMax = 200000;
inline constexpr int32_t kPanLeft = -10000;
inline constexpr int32_t kPanCenter = 0;
inline constexpr int32_t kPanRight = 10000;
inline constexpr int32_t kVolumeMin = -10000;  // silence
inline constexpr int32_t kVolumeMax = 0;

// Linear gain of an attenuation in hundredths of a decibel (0 or negative);
// -10000 and below is silence.
double attenuationGain(int32_t hundredthsDb);

}  // namespace repetora::platform
