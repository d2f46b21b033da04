/*
 * Calls the exporters directly on small made-up pictures and reads each file back with
 * ImageMagick, Pillow or a BMP reader. It checks BMP header bytes and row order, and
 * nearest-neighbour resizing. It also checks PNG colour types, the division of DefineBitsLossless2
 * colours by their opacity, and that opacities leave the other formats unchanged. Failed writes
 * must return -1, record one message and leave no regular file.
 */
#include "image/image_export.h"

#include <gtest/gtest.h>

#include <cmath>

#include "file_size_limit.h"
#include "image/lossless_bitmap.h"
#include "image_test_support.h"

namespace {

TEST(Bmp24, TwoByTwoPictureIs70BytesAndReadsBack) {
  // Top row red then green, bottom row blue then 0x123456, so each corner can be told apart when
  // read back.
  RgbImage image = make_picture(2, 2, [](int32_t x, int32_t y) {
    return static_cast<uint32_t>(y == 0 ? (x == 0 ? 0xFF0000 : 0x00FF00) : (x == 0 ? 0x0000FF : 0x123456));
  });
  std::filesystem::path path = test_output_directory() / "a.bmp";
  ASSERT_TRUE(write_bmp24(image, path));
  Bytes file = read_file(path);
  // 54 bytes of headers, then two rows of 2 × 3 = 6 pixel bytes, each padded to 8 as a multiple of
  // four: 54 + 16 = 70.
  ASSERT_EQ(file.size(), 70u);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[2], 70);
  EXPECT_EQ(file[10], 54);
  EXPECT_EQ(file[28], 24) << "bits per pixel";
  EXPECT_EQ(file[34], 16) << "image size";
  EXPECT_EQ(file[54], 0xFF) << "bottom row first, its blue pixel stored blue byte first";
  EXPECT_EQ(file[56], 0x00);
  RgbImage back = read_with_imagemagick(path);
  ASSERT_EQ(back.width, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(pixel_at(back, x, y), pixel_at(image, x, y));
}

TEST(ResizeNearest, ThreeColumnsToSevenAndTwoRowsToFive) {
  RgbImage image = make_picture(3, 2, [](int32_t x, int32_t y) { return static_cast<uint32_t>(x + 10 * y); });
  resize_nearest(image, 7, 5);
  ASSERT_EQ(image.width, 7);
  ASSERT_EQ(image.height, 5);
  // Each output column takes source column x × 3 / 7 rounded down, e.g. x = 3 gives 9 / 7 = 1 and
  // x = 6 gives 18 / 7 = 2; rows take y × 2 / 5.
  const int columns[] = {0, 0, 0, 1, 1, 2, 2};
  const int rows[] = {0, 0, 0, 1, 1};
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(pixel_at(image, x, y), static_cast<uint32_t>(columns[x] + 10 * rows[y]));
}

TEST(ResizeNearest, ShrinkingTakesEveryNthPixel) {
  RgbImage image = make_picture(10, 1, [](int32_t x, int32_t) { return static_cast<uint32_t>(x); });
  resize_nearest(image, 4, 1);
  const uint32_t expected[] = {0, 2, 5, 7};  // x × 10 / 4
  for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel_at(image, x, 0), expected[x]);
}

TEST(JpegExport, FivePixelWidePictureComesOutUprightWithItsColours) {
  const uint32_t top = 0xFF8000, bottom = 0x00A0A0;
  DecodedImage image = make_picture(5, 16, [&](int32_t, int32_t y) { return y < 8 ? top : bottom; });
  // A stride of 16 bytes is no whole multiple of 5 pixels, so each row ends in padding; the test
  // then shows the JPEG rows still start in the right place.
  ASSERT_EQ(image.stride(), 16u);
  std::filesystem::path path = test_output_directory() / "a.jpg";
  ASSERT_EQ(export_image(image, {.mode = kExportJpeg, .path = path, .quality = 95}), 0);
  RgbImage back = read_with_imagemagick(path);
  ASSERT_EQ(back.width, 5);
  ASSERT_EQ(back.height, 16);
  // True when each of the three 8-bit channels lies within 12 of the expected one, room for JPEG's
  // loss at quality 95.
  auto near = [](uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8)
      if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 12) return false;
    return true;
  };
  // Rows 6 to 9 around the colour edge are left out, where JPEG blurs the two halves; a flipped
  // picture would put the wrong colour in both checked bands.
  for (int x = 0; x < 5; ++x) {
    for (int y = 0; y < 6; ++y) EXPECT_TRUE(near(pixel_at(back, x, y), top)) << std::hex << pixel_at(back, x, y);
    for (int y = 10; y < 16; ++y) EXPECT_TRUE(near(pixel_at(back, x, y), bottom)) << std::hex << pixel_at(back, x, y);
  }
}

