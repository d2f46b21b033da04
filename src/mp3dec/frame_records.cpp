/*
 * Scans a byte stream one byte at a time for frames, accepting a header only when another matching
 * header, or the stream's end, lies exactly one frame size further on. Each accepted frame is
 * copied into a zero-filled record and the scan jumps past it.
 */
#include "mp3dec/frame_records.h"

#include <algorithm>
#include <cstring>

namespace {

// The size of the frame whose header starts at `at`, or 0 when there is no valid header there.
int frame_size_at(std::span<const uint8_t> stream, size_t at, FrameHeader& header) {
  // Callers keep at within the stream, so the subtraction does not wrap.
  if (stream.size() - at < 4 || !read_frame_list_header(&stream[at], header)) return 0;
  return frame_list_frame_size(header, header.bitrate, header.sampleRate, header.padding);
}

bool same_stream(const FrameHeader& a, const FrameHeader& b) {
  // Only the bits that kHeaderMatchMask keeps must agree.
  return ((a.word ^ b.word) & kHeaderMatchMask) == 0;
}

bool followed_by_frame(std::span<const uint8_t> stream, size_t next, const FrameHeader& header) {
  if (next == stream.size()) return true;
  FrameHeader following;
  return frame_size_at(stream, next, following) > 0 && same_stream(header, following);
}

}  // namespace

std::vector<Mp3FrameRecord> cut_frame_records(std::span<const uint8_t> stream) {
  std::vector<Mp3FrameRecord> records;
  size_t at = 0;
  while (at + 4 <= stream.size()) {
    FrameHeader header;
    const int size = frame_size_at(stream, at, header);
    const size_t next = at + size;
    if (size == 0 || next > stream.size() || !followed_by_frame(stream, next, header)) {
      // A rejected position moves on by one byte, so a search can resume inside a rejected frame.
      ++at;
      continue;
    }
    Mp3FrameRecord& record = records.emplace_back();
    // Bytes behind a short frame read as 0, not as data from an earlier record.
    std::memset(record.frame, 0, sizeof record.frame);
    std::memcpy(record.frame, &stream[at], std::min<size_t>(size, Mp3FrameRecord::kCapacity));
    record.length = size;
    at = next;
  }
  return records;
}
