// Every bitmap of the real movies decodes at the size an independent walk of the movie gives, PNG
// and GIF files inside JPEG tags to the pixels and opacities Pillow reads from them, and its BMP,
// 8-bit BMP, GIF and JPG files read back in independent readers (ImageMagick, libgif, Pillow)
// with the expected size and pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "corpus_records.h"
#include "gif_reader.h"
#include "image/bitmap_selection.h"
#include "image/jpeg_bitmap.h"
#include "image/image_export.h"
#include "image_test_support.h"

namespace {

const std::filesystem::path kCorpus = std::filesystem::path(SORVEX_CORPUS_DIR) / "swf";

// The PNG or GIF file a DefineBitsJPEG2, JPEG3 or JPEG4 tag holds in place of JPEG data; empty
// for JPEG data. After the character id: JPEG2 has the file; JPEG3 a 32-bit length, then the
// file; JPEG4 the length, a 16-bit deblocking value, then the file.
Bytes embedded_png_or_gif(const SwfMovie& movie, const TagRecord& record) {
  std::span<const uint8_t> body = tag_body(movie.image, record);
  size_t start = record.code == 21 ? 2 : record.code == 35 ? 6 : record.code == 90 ? 8 : body.size();
  if (body.size() < start + 4) return {};
  size_t length = body.size() - start;
  if (record.code != 21) length = std::min<size_t>(length, body[2] | body[3] << 8 | body[4] << 16 | body[5] << 24);
  Bytes file(body.begin() + start, body.begin() + start + length);
  if (file.size() < 4) return {};
  bool png = file[0] == 0x89 && file[1] == 'P' && file[2] == 'N' && file[3] == 'G';
  bool gif = file[0] == 'G' && file[1] == 'I' && file[2] == 'F';
  return png || gif ? file : Bytes{};
}

// A DefineBitsJPEG3 or JPEG4 whose picture length is 0 (one in the collection): nothing to decode.
bool holds_no_picture(const SwfMovie& movie, const TagRecord& record) {
  std::span<const uint8_t> body = tag_body(movie.image, record);
  return (record.code == 35 || record.code == 90) && body.size() >= 6 &&
         (body[2] | body[3] | body[4] | body[5]) == 0;
}

// ImageMagick's policy refuses pictures wider or taller than 16384 pixels; Pillow reads those.
RgbImage read_jpeg_independently(const std::filesystem::path& path, const DecodedImage& image) {
  if (image.width <= 16384 && image.height <= 16384) return read_with_imagemagick(path);
  return read_with_pillow(path);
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

// How near to the picture ImageMagick's own reduction to 256 colours comes. Where ImageMagick
// cannot take the picture, 30 dB.
double reference_8bit_psnr(const std::filesystem::path& bmp, const DecodedImage& image) {
  if (image.width > 16384 || image.height > 16384) return 30.0;
  std::filesystem::path reference = bmp.parent_path() / "reference-256.bmp";
  std::string command = "convert '" + bmp.string() + "' -colors 256 -type truecolor '" + reference.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return psnr(read_bmp(reference), image);
}

size_t distinct_colours(const RgbImage& image) {
  std::set<uint32_t> colours;
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x) colours.insert(pixel_at(image, x, y));
  return colours.size();
}

void check_exports(const DecodedImage& image, const std::filesystem::path& dir) {
  ASSERT_EQ(export_image(image, {.mode = kExportBmp24, .path = dir / "a.bmp"}), 0);
  EXPECT_EQ(first_difference(read_bmp(dir / "a.bmp"), image), "");

  // The 8-bit picture stays near its source, about as near as ImageMagick's 256 colours come
  // (past 40 dB the eye tells no difference), and the GIF shows the same colours.
  ASSERT_EQ(export_image(image, {.mode = kExportBmp8, .path = dir / "b.bmp"}), 0);
  EXPECT_EQ(read_file(dir / "b.bmp")[28], 8) << "bits per pixel";
  RgbImage eight_bit = read_bmp(dir / "b.bmp");
  ASSERT_EQ(eight_bit.width, image.width);
  ASSERT_EQ(eight_bit.height, image.height);
  EXPECT_LE(distinct_colours(eight_bit), 256u);
  EXPECT_GE(psnr(eight_bit, image), std::min(reference_8bit_psnr(dir / "a.bmp", image) - 3.0, 40.0));

  if (image.width > 65535 || image.height > 65535) {
    MessageRecorder messages;
    EXPECT_EQ(export_image(image, {.mode = kExportGif, .path = dir / "c.gif"}), -1) << "GIF sides have 16 bits";
    EXPECT_EQ(export_image(image, {.mode = kExportJpeg, .path = dir / "d.jpg"}), -1) << "libjpeg's limit is 65500";
    EXPECT_EQ(messages.calls().size(), 2u);
    return;
  }
  ASSERT_EQ(export_image(image, {.mode = kExportGif, .path = dir / "c.gif"}), 0);
  GifPicture gif = read_gif(dir / "c.gif");
  ASSERT_TRUE(gif.ok);
  ASSERT_LE(gif.palette.size(), 256u);
  RgbImage gif_colours = make_picture(gif.width, gif.height, [&](int32_t x, int32_t y) {
    RgbQuad c = gif.palette.at(gif.indices.at(static_cast<size_t>(y) * gif.width + x));
    return static_cast<uint32_t>(c.red << 16 | c.green << 8 | c.blue);
  });
  EXPECT_EQ(first_difference(gif_colours, eight_bit), "");

  ASSERT_EQ(export_image(image, {.mode = kExportJpeg, .path = dir / "d.jpg", .quality = 90}), 0);
  RgbImage jpeg = read_jpeg_independently(dir / "d.jpg", image);
  ASSERT_EQ(jpeg.width, image.width);
  ASSERT_EQ(jpeg.height, image.height);
  // Past 35 dB both are as good as the eye can tell.
  EXPECT_GE(psnr(jpeg, image), std::min(reference_jpeg_psnr(dir / "a.bmp", image) - 1.0, 35.0));
}

std::vector<uint32_t> record_numbers(const std::vector<ExpectedRecord>& records) {
  std::vector<uint32_t> numbers;
  for (const ExpectedRecord& record : records) numbers.push_back(record.record);
  return numbers;
}

class ImageCorpus : public testing::TestWithParam<std::filesystem::path> {};

// The bitmaps come from an independent walk of the movie: a bitmap the tool no longer lists, or
// one it decodes at another size, fails.
TEST_P(ImageCorpus, EveryBitmapDecodesAndItsFilesReadBack) {
  std::string error_text;
  SwfMovie movie;
  ASSERT_TRUE(std::filesystem::exists(GetParam()));
  open_swf_movie(GetParam(), movie, test_compression(), error_text);
  std::vector<ExpectedRecord> bitmaps = expected_records(GetParam(), "bitmap");
  std::vector<uint32_t> listed;
  for (const ImageListRow& row : image_list_rows(movie)) listed.push_back(row.record_number);
  std::sort(listed.begin(), listed.end());  // DefineBitsJPEG4 rows stand at their place in the file
  EXPECT_EQ(listed, record_numbers(bitmaps));
  for (const ExpectedRecord& bitmap : bitmaps) {
    SCOPED_TRACE("record " + std::to_string(bitmap.record) + " " + bitmap.format);
    MessageRecorder messages;
    DecodedImage image;
    int result = decode_bitmap_record(movie, bitmap.record, test_compression(), jpeg_temp_file_path(), image);
    if (bitmap.format == "no-tables") {
      EXPECT_EQ(result, kBitmapJpegFailed);
      EXPECT_EQ(messages.texts(), std::vector<std::string>{"JPEG :\nCan't open " + jpeg_temp_file_path().string() + "\n"});
      continue;
    }
    if (bitmap.format == "empty") {  // a picture length of 0: nothing to decode
      EXPECT_EQ(result, kBitmapJpegFailed);
      continue;
    }
    ASSERT_EQ(result, kBitmapDecoded) << testing::PrintToString(messages.texts());
    EXPECT_TRUE(messages.calls().empty()) << testing::PrintToString(messages.texts());
    ASSERT_EQ(image.width, bitmap.width);
    ASSERT_EQ(image.height, bitmap.height);
    if (bitmap.format == "png" || bitmap.format == "gif") {
      Bytes file = embedded_png_or_gif(movie, *bitmap_record(movie, bitmap.record));
      ASSERT_FALSE(file.empty());
      std::filesystem::path path = test_output_directory() / "embedded";
      write_file(path, file);
      RgbImage reference = read_with_pillow(path);
      ASSERT_FALSE(reference.empty());
      EXPECT_EQ(first_difference(image, reference), "");
      EXPECT_EQ(first_alpha_difference(image, reference), "");
    }
    check_exports(image, test_output_directory());
  }
}

INSTANTIATE_TEST_SUITE_P(Movies, ImageCorpus, testing::ValuesIn(corpus_movies()),
                         [](const auto& info) { return movie_case_name(info.param); });

// The pixel comparison above sees every PNG file of the collection: 21 in DefineBitsJPEG2 tags.
TEST(ImageCorpusPixels, CollectionHolds21PngFilesInJpegTags) {
  int files = 0;
  for (const std::filesystem::path& path : corpus_movies()) {
    if (path.filename() == "demo.swf") continue;
    SwfMovie movie;
    std::string error_text;
    open_swf_movie(path, movie, test_compression(), error_text);
    for (const ImageListRow& row : image_list_rows(movie))
      files += !embedded_png_or_gif(movie, *bitmap_record(movie, row.record_number)).empty();
  }
  EXPECT_EQ(files, 21);
}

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
  EXPECT_EQ(image.width, 1024) << "as the stream's frame header gives";
  EXPECT_EQ(image.height, 768);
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
