// Frame records of any content through mp3fl_start and mp3fl_decode. The first four bytes choose
// the slot parameters (rate, width, forced mono), the batch size and the output buffer size; the
// rest is cut into records, each a 2-byte length (modulo 1601) followed by that many frame bytes.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "mp3dec/frame_list_decoder.h"

namespace {

std::vector<Mp3FrameRecord> records_of(const uint8_t* data, size_t size) {
  std::vector<Mp3FrameRecord> records;
  size_t at = 0;
  while (at + 2 <= size && records.size() < 64) {
    const size_t length = std::min<size_t>((data[at] << 8 | data[at + 1]) % 1601, size - at - 2);
    at += 2;
    Mp3FrameRecord& record = records.emplace_back();
    std::memset(record.frame, 0, sizeof record.frame);
    std::memcpy(record.frame, data + at, length);
    record.length = static_cast<int32_t>(length);
    at += length;
  }
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static auto decoder = std::make_unique<FrameListDecoder>();
  FrameListParameters parameters;
  parameters.down_shift = data[0] % 3;
  parameters.eight_bit = data[0] & 4;
  parameters.mono = data[0] & 8;
  const int batch = 1 + data[1] % 8;
  const int out_size = data[2] & 1 ? 1 + (data[3] << 6) : 8 * 4608 + 1;
  const std::vector<Mp3FrameRecord> records = records_of(data + 4, size - 4);
  if (records.empty()) return 0;

  mp3fl_reset(*decoder, 0);
  if (mp3fl_start(*decoder, 0, &records[0], parameters) == 0) {
    std::vector<uint8_t> pcm(static_cast<size_t>(out_size));
    for (size_t first = 0; first < records.size(); first += static_cast<size_t>(batch)) {
      const int count =
          static_cast<int>(std::min<size_t>(static_cast<size_t>(batch), records.size() - first));
      const int n = mp3fl_decode(*decoder, 0, &records[first], count, pcm.data(), out_size);
      if (n > out_size) __builtin_trap();
    }
  }
  mp3fl_release(*decoder, 0);
  return 0;
}
