// Decoding arbitrary bytes as a sound of one codec (FUZZ_SOUND_FORMAT; its siblings by the first
// byte for PCM and Nellymoser), packet by packet as the worker does. The first byte is the
// DefineSound flags byte (rate, size, type); then each packet is a 2-byte little-endian length and
// as many bytes as are left of it. Beyond memory safety, every packet must give whole sample
// frames, and PCM exactly one frame per whole frame of input.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "audio/sound_decoder.h"

namespace {

constexpr int kRates[4] = {5512, 11025, 22050, 44100};

int format_of(uint8_t flags) {
  switch (FUZZ_SOUND_FORMAT) {
    case kPcmNativeFormat: return (flags & 0x80) ? kPcmLittleEndianFormat : kPcmNativeFormat;
    case kNellymoserFormat: return kNellymoser16kFormat + (flags >> 6) % 3;
    default: return FUZZ_SOUND_FORMAT;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint8_t flags = data[0];
  SoundCoding coding = decoded_coding({format_of(flags), kRates[(flags >> 2) & 3], (flags & 1) ? 2 : 1, (flags & 2) ? 16 : 8});
  std::string error_text;
  std::unique_ptr<SoundDecoder> decoder = make_sound_decoder(coding, error_text);
  if (!decoder) std::abort();
  std::span<const uint8_t> rest(data + 1, size - 1);
  std::vector<int16_t> pcm;
  while (rest.size() >= 2) {
    size_t length = std::min<size_t>(rest[0] | rest[1] << 8, rest.size() - 2);
    std::span<const uint8_t> packet = rest.subspan(2, length);
    rest = rest.subspan(2 + length);
    pcm.clear();
    if (!decoder->decode(packet, pcm)) continue;
    if (pcm.size() % size_t(coding.channels) != 0) std::abort();
    bool uncompressed = coding.format == kPcmNativeFormat || coding.format == kPcmLittleEndianFormat;
    size_t frame_bytes = size_t(coding.channels) * (coding.bits_per_sample / 8);
    if (uncompressed && pcm.size() != packet.size() / frame_bytes * coding.channels) std::abort();
  }
  return 0;
}
