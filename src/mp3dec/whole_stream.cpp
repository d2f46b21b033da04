#include "mp3dec/whole_stream.h"

#include <algorithm>

namespace {

constexpr int32_t kFrameOutputBytes = 4608;  // the most one frame produces

// One decode call; returns false when the decoder needs more input.
bool decode_once(Mp3Handle* handle, WholeStreamResult& result) {
  size_t offset = result.pcm.size();
  result.pcm.resize(offset + kFrameOutputBytes);
  int32_t produced = 0;
  Mp3Ssc status = mp3dec_decode(handle, result.pcm.data() + offset, kFrameOutputBytes, &produced);
  result.pcm.resize(offset + static_cast<size_t>(produced));
  if (ssc_produced_pcm(status)) {
    ++result.frames;
    if (status == kSscCrcError) ++result.crcErrors;
    if (status == kSscNoMainData) ++result.missingMainData;
    mp3dec_get_info(handle, &result.info);
    return true;
  }
  if (status == kSscSyncLost) {
    ++result.syncLosses;
    return true;
  }
  return false;
}

}  // namespace

WholeStreamResult decode_whole_stream(std::span<const uint8_t> input, const WholeStreamOptions& options) {
  WholeStreamResult result;
  Mp3Handle* handle = nullptr;
  result.openResult = mp3dec_open(&handle, options.downShift, options.eightBit, options.mono, 1);
  if (result.openResult != kSscSuccess) return result;
  size_t chunk = static_cast<size_t>(std::max(options.chunkBytes, 1));
  for (size_t start = 0; start < input.size(); start += chunk) {
    std::span<const uint8_t> rest = input.subspan(start, std::min(chunk, input.size() - start));
    while (!rest.empty()) {
      int32_t consumed = 0;
      mp3dec_feed(handle, rest.data(), static_cast<int32_t>(rest.size()), &consumed);
      rest = rest.subspan(static_cast<size_t>(consumed));
      decode_once(handle, result);
    }
  }
  while (decode_once(handle, result)) {
  }
  mp3dec_close(handle);
  return result;
}
