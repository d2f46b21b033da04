#include "audio/mpeg_header.h"

// Transcribed from data/mpeg-audio-tables/bitrates.txt (rows mpeg1, mpeg2, mpeg25; layers 1..3).
const int kMpegBitrates[3][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, -1},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, -1},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, -1},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, -1},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1}},
};

// Transcribed from data/mpeg-audio-tables/samplerates.txt.
const int kMpegSampleRates[3][4] = {
    {44100, 48000, 32000, -1},
    {22050, 24000, 16000, -1},
    {11025, 12000, 8000, -1},
};

namespace {

// The two version bits: 11 MPEG-1, 10 MPEG-2, 00 MPEG-2.5, 01 reserved.
int version_index_of(uint8_t byte1) {
  switch ((byte1 >> 3) & 3) {
    case 3: return 0;
    case 2: return 1;
    case 0: return 2;
    default: return -1;
  }
}

int frame_length_of(const MpegHeader& h) {
  int bits_per_second = h.bitrate_kbps * 1000;
  if (h.layer == 1) return (12 * bits_per_second / h.sample_rate + h.padding) * 4;
  int coefficient = (h.layer == 3 && h.version_index > 0) ? 72 : 144;
  return coefficient * bits_per_second / h.sample_rate + h.padding;
}

int samples_per_frame_of(const MpegHeader& h) {
  if (h.layer == 1) return 384;
  if (h.layer == 3 && h.version_index > 0) return 576;
  return 1152;
}

}  // namespace

std::optional<MpegHeader> read_mpeg_header(std::span<const uint8_t> bytes) {
  if (bytes.size() < 4 || !has_frame_sync(bytes.data())) return std::nullopt;
  MpegHeader h;
  h.version_index = version_index_of(bytes[1]);
  int layer_code = (bytes[1] >> 1) & 3;
  int bitrate_index = bytes[2] >> 4;
  int frequency_index = (bytes[2] >> 2) & 3;
  if (h.version_index < 0 || layer_code == 0 || frequency_index == 3) return std::nullopt;
  h.layer = 4 - layer_code;
  h.bitrate_kbps = kMpegBitrates[h.version_index][h.layer - 1][bitrate_index];
  if (h.bitrate_kbps <= 0) return std::nullopt;
  h.sample_rate = kMpegSampleRates[h.version_index][frequency_index];
  h.padding = (bytes[2] >> 1) & 1;
  h.channels = (bytes[3] >> 6) == 3 ? 1 : 2;
  h.samples_per_frame = samples_per_frame_of(h);
  h.frame_length = frame_length_of(h);
  return h;
}