TEST(ImageExport, ResizedExportLeavesTheDecodedImageAlone) {
  DecodedImage image = make_picture(3, 3, [](int32_t x, int32_t y) { return static_cast<uint32_t>(x * 0x40 + y); });
  DecodedImage before = image;
  std::filesystem::path path = test_output_directory() / "a.bmp";
  ASSERT_EQ(export_image(image, {.mode = kExportBmp24, .path = path, .keep_original_size = false,
                                 .width = 6, .height = 1}), 0);
  // The resize works on a copy: the caller's pixels are the same afterwards.
  EXPECT_EQ(image.pixels, before.pixels);
  RgbImage back = read_with_imagemagick(path);
  ASSERT_EQ(back.width, 6);
  ASSERT_EQ(back.height, 1);
  // Output column 5 of 6 takes source column 5 × 3 / 6 = 2, and the single output row takes row 0.
  EXPECT_EQ(pixel_at(back, 5, 0), pixel_at(image, 2, 0));
}

// The colour type a PNG file's header gives (2 RGB, 6 RGBA) and its bit depth.
std::pair<int, int> png_colour_type_and_depth(const std::filesystem::path& path) {
  Bytes file = read_file(path);
  // Bit depth and colour type sit at offsets 24 and 25. They follow the 8-byte signature and the
  // IHDR chunk's length, type, width and height. A shorter file gives {-1, -1}, which matches no
  // expected pair.
  if (file.size() < 26) return {-1, -1};
  return {file[25], file[24]};
}

RgbImage with_alpha(RgbImage image, std::vector<uint8_t> alpha) {
  image.alpha = std::move(alpha);
  return image;
}

TEST(PngExport, OpaquePictureIs24BitAndOneWithOpacities32Bit) {
  RgbImage colours = make_picture(5, 3, [](int32_t x, int32_t y) { return static_cast<uint32_t>(x * 0x330000 + y * 0x4411 + 7); });
  std::vector<uint8_t> ramp;
  // Opacities 0, 18, … 252, one for each pixel of the 5 × 3 picture, all within a byte.
  for (int i = 0; i < 15; ++i) ramp.push_back(static_cast<uint8_t>(i * 18));
  struct Case {
    const char* name;
    RgbImage image;
    int colour_type;
  } cases[] = {{"opaque", colours, 2}, {"straight opacities", with_alpha(colours, ramp), 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::path path = test_output_directory() / "a.png";
    ASSERT_EQ(export_image(c.image, {.mode = kExportPng, .path = path}), 0);
    EXPECT_EQ(png_colour_type_and_depth(path), std::make_pair(c.colour_type, 8));
    RgbImage back = read_with_pillow(path);
    EXPECT_EQ(first_difference(back, c.image), "");
    EXPECT_EQ(first_alpha_difference(back, c.image), "");
  }
}

// DefineBitsLossless2 stores colours multiplied by their opacity; the PNG file holds them divided
// again, so that multiplying what Pillow reads gives back what the movie stores.
TEST(PngExport, Lossless2ColoursAreUnpremultiplied) {
  const uint8_t opacities[] = {255, 200, 128, 64, 17, 1, 0};
  const uint8_t straight[][3] = {{250, 10, 128}, {200, 100, 50}, {255, 0, 77}, {12, 240, 99}, {255, 255, 255}, {90, 80, 70}, {5, 6, 7}};
  Bytes rows;  // format 5: opacity, red, green, blue
  for (int i = 0; i < 7; ++i) {
    uint8_t a = opacities[i];
    rows.push_back(a);
    // Stored channels are premultiplied and rounded: red 200 at opacity 200 becomes round(200 ×
    // 200 / 255) = 157.
    for (uint8_t c : straight[i]) rows.push_back(static_cast<uint8_t>(std::lround(c * a / 255.0)));
  }
  // Format byte 5, then width 7 and height 1 as little-endian 16-bit values, then the
  // zlib-compressed rows.
  Bytes data{5, 7, 0, 1, 0};
  append_bytes(data, zlib_deflate(rows));
  DecodedImage image;
  ASSERT_EQ(decode_lossless_bitmap(data, true, test_compression(), image), kBitmapDecoded);
  EXPECT_TRUE(image.premultiplied);
  std::filesystem::path png = test_output_directory() / "a.png", bmp = test_output_directory() / "a.bmp";
  ASSERT_EQ(export_image(image, {.mode = kExportPng, .path = png}), 0);
  EXPECT_EQ(png_colour_type_and_depth(png), std::make_pair(6, 8));
  RgbImage back = read_with_pillow(png);
  ASSERT_EQ(back.width, 7);
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE("pixel " + std::to_string(i));
    uint8_t a = opacities[i];
    EXPECT_EQ(alpha_at(back, i, 0), a);
    uint32_t read = pixel_at(back, i, 0);
    for (int c = 0; c < 3; ++c) {
      int value = (read >> (16 - 8 * c)) & 0xFF;
      int stored = rows[4 * i + 1 + c];
      // Multiplying the read colour by its opacity must land within half a step of the stored
      // byte. Only from opacity 128 up must the straight colour come back within 1; at opacity 1
      // every channel stores as 0 or 1.
      EXPECT_LE(std::abs(value * a / 255.0 - stored), 0.5) << "channel " << c << ": " << value;
      if (a >= 128) EXPECT_LE(std::abs(value - straight[i][c]), 1) << "channel " << c;
      // At opacity 0 every stored channel is 0, and the PNG holds black there.
      if (a == 0) EXPECT_EQ(value, 0);
    }
  }
  // The BMP keeps the colours as stored.
  ASSERT_EQ(export_image(image, {.mode = kExportBmp24, .path = bmp}), 0);
  RgbImage stored = read_bmp(bmp);
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(pixel_at(stored, i, 0), static_cast<uint32_t>(rows[4 * i + 1] << 16 | rows[4 * i + 2] << 8 | rows[4 * i + 3]));
}

