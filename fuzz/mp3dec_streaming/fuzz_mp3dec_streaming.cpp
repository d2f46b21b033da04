// Feeds arbitrary bytes to the streaming decoder in chunks of varying size, with the output
// options and the output buffer size taken from the input, and decodes after every feed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mp3dec/streaming_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  uint8_t options = data[0];
  uint8_t chunkSeed = data[1];
  data += 2;
  size -= 2;

  Mp3Handle* handle = nullptr;
  if (mp3dec_open(&handle, options % 3, (options >> 2) & 1, (options >> 3) & 1, 1) != kSscSuccess) return 0;
  // Usually room for a whole frame; sometimes too little, which the decoder must refuse.
  std::vector<uint8_t> pcm((options & 0x30) == 0x30 ? 1000 : 4608);
  size_t fed = 0;
  size_t step = 0;
  int idle = 0;
  while (idle < 3) {
    size_t chunk = 1 + (static_cast<size_t>(chunkSeed) * 37 + step * 101) % 3000;
    ++step;
    int32_t consumed = 0;
    if (fed < size) {
      mp3dec_feed(handle, data + fed, static_cast<int32_t>(std::min(chunk, size - fed)), &consumed);
      fed += static_cast<size_t>(consumed);
    }
    int32_t produced = 0;
    Mp3Ssc status = mp3dec_decode(handle, pcm.data(), static_cast<int32_t>(pcm.size()), &produced);
    if (produced < 0 || static_cast<size_t>(produced) > pcm.size()) __builtin_trap();
    bool progress = consumed > 0 || ssc_produced_pcm(status) || status == kSscSyncLost;
    idle = progress ? 0 : idle + 1;
  }
  Mp3StreamInfo info;
  mp3dec_get_info(handle, &info);
  mp3dec_close(handle);
  return 0;
}
