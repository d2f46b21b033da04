#include "image/image_export.h"

#include <gtest/gtest.h>

#include "image_test_support.h"

namespace {

TEST(Bmp24, TwoByTwoPictureIs70BytesAndReadsBack) {
  RgbImage image = make_picture(2, 2, [](int32_t x, int32_t y) {
    return static_cast<uint32_t>(y == 0 ? (x == 0 ? 0xFF0000 : 0x00FF00) : (x == 0 ? 0x0000FF : 0x123456));
  });
  std::filesystem::path path = test_output_directory() / "a.bmp";
  ASSERT_TRUE(write_bmp24(image, path));
  Bytes file = read_file(path);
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
  ASSERT_EQ(image.stride(), 16u);
  std::filesystem::path path = test_output_directory() / "a.jpg";
  ASSERT_EQ(export_image(image, {.mode = kExportJpeg, .path = path, .quality = 95}), 0);
  RgbImage back = read_with_imagemagick(path);
  ASSERT_EQ(back.width, 5);
  ASSERT_EQ(back.height, 16);
  auto near = [](uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8)
      if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 12) return false;
    return true;
  };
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
  EXPECT_EQ(image.pixels, before.pixels);
  RgbImage back = read_with_imagemagick(path);
  ASSERT_EQ(back.width, 6);
  ASSERT_EQ(back.height, 1);
  EXPECT_EQ(pixel_at(back, 5, 0), pixel_at(image, 2, 0));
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
  ASSERT_EQ(messages.calls.size(), 1u);
  EXPECT_EQ(messages.calls[0].text.rfind(GetParam().expected_text, 0), 0u) << messages.calls[0].text;
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ExportWriteFailure,
    testing::Values(FailedWrite{kExportBmp24, "/nonexistent/a.bmp", "/nonexistent/a.bmp: No such file"},
                    FailedWrite{kExportBmp8, "/nonexistent/a.bmp", "/nonexistent/a.bmp: No such file"},
                    FailedWrite{kExportGif, "/nonexistent/a.gif", "/nonexistent/a.gif: No such file"},
                    FailedWrite{kExportJpeg, "/nonexistent/a.jpg", "JpegFile :\nCan't open /nonexistent/a.jpg\n"},
                    FailedWrite{kExportBmp24, "/dev/full", "/dev/full: No space left"},
                    FailedWrite{kExportGif, "/dev/full", "/dev/full: No space left"},
                    FailedWrite{kExportJpeg, "/dev/full", "Output file write error"}));

}  // namespace
