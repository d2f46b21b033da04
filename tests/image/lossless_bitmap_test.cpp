/*
 * Tests decode_lossless_bitmap on hand-built lossless data in three formats: colour-mapped (3),
 * fifteen-bit (4) and 32-bit (5), each with and without alpha. The checks cover row stride,
 * blue-green-red byte order, kept opacities and the premultiplied flag. Failure cases first decode
 * a good picture, then confirm that a bad input leaves it untouched. Two record tests go through
 * decode_bitmap_record on SWF tags 20 and 36 to check the messages shown.
 */
#include "image/lossless_bitmap.h"

#include <gtest/gtest.h>

#include "image/bitmap_selection.h"
#include "image_test_support.h"

namespace {

// Lossless data after the character id: format, width, height, [palette count - 1], then the
// deflated palette and rows.
Bytes lossless_data(int format, int width, int height, std::initializer_list<uint8_t> inflated,
                    int palette_colours = 0) {
  // For format 3 the caller must pass palette_colours; the default of 0 would store 255 as the
  // count byte.
  Bytes data{static_cast<uint8_t>(format)};
  append_u16(data, width);
  append_u16(data, height);
  if (format == 3) data.push_back(static_cast<uint8_t>(palette_colours - 1));
  Bytes raw(inflated);
  append_bytes(data, zlib_deflate(raw));
  return data;
}

struct LosslessCase {
  const char* name;
  Bytes data;
  bool alpha;
  int width, height;
  std::vector<uint32_t> pixels;  // 0xRRGGBB, top row first
  std::vector<uint8_t> opacities = {};  // those kept; none for opaque pictures
};

Bytes colour_mapped_13_wide() {
  // Palette red, green, blue; two rows of 13 indices, each padded to 16 bytes.
  Bytes raw{0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 13; ++x) raw.push_back(static_cast<uint8_t>((x + y) % 3));
    raw.insert(raw.end(), {9, 9, 9});
  }
  // Format 3, width 13 and height 2 as 16-bit values with the low byte first, then the palette
  // count less one.
  Bytes data{3, 13, 0, 2, 0, 2};
  append_bytes(data, zlib_deflate(raw));
  return data;
}

std::vector<uint32_t> colour_mapped_13_wide_pixels() {
  const uint32_t palette[] = {0xFF0000, 0x00FF00, 0x0000FF};
  std::vector<uint32_t> pixels;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 13; ++x) pixels.push_back(palette[(x + y) % 3]);
  return pixels;
}

std::vector<LosslessCase> lossless_cases() {
  // Format 5 pixels are alpha, red, green, blue, and with alpha false the first byte is ignored.
  // An alpha of 0xFF on every pixel keeps no opacities. A palette index past the last colour gives
  // black. With alpha, palette entries take four bytes, colour then opacity, so indices 1, 0 give
  // 0xA0B0C0 at 0xD0, then 0x102030 at 0x40. The fifteen-bit word 0x4210 has each five-bit field
  // at 16, which comes out as 0x84.
  return {
      {"colour_mapped_13_wide", colour_mapped_13_wide(), false, 13, 2, colour_mapped_13_wide_pixels()},
      {"direct_alpha_red", lossless_data(5, 1, 1, {0x80, 0xFF, 0x00, 0x00}), true, 1, 1, {0xFF0000}, {0x80}},
      {"direct_alpha_all_opaque", lossless_data(5, 1, 1, {0xFF, 0x01, 0x02, 0x03}), true, 1, 1, {0x010203}},
      {"direct_reserved_ignored", lossless_data(5, 2, 1, {0x12, 0x01, 0x02, 0x03, 0xFF, 0x40, 0x50, 0x60}),
       false, 2, 1, {0x010203, 0x405060}},
      {"one_colour_palette", lossless_data(3, 2, 2, {0x11, 0x22, 0x33, 0, 0, 9, 9, 0, 0, 9, 9}, 1),
       false, 2, 2, {0x112233, 0x112233, 0x112233, 0x112233}},
      {"index_past_palette_is_black", lossless_data(3, 2, 1, {0x11, 0x22, 0x33, 0, 7, 0, 0}, 1),
       false, 2, 1, {0x112233, 0x000000}},
      {"palette_with_alpha", lossless_data(3, 2, 1, {0x10, 0x20, 0x30, 0x40, 0xA0, 0xB0, 0xC0, 0xD0, 1, 0, 0, 0}, 2),
       true, 2, 1, {0xA0B0C0, 0x102030}, {0xD0, 0x40}},
      // Fifteen-bit words, most significant byte first; one-pixel rows padded to 4 bytes.
      {"fifteen_bit_red_then_blue", lossless_data(4, 1, 2, {0x7C, 0x00, 9, 9, 0x00, 0x1F, 9, 9}),
       false, 1, 2, {0xFF0000, 0x0000FF}},
      {"fifteen_bit_green_and_mid_grey", lossless_data(4, 2, 1, {0x03, 0xE0, 0x42, 0x10}),
       false, 2, 1, {0x00FF00, 0x848484}},
  };
}

class LosslessDecode : public testing::TestWithParam<LosslessCase> {};

TEST_P(LosslessDecode, GivesTopDownBlueGreenRedRows) {
  const LosslessCase& c = GetParam();
  DecodedImage image;
  ASSERT_EQ(decode_lossless_bitmap(c.data, c.alpha, test_compression(), image), kBitmapDecoded);
  ASSERT_EQ(image.width, c.width);
  ASSERT_EQ(image.height, c.height);
  // Rows run top-down with a padded stride and no spare bytes after the last row.
  ASSERT_EQ(image.pixels.size(), image.stride() * c.height);
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      EXPECT_EQ(pixel_at(image, x, y), c.pixels[y * c.width + x]) << "pixel " << x << "," << y;
  EXPECT_EQ(image.alpha, c.opacities);
  EXPECT_EQ(image.premultiplied, !c.opacities.empty()) << "Lossless2 colours come premultiplied";
}

