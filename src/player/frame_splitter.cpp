#include "player/frame_splitter.h"

#include <algorithm>

namespace {

bool matches_header(const FrameSplitter& splitter, const std::uint8_t* at) {
  return at[0] == splitter.header[0] && at[1] == splitter.header[1] &&
         (at[3] & 0xCF) == (splitter.header[3] & 0xCF);
}

bool looks_like_header(const std::uint8_t* at) { return at[0] == 0xFF && at[1] >= 0xE0 && at[1] != 0xFF; }

// The first frame start in `work`, or work.size() when there is none. Before the decoder ever
// started any header will do (and becomes the stream's); afterwards only the stream's own.
std::size_t find_frame_start(FrameSplitter& splitter, std::span<const std::uint8_t> work) {
  for (std::size_t at = 0; at + 3 < work.size(); ++at) {
    if (splitter.decoder_started ? matches_header(splitter, &work[at]) : looks_like_header(&work[at])) {
      if (!splitter.decoder_started) std::copy_n(&work[at], 4, splitter.header.begin());
      return at;
    }
  }
  return work.size();
}

// Where to look for the end of a frame that starts at `start`: the frame lengths of a constant
// bitrate stream differ by padding only, so most of a frame is skipped.
std::size_t next_candidate(const FrameSplitter& splitter, std::size_t start, int vbr) {
  if (vbr > 0) return start + 11;
  if (splitter.sync >= 101 && splitter.sync <= 1499) return start + splitter.sync - 19;
  return start + 1;
}

void keep_frame(FrameSplitter& splitter, std::span<const std::uint8_t> frame, bool first_in_call,
                PlayerDecoder& decoder) {
  if (first_in_call && splitter.sync == 1) splitter.sync = static_cast<int>(frame.size());
  if (!splitter.decoder_started) {
    decoder.start(frame);
    splitter.decoder_started = true;
  }
  decoder.add_frame(frame);
}

}  // namespace

void clear_splitter_sync(FrameSplitter& splitter) {
  splitter.carry.clear();
  splitter.sync = 0;
}

namespace {

// The frames of carry + chunk. At the end of the stream nothing more will follow: whatever the
// carry holds is framed, and the last frame runs to the end of the data.
void split(FrameSplitter& splitter, std::span<const std::uint8_t> chunk, int vbr, PlayerDecoder& decoder,
           const std::atomic<bool>& playing, const PcmDelivery& deliver, bool end_of_stream) {
  std::vector<std::uint8_t>& carry = splitter.carry;
  std::size_t total = carry.size() + chunk.size();
  if (!end_of_stream && total > 0 && total < (splitter.sync == 0 ? 1200u : 400u)) {
    carry.insert(carry.end(), chunk.begin(), chunk.end());
    return;
  }
  if (total > kSplitterCarryCapacity) {
    clear_splitter_sync(splitter);
    return;
  }
  std::vector<std::uint8_t> work = carry;
  work.insert(work.end(), chunk.begin(), chunk.end());

  std::size_t start = 0;
  std::size_t candidate;
  if (splitter.sync == 0) {
    start = find_frame_start(splitter, work);
    if (start == work.size()) {
      carry.clear();
      return;
    }
    splitter.sync = 1;
    candidate = start + 10;
  } else {
    candidate = vbr > 0 ? 1 : static_cast<std::size_t>(std::max(splitter.sync - 3, 1));
  }

  bool first_in_call = true;
  auto close_frame = [&](std::size_t end) {
    std::span<const std::uint8_t> frame(&work[start], end - start);
    if (frame.size() < kLongestPlayerFrame) {
      keep_frame(splitter, frame, first_in_call, decoder);
      first_in_call = false;
    }
  };
  for (std::size_t at = candidate; at + 3 < total;) {
    if (!playing.load(std::memory_order_acquire)) return;
    if (!matches_header(splitter, &work[at])) {
      ++at;
      continue;
    }
    close_frame(at);
    start = at;
    at = next_candidate(splitter, at, vbr);
  }
  if (end_of_stream && total - start >= 4 && matches_header(splitter, &work[start])) {
    close_frame(total);
    start = total;
  }
  carry.assign(work.begin() + start, work.end());
  decoder.decode(playing, deliver);
  if (end_of_stream) decoder.drain(playing, deliver);
}

}  // namespace

void split_frames(FrameSplitter& splitter, std::span<const std::uint8_t> chunk, int vbr, PlayerDecoder& decoder,
                  const std::atomic<bool>& playing, const PcmDelivery& deliver) {
  split(splitter, chunk, vbr, decoder, playing, deliver, false);
}

void finish_frames(FrameSplitter& splitter, std::span<const std::uint8_t> last_chunk, int vbr,
                   PlayerDecoder& decoder, const std::atomic<bool>& playing, const PcmDelivery& deliver) {
  split(splitter, last_chunk, vbr, decoder, playing, deliver, true);
}