TEST(PngExport, ResizingTakesTheOpacityWithTheColour) {
  RgbImage image = make_picture(3, 2, [](int32_t x, int32_t y) { return static_cast<uint32_t>(x + 10 * y); });
  image.alpha = {10, 20, 30, 40, 50, 60};
  std::filesystem::path path = test_output_directory() / "a.png";
  ASSERT_EQ(export_image(image, {.mode = kExportPng, .path = path, .keep_original_size = false, .width = 7, .height = 5}), 0);
  RgbImage back = read_with_pillow(path);
  ASSERT_EQ(back.width, 7);
  ASSERT_EQ(back.height, 5);
  const int columns[] = {0, 0, 0, 1, 1, 2, 2};
  const int rows[] = {0, 0, 0, 1, 1};
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      EXPECT_EQ(pixel_at(back, x, y), static_cast<uint32_t>(columns[x] + 10 * rows[y]));
      // Output (x, y) takes source (columns[x], rows[y]) and alpha entry column + 3 × row, which
      // holds 10 × (entry + 1). For example, (6, 4) maps to (2, 1), entry 5, opacity 60.
      EXPECT_EQ(alpha_at(back, x, y), 10 * (columns[x] + 3 * rows[y] + 1));
    }
}

// The four other exports leave opacities out: their files are those of the same colours alone.
TEST(ImageExport, OpacitiesDoNotChangeTheOtherFormats) {
  RgbImage colours = make_picture(9, 7, [](int32_t x, int32_t y) { return static_cast<uint32_t>(x * 0x1C0000 + y * 0x2400 + x * y); });
  std::vector<uint8_t> ramp(63);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i * 4);
  RgbImage translucent = with_alpha(colours, ramp);
  // Marked premultiplied as well, so neither the opacities nor any division by them may reach
  // these four formats.
  translucent.premultiplied = true;
  std::filesystem::path dir = test_output_directory();
  for (int mode : {kExportBmp24, kExportBmp8, kExportJpeg, kExportGif}) {
    SCOPED_TRACE(mode);
    // Both pictures are also resized to 20 × 3, so the resizing path is checked for leaking
    // opacity too.
    ASSERT_EQ(export_image(colours, {.mode = mode, .path = dir / "opaque", .keep_original_size = false, .width = 20, .height = 3}), 0);
    ASSERT_EQ(export_image(translucent, {.mode = mode, .path = dir / "translucent", .keep_original_size = false, .width = 20, .height = 3}), 0);
    EXPECT_EQ(read_file(dir / "opaque"), read_file(dir / "translucent"));
  }
}

