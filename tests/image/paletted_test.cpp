/*
 * Exercises the palette code path from colour pictures to 8-bit paletted images and GIF files:
 * octree quantization, nearest-palette search, error diffusion, GIF LZW compression and the GIF
 * writer. Results are checked against exact expected values, against ImageMagick and read_gif
 * reading the written files, and against read_lzw, a small LZW decoder in this file.
 * bottom_up_24bit and quad build inputs in the layouts the paletted code expects. In these tests,
 * paletted images hold their bottom row first, so comparisons with top-down readers flip y.
 */
#include <gtest/gtest.h>

#include <random>

#include "gif_reader.h"
#include "image/image_export.h"
#include "image/octree_quantizer.h"
#include "image/paletted_encoders.h"
#include "image/paletted_image.h"
#include "image_test_support.h"

namespace {

// Copies rows from the last to the first, each with its full stride including padding, so the
// paletted image holds the bottom row first.
PalettedImage bottom_up_24bit(const RgbImage& image) {
  Bytes rows;
  for (int32_t y = image.height - 1; y >= 0; --y) rows.insert(rows.end(), image.row(y), image.row(y) + image.stride());
  return make_paletted_image(image.width, image.height, 24, rows);
}

// Splits 0xRRGGBB low byte first: quad(0xF01010) gives {0x10, 0x10, 0xF0, 0}, with the fourth byte
// always 0.
RgbQuad quad(uint32_t rgb) {
  return {static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb >> 16), 0};
}

TEST(Octree, ThreeColoursComeFirstInOctreeOrderThenBlack) {
  RgbImage image = make_picture(5, 3, [](int32_t x, int32_t y) {
    const uint32_t colours[] = {0xF01010, 0x10F010, 0x1010F0};
    // (x + y) % 3 steps along the diagonals, so all three colours appear in a 5 by 3 picture.
    return colours[(x + y) % 3];
  });
  PalettedImage paletted = quantize_to_8bit(image);
  ASSERT_EQ(paletted.bits, 8);
  ASSERT_EQ(paletted.palette.size(), 256u);
  // Child order takes red's bit as the high one: blue-ish (001), green-ish (010), red-ish (100).
  EXPECT_EQ(paletted.palette[0], quad(0x1010F0));
  EXPECT_EQ(paletted.palette[1], quad(0x10F010));
  EXPECT_EQ(paletted.palette[2], quad(0xF01010));
  // Entries beyond the leaves found are left all zero.
  for (size_t i = 3; i < 256; ++i) ASSERT_EQ(paletted.palette[i], RgbQuad{}) << i;

  std::filesystem::path path = test_output_directory() / "three.bmp";
  ASSERT_EQ(export_image(image, {.mode = kExportBmp8, .path = path}), 0);
  Bytes file = read_file(path);
  // 1078 is 14 + 40 header bytes plus 256 palette entries of 4 bytes; each row of 5 one-byte
  // indices is padded to a multiple of 4, giving 8.
  EXPECT_EQ(file.size(), 1078u + 3 * 8) << "rows of 5 indices padded to 8";
  // Bytes 10 and 11 hold the little-endian offset of the pixel data, which starts right after the
  // palette.
  EXPECT_EQ(file[10] | (file[11] << 8), 1078);
  RgbImage back = read_with_imagemagick(path);
  ASSERT_EQ(back.width, 5);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(pixel_at(back, x, y), pixel_at(image, x, y));
}

TEST(Octree, ColoursOneBitApartShareALeafAndAverage) {
  // 100 and 101 differ only in bit 0 of each channel; their mean 100.5 truncates to 100, which is
  // 0x64.
  PalettedImage image = bottom_up_24bit(make_picture(2, 1, [](int32_t x, int32_t) {
    return x == 0 ? 0x646464u : 0x656565u;
  }));
  OctreeQuantizer quantizer(256, 7);
  ASSERT_TRUE(quantizer.process_image(image));
  EXPECT_EQ(quantizer.leaf_count(), 1);
  std::vector<RgbQuad> table(256);
  quantizer.get_colour_table(table);
  EXPECT_EQ(table[0], quad(0x646464)) << "(100 + 101) / 2";
}

