#include "image/jpeg_bitmap.h"

#include <gtest/gtest.h>

#include "image/bitmap_selection.h"
#include "image/jpeg_codec.h"
#include "image_test_support.h"

namespace {

RgbImage colour_fixture() {
  return make_picture(24, 16, [](int32_t x, int32_t y) {
    return static_cast<uint32_t>((x * 10) << 16 | (y * 15) << 8 | (x < 12 ? 0x20 : 0xE0));
  });
}

// The picture libjpeg itself decodes from `jpeg`, read independently by ImageMagick.
RgbImage reference_decode(const Bytes& jpeg) {
  std::filesystem::path path = test_output_directory() / "reference.jpg";
  write_file(path, jpeg);
  return read_with_imagemagick(path);
}

Bytes with_character_id(const Bytes& data) {
  Bytes body{7, 0};
  append_bytes(body, data);
  return body;
}

Bytes jpeg3_data(const Bytes& jpeg, const Bytes& alpha) {
  Bytes data;
  append_u32(data, static_cast<uint32_t>(jpeg.size()));
  append_bytes(data, jpeg);
  append_bytes(data, alpha);
  return data;
}

// A tables-only stream (start marker, 570 bytes of tables, end marker) followed by the image
// stream without tables: the layout early encoders gave DefineBitsJPEG3.
Bytes tables_stream_then_image(const Bytes& jpeg) {
  SplitJpeg split = split_jpeg_tables(jpeg);
  Bytes out{0xFF, 0xD8};
  append_bytes(out, split.tables);
  out.insert(out.end(), {0xFF, 0xD9});
  append_bytes(out, split.abbreviated);
  return out;
}

class JpegRoutes : public testing::Test {
 protected:
  void SetUp() override {
    jpeg = make_jpeg(colour_fixture());
    expected = reference_decode(jpeg);
    ASSERT_EQ(expected.width, 24);
  }

  // Decodes the only bitmap of `movie` (record `record`); the caller checks the result.
  int decode(const SwfMovie& movie, uint32_t record) {
    return decode_bitmap_record(movie, record, test_compression(), jpeg_temp_file_path(), image);
  }

  Bytes jpeg;
  RgbImage expected;
  DecodedImage image;
  MessageRecorder messages;
};

TEST_F(JpegRoutes, EveryRouteDecodesToThePixelsOfTheStream) {
  SplitJpeg split = split_jpeg_tables(jpeg);
  ASSERT_EQ(split.tables.size(), 570u) << "libjpeg's standard tables";
  Bytes tables_body{0xFF, 0xD8};
  append_bytes(tables_body, split.tables);
  tables_body.insert(tables_body.end(), {0xFF, 0xD9});
  Bytes stray_then_jpeg{0xFF, 0xD9, 0xFF, 0xD8};
  append_bytes(stray_then_jpeg, jpeg);

  struct Route {
    const char* name;
    SwfWriter movie;
  } routes[] = {
      {"jpeg2 plain", SwfWriter().tag(21, with_character_id(jpeg)).end()},
      {"jpeg2 after stray markers", SwfWriter().tag(21, with_character_id(stray_then_jpeg)).end()},
      {"jpeg2 tables stream first", SwfWriter().tag(21, with_character_id(tables_stream_then_image(jpeg))).end()},
      {"jpeg3 plain", SwfWriter().tag(35, with_character_id(jpeg3_data(jpeg, {1, 2, 3}))).end()},
      {"jpeg3 tables stream first",
       SwfWriter().tag(35, with_character_id(jpeg3_data(tables_stream_then_image(jpeg), {9}))).end()},
      {"definebits with tables",
       SwfWriter().tag(8, tables_body).tag(6, with_character_id(split.abbreviated)).end()},
      {"definebits complete, empty tables", SwfWriter().tag(8, Bytes{}).tag(6, with_character_id(jpeg)).end()},
  };
  for (const Route& route : routes) {
    SCOPED_TRACE(route.name);
    SwfMovie movie;
    open_movie_bytes(route.movie.fws(), movie);
    uint32_t record = movie.tags.records[0].code == 8 ? 2 : 1;
    image = {};
    ASSERT_EQ(decode(movie, record), kBitmapDecoded) << messages.texts();
    ASSERT_EQ(image.width, 24);
    ASSERT_EQ(image.height, 16);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 24; ++x) ASSERT_EQ(pixel_at(image, x, y), pixel_at(expected, x, y));
    EXPECT_FALSE(std::filesystem::exists(jpeg_temp_file_path())) << "temporary file deleted";
  }
  EXPECT_TRUE(messages.calls.empty()) << messages.texts();
}

