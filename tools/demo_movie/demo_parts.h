#pragma once
// The pieces of the demo movie: a synthesized tune as MP3 frames, and drawn pictures.
#include <cstdint>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct Mp3Frame {
  Bytes bytes;
  int samples;  // per channel
};

// `seconds` of a little tune at `sample_rate`, encoded by LAME at `kbps` (CBR, no VBR tag frame),
// cut into its frames.
std::vector<Mp3Frame> encode_tune(int sample_rate, int channels, int kbps, double seconds);

struct RgbaPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // top-down rows, 4 bytes per pixel
};

RgbaPicture draw_sunset(int width, int height);     // gradient sky, sun, hills
RgbaPicture draw_rings(int width, int height);      // concentric coloured rings
RgbaPicture draw_badge(int width, int height);      // a round badge fading out to transparent
RgbaPicture draw_flower(int width, int height);     // a five-petal flower on a transparent ground

// The picture with opacities falling evenly from 255 at its left edge to 0 at its right.
RgbaPicture fading_to_the_right(RgbaPicture picture);

// A PNG file of the picture, colours and opacities (libpng).
Bytes png_file(const RgbaPicture& picture);

// A complete JPEG stream of the picture's colours.
Bytes jpeg_stream(const RgbaPicture& picture, int quality);
// The shared-tables form: `tables` gets SOI, the quantization and Huffman tables and EOI;
// the image stream that is returned holds no tables.
Bytes jpeg_abbreviated(const RgbaPicture& picture, int quality, Bytes& tables);
