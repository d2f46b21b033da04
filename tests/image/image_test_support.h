#pragma once
// Shared fixtures of the image tests: recorded messages, the compression component, movies made
// with the SWF writer, JPEG fixtures and an independent reader (ImageMagick) for written files.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "image/rgb_image.h"
#include "platform/messages.h"
#include "swf/reader.h"
#include "swf_writer.h"

// Records every message shown while it lives.
class MessageRecorder {
 public:
  MessageRecorder();
  ~MessageRecorder();
  std::vector<MessageBoxCall> calls;
  std::string texts() const;  // all texts, one per line

 private:
  MessageSink previous_;
};

// raziri.so bound from the build's program directory.
const CompressionComponent& test_compression();

Bytes zlib_deflate(std::span<const uint8_t> bytes);

// A private directory for the files one test writes.
std::filesystem::path test_output_directory();

// Opens movie bytes as the tool does.
void open_movie_bytes(const Bytes& swf, SwfMovie& movie);

// A picture whose every pixel is given by `colour(x, y)` as 0xRRGGBB.
template <class ColourOf>
RgbImage make_picture(int32_t width, int32_t height, ColourOf colour) {
  RgbImage image(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint32_t c = colour(x, y);
      uint8_t* p = image.row(y) + 3 * x;
      p[0] = c & 0xFF;
      p[1] = (c >> 8) & 0xFF;
      p[2] = (c >> 16) & 0xFF;
    }
  return image;
}

uint32_t pixel_at(const RgbImage& image, int32_t x, int32_t y);  // 0xRRGGBB

// A baseline JPEG of `image` made by libjpeg (as libjpeg lays it out: start marker, JFIF
// segment, two quantization tables, frame, four Huffman tables, scan).
Bytes make_jpeg(const RgbImage& image, int quality = 90, bool colour = true);

// The stream split as DefineBits and JPEGTables carry it: the tables segments (DQT, DHT) and
// the stream without them.
struct SplitJpeg {
  Bytes tables;
  Bytes abbreviated;
};
SplitJpeg split_jpeg_tables(const Bytes& jpeg);

// Decodes any picture file with ImageMagick's convert; an empty picture when it cannot.
RgbImage read_with_imagemagick(const std::filesystem::path& path);

// Our own reader of uncompressed 24- and 8-bit BMP files (ImageMagick's policy refuses pictures
// wider or taller than 16384 pixels); an empty picture for anything else.
RgbImage read_bmp(const std::filesystem::path& path);

// The first pixel where two pictures differ, as "x,y: 0xRRGGBB != 0xRRGGBB"; empty when they are
// equal in size and pixels.
std::string first_difference(const RgbImage& a, const RgbImage& b);

// Peak signal-to-noise ratio of two pictures of the same size, in dB.
double psnr(const RgbImage& a, const RgbImage& b);