TEST_F(JpegRoutes, MergedJpeg3StreamIsStartSegmentThenTablesThenTheRest) {
  Bytes layout = tables_stream_then_image(jpeg);
  Bytes merged = jpeg3_stream(jpeg3_data(layout, {}));
  ASSERT_EQ(merged.size(), layout.size() - 4);
  EXPECT_TRUE(std::equal(merged.begin(), merged.begin() + 20, layout.begin() + 574));
  EXPECT_TRUE(std::equal(merged.begin() + 20, merged.begin() + 590, layout.begin() + 2));
}

TEST(JpegStreams, ShortJpeg3DataIsNotReadPastItsEnd) {
  Bytes data;
  append_u32(data, 5000);  // declares more than follows
  Bytes jpeg(580, 0xFF);
  jpeg[574] = 0xFF;
  jpeg[575] = 0xD8;
  append_bytes(data, jpeg);
  EXPECT_EQ(jpeg3_stream(data), jpeg) << "fewer than 594 bytes: no merge";
  EXPECT_TRUE(jpeg3_stream(Bytes{1, 0}).empty());
  EXPECT_EQ(jpeg3_stream(Bytes{2, 0, 0, 0, 0xAA}), Bytes{0xAA});
}

TEST(JpegStreams, OnlyTheMarkersBetweenTablesAndPictureStreamsAreCut) {
  // Start, a 4-byte quantization segment, end and start, a frame segment; then scan data that
  // happens to hold the same marker pair, which stays.
  Bytes two_streams{0xFF, 0xD8, 0xFF, 0xDB, 0, 2, 0xFF, 0xD9, 0xFF, 0xD8, 0xFF, 0xC0, 0, 2,
                    0xFF, 0xDA, 0, 2, 0xFF, 0xD9, 0xFF, 0xD8};
  Bytes joined{0xFF, 0xD8, 0xFF, 0xDB, 0, 2, 0xFF, 0xC0, 0, 2, 0xFF, 0xDA, 0, 2, 0xFF, 0xD9, 0xFF, 0xD8};
  EXPECT_EQ(jpeg2_stream(two_streams), joined);
  EXPECT_EQ(jpeg2_stream(joined), joined);
}

TEST(JpegStreams, OnlyTheStrayMarkerPairIsDropped) {
  EXPECT_EQ(jpeg2_stream(Bytes{0xFF, 0xD8, 0xFF, 0xDB, 1}), (Bytes{0xFF, 0xD8, 0xFF, 0xDB, 1}));
  EXPECT_EQ(jpeg2_stream(Bytes{0xFF, 0xD9, 0xFF, 0xD8, 0xFF, 0xD8}), (Bytes{0xFF, 0xD8}));
  EXPECT_EQ(jpeg2_stream(Bytes{0xFF, 0xD9, 0xFF}), (Bytes{0xFF, 0xD9, 0xFF}));
}

TEST(JpegStreams, DefineBitsPutsTablesAfterTheFirst20Bytes) {
  JpegTablesBlock tables{{0xAA, 0xBB}};
  Bytes data(25);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  Bytes stream = *define_bits_stream(data, tables);
  ASSERT_EQ(stream.size(), 27u);
  EXPECT_EQ(stream[19], 19);
  EXPECT_EQ(stream[20], 0xAA);
  EXPECT_EQ(stream[22], 20);
  EXPECT_EQ(*define_bits_stream(Bytes{1, 2}, tables), (Bytes{1, 2, 0xAA, 0xBB}));
}

