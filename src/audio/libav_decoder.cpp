// ADPCM and Nellymoser sound through libavcodec's decoders for them.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/sound_decoder.h"

namespace {

// Nellymoser codes 256 samples in each 64-byte block; a long sound goes to the decoder a few
// blocks at a time.
constexpr size_t kNellymoserBlock = 64;
// Sixty-four blocks, that is 4096 bytes, are sent to libavcodec in each packet.
constexpr size_t kNellymoserPiece = 64 * kNellymoserBlock;

// The libav free functions take a pointer to the pointer, so these deleters wrap that call for
// unique_ptr.
struct ContextFree {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

// Scales a float sample to 16 bits and clamps any overshoot: 0.5 gives 16384, and 1.0 gives 32768,
// which is clamped to 32767.
int16_t from_float(float value) { return static_cast<int16_t>(std::clamp(std::lrint(value * 32768.0f), -32768l, 32767l)); }

// Appends a decoded frame's samples, interleaved, as 16-bit values.
bool append_frame(const AVFrame& frame, std::vector<int16_t>& pcm) {
  // The channel count is read from the decoded frame's own layout.
  int channels = frame.ch_layout.nb_channels;
  size_t start = pcm.size();
  pcm.resize(start + size_t(frame.nb_samples) * channels);
  int16_t* out = pcm.data() + start;
  for (int i = 0; i < frame.nb_samples; ++i) {
    for (int c = 0; c < channels; ++c) {
      int16_t& value = out[size_t(i) * channels + c];
      switch (frame.format) {
        // Packed formats interleave all channels in plane 0, while planar (P) formats keep channel
        // c in plane c.
        case AV_SAMPLE_FMT_S16: value = reinterpret_cast<const int16_t*>(frame.extended_data[0])[i * channels + c]; break;
        case AV_SAMPLE_FMT_S16P: value = reinterpret_cast<const int16_t*>(frame.extended_data[c])[i]; break;
        case AV_SAMPLE_FMT_FLT: value = from_float(reinterpret_cast<const float*>(frame.extended_data[0])[i * channels + c]); break;
        case AV_SAMPLE_FMT_FLTP: value = from_float(reinterpret_cast<const float*>(frame.extended_data[c])[i]); break;
        // An unknown sample format undoes this frame's partial append, so pcm holds only whole
        // frames.
        default: pcm.resize(start); return false;
      }
    }
  }
  return true;
}

class LibavDecoder : public SoundDecoder {
 public:
  LibavDecoder(std::unique_ptr<AVCodecContext, ContextFree> context, size_t block_size, size_t piece_size)
      : context_(std::move(context)), packet_(av_packet_alloc()), frame_(av_frame_alloc()),
        block_size_(block_size), piece_size_(piece_size) {}

  // This is false when av_packet_alloc or av_frame_alloc returned null.
  bool ready() const { return packet_ && frame_; }

  // A Nellymoser block cut short by the end of the packet is dropped.
  bool decode(std::span<const uint8_t> packet, std::vector<int16_t>& pcm) override {
    // A 10000-byte Nellymoser packet is cut to 9984 usable bytes and sent as pieces of 4096, 4096
    // and 1792 bytes. With ADPCM's block size of 1 nothing is cut, and the one piece is the whole
    // packet.
    size_t usable = packet.size() - packet.size() % block_size_;
    for (size_t at = 0; at < usable; at += std::min(piece_size_, usable - at))
      if (!decode_piece(packet.subspan(at, std::min(piece_size_, usable - at)), pcm)) return false;
    return true;
  }

 private:
  bool decode_piece(std::span<const uint8_t> piece, std::vector<int16_t>& pcm) {
    // Each piece is copied into a fresh packet buffer. Unreferencing it after the send leaves
    // packet_ empty for the next piece.
    if (av_new_packet(packet_.get(), static_cast<int>(piece.size())) < 0) return false;
    std::memcpy(packet_->data, piece.data(), piece.size());
    int sent = avcodec_send_packet(context_.get(), packet_.get());
    av_packet_unref(packet_.get());
    if (sent < 0) return false;
    for (;;) {
      int received = avcodec_receive_frame(context_.get(), frame_.get());
      // EAGAIN means the decoder wants more input, so every frame from this piece has been drained
      // and the piece counts as a success.
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
      if (received < 0) return false;
      bool appended = append_frame(*frame_, pcm);
      av_frame_unref(frame_.get());
      if (!appended) return false;
    }
  }

  std::unique_ptr<AVCodecContext, ContextFree> context_;
  std::unique_ptr<AVPacket, PacketFree> packet_;
  std::unique_ptr<AVFrame, FrameFree> frame_;
  size_t block_size_;
  size_t piece_size_;
};

}  // namespace

std::unique_ptr<SoundDecoder> make_libav_decoder(const SoundCoding& coding, std::string& error_text) {
  // A packet the decoder refuses is reported by the job's status text, not by libavcodec's log.
  static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
  (void)quiet;
  bool adpcm = coding.format == kAdpcmFormat;
  const char* name = adpcm ? "ADPCM" : "Nellymoser";
  const AVCodec* codec = avcodec_find_decoder(adpcm ? AV_CODEC_ID_ADPCM_SWF : AV_CODEC_ID_NELLYMOSER);
  // A missing codec and a failed allocation both give a null context, and the same message is
  // shown for both.
  std::unique_ptr<AVCodecContext, ContextFree> context(codec ? avcodec_alloc_context3(codec) : nullptr);
  if (!context) {
    error_text = std::string("libavcodec has no ") + name + " decoder";
    return nullptr;
  }
  context->sample_rate = coding.sample_rate;
  // Uses the default layout for the channel count of the coding, for example stereo for 2.
  av_channel_layout_default(&context->ch_layout, coding.channels);
  if (avcodec_open2(context.get(), codec, nullptr) < 0) {
    error_text = std::string("libavcodec cannot open its ") + name + " decoder";
    return nullptr;
  }
  // An ADPCM packet is decoded whole: its blocks are not byte-aligned.
  auto decoder = adpcm ? std::make_unique<LibavDecoder>(std::move(context), 1, SIZE_MAX)
                       : std::make_unique<LibavDecoder>(std::move(context), kNellymoserBlock, kNellymoserPiece);
  // If the packet or frame allocation failed, the error is reported as out of memory, and the
  // context is freed along with the decoder.
  if (!decoder->ready()) {
    error_text = "out of memory";
    return nullptr;
  }
  return decoder;
}
