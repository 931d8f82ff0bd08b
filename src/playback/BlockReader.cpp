/*
 * Pulls PCM bytes from the player's ring of slots and runs them through the processing chain.
 * take() walks the slots from ringReadIndex: each whole slot that fits is copied and released by
 * setting its count to 0, and a slot larger than what remains gives only its head. Read() caps the
 * request, then passes the bytes through the voice filter, noise, the companion module mix,
 * stretch and analysis. The bytes are reported as delivered only if stretch and analysis both
 * succeed.
 */
#include "playback/BlockReader.h"

#include <cstring>

#include "modules/CompanionModules.h"
#include "platform/audio/SoundResult.h"
#include "playback/PlayerContext.h"
#include "playback/ProcessingChain.h"

namespace repetora::playback {
namespace {

// Copies `bytes` from the start of a held slot and moves the slot's tail to
// its start; the slot stays held by the reader while its count is positive.
void takeHead(PcmSlot& slot, std::int32_t count, std::uint8_t* dest, std::uint32_t bytes) {
  std::memcpy(dest, slot.data.get(), bytes);
  // The regions overlap, so memmove is needed; the release store then publishes the shorter count
  // after the move.
  std::memmove(slot.data.get(), slot.data.get() + bytes, static_cast<std::size_t>(count) - bytes);
  slot.count.store(count - static_cast<std::int32_t>(bytes), std::memory_order_release);
}

}  // namespace

BlockReader::BlockReader(PlayerContext& context, modules::CompanionModules* modules)
    : context_(context), modules_(modules) {}

bool BlockReader::Open() {
  format_ = context_.outputFormat;
  return format_.isValid();
}

std::uint32_t BlockReader::take(std::uint8_t* dest, std::uint32_t requested) {
  PcmRing& ring = context_.ring;
  int index = ring.ringReadIndex.load(std::memory_order_relaxed);
  // An index outside the ring yields nothing.
  if (index < 0 || index >= PcmRing::kSlots) return 0;
  PcmSlot* slot = &ring.slots[index];
  std::int32_t count = slot->count.load(std::memory_order_acquire);
  if (count < 1) return 0;
  // The slot holds more than requested, so the index stays put. For example, a 4096-byte slot and
  // a request for 1000 copies 1000 bytes and leaves 3096.
  if (requested < static_cast<std::uint32_t>(count)) {
    takeHead(*slot, count, dest, requested);
    return requested;
  }

  std::uint32_t got = 0;
  // Whole slots are taken while they fit. For example, 10000 requested from 4096-byte slots takes
  // two slots (8192 bytes), then 1808 from the head of the third.
  while (count >= 1 && static_cast<std::uint32_t>(count) <= requested - got) {
    std::memcpy(dest + got, slot->data.get(), static_cast<std::size_t>(count));
    got += static_cast<std::uint32_t>(count);
    slot->count.store(0, std::memory_order_release);
    index = PcmRing::next(index);
    ring.ringReadIndex.store(index, std::memory_order_relaxed);
    // If playback stopped, the result is 0 even though bytes were copied and slots released.
    if (!context_.isPlaying.load(std::memory_order_relaxed)) return 0;
    slot = &ring.slots[index];
    count = slot->count.load(std::memory_order_acquire);
  }
  const std::uint32_t rest = requested - got;
  // Only a slot holding at least the rest gives its head; a smaller partial slot is left for the
  // next read.
  if (count >= 1 && rest > 0 && rest <= static_cast<std::uint32_t>(count)) {
    takeHead(*slot, count, dest + got, rest);
    got += rest;
  }
  return got;
}

int BlockReader::Read(std::uint8_t* dest, std::uint32_t requested, std::uint32_t* delivered) {
  // Zeroed first, so every early return reports nothing delivered.
  if (delivered) *delivered = 0;
  if (dest == nullptr || delivered == nullptr) return platform::kSoundInvalidParam;
  if (requested > kMaxReadBytes) requested = kMaxReadBytes;
  if (!context_.isPlaying.load(std::memory_order_relaxed)) return platform::kSoundOk;

  const std::uint32_t got = take(dest, requested);
  // A stop during take() also yields nothing.
  if (got == 0 || !context_.isPlaying.load(std::memory_order_relaxed)) return platform::kSoundOk;

  const int bytes = static_cast<int>(got);
  const int channels = format_.channels;
  VoiceFilterBlock(context_, dest, bytes, channels);
  NoiseBlock(context_, dest, bytes, channels);
  if (modules_) modules_->mixChange(reinterpret_cast<std::int16_t*>(dest), bytes);
  // A failed stretch or analysis drops the block: kSoundOk is returned with nothing delivered.
  if (!StretchBlock(context_, dest, bytes, channels)) return platform::kSoundOk;
  if (!AnalyseBlock(context_, dest, bytes, channels)) return platform::kSoundOk;
  *delivered = got;
  return platform::kSoundOk;
}

}  // namespace repetora::playback
