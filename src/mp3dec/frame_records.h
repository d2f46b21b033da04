#pragma once
// Cuts an MPEG audio byte stream into the frame records the frame-list decoder takes.
#include <cstdint>
#include <span>
#include <vector>

#include "mp3dec/frame_list_decoder.h"

// Skips anything that is not a frame (a frame is a valid header followed by the next valid
// header of the same version, layer and sampling frequency, or by the end of the stream), and
// drops a last frame that the stream does not hold whole. A frame longer than a record keeps
// its first 1600 bytes; the decoder then rejects it.
std::vector<Mp3FrameRecord> cut_frame_records(std::span<const uint8_t> stream);