TEST(Octree, ManyColoursAreFoldedToTheLimit) {
  PalettedImage image = bottom_up_24bit(make_picture(64, 64, [](int32_t x, int32_t y) {
    // Red is x * 4 and green y * 4, each from 0 to 252, and blue is (x ^ y) * 4, so the 4096
    // pixels have far more distinct colours than 256.
    return static_cast<uint32_t>((x * 4) << 16 | (y * 4) << 8 | ((x ^ y) * 4));
  }));
  OctreeQuantizer quantizer(256, 7);
  ASSERT_TRUE(quantizer.process_image(image));
  EXPECT_LE(quantizer.leaf_count(), 256);
  EXPECT_GT(quantizer.leaf_count(), 64);
  std::vector<RgbQuad> table(256);
  quantizer.get_colour_table(table);
  // Entries 0 to leaf_count - 1 are filled, so the last of them is not left zero.
  EXPECT_NE(table[quantizer.leaf_count() - 1], RgbQuad{});
}

TEST(NearestPaletteIndex, FirstOfEqualDistancesAndOnlyImportantColours) {
  PalettedImage image = make_paletted_image(1, 1, 8, {});
  image.palette[0] = quad(0x000000);
  image.palette[1] = quad(0x0A0000);
  image.palette[2] = quad(0x000A00);
  image.palette[3] = quad(0x050500);
  // Entries 0, 1 and 3 each lie 5 away in one channel; the lowest index wins the tie.
  EXPECT_EQ(nearest_palette_index(image, quad(0x050000)), 0) << "0 and 1 are equally near";
  EXPECT_EQ(nearest_palette_index(image, quad(0x050500)), 3);
  // With 3 important colours, 0x050500 has a squared distance of 50 to each of entries 0, 1 and 2,
  // so the first is chosen.
  image.colours_important = 3;
  EXPECT_EQ(nearest_palette_index(image, quad(0x050500)), 0) << "entry 3 is not looked at";
}

TEST(NearestColourSearch, ChoosesAsTheLinearSearchDoes) {
  std::mt19937 random(5);
  for (int round = 0; round < 20; ++round) {
    // Few distinct channel values, so that equal distances and repeated entries are common.
    auto channel = [&] { return static_cast<uint8_t>((random() % 9) * 31); };
    PalettedImage image = make_paletted_image(1, 1, 8, {});
    for (RgbQuad& entry : image.palette) entry = {channel(), channel(), channel(), 0};
    // Odd rounds leave colours_important at 0, meaning all 256 entries; even rounds pick 1 to 256.
    image.colours_important = round % 2 ? 0 : 1 + random() % 256;
    size_t count = image.colours_important ? image.colours_important : 256;
    // The search is built over only the entries the linear search looks at, so both must agree
    // index for index, ties included.
    NearestColourSearch search(std::span(image.palette).first(count));
    for (int i = 0; i < 2000; ++i) {
      RgbQuad colour{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                     static_cast<uint8_t>(random()), 0};
      // Every second colour uses the palette's coarse channel values, so it often matches an entry
      // exactly or lies equally near several.
      if (i % 2) colour = {channel(), channel(), channel(), 0};
      ASSERT_EQ(search.find(colour), nearest_palette_index(image, colour)) << round << " " << i;
    }
  }
}

// One error-diffusion case; each grey value goes into all three channels, and indices are expected
// in the same bottom-first order.
struct DiffusionCase {
  const char* name;
  int width, height;
  std::vector<uint32_t> grey;       // bottom row first
  std::vector<uint8_t> indices;     // palette 0 black, 1 white, 2 mid grey
  std::vector<uint32_t> palette;
};

class ErrorDiffusion : public testing::TestWithParam<DiffusionCase> {};

