// The MP3 encoder component, on LAME. The tool drops any output run that does not begin with
// a frame header, while LAME hands out its bitstream in pieces that need not end at a frame
// boundary; so the output is collected here and handed out in whole frames.
#include <lame/lame.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "audio/encoder_component.h"

#define WAVE_ENMP3_EXPORT extern "C" __attribute__((visibility("default")))

// Test builds leave out one export to prove that its absence is reported.

namespace {

constexpr int kMaxOutputBytes = 16384;

struct Encoder {
  std::unique_ptr<lame_global_flags, int (*)(lame_global_flags*)> lame{nullptr, lame_close};
  int channels = 0;
  int samples_per_call = 0;
  bool flushed = false;
  std::vector<unsigned char> pending;  // encoded bytes not yet handed out, from a frame start
};

Encoder encoder;

// The length of the Layer III frame whose header starts `header`, or 0 when it is not one.
int frame_length(const unsigned char* header) {
  static const int kBitrates[2][16] = {
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};
  static const int kRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
  if (header[0] != 0xFF || (header[1] & 0xE0) != 0xE0 || (header[1] & 0x06) != 0x02) return 0;
  int version = (header[1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  int bitrate = kBitrates[version == 3 ? 0 : 1][header[2] >> 4];
  int rate_index = (header[2] >> 2) & 3;
  if (version == 1 || bitrate == 0 || rate_index == 3) return 0;
  int padding = (header[2] >> 1) & 1;
  int coefficient = version == 3 ? 144 : 72;
  return coefficient * bitrate * 1000 / kRates[version][rate_index] + padding;
}

// Moves the whole frames at the front of `pending` to `output`, at most kMaxOutputBytes.
int take_whole_frames(unsigned char* output) {
  std::size_t taken = 0;
  while (encoder.pending.size() - taken >= 4) {
    int length = frame_length(encoder.pending.data() + taken);
    if (length == 0) {  // not at a frame: nothing sensible to hand out, drop it
      encoder.pending.clear();
      return 0;
    }
    if (encoder.pending.size() - taken < static_cast<std::size_t>(length) || taken + length > kMaxOutputBytes)
      break;
    taken += length;
  }
  std::copy_n(encoder.pending.begin(), taken, output);
  encoder.pending.erase(encoder.pending.begin(), encoder.pending.begin() + taken);
  return static_cast<int>(taken);
}

void append_pending(const unsigned char* bytes, int count) {
  if (count > 0) encoder.pending.insert(encoder.pending.end(), bytes, bytes + count);
}

void close_encoder() { encoder = Encoder{}; }

// Sets up LAME for `sample_rate` and `channels` at the stream's own rate, so that the MPEG
// version of the output follows the rate as it did in the source; `configure` chooses the
// bitrate mode.
template <typename Configure>
int init_encoder(int* samples_per_call, int* max_output_bytes, int sample_rate, int channels,
                 Configure configure) {
  close_encoder();
  if (!samples_per_call || !max_output_bytes || (channels != 1 && channels != 2)) return -1;
  encoder.lame.reset(lame_init());
  lame_global_flags* lame = encoder.lame.get();
  if (!lame) return -2;
  lame_set_in_samplerate(lame, sample_rate);
  lame_set_out_samplerate(lame, sample_rate);
  lame_set_num_channels(lame, channels);
  lame_set_mode(lame, channels == 1 ? MONO : JOINT_STEREO);
  lame_set_bWriteVbrTag(lame, 0);
  configure(lame);
  if (lame_init_params(lame) < 0) {
    close_encoder();
    return -1;
  }
  encoder.channels = channels;
  encoder.samples_per_call = 1152 * channels;
  *samples_per_call = encoder.samples_per_call;
  *max_output_bytes = kMaxOutputBytes;
  return 0;
}

}  // namespace

WAVE_ENMP3_EXPORT int wave_enmp3init_new(int* samples_per_call, int* max_output_bytes, int sample_rate,
                                         int bitrate_kbps, int channels, int /*version_index*/) {
  return init_encoder(samples_per_call, max_output_bytes, sample_rate, channels, [&](lame_global_flags* lame) {
    lame_set_VBR(lame, vbr_off);
    lame_set_brate(lame, bitrate_kbps);
  });
}

#ifndef WAVE_ENMP3_WITHOUT_INIT_ABR
WAVE_ENMP3_EXPORT int wave_enmp3init_abr(int* samples_per_call, int* max_output_bytes, int sample_rate,
                                         int mean_bitrate_kbps, int channels, int /*version_index*/) {
  return init_encoder(samples_per_call, max_output_bytes, sample_rate, channels, [&](lame_global_flags* lame) {
    lame_set_VBR(lame, vbr_abr);
    lame_set_VBR_mean_bitrate_kbps(lame, mean_bitrate_kbps);
    lame_set_bWriteVbrTag(lame, 1);
  });
}
#endif

WAVE_ENMP3_EXPORT int wave_enmp3init_vbr(int* samples_per_call, int* max_output_bytes, int sample_rate,
                                         int quality, int channels, int /*version_index*/) {
  return init_encoder(samples_per_call, max_output_bytes, sample_rate, channels, [&](lame_global_flags* lame) {
    lame_set_VBR(lame, vbr_default);
    lame_set_VBR_quality(lame, static_cast<float>(std::clamp(quality, 0, 9)));
    lame_set_bWriteVbrTag(lame, 1);
  });
}

#ifndef WAVE_ENMP3_WITHOUT_CODE
WAVE_ENMP3_EXPORT int wave_enmp3code(const std::int16_t* pcm, int value_count, std::uint8_t* output) {
  if (!encoder.lame || encoder.flushed || !pcm || !output || value_count <= 0) return 0;
  value_count = std::min(value_count, encoder.samples_per_call);
  int frames = value_count / encoder.channels;
  unsigned char encoded[kMaxOutputBytes];
  int produced = encoder.channels == 2
                     ? lame_encode_buffer_interleaved(encoder.lame.get(), const_cast<short*>(pcm), frames, encoded,
                                                      sizeof encoded)
                     : lame_encode_buffer(encoder.lame.get(), pcm, nullptr, frames, encoded, sizeof encoded);
  append_pending(encoded, produced);
  return take_whole_frames(output);
}
#endif

#ifndef WAVE_ENMP3_WITHOUT_END
WAVE_ENMP3_EXPORT int wave_enmp3end(std::uint8_t* output) {
  if (!encoder.lame || !output) return 0;
  if (!encoder.flushed) {
    unsigned char encoded[kMaxOutputBytes];
    append_pending(encoded, lame_encode_flush(encoder.lame.get(), encoded, sizeof encoded));
    encoder.flushed = true;
  }
  return take_whole_frames(output);
}
#endif

#ifndef WAVE_ENMP3_WITHOUT_VBRHEADER
WAVE_ENMP3_EXPORT int wave_enmp3_vbrheader(std::uint8_t* output) {
  if (!encoder.lame || !output) return 0;
  return static_cast<int>(lame_get_lametag_frame(encoder.lame.get(), output, kMaxOutputBytes));
}
#endif
