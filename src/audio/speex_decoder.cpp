// Speex sound through libspeex: wideband (16000 Hz) frames of 320 samples, each frame starting on
// a whole byte as the movie's writer packs them one per packet.
#include <speex/speex.h>

#include "audio/sound_decoder.h"

namespace {

constexpr int kByteBits = 8;

class SpeexDecoder : public SoundDecoder {
 public:
  SpeexDecoder() : state_(speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_WB))) {
    if (state_) speex_decoder_ctl(state_, SPEEX_GET_FRAME_SIZE, &frame_size_);
  }
  ~SpeexDecoder() override {
    if (state_) speex_decoder_destroy(state_);
  }
  SpeexDecoder(const SpeexDecoder&) = delete;
  SpeexDecoder& operator=(const SpeexDecoder&) = delete;

  bool ready() const { return state_ && frame_size_ > 0; }

  // Decodes frame after frame while a byte is left; a terminator frame (-1) ends nothing but
  // its own frame, a corrupt one (-2) fails the packet.
  bool decode(std::span<const uint8_t> packet, std::vector<int16_t>& pcm) override {
    if (packet.empty()) return true;
    // The bits are read where they lie (libspeex only reads them), so a long packet needs no copy.
    speex_bits_set_bit_buffer(&bits_, const_cast<uint8_t*>(packet.data()), static_cast<int>(packet.size()));
    int total = static_cast<int>(packet.size()) * kByteBits;
    std::vector<spx_int16_t> frame(frame_size_);
    while (speex_bits_remaining(&bits_) >= kByteBits) {
      int before = speex_bits_remaining(&bits_);
      int result = speex_decode_int(state_, &bits_, frame.data());
      if (result == -2) return false;
      int after = speex_bits_remaining(&bits_);
      if (after < 0 || after == before) break;  // a frame cut short, or nothing read
      if (result == 0) pcm.insert(pcm.end(), frame.begin(), frame.end());
      int pad = (kByteBits - (total - after) % kByteBits) % kByteBits;
      if (pad > 0 && pad <= after) speex_bits_advance(&bits_, pad);
    }
    return true;
  }

 private:
  void* state_;
  int frame_size_ = 0;
  SpeexBits bits_{};  // points into the packet being decoded; owns nothing
};

}  // namespace

std::unique_ptr<SoundDecoder> make_speex_decoder(std::string& error_text) {
  auto decoder = std::make_unique<SpeexDecoder>();
  if (decoder->ready()) return decoder;
  error_text = "libspeex cannot set up its wideband decoder";
  return nullptr;
}