TEST_P(ErrorDiffusion, GivesTheExpectedIndices) {
  const DiffusionCase& c = GetParam();
  PalettedImage image = make_paletted_image(c.width, c.height, 24, {});
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) set_pixel(image, x, y, quad(c.grey[y * c.width + x] * 0x010101));
  std::vector<RgbQuad> palette(256);
  // Entries past the case's palette stay zero; its size is passed as the count of colours to use.
  for (size_t i = 0; i < c.palette.size(); ++i) palette[i] = quad(c.palette[i]);
  ASSERT_TRUE(reduce_to_8bit(image, true, palette, static_cast<uint32_t>(c.palette.size())));
  ASSERT_EQ(image.bits, 8);
  // The count passed in becomes the image's colours_important.
  EXPECT_EQ(image.colours_important, c.palette.size());
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) EXPECT_EQ(get_index(image, x, y), c.indices[y * c.width + x]) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorDiffusion,
    testing::Values(
        // 100 → black, error 100; the right neighbour gets 7/16 of it: 143 → white.
        DiffusionCase{"seven_sixteenths_right", 2, 1, {100, 100}, {0, 1}, {0x000000, 0xFFFFFF}},
        // 110 → black; the pixel above gets 4/16: 127 → still black (5/16 would give 134, white).
        DiffusionCase{"four_sixteenths_up", 1, 2, {110, 100}, {0, 0}, {0x000000, 0xFFFFFF}},
        // 40 at (1,0) → black; (0,1) gets 2/16 of it: 58 + 5 = 63 → black, where 3/16 would
        // give 65 → grey.
        DiffusionCase{"two_sixteenths_up_left", 2, 2, {0, 40, 58, 255}, {0, 0, 0, 1},
                      {0x000000, 0xFFFFFF, 0x7F7F7F}},
        // White pixels near mid grey push +127 per pixel: clamped at 255 they stay nearest to
        // grey; wrapped past 255 they would turn dark.
        DiffusionCase{"clamped_above", 3, 3, std::vector<uint32_t>(9, 255), std::vector<uint8_t>(9, 1),
                      {0x000000, 0x808080}},
        DiffusionCase{"clamped_below", 3, 3, std::vector<uint32_t>(9, 0), std::vector<uint8_t>(9, 1),
                      {0xFFFFFF, 0x7F7F7F}}),
    [](const auto& info) { return std::string(info.param.name); });

// A 4-bit image is refused, and the call returns false.
TEST(ReduceTo8Bit, RefusesFewerBits) {
  PalettedImage image = make_paletted_image(2, 2, 4, {});
  std::vector<RgbQuad> palette(256);
  EXPECT_FALSE(reduce_to_8bit(image, true, palette, 256));
}

// 256 is bit 8 alone, which sets bit 0 of the second byte; 0 fills bits 9 to 17; 257 sets bits 18
// and 26, giving 0x04 in the third and fourth bytes.
TEST(GifLzw, OnePixelPictureIsClearZeroEnd) {
  // Codes 256, 0, 257 in 9-bit fields, least significant bit first.
  EXPECT_EQ(gif_lzw_compress(Bytes{0}, 8), (Bytes{0x00, 0x01, 0x04, 0x04}));
}

// Reads the codes back as a GIF decoder does, the width back at 9 after each clear code, and
// rebuilds the pixels; records how many table entries had been made before each clear code.
struct LzwReadBack {
  // The pixels decoded, in stream order.
  Bytes pixels;
  // One count per clear code after the first; the stream's opening clear code adds none.
  std::vector<int> entries_before_clear;
};

// Stops at the end code, at a code the table cannot yet hold, or when fewer than width bits
// remain, so padding bits at the end are never read as a code.
LzwReadBack read_lzw(const Bytes& data) {
  LzwReadBack out;
  size_t bit = 0;
  // Takes width bits from the bit cursor, least significant first, crossing byte boundaries as
  // needed.
  auto next = [&](int width) {
    int code = 0;
    for (int i = 0; i < width; ++i, ++bit) code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
    return code;
  };
  std::vector<Bytes> table;
  int width = 9;
  int previous = -1;
  int entries = 0;
  bool first_clear = true;
  while ((bit + width) <= data.size() * 8) {
    int code = next(width);
    if (code == 256) {
      if (!first_clear) out.entries_before_clear.push_back(entries);
      // 256 single-byte strings plus two empty places for the clear and end codes, so the next
      // entry made is 258.
      table.assign(258, {});
      for (int i = 0; i < 256; ++i) table[i] = {static_cast<uint8_t>(i)};
      width = 9;
      previous = -1;
      entries = 0;
      first_clear = false;
      continue;
    }
    if (code == 257) break;
    Bytes string;
    if (code < static_cast<int>(table.size())) {
      string = table[code];
    } else if (code == static_cast<int>(table.size()) && previous >= 0) {
      string = table[previous];
      string.push_back(table[previous][0]);
    } else {
      break;  // a code no decoder could know: the pixels will differ
    }
    // Right after a clear code there is no previous string, so no entry is made, and the table
    // stops growing at 4096 entries.
    if (previous >= 0 && table.size() < 4096) {
      Bytes entry = table[previous];
      entry.push_back(string[0]);
      table.push_back(entry);
      ++entries;
    }
    out.pixels.insert(out.pixels.end(), string.begin(), string.end());
    previous = code;
    // Widens once the table fills the current code space: at 512 entries the codes become 10 bits
    // wide, and they never grow past 12.
    if (table.size() == (size_t{1} << width) && width < 12) ++width;
  }
  return out;
}

