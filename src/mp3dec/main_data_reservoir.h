#pragma once
// The streaming decoder's Layer III bit reservoir: the last 2048 bytes of main data, from which
// each frame's granules are read starting main_data_begin bytes before the frame's own data.
// Kept linear (compacted when it reaches the end of its storage) so that the Huffman decoder
// reads it with the plain bit reader.
#include <cstddef>
#include <cstdint>

#include "mp3dec/bit_reader.h"

struct MainDataReservoir {
  static constexpr int kCapacity = 2048;
  uint8_t bytes[2 * kCapacity] = {};
  int end = 0;            // bytes stored
  size_t readBit = 0;     // everything before this bit has been decoded
};

void empty_reservoir(MainDataReservoir& reservoir);

// Adds a frame's main data, dropping the oldest bytes when more than 2048 would be unread. On
// success sets `reader` to main_data_begin bytes before the new data and returns true; false
// when fewer than main_data_begin bytes were held before.
bool add_main_data(MainDataReservoir& reservoir, const uint8_t* data, int count, int mainDataBegin,
                   BitReader& reader);

// Marks everything up to the reader's position (at most the end of the data) as decoded.
void finish_main_data(MainDataReservoir& reservoir, const BitReader& reader);