struct FailedWrite {
  int mode;
  const char* path;
  std::string expected_text;
};

class ExportWriteFailure : public testing::TestWithParam<FailedWrite> {};

TEST_P(ExportWriteFailure, IsReportedAndLeavesNoFile) {
  DecodedImage image = make_picture(40, 30, [](int32_t x, int32_t y) { return static_cast<uint32_t>(x * y * 977); });
  MessageRecorder messages;
  EXPECT_EQ(export_image(image, {.mode = GetParam().mode, .path = GetParam().path}), -1);
  ASSERT_EQ(messages.calls().size(), 1u);
  // rfind(text, 0) returns 0 only when the message starts with expected_text, so whatever follows
  // the prefix may vary.
  EXPECT_EQ(messages.calls()[0].text.rfind(GetParam().expected_text, 0), 0u) << messages.calls()[0].text;
  EXPECT_FALSE(std::filesystem::is_regular_file(GetParam().path)) << "no file is left behind";
  // /dev/full must still be a character device after the cleanup that follows a failed write.
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full")) << "a device is not removed";
}

// Most failures read as the path, a colon and the system error; the JPEG ones carry their own
// texts instead.
INSTANTIATE_TEST_SUITE_P(
    Modes, ExportWriteFailure,
    testing::Values(FailedWrite{kExportBmp24, "/nonexistent/a.bmp", "/nonexistent/a.bmp: No such file"},
                    FailedWrite{kExportBmp8, "/nonexistent/a.bmp", "/nonexistent/a.bmp: No such file"},
                    FailedWrite{kExportGif, "/nonexistent/a.gif", "/nonexistent/a.gif: No such file"},
                    FailedWrite{kExportJpeg, "/nonexistent/a.jpg", "JpegFile :\nCan't open /nonexistent/a.jpg\n"},
                    FailedWrite{kExportBmp24, "/dev/full", "/dev/full: No space left"},
                    FailedWrite{kExportGif, "/dev/full", "/dev/full: No space left"},
                    FailedWrite{kExportJpeg, "/dev/full", "Output file write error"},
                    FailedWrite{kExportPng, "/nonexistent/a.png", "/nonexistent/a.png: No such file"},
                    FailedWrite{kExportPng, "/dev/full", "/dev/full: No space left"}));

// A disk that fills up midway: the half-written file goes, and with room again the same export
// writes the whole picture.
class ExportFillsTheDisk : public testing::TestWithParam<int> {};

TEST_P(ExportFillsTheDisk, RemovesThePartAndTheNextExportWorks) {
  DecodedImage image = make_picture(300, 200, [](int32_t x, int32_t y) { return static_cast<uint32_t>(x * 0x10101 ^ y * 977); });
  std::filesystem::path path = test_output_directory() / ("full-" + std::to_string(GetParam()));
  MessageRecorder messages;
  {
    // The limit holds only inside these braces, so the second export runs without it; the expected
    // -1 shows each format writes past 2000 bytes for this 300 × 200 picture.
    FileSizeLimit limit(2000);
    EXPECT_EQ(export_image(image, {.mode = GetParam(), .path = path}), -1);
  }
  ASSERT_EQ(messages.calls().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(path)) << "a half-written file is removed";
  // Same path again: a failed export leaves nothing in the way of a complete one.
  ASSERT_EQ(export_image(image, {.mode = GetParam(), .path = path}), 0);
  EXPECT_EQ(read_with_imagemagick(path).width, 300);
}

std::string mode_name(const testing::TestParamInfo<int>& info) {
  switch (info.param) {
    case kExportBmp24: return "Bmp24";
    case kExportBmp8: return "Bmp8";
    case kExportGif: return "Gif";
    case kExportPng: return "Png";
    default: return "Jpeg";
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ExportFillsTheDisk, testing::Values(kExportBmp24, kExportBmp8, kExportGif, kExportJpeg, kExportPng),
                         mode_name);

}  // namespace
