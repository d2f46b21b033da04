// Every bitmap of the real movies decodes, and its BMP, 8-bit BMP, GIF and JPG files read back
// in independent readers (ImageMagick, libgif) with the expected size and pixels.
#include <gtest/gtest.h>

#include <algorithm>

#include "gif_reader.h"
#include "image/bitmap_selection.h"
#include "image/jpeg_bitmap.h"
#include "image/jpeg_codec.h"
#include "image/image_export.h"
#include "image_test_support.h"

namespace {

const std::filesystem::path kCorpus = std::filesystem::path(SORVEX_CORPUS_DIR) / "swf";

// The collected movies and the demo movie the build writes.
std::vector<std::string> corpus_movies() {
  std::vector<std::string> paths;
  for (const auto& entry : std::filesystem::directory_iterator(kCorpus))
    if (entry.path().extension() == ".swf") paths.push_back(entry.path().string());
  std::sort(paths.begin(), paths.end());
  paths.push_back(std::string(SORVEX_BIN_DIR) + "/demo.swf");
  return paths;
}

// PNG or GIF data in a DefineBitsJPEG2 tag: not JPEG, so it fails with the library's message.
bool holds_png_or_gif(const SwfMovie& movie, const TagRecord& record) {
  std::span<const uint8_t> body = tag_body(movie.image, record);
  return record.code == 21 && body.size() >= 6 &&
         ((body[2] == 0x89 && body[3] == 'P') || (body[2] == 'G' && body[3] == 'I'));
}

// The 8-bit picture as colours, top row first.
RgbImage palette_colours(const PalettedImage& paletted) {
  return make_picture(paletted.width, paletted.height, [&](int32_t x, int32_t y) {
    RgbQuad c = get_pixel(paletted, x, paletted.height - 1 - y);
    return static_cast<uint32_t>(c.red << 16 | c.green << 8 | c.blue);
  });
}

// ImageMagick's policy refuses pictures wider or taller than 16384 pixels; libjpeg reads those.
RgbImage read_jpeg_independently(const std::filesystem::path& path, const DecodedImage& image) {
  if (image.width <= 16384 && image.height <= 16384) return read_with_imagemagick(path);
  MessageRecorder quiet;
  int width = 0, height = 0;
  std::vector<uint8_t> rgb = jpeg_read_rgb(path, width, height);
  return make_picture(width, height, [&](int32_t x, int32_t y) {
    const uint8_t* p = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
    return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
  });
}

// How near to the picture a JPEG of the same quality and chroma sampling comes when ImageMagick
// writes it: tiny or hard-edged pictures lose much, photographs little. Where ImageMagick cannot
// take the picture, 20 dB, which a flipped or colour-swapped picture stays far below.
double reference_jpeg_psnr(const std::filesystem::path& bmp, const DecodedImage& image) {
  if (image.width > 16384 || image.height > 16384) return 20.0;
  std::filesystem::path reference = bmp.parent_path() / "reference.jpg";
  std::string command = "convert '" + bmp.string() + "' -quality 90 -sampling-factor 2x2 '" +
                        reference.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return psnr(read_with_imagemagick(reference), image);
}

void check_exports(const DecodedImage& image, const std::filesystem::path& dir) {
  ASSERT_EQ(export_image(image, {.mode = kExportBmp24, .path = dir / "a.bmp"}), 0);
  EXPECT_EQ(first_difference(read_bmp(dir / "a.bmp"), image), "");

  PalettedImage paletted = quantize_to_8bit(image);
  ASSERT_EQ(export_image(image, {.mode = kExportBmp8, .path = dir / "b.bmp"}), 0);
  EXPECT_EQ(first_difference(read_bmp(dir / "b.bmp"), palette_colours(paletted)), "");

  ASSERT_EQ(export_image(image, {.mode = kExportGif, .path = dir / "c.gif"}), 0);
  GifPicture gif = read_gif(dir / "c.gif");
  ASSERT_TRUE(gif.ok);
  ASSERT_EQ(gif.width, image.width);
  ASSERT_EQ(gif.height, image.height);
  EXPECT_EQ(gif.palette, paletted.palette);
  Bytes top_down;
  for (int32_t y = image.height - 1; y >= 0; --y)
    for (int32_t x = 0; x < image.width; ++x) top_down.push_back(get_index(paletted, x, y));
  EXPECT_TRUE(gif.indices == top_down);

  ASSERT_EQ(export_image(image, {.mode = kExportJpeg, .path = dir / "d.jpg", .quality = 90}), 0);
  RgbImage jpeg = read_jpeg_independently(dir / "d.jpg", image);
  ASSERT_EQ(jpeg.width, image.width);
  ASSERT_EQ(jpeg.height, image.height);
  // Past 35 dB both are as good as the eye can tell.
  EXPECT_GE(psnr(jpeg, image), std::min(reference_jpeg_psnr(dir / "a.bmp", image) - 1.0, 35.0));
}

class ImageCorpus : public testing::TestWithParam<std::string> {};

TEST_P(ImageCorpus, EveryBitmapDecodesAndItsFilesReadBack) {
  std::string error_text;
  SwfMovie movie;
  ASSERT_TRUE(std::filesystem::exists(GetParam()));
  open_swf_movie(GetParam(), movie, test_compression(), error_text);
  for (const ImageListRow& row : image_list_rows(movie)) {
    SCOPED_TRACE("record " + row.number + " " + row.name);
    const TagRecord& record = movie.tags.records[row.record_number - 1];
    MessageRecorder messages;
    DecodedImage image;
    int result = decode_bitmap_record(movie, row.record_number, test_compression(), jpeg_temp_file_path(), image);
    if (record.code == 6 && movie.jpeg_tables.bytes.empty() &&
        !define_bits_stream(tag_body(movie.image, record).subspan(2), movie.jpeg_tables)) {
      // Shared tables that the movie does not carry: nothing to decode.
      EXPECT_EQ(result, kBitmapJpegFailed);
      EXPECT_EQ(messages.texts(), "JPEG :\nCan't open " + jpeg_temp_file_path().string() + "\n\n");
      continue;
    }
    if (holds_png_or_gif(movie, record)) {
      EXPECT_EQ(result, kBitmapJpegFailed);
      ASSERT_EQ(messages.calls.size(), 1u);
      EXPECT_EQ(messages.calls[0].caption, "JPEG Fatal Error");
      continue;
    }
    ASSERT_EQ(result, kBitmapDecoded) << messages.texts();
    EXPECT_TRUE(messages.calls.empty()) << messages.texts();
    ASSERT_GT(image.width, 0);
    check_exports(image, test_output_directory());
  }
}

INSTANTIATE_TEST_SUITE_P(Movies, ImageCorpus, testing::ValuesIn(corpus_movies()),
                         [](const auto& info) {
                           std::string name = std::filesystem::path(info.param).stem().string();
                           std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                           return name;
                         });

DecodedImage decode_only_bitmap(const char* movie_name, SwfMovie& movie) {
  std::string error_text;
  open_swf_movie(kCorpus / movie_name, movie, test_compression(), error_text);
  std::vector<ImageListRow> rows = image_list_rows(movie);
  DecodedImage image;
  EXPECT_EQ(rows.size(), 1u);
  if (!rows.empty()) {
    EXPECT_EQ(decode_bitmap_record(movie, rows[0].record_number, test_compression(), jpeg_temp_file_path(), image), 0);
  }
  return image;
}

TEST(ImageCorpusPixels, DefineBitsUsesTheTablesOfAnEarlierMovie) {
  SwfMovie movie;
  std::string error_text;
  open_swf_movie(kCorpus / "flagstone__JPEGTables.swf", movie, test_compression(), error_text);
  ASSERT_EQ(movie.jpeg_tables.bytes.size(), 570u);
  DecodedImage image = decode_only_bitmap("flagstone__DefineJPEGImage.swf", movie);
  EXPECT_GT(image.width, 0);
}

TEST(ImageCorpusPixels, FifteenBitWordsAreMostSignificantByteFirst) {
  SwfMovie movie;
  DecodedImage image = decode_only_bitmap("gnash__test_15bpp_bitmap.swf", movie);
  ASSERT_EQ(image.width, 512);
  EXPECT_EQ(pixel_at(image, 0, 0), 0xFFFFFFu) << "the word 0x7FFF is white";
  EXPECT_EQ(pixel_at(image, 200, 400), 0xFF0000u) << "the red band of the test card";
}

TEST(ImageCorpusPixels, Jpeg2DecodesToThePixelsOfItsSourceFile) {
  SwfMovie movie;
  DecodedImage image = decode_only_bitmap("swfdec__offspring.swf", movie);
  EXPECT_EQ(first_difference(image, read_with_imagemagick(kCorpus / "ref" / "swfdec__offspring.swf.source-offspring.jpg")), "");
}

}  // namespace
