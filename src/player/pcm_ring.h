#pragma once
// The PcmRing: nine 15000-byte slots of decoded PCM between the decoder thread (the only writer)
// and the refill (the only reader). A slot's fill length says who owns it: 0 the writer, more
// the reader. Lengths are published with release and read with acquire, so the bytes of a slot
// are complete whenever its length is seen; a lock and a condition are used only to sleep.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

class PcmRing {
 public:
  static constexpr std::size_t kSlots = 9;
  static constexpr std::size_t kSlotSize = 15000;

  // Gives every slot its buffer, empty, and both indexes 0 (the reader and writer are stopped).
  void reset();

  // Writer: copies `pcm` into the ring slot by slot, waiting for each slot to be emptied.
  // Returns false, having dropped the rest, as soon as `active` is cleared.
  bool write(std::span<const std::uint8_t> pcm, const std::atomic<bool>& active);

  // Reader: copies whole slots in ring order while each fits into what is left of `destination`;
  // of a slot that does not fit, the part that fits, its rest moving to the slot's start. Stops
  // early when `active` is cleared. Returns the bytes copied.
  std::size_t read(std::span<std::uint8_t> destination, const std::atomic<bool>& active);

  bool empty() const;
  // Sleeps until a slot holds data, or `stop_waiting` says so (checked whenever the ring or
  // wake() signals).
  template <class Predicate>
  void wait_for_data(Predicate stop_waiting);
  // Sleeps until `condition` holds, checked whenever the ring or wake() signals.
  template <class Condition>
  void wait_until(Condition condition);
  // Wakes every sleeper, so that it checks its condition again (a stop, the end of the stream).
  void wake();

 private:
  struct Slot {
    std::vector<std::uint8_t> bytes;
    std::atomic<std::size_t> fill{0};
  };
  std::array<Slot, kSlots> slots_;
  std::size_t write_index_ = 0;  // the writer's own
  std::size_t read_index_ = 0;   // the reader's own
  std::mutex lock_;
  std::condition_variable changed_;
};

template <class Condition>
void PcmRing::wait_until(Condition condition) {
  std::unique_lock<std::mutex> guard(lock_);
  changed_.wait(guard, condition);
}

template <class Predicate>
void PcmRing::wait_for_data(Predicate stop_waiting) {
  wait_until([&] { return !empty() || stop_waiting(); });
}