// 3838 is 4096 - 258: the encoder must send a clear code exactly when the decoder's table becomes
// full. 20000 random bytes fill it more than once.
TEST(GifLzw, ClearCodeFollows3838NewEntriesAndWidthReturnsTo9) {
  std::mt19937 random(7);
  Bytes pixels(20000);
  for (uint8_t& p : pixels) p = static_cast<uint8_t>(random() % 256);
  LzwReadBack back = read_lzw(gif_lzw_compress(pixels, 8));
  EXPECT_EQ(back.pixels, pixels);
  ASSERT_FALSE(back.entries_before_clear.empty());
  for (int entries : back.entries_before_clear) EXPECT_EQ(entries, 3838);
}

TEST(Gif, FileHasItsFixedBlocksAndReadsBackWithLibgif) {
  std::mt19937 random(3);
  RgbImage image = make_picture(37, 23, [&](int32_t x, int32_t y) {
    return static_cast<uint32_t>((x * 7) << 16 | (y * 11) << 8 | (random() % 64));
  });
  PalettedImage paletted = quantize_to_8bit(image);
  std::filesystem::path path = test_output_directory() / "a.gif";
  ASSERT_TRUE(save_paletted_image(paletted, path, kPalettedGif));
  Bytes file = read_file(path);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 6), "GIF87a");
  // In the packed field, 0xF7 sets the global colour table flag, colour resolution 7 and table
  // size 7, which means 2^8 = 256 entries.
  EXPECT_EQ(file[10], 0xF7);
  // A graphic control extension (block size 4, no flags, zero delay, transparent index 0xFF,
  // terminator), then the image separator 0x2C. It sits after the 13 header bytes and the 768
  // palette bytes.
  const Bytes control{0x21, 0xF9, 0x04, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x2C};
  EXPECT_TRUE(std::equal(control.begin(), control.end(), file.begin() + 13 + 768));
  // The image descriptor is 10 bytes long from the 0x2C, so the LZW minimum code size follows it.
  EXPECT_EQ(file[13 + 768 + 8 + 10], 8) << "minimum code size";
  EXPECT_EQ(file.back(), 0x3B);

  GifPicture gif = read_gif(path);
  ASSERT_TRUE(gif.ok);
  ASSERT_EQ(gif.width, 37);
  ASSERT_EQ(gif.height, 23);
  ASSERT_EQ(gif.palette.size(), 256u);
  for (size_t i = 0; i < 256; ++i) EXPECT_EQ(gif.palette[i], paletted.palette[i]) << i;
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) ASSERT_EQ(gif.indices[y * 37 + x], get_index(paletted, x, 22 - y)) << x << "," << y;
}

// 60000 random indices make the LZW table fill and reset many times.
TEST(Gif, LargeNoisyPictureRoundTripsThroughTableResets) {
  std::mt19937 random(11);
  PalettedImage image = make_paletted_image(300, 200, 8, {});
  for (uint8_t& index : image.rows) index = static_cast<uint8_t>(random() % 256);
  std::filesystem::path path = test_output_directory() / "noise.gif";
  ASSERT_TRUE(save_paletted_image(image, path, kPalettedGif));
  GifPicture gif = read_gif(path);
  ASSERT_TRUE(gif.ok);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) ASSERT_EQ(gif.indices[y * 300 + x], get_index(image, x, 199 - y));
}

TEST(Gif, TwentyFourBitPictureIsRefused) {
  PalettedImage image = make_paletted_image(2, 2, 24, {});
  std::filesystem::path path = test_output_directory() / "refused.gif";
  EXPECT_FALSE(save_paletted_image(image, path, kPalettedGif));
  // The image's error_text holds the reason, and no file is created.
  EXPECT_EQ(image.error_text, "GIF Images must be 8 bit or less");
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
