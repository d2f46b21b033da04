/*
 * Holds main data in a buffer twice the 2048-byte capacity. add_main_data appends each frame's
 * bytes and points a reader main_data_begin bytes back. finish_main_data records how far decoding
 * got, which the next add uses to count unread bytes.
 */
#include "mp3dec/main_data_reservoir.h"

#include <algorithm>
#include <cstring>

void empty_reservoir(MainDataReservoir& reservoir) {
  reservoir.end = 0;
  reservoir.readBit = 0;
}

bool add_main_data(MainDataReservoir& reservoir, const uint8_t* data, int count, int mainDataBegin,
                   BitReader& reader) {
  count = std::clamp(count, 0, MainDataReservoir::kCapacity);
  size_t unreadBits = static_cast<size_t>(reservoir.end) * 8 - reservoir.readBit;
  int held = static_cast<int>(unreadBits / 8);
  int room = static_cast<int>((MainDataReservoir::kCapacity * 8 - unreadBits) / 8);
  // With 2000 bytes unread and 100 arriving, room is 48, so readBit moves 52 bytes on.
  if (count > room) reservoir.readBit += static_cast<size_t>(count - room) * 8;  // drop the oldest

  // Compaction starts from the byte holding readBit, so a partly read byte is kept.
  if (reservoir.end + count > static_cast<int>(sizeof reservoir.bytes)) {
    int keepFrom = static_cast<int>(reservoir.readBit / 8);
    std::memmove(reservoir.bytes, reservoir.bytes + keepFrom, static_cast<size_t>(reservoir.end - keepFrom));
    reservoir.end -= keepFrom;
    reservoir.readBit -= static_cast<size_t>(keepFrom) * 8;
  }
  std::memcpy(reservoir.bytes + reservoir.end, data, static_cast<size_t>(count));
  reservoir.end += count;
  // The data stays stored even on failure, so later frames can reach back into it.
  if (held < mainDataBegin) return false;
  reader = make_bit_reader(reservoir.bytes, static_cast<size_t>(reservoir.end),
                           static_cast<size_t>(reservoir.end - count - mainDataBegin) * 8);
  return true;
}

void finish_main_data(MainDataReservoir& reservoir, const BitReader& reader) {
  reservoir.readBit = std::min(reader.position, static_cast<size_t>(reservoir.end) * 8);
}
