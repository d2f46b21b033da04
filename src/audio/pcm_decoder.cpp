// Uncompressed sound: 8-bit samples are unsigned around 128, 16-bit ones signed little-endian.
// A sample split by the end of a packet is dropped.
#include "audio/sound_decoder.h"

namespace {

class PcmDecoder : public SoundDecoder {
 public:
  explicit PcmDecoder(int bits_per_sample, int channels)
      : eight_bit_(bits_per_sample == 8), frame_bytes_((eight_bit_ ? 1 : 2) * channels) {}

  bool decode(std::span<const uint8_t> packet, std::vector<int16_t>& pcm) override {
    size_t usable = packet.size() - packet.size() % frame_bytes_;
    if (eight_bit_) {
      for (size_t i = 0; i < usable; ++i) pcm.push_back(static_cast<int16_t>((packet[i] - 128) * 256));
    } else {
      for (size_t i = 0; i < usable; i += 2) pcm.push_back(static_cast<int16_t>(packet[i] | packet[i + 1] << 8));
    }
    return true;
  }

 private:
  bool eight_bit_;
  size_t frame_bytes_;
};

}  // namespace

std::unique_ptr<SoundDecoder> make_pcm_decoder(const SoundCoding& coding) {
  return std::make_unique<PcmDecoder>(coding.bits_per_sample, coding.channels);
}
