#include "audio/frame_assembler.h"

#include <algorithm>
#include <optional>

#include "audio/mpeg_header.h"

namespace {

constexpr size_t kSyncedMinimum = 400;     // bytes gathered before a scan once in sync
constexpr size_t kSearchMinimum = 1200;    // bytes gathered before the first header search
constexpr size_t kShortestFrame = 80;      // a boundary at most this far is taken for a false sync...
constexpr size_t kLongestFrame = 1600;     // ...unless the frame's own header gives that length
constexpr size_t kSkipMargin = 4;          // the scan resumes this far before the frame's end

// A frame boundary: the sync, version, layer and protection of the reference header, and its
// fourth byte but for the mode extension.
bool is_frame_boundary(const uint8_t* at, const std::array<uint8_t, 4>& reference) {
  return at[0] == reference[0] && at[1] == reference[1] && (at[3] & 0xCF) == (reference[3] & 0xCF);
}

bool looks_like_header(const uint8_t* at) { return has_frame_sync(at) && at[1] != 0xFF; }

// The frame length the header at `at` gives, or 0 when it gives none.
size_t own_frame_length(const uint8_t* at) {
  auto header = read_mpeg_header({at, 4});
  return header ? header->frame_length : 0;
}

bool is_frame_length_accepted(const uint8_t* frame_start, size_t n) {
  return n < kLongestFrame && (n > kShortestFrame || n == own_frame_length(frame_start));
}

// Where the scan resumes after a frame start: a few bytes before the end of that frame by its own
// header; without a usable header, by the reference length (or barely at all in a VBR stream).
size_t scan_position_after(const FrameAssembler& a, size_t frame_start, int vbr_header_kind) {
  if (size_t length = own_frame_length(&a.work[frame_start]))
    return frame_start + std::max<size_t>(length - kSkipMargin, 1);
  if (vbr_header_kind > 0) return frame_start + 11;
  if (a.sync > 100 && a.sync < static_cast<int>(kLongestFrame)) return frame_start + a.sync - 19;
  return frame_start + 1;
}

void accept_frame(FrameAssembler& a, size_t frame_start, size_t n, FrameSink& sink) {
  FrameBytes frame(&a.work[frame_start], n);
  if (a.sync == 1) a.sync = static_cast<int>(n);
  if (!a.decoder_started) {
    a.decoder_started = true;
    sink.start(frame);
  }
  a.frames.push_back(frame);
}

// The first header in the work buffer. Once a job's decoder has started, only a frame boundary of
// its reference header counts; before, any sync pair does and becomes the reference.
std::optional<size_t> search_header(FrameAssembler& a) {
  size_t total = a.work.size();
  for (size_t q = 0; q + 4 <= total; ++q) {
    const uint8_t* at = &a.work[q];
    if (a.decoder_started ? is_frame_boundary(at, a.reference) : looks_like_header(at)) {
      if (!a.decoder_started) std::copy(at, at + 4, a.reference.begin());
      return q;
    }
  }
  return std::nullopt;
}

// Accepts every frame of the work buffer that ends at a boundary; returns the start of the frame
// still open at its end.
size_t scan_frames(FrameAssembler& a, size_t frame_start, int vbr_header_kind, FrameSink& sink) {
  size_t total = a.work.size();
  size_t s = scan_position_after(a, frame_start, vbr_header_kind);
  while (s + 4 < total) {
    size_t n = s - frame_start;
    if (!is_frame_boundary(&a.work[s], a.reference) ||
        !is_frame_length_accepted(&a.work[frame_start], n)) {
      ++s;
      continue;
    }
    accept_frame(a, frame_start, n, sink);
    frame_start = s;
    s = scan_position_after(a, frame_start, vbr_header_kind);
  }
  return frame_start;
}

// Where the work buffer's first frame starts: the carry's start once in sync, else the first header.
std::optional<size_t> first_frame_start(FrameAssembler& a) {
  if (a.sync > 0) return 0;
  std::optional<size_t> q = search_header(a);
  if (q) a.sync = 1;
  return q;
}

void deliver_frames(FrameAssembler& a, FrameSink& sink) {
  if (!a.frames.empty()) sink.deliver(a.frames);
  a.frames.clear();
}

}  // namespace

void reset_frame_assembler(FrameAssembler& assembler) {
  assembler.carry.clear();
  assembler.sync = 0;
  assembler.reference = {};
  assembler.decoder_started = false;
  assembler.work.clear();
  assembler.frames.clear();
}

int feed_block(FrameAssembler& a, std::span<const uint8_t> chunk, int vbr_header_kind, FrameSink& sink) {
  size_t total = a.carry.size() + chunk.size();
  if (total == 0) return 0;
  if ((a.sync > 0 && total < kSyncedMinimum) || (a.sync == 0 && total < kSearchMinimum)) {
    a.carry.insert(a.carry.end(), chunk.begin(), chunk.end());
    return 0;
  }
  a.frames.clear();
  if (total > FrameAssembler::kCarryCapacity) {
    a.carry.clear();
    a.sync = 0;
    return 0;
  }
  a.work.assign(a.carry.begin(), a.carry.end());
  a.work.insert(a.work.end(), chunk.begin(), chunk.end());
  std::optional<size_t> start = first_frame_start(a);
  if (!start) {
    a.carry.clear();
    return 0;
  }
  size_t open_frame = scan_frames(a, *start, vbr_header_kind, sink);
  a.carry.assign(a.work.begin() + open_frame, a.work.end());
  deliver_frames(a, sink);
  return 0;
}

void finish_stream(FrameAssembler& a, int vbr_header_kind, FrameSink& sink) {
  a.work.assign(a.carry.begin(), a.carry.end());
  a.frames.clear();
  std::optional<size_t> start = a.work.size() >= 4 ? first_frame_start(a) : std::nullopt;
  if (start) {
    size_t last = scan_frames(a, *start, vbr_header_kind, sink);
    size_t length = own_frame_length(&a.work[last]);
    if (length > 0 && length < kLongestFrame && last + length <= a.work.size())
      accept_frame(a, last, length, sink);
    deliver_frames(a, sink);
  }
  reset_frame_assembler(a);
}
