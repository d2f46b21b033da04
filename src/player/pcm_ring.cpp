/*
 * Passes decoded PCM through a fixed ring of slots. write() fills empty slots in ring order and
 * blocks until the next one is emptied. read() drains filled slots in the same order, never
 * blocks, and returns whatever was there. After each handover of a slot the side that made it
 * calls wake(), so a thread asleep in wait_until checks its condition again.
 */
#include "player/pcm_ring.h"

#include <algorithm>
#include <cstring>

void PcmRing::reset() {
  for (Slot& slot : slots_) {
    slot.bytes.resize(kSlotSize);
    slot.fill.store(0, std::memory_order_relaxed);
  }
  write_index_ = 0;
  read_index_ = 0;
}

void PcmRing::wake() {
  { std::lock_guard<std::mutex> guard(lock_); }
  changed_.notify_all();
}

bool PcmRing::empty() const {
  return std::all_of(slots_.begin(), slots_.end(),
                     [](const Slot& slot) { return slot.fill.load(std::memory_order_acquire) == 0; });
}

bool PcmRing::write(std::span<const std::uint8_t> pcm, const std::atomic<bool>& active) {
  while (!pcm.empty()) {
    Slot& slot = slots_[write_index_];
    wait_until([&] { return slot.fill.load(std::memory_order_acquire) == 0 || !active.load(std::memory_order_acquire); });
    if (!active.load(std::memory_order_acquire)) return false;
    std::size_t piece = std::min(pcm.size(), kSlotSize);
    std::memcpy(slot.bytes.data(), pcm.data(), piece);
    slot.fill.store(piece, std::memory_order_release);
    wake();
    write_index_ = (write_index_ + 1) % kSlots;
    pcm = pcm.subspan(piece);
  }
  return true;
}

std::size_t PcmRing::read(std::span<std::uint8_t> destination, const std::atomic<bool>& active) {
  std::size_t copied = 0;
  while (copied < destination.size() && active.load(std::memory_order_acquire)) {
    Slot& slot = slots_[read_index_];
    std::size_t fill = slot.fill.load(std::memory_order_acquire);
    if (fill == 0) break;
    std::size_t room = destination.size() - copied;
    if (fill > room) {
      std::memcpy(destination.data() + copied, slot.bytes.data(), room);
      // After a partial read the slot stays the reader's, with its remainder moved to the front.
      // No wake is sent, and the next read starts from this same slot.
      std::memmove(slot.bytes.data(), slot.bytes.data() + room, fill - room);
      slot.fill.store(fill - room, std::memory_order_release);
      copied += room;
      break;
    }
    std::memcpy(destination.data() + copied, slot.bytes.data(), fill);
    slot.fill.store(0, std::memory_order_release);
    wake();
    copied += fill;
    read_index_ = (read_index_ + 1) % kSlots;
  }
  return copied;
}