TEST_F(JpegRoutes, DefineBitsBeforeAnyTablesNamesTheTemporaryFile) {
  SwfMovie movie;
  open_movie_bytes(SwfWriter().tag(6, with_character_id(split_jpeg_tables(jpeg).abbreviated)).end().fws(), movie);
  EXPECT_EQ(decode(movie, 1), kBitmapJpegFailed);
  ASSERT_EQ(messages.calls.size(), 1u);
  EXPECT_EQ(messages.calls[0].text, "JPEG :\nCan't open " + jpeg_temp_file_path().string() + "\n");
  EXPECT_TRUE(image.empty());
}

TEST_F(JpegRoutes, CorruptDataShowsTheLibraryErrorAndKeepsThePicture) {
  SwfMovie good, bad;
  open_movie_bytes(SwfWriter().tag(21, with_character_id(jpeg)).end().fws(), good);
  ASSERT_EQ(decode(good, 1), kBitmapDecoded);
  DecodedImage before = image;
  Bytes png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};
  // A background colour tag makes the movie long enough to hold a header.
  open_movie_bytes(SwfWriter().tag(21, with_character_id(png)).tag(9, {0, 0, 0}).end().fws(), bad);
  EXPECT_EQ(decode(bad, 1), kBitmapJpegFailed);
  ASSERT_EQ(messages.calls.size(), 1u);
  EXPECT_EQ(messages.calls[0].caption, "JPEG Fatal Error");
  EXPECT_NE(messages.calls[0].text.find("Not a JPEG file"), std::string::npos) << messages.calls[0].text;
  EXPECT_EQ(image.pixels, before.pixels);
  EXPECT_FALSE(std::filesystem::exists(jpeg_temp_file_path()));
}

TEST_F(JpegRoutes, GreyScaleJpegHasEqualChannels) {
  Bytes grey = make_jpeg(colour_fixture(), 90, false);
  SwfMovie movie;
  open_movie_bytes(SwfWriter().tag(21, with_character_id(grey)).end().fws(), movie);
  ASSERT_EQ(decode(movie, 1), kBitmapDecoded);
  RgbImage reference = reference_decode(grey);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = image.row(y) + 3 * x;
      ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y;
      ASSERT_EQ(p[0], reference.row(y)[3 * x]);
    }
}

TEST(JpegRead, CmykJpegComesOutInItsColours) {
  std::filesystem::path path = test_output_directory() / "cmyk.jpg";
  std::string command = "convert -size 16x16 'xc:rgb(200,40,90)' -colorspace CMYK '" + path.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  MessageRecorder messages;
  int width = 0, height = 0;
  std::vector<uint8_t> rgb = jpeg_read_rgb(path, width, height);
  ASSERT_EQ(rgb.size(), 16u * 16 * 3) << messages.texts();
  EXPECT_NEAR(rgb[0], 200, 3);
  EXPECT_NEAR(rgb[1], 40, 3);
  EXPECT_NEAR(rgb[2], 90, 3);
}

TEST(JpegRead, MissingFileShowsCantOpen) {
  MessageRecorder messages;
  int width = -1, height = -1;
  EXPECT_TRUE(jpeg_read_rgb("/nonexistent/x.jpg", width, height).empty());
  EXPECT_EQ(messages.texts(), "JPEG :\nCan't open /nonexistent/x.jpg\n\n");
}

TEST(JpegRead, PictureLargerThanTheLimitIsOutOfMemory) {
  // A frame header declaring 65000 × 65000 pixels, then nothing.
  Bytes jpeg = make_jpeg(make_picture(8, 8, [](int32_t, int32_t) { return 0x808080u; }));
  for (size_t i = 2; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = jpeg[i + 7] = 0xFD;
      jpeg[i + 6] = jpeg[i + 8] = 0xE8;
      break;
    }
  std::filesystem::path path = test_output_directory() / "huge.jpg";
  write_file(path, jpeg);
  MessageRecorder messages;
  int width = 0, height = 0;
  EXPECT_TRUE(jpeg_read_rgb(path, width, height).empty());
  EXPECT_EQ(messages.texts(), "JpegFile :\nOut of memory\n");
}

}  // namespace