INSTANTIATE_TEST_SUITE_P(Cases, LosslessDecode, testing::ValuesIn(lossless_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LosslessDecode, ThirteenPixelRowsHaveStride40) {
  DecodedImage image;
  ASSERT_EQ(decode_lossless_bitmap(colour_mapped_13_wide(), false, test_compression(), image), 0);
  // 13 pixels × 3 bytes = 39, which rounds up to a multiple of 4 as 40. So byte 39 is padding and
  // byte 40 starts row 1, whose first pixel is palette index 1.
  EXPECT_EQ(image.stride(), 40u);
  EXPECT_EQ(image.pixels[39], 0) << "padding";
  EXPECT_EQ(image.pixels[40], 0x00) << "row 1 starts with green, stored blue first";
  EXPECT_EQ(image.pixels[41], 0xFF);
}

struct FailureCase {
  const char* name;
  Bytes data;
  int result;
};

std::vector<FailureCase> failure_cases() {
  // Format 5 at 1 × 1, followed by bytes that are not a zlib stream.
  Bytes not_zlib{5, 1, 0, 1, 0, 1, 2, 3, 4, 5, 6};
  // One pixel has room for 4 inflated bytes.
  Bytes five_bytes_of_pixels = lossless_data(5, 1, 1, {1, 2, 3, 4, 5});
  // A 1 × 1 format 5 picture has room for 4 inflated bytes, not 5. A 2 × 2 one needs 16 and gets
  // 8. Four pixels with a two-colour palette need 6 palette bytes plus one 4-byte row but get 5.
  // 65535 × 65535 is over the size limit.
  return {
      {"format_6", lossless_data(6, 1, 1, {0, 0, 0, 0}), kBitmapUnknownFormat},
      {"format_1", lossless_data(1, 1, 1, {0, 0, 0, 0}), kBitmapUnknownFormat},
      {"header_cut", Bytes{3, 1, 0, 1, 0}, kBitmapIncomplete},
      {"no_data", Bytes{}, kBitmapIncomplete},
      {"not_zlib", not_zlib, kBitmapNotInflated},
      {"inflates_past_buffer", five_bytes_of_pixels, kBitmapNotInflated},
      {"inflates_short_of_rows", lossless_data(5, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8}), kBitmapIncomplete},
      {"palette_cut", lossless_data(3, 4, 1, {1, 2, 3, 4, 5}, 2), kBitmapIncomplete},
      {"larger_than_any_picture", lossless_data(5, 65535, 65535, {0, 0, 0, 0}), kBitmapTooLarge},
  };
}

class LosslessFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(LosslessFailure, KeepsThePreviousPicture) {
  DecodedImage image;
  // A good 1 × 1 picture goes first, so the test can see that a failure keeps it.
  ASSERT_EQ(decode_lossless_bitmap(lossless_data(5, 1, 1, {0, 1, 2, 3}), false, test_compression(), image), 0);
  DecodedImage before = image;
  EXPECT_EQ(decode_lossless_bitmap(GetParam().data, false, test_compression(), image), GetParam().result);
  EXPECT_EQ(image.pixels, before.pixels);
  EXPECT_EQ(image.width, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, LosslessFailure, testing::ValuesIn(failure_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LosslessRecord, BodyRunningPastTheMovieIsReadOnlyToItsEnd) {
  Bytes body{1, 0, 5, 8, 0, 8, 0};  // character id, format 5, 8 × 8
  Bytes raw(256, 0x55);
  Bytes deflated = zlib_deflate(raw);
  // Only half of the deflated 256 bytes that 8 × 8 four-byte pixels need.
  body.insert(body.end(), deflated.begin(), deflated.begin() + deflated.size() / 2);
  // A long tag header declaring 10,000 bytes, of which only the half-stream is present.
  Bytes header;
  // Tag code 20 sits in the upper ten bits; 0x3F in the lower six marks a long header whose 32-bit
  // length follows.
  append_u16(header, (20 << 6) | 0x3F);
  append_u32(header, 10000);
  SwfMovie movie;
  // There is no End tag, so the movie holds the one record, whose declared length runs past the
  // file.
  open_movie_bytes(SwfWriter().raw(header).raw(body).fws(), movie);
  ASSERT_EQ(movie.tags.count(), 1u);
  MessageRecorder messages;
  DecodedImage image;
  EXPECT_EQ(decode_bitmap_record(movie, 1, test_compression(), jpeg_temp_file_path(), image),
            kBitmapNotInflated);
  // `image` stays empty and exactly one message is shown.
  EXPECT_TRUE(image.empty());
  ASSERT_EQ(messages.calls().size(), 1u) << "a failed decode is reported";
  EXPECT_EQ(messages.calls()[0].text, "位图数据无法解压");
}

TEST(LosslessRecord, UnknownFormatIsReportedWithItsNumber) {
  Bytes body{1, 0};
  append_bytes(body, lossless_data(7, 1, 1, {0, 0, 0, 0}));
  SwfMovie movie;
  // Tag 36 is DefineBitsLossless2, which has no format 7.
  open_movie_bytes(SwfWriter().tag(36, body).end().fws(), movie);
  MessageRecorder messages;
  DecodedImage image;
  EXPECT_EQ(decode_bitmap_record(movie, 1, test_compression(), jpeg_temp_file_path(), image),
            kBitmapUnknownFormat);
  EXPECT_EQ(messages.texts(), std::vector<std::string>{"不支持的位图格式 7"});
}

}  // namespace
