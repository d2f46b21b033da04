#include "audio/stream_probe.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "audio/mpeg_header.h"
#include "mp3dec/frame_header.h"

namespace {

constexpr size_t kVbrSearchPositions = 500;
constexpr size_t kMinimumTail = 200;      // bytes a first frame must leave behind it
constexpr size_t kMaximumSpacing = 800;   // between a first frame and its confirming header

size_t id3v2_size(std::span<const uint8_t> data) {
  if (data.size() < 10 || data[0] != 'I' || data[1] != 'D' || data[2] != '3') return 0;
  return 10 + ((data[6] & 0x7F) << 21 | (data[7] & 0x7F) << 14 | (data[8] & 0x7F) << 7 | (data[9] & 0x7F));
}

struct VbrHeader {
  int kind = 0;
  uint32_t frame_count = 0;
};

// The first "VBRI", "Xing" or "xing" tag whose frame count lies inside the data.
VbrHeader find_vbr_header(std::span<const uint8_t> data, size_t from) {
  struct Tag { const char* name; int kind; size_t count_offset; };
  static constexpr Tag kTags[] = {{"VBRI", 1, 14}, {"Xing", 2, 8}, {"xing", 2, 8}};
  size_t end = std::min(data.size(), from + kVbrSearchPositions);
  for (size_t at = from; at < end; ++at)
    for (const Tag& tag : kTags)
      if (at + tag.count_offset + 4 <= data.size() && std::memcmp(&data[at], tag.name, 4) == 0)
        return {tag.kind, read_be32(&data[at + tag.count_offset])};
  return {};
}

// The header at `other` confirms the one at `first`: the same first two bytes, and the same
// bitrate index or the same fourth byte.
bool confirms(const uint8_t* first, const uint8_t* other) {
  return other[0] == first[0] && other[1] == first[1] &&
         ((other[2] >> 4) == (first[2] >> 4) || other[3] == first[3]);
}

bool confirmed_at_equal_spacing(std::span<const uint8_t> data, size_t i) {
  size_t length = data.size();
  for (size_t j = i + 1; j < length && j - i <= kMaximumSpacing && length - j >= kMinimumTail; ++j) {
    if (!confirms(&data[i], &data[j])) continue;
    size_t k = 2 * j - i;
    if (k + 4 <= length && confirms(&data[i], &data[k])) return true;
  }
  return false;
}

// The next frame begins where the frame at `at` ends by its own header, carrying the same sync,
// version, layer and protection bits and the same sampling frequency.
std::optional<size_t> next_frame_by_length(std::span<const uint8_t> data, size_t first, size_t at) {
  auto header = read_mpeg_header(data.subspan(at));
  if (!header) return std::nullopt;
  size_t next = at + header->frame_length;
  if (next + 4 > data.size()) return std::nullopt;
  const uint8_t* a = &data[first];
  const uint8_t* b = &data[next];
  if (b[0] != a[0] || b[1] != a[1] || (b[2] & 0x0C) != (a[2] & 0x0C)) return std::nullopt;
  return next;
}

// Frames of varying length (a padded frame, a change of bitrate) confirm the first one by
// beginning exactly where the lengths in their own headers say.
bool confirmed_by_frame_lengths(std::span<const uint8_t> data, size_t i) {
  auto second = next_frame_by_length(data, i, i);
  return second && next_frame_by_length(data, i, *second);
}

struct SecondHeader {
  size_t position;
  MpegHeader header;
};

// The first header after `h` that confirms it, could be followed by a frame of the same size, and
// gives a usable version, layer, bitrate and sampling frequency.
std::optional<SecondHeader> find_second_header(std::span<const uint8_t> data, size_t h) {
  size_t length = data.size();
  for (size_t p = h + 2; p + 10 < length; ++p) {
    if (!confirms(&data[h], &data[p]) || 2 * p - h >= length) continue;
    if (auto header = read_mpeg_header(data.subspan(p))) return SecondHeader{p, *header};
  }
  return std::nullopt;
}

int32_t duration_of(std::span<const uint8_t> data, const VbrHeader& vbr, const MpegHeader& header) {
  int64_t seconds = vbr.kind == 0
                        ? int64_t(data.size()) * 8 / (int64_t(header.bitrate_kbps) * 1000)
                        : int64_t(header.samples_per_frame) * vbr.frame_count / header.sample_rate;
  return static_cast<int32_t>(std::min<int64_t>(seconds, INT32_MAX));
}

}  // namespace

int32_t find_first_frame(std::span<const uint8_t> data) {
  size_t length = data.size();
  for (size_t i = 0; i + kMinimumTail < length; ++i) {
    if (!has_frame_sync(&data[i]) || data[i + 1] == 0xFF) continue;
    if (confirmed_at_equal_spacing(data, i) || confirmed_by_frame_lengths(data, i))
      return static_cast<int32_t>(i);
  }
  return -1;
}

int probe_mp3_stream(std::span<const uint8_t> data, StreamInfo& info) {
  size_t skip = std::min(id3v2_size(data), data.size());
  VbrHeader vbr = find_vbr_header(data, skip);
  int32_t first = find_first_frame(data.subspan(skip));
  if (first < 0) return kProbeNoFirstFrame;
  size_t h = skip + first;
  std::optional<SecondHeader> second = find_second_header(data, h);
  if (!second) return kProbeNoSecondHeader;
  info.first_frame_offset = static_cast<int32_t>(h);
  info.version_index = second->header.version_index;
  info.vbr_header_kind = vbr.kind;
  info.duration_seconds = duration_of(data, vbr, second->header);
  return kProbeOk;
}
