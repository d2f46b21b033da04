/*
 * Tests how bitmap records that carry JPEG data decode: DefineBits with JPEGTables,
 * DefineBitsJPEG2, JPEG3 and JPEG4, including stray markers, split table streams, alpha blocks,
 * and PNG or GIF files placed in those tags. Each case builds a movie with SwfWriter, opens it
 * through open_movie_bytes and calls decode_bitmap_record. It then compares the pixels with what
 * ImageMagick or Pillow reads from the same bytes. The stream helpers jpeg2_stream, jpeg3_stream
 * and define_bits_stream are checked byte for byte, and jpeg_read_rgb on its own for grey, CMYK,
 * missing and oversized files.
 */
#include "image/jpeg_bitmap.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "image/bitmap_selection.h"
#include "image/jpeg_codec.h"
#include "image_test_support.h"

namespace {

// Red grows by 10 per column and green by 15 per row, while blue jumps from 0x20 to 0xE0 at column
// 12, giving the JPEG a hard edge. Pixel (12,2), for example, is 0x781EE0.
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

// Prefixes character id 7 as two bytes, low byte first, the way each bitmap tag body here begins.
Bytes with_character_id(const Bytes& data) {
  Bytes body{7, 0};
  append_bytes(body, data);
  return body;
}

// DefineBitsJPEG3 data: a 32-bit count of picture bytes, the picture, then whatever follows as the
// alpha block.
Bytes jpeg3_data(const Bytes& jpeg, const Bytes& alpha) {
  Bytes data;
  append_u32(data, static_cast<uint32_t>(jpeg.size()));
  append_bytes(data, jpeg);
  append_bytes(data, alpha);
  return data;
}

// DefineBitsJPEG4 data: the length, a deblocking value, the picture, the alpha block.
Bytes jpeg4_data(const Bytes& jpeg, const Bytes& alpha) {
  Bytes data;
  append_u32(data, static_cast<uint32_t>(jpeg.size()));
  append_u16(data, 0x0100);
  append_bytes(data, jpeg);
  append_bytes(data, alpha);
  return data;
}

// The record number of the movie's first bitmap, as the image list gives it.
uint32_t first_bitmap(const SwfMovie& movie) {
  std::vector<ImageListRow> rows = image_list_rows(movie);
  return rows.empty() ? 0 : rows[0].record_number;
}

// The record data of `code` (21, 35 or 90) holding `picture`, with `alpha` after it for the
// kinds that have an alpha block.
Bytes bitmap_data(int code, const Bytes& picture, const Bytes& alpha) {
  // Code 21 carries no alpha block, so `alpha` is dropped for it and for any other code.
  if (code == 35) return jpeg3_data(picture, alpha);
  if (code == 90) return jpeg4_data(picture, alpha);
  return picture;
}

// A tables-only stream (start marker, 570 bytes of tables, end marker) followed by the image
// stream without tables: the layout early encoders gave DefineBitsJPEG3.
Bytes tables_stream_then_image(const Bytes& jpeg) {
  // With libjpeg's 570 bytes of tables the layout is: start marker at 0, tables at 2 to 571, end
  // marker at 572, and from 574 the abbreviated stream, which begins with its own start marker.
  SplitJpeg split = split_jpeg_tables(jpeg);
  Bytes out{0xFF, 0xD8};
  append_bytes(out, split.tables);
  out.insert(out.end(), {0xFF, 0xD9});
  append_bytes(out, split.abbreviated);
  return out;
}

class JpegRoutes : public testing::Test {
 protected:
  // Each JpegRoutes test gets a fresh libjpeg fixture and its ImageMagick decode. The width check
  // stops the test if the reference read failed.
  void SetUp() override {
    jpeg = make_jpeg(colour_fixture());
    expected = reference_decode(jpeg);
    ASSERT_EQ(expected.width, 24);
  }

  // Decodes the only bitmap of `movie` (record `record`); the caller checks the result.
  int decode(const SwfMovie& movie, uint32_t record) {
    // On a failed decode the tests expect `image` to keep its previous contents.
    return decode_bitmap_record(movie, record, test_compression(), jpeg_temp_file_path(), image);
  }

  Bytes jpeg;
  RgbImage expected;
  DecodedImage image;
  // Records the messages shown while the fixture lives. Tests check that it stays empty or holds
  // exactly the expected text.
  MessageRecorder messages;
};

TEST_F(JpegRoutes, EveryRouteDecodesToThePixelsOfTheStream) {
  SplitJpeg split = split_jpeg_tables(jpeg);
  // Two 69-byte DQT segments, two 33-byte DC Huffman segments and two 183-byte AC Huffman segments
  // make 570 bytes.
  ASSERT_EQ(split.tables.size(), 570u) << "libjpeg's standard tables";
  Bytes tables_body{0xFF, 0xD8};
  append_bytes(tables_body, split.tables);
  tables_body.insert(tables_body.end(), {0xFF, 0xD9});
  // An end and start marker pair placed before a complete stream.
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
    // Records count from 1. When a JPEGTables tag (code 8) comes first, the bitmap is the second
    // record.
    uint32_t record = movie.tags.records[0].code == 8 ? 2 : 1;
    // Reset so that a route that fails to decode cannot inherit the previous route's pixels.
    image = {};
    ASSERT_EQ(decode(movie, record), kBitmapDecoded) << testing::PrintToString(messages.texts());
    ASSERT_EQ(image.width, 24);
    ASSERT_EQ(image.height, 16);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 24; ++x) ASSERT_EQ(pixel_at(image, x, y), pixel_at(expected, x, y));
    // After each decode, no file may remain at the temporary JPEG path.
    EXPECT_FALSE(std::filesystem::exists(jpeg_temp_file_path())) << "temporary file deleted";
  }
  EXPECT_TRUE(messages.calls().empty()) << testing::PrintToString(messages.texts());
}

TEST_F(JpegRoutes, MergedJpeg3StreamIsStartSegmentThenTablesThenTheRest) {
  // In this layout the tables sit at 2 to 571 and the picture stream starts at 574. The picture's
  // first 20 bytes are its start marker and libjpeg's 18-byte JFIF segment.
  Bytes layout = tables_stream_then_image(jpeg);
  Bytes merged = jpeg3_stream(jpeg3_data(layout, {}));
  // Merging drops the inner end and start markers (4 bytes) and moves the picture's first 20 bytes
  // ahead of the tables.
  ASSERT_EQ(merged.size(), layout.size() - 4);
  EXPECT_TRUE(std::equal(merged.begin(), merged.begin() + 20, layout.begin() + 574));
  EXPECT_TRUE(std::equal(merged.begin() + 20, merged.begin() + 590, layout.begin() + 2));
}

TEST(JpegStreams, ShortJpeg3DataIsNotReadPastItsEnd) {
  Bytes data;
  append_u32(data, 5000);  // declares more than follows
  // These 580 bytes have a start marker at 574, where a picture stream would begin. That is short
  // of the 594 bytes needed to copy its 20-byte head, so the stream comes back unmerged and cut to
  // the bytes that are present.
  Bytes jpeg(580, 0xFF);
  jpeg[574] = 0xFF;
  jpeg[575] = 0xD8;
  append_bytes(data, jpeg);
  EXPECT_EQ(jpeg3_stream(data), jpeg) << "fewer than 594 bytes: no merge";
  // Two bytes cannot hold the length field. {2,0,0,0,0xAA} declares 2 picture bytes but holds 1,
  // and only that one byte is returned.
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
  // Running the cut a second time changes nothing. The pair left in the scan data does not sit
  // between a tables stream and a picture stream.
  EXPECT_EQ(jpeg2_stream(joined), joined);
}

TEST(JpegStreams, OnlyTheStrayMarkerPairIsDropped) {
  // A stream that already starts with the start marker is kept as is. A leading end-start pair is
  // dropped, so {FF D9 FF D8 FF D8} becomes {FF D8}. Three bytes are too few to hold the pair, so
  // they stay.
  EXPECT_EQ(jpeg2_stream(Bytes{0xFF, 0xD8, 0xFF, 0xDB, 1}), (Bytes{0xFF, 0xD8, 0xFF, 0xDB, 1}));
  EXPECT_EQ(jpeg2_stream(Bytes{0xFF, 0xD9, 0xFF, 0xD8, 0xFF, 0xD8}), (Bytes{0xFF, 0xD8}));
  EXPECT_EQ(jpeg2_stream(Bytes{0xFF, 0xD9, 0xFF}), (Bytes{0xFF, 0xD9, 0xFF}));
}

TEST(JpegStreams, DefineBitsPutsTablesAfterTheFirst20Bytes) {
  // Bytes 0 to 19 are copied, then the two table bytes, then the rest, so the original byte 20
  // moves to index 22. Shorter data gets the tables at its end, so {1, 2} becomes {1, 2, AA, BB}.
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
  // A DefineBits tag with no JPEGTables tag before it.
  open_movie_bytes(SwfWriter().tag(6, with_character_id(split_jpeg_tables(jpeg).abbreviated)).end().fws(), movie);
  EXPECT_EQ(decode(movie, 1), kBitmapJpegFailed);
  ASSERT_EQ(messages.calls().size(), 1u);
  // The reported text names the temporary file path, and `image` stays empty.
  EXPECT_EQ(messages.calls()[0].text, "JPEG :\nCan't open " + jpeg_temp_file_path().string() + "\n");
  EXPECT_TRUE(image.empty());
}

TEST_F(JpegRoutes, CorruptDataShowsTheLibraryErrorAndKeepsThePicture) {
  SwfMovie good, bad;
  open_movie_bytes(SwfWriter().tag(21, with_character_id(jpeg)).end().fws(), good);
  ASSERT_EQ(decode(good, 1), kBitmapDecoded);
  DecodedImage before = image;
  // Bytes that do not begin with a JPEG start marker, so libjpeg's own error text is expected.
  Bytes bmp{'B', 'M', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13};
  // A background colour tag makes the movie long enough to hold a header.
  open_movie_bytes(SwfWriter().tag(21, with_character_id(bmp)).tag(9, {0, 0, 0}).end().fws(), bad);
  EXPECT_EQ(decode(bad, 1), kBitmapJpegFailed);
  ASSERT_EQ(messages.calls().size(), 1u);
  EXPECT_EQ(messages.calls()[0].caption, "JPEG Fatal Error");
  EXPECT_NE(messages.calls()[0].text.find("Not a JPEG file"), std::string::npos) << messages.calls()[0].text;
  // The failed decode keeps the earlier picture's pixels and still removes the temporary file.
  EXPECT_EQ(image.pixels, before.pixels);
  EXPECT_FALSE(std::filesystem::exists(jpeg_temp_file_path()));
}

// The opacities of a 24 x 16 picture: 10 x + y.
Bytes alpha_ramp() {
  // The byte for pixel (x, y) is 10x + y. The largest is 245 at (23,15), so no value wraps. Pixel
  // (3,2) gives 32.
  Bytes alpha;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) alpha.push_back(static_cast<uint8_t>(10 * x + y));
  return alpha;
}

TEST_F(JpegRoutes, AlphaBlockGivesJpeg3AndJpeg4DataTheirOpacities) {
  Bytes ramp = alpha_ramp();
  Bytes ramp_less_one(ramp.begin(), ramp.end() - 1);
  struct Case {
    const char* name;
    Bytes block;
    Bytes expected;  // empty: opaque
  } cases[] = {
      {"one byte per pixel", zlib_deflate(ramp), ramp},
      {"no block", {}, {}},
      {"every pixel opaque", zlib_deflate(Bytes(24 * 16, 255)), {}},
      {"a byte short", zlib_deflate(ramp_less_one), {}},
      {"a byte over", zlib_deflate(Bytes(24 * 16 + 1, 7)), {}},
      {"not zlib", {1, 2, 3, 4}, {}},
  };
  // Each case runs as DefineBitsJPEG3 and as DefineBitsJPEG4. The opacities are kept only for a
  // block that inflates to exactly 24 × 16 = 384 bytes with some value below 255. A block one byte
  // short or over, a missing block, or a block that is not zlib leaves the picture opaque without
  // any message.
  for (int code : {35, 90})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " in code " + std::to_string(code));
      SwfMovie movie;
      // first_bitmap supplies the record number, since a code 90 tag has no plain tag-list
      // position.
      open_movie_bytes(SwfWriter().tag(code, with_character_id(bitmap_data(code, jpeg, c.block))).end().fws(), movie);
      image = {};
      ASSERT_EQ(decode(movie, first_bitmap(movie)), kBitmapDecoded) << testing::PrintToString(messages.texts());
      EXPECT_EQ(first_difference(image, expected), "");
      EXPECT_EQ(image.alpha, c.expected);
      // Opacities from these blocks are kept as stored; only Lossless2 colours come premultiplied.
      EXPECT_FALSE(image.premultiplied);
    }
  EXPECT_TRUE(messages.calls().empty()) << testing::PrintToString(messages.texts());
}

// The tag list does not show code 90; the image list numbers such tags by their place after the
// records the tag list shows, and each decodes.
TEST_F(JpegRoutes, Jpeg4IsListedUnderItsPlaceInTheTagList) {
  SwfMovie movie;
  Bytes jpeg4 = with_character_id(jpeg4_data(jpeg, {}));
  open_movie_bytes(SwfWriter()
                       .tag(90, jpeg4)
                       .tag(35, with_character_id(jpeg3_data(jpeg, {})))
                       .tag(90, jpeg4)
                       .tag(90, jpeg4)
                       .tag(21, with_character_id(jpeg))
                       .end()
                       .fws(),
                   movie);
  // The code 90 tags are absent from the tag list, which leaves three records.
  ASSERT_EQ(movie.tags.count(), 3u) << "JPEG3, JPEG2 and End";
  std::vector<ImageListRow> rows = image_list_rows(movie);
  std::vector<std::string> listed;
  for (const ImageListRow& row : rows) {
    listed.push_back(row.number + " " + row.name + " " + row.length);
    image = {};
    EXPECT_EQ(decode(movie, row.record_number), kBitmapDecoded) << row.number;
    EXPECT_EQ(first_difference(image, expected), "") << row.number;
  }
  // The JPEG3 length is the picture plus 2 bytes of character id and 4 bytes of length field.
  // JPEG2 adds only the 2-byte id. jpeg4 already includes its id.
  std::string jpeg4_length = std::to_string(jpeg4.size()), jpeg3_length = std::to_string(jpeg.size() + 6);
  // A DefineBitsJPEG4 before any listed record is numbered 0.1. Those after record 1 become 1.1
  // and 1.2.
  EXPECT_EQ(listed, (std::vector<std::string>{"0.1 DefineBitsJPEG4 " + jpeg4_length, "1 DefineBitsJPEG3 " + jpeg3_length,
                                              "1.1 DefineBitsJPEG4 " + jpeg4_length, "1.2 DefineBitsJPEG4 " + jpeg4_length,
                                              "2 DefineBitsJPEG2 " + std::to_string(jpeg.size() + 2)}));
  EXPECT_EQ(image_caption_text(90, expected), "JPG图片 宽:24 高:16");
  // A record number beyond the last code 90 tag is not treated as a bitmap.
  EXPECT_EQ(decode(movie, 8), kBitmapNotABitmap) << "past the last DefineBitsJPEG4";
  EXPECT_TRUE(messages.calls().empty()) << testing::PrintToString(messages.texts());
}

// PNG and GIF files written by Pillow and ImageMagick, each inside a DefineBitsJPEG2, JPEG3 and
// JPEG4 tag (the last two with an alpha block that would make every pixel transparent), decode
// to the colours and opacities Pillow reads from the file.
TEST(EmbeddedFiles, PngAndGifInJpegTagsDecodeAsPillowReadsThem) {
  // Pillow writes the source images. The shell command wraps the script in double quotes, so the
  // script may use only single quotes.
  std::filesystem::path dir = test_output_directory();
  const char* script =
      "import sys\n"
      "from PIL import Image\n"
      "d = sys.argv[1]\n"
      "w, h = 21, 17\n"
      "im = Image.new('RGBA', (w, h))\n"
      "im.putdata([(x * 12 % 256, y * 15 % 256, x * y * 7 % 256, (x * 11 + y * 3) % 256) for y in range(h) for x in range(w)])\n"
      "im.save(d + '/rgba.png')\n"
      "im.convert('RGB').save(d + '/rgb.png')\n"
      "im.convert('LA').save(d + '/grey_alpha.png')\n"
      "im.convert('L').save(d + '/grey.png')\n"
      "p = im.convert('RGB').quantize(16)\n"
      "p.save(d + '/palette_trns.png', transparency=3)\n"
      "p.save(d + '/interlaced_trns.gif', transparency=3, interlace=True)\n"
      "p.save(d + '/plain.gif', interlace=False)\n";
  // A non-zero exit, for example when python3 or Pillow is absent, stops the test before any
  // decode.
  ASSERT_EQ(std::system(("/usr/bin/python3 -c \"" + std::string(script) + "\" '" + dir.string() + "'").c_str()), 0);
  std::string png = (dir / "rgba.png").string();
  // ImageMagick adds a 16-bit-depth variant, an Adam7-interlaced variant and a GIF87a variant of
  // the Pillow output.
  ASSERT_EQ(std::system(("convert '" + png + "' -depth 16 '" + (dir / "rgba16.png").string() + "'").c_str()), 0);
  ASSERT_EQ(std::system(("convert '" + png + "' -interlace PNG '" + (dir / "adam7.png").string() + "'").c_str()), 0);
  ASSERT_EQ(std::system(("convert '" + (dir / "rgb.png").string() + "' -colors 32 'GIF87:" + (dir / "plain87.gif").string() + "'").c_str()), 0);

  MessageRecorder messages;
  // Gives all 21 × 17 pixels an opacity of 0. The test passes only if the opacities that Pillow
  // reads from the embedded file are the ones the decoder keeps.
  Bytes all_transparent = zlib_deflate(Bytes(21 * 17, 0));
  for (const char* name : {"rgba.png", "rgb.png", "grey_alpha.png", "grey.png", "palette_trns.png", "rgba16.png",
                           "adam7.png", "interlaced_trns.gif", "plain.gif", "plain87.gif"}) {
    RgbImage expected = read_with_pillow(dir / name);
    // Guards against a file Pillow could not read.
    ASSERT_EQ(expected.width, 21) << name;
    Bytes file = read_file(dir / name);
    for (int code : {21, 35, 90}) {
      SCOPED_TRACE(std::string(name) + " in code " + std::to_string(code));
      SwfMovie movie;
      open_movie_bytes(SwfWriter().tag(code, with_character_id(bitmap_data(code, file, all_transparent))).end().fws(), movie);
      DecodedImage image;
      ASSERT_EQ(decode_bitmap_record(movie, first_bitmap(movie), test_compression(), jpeg_temp_file_path(), image),
                kBitmapDecoded)
          << testing::PrintToString(messages.texts());
      EXPECT_EQ(first_difference(image, expected), "");
      EXPECT_EQ(first_alpha_difference(image, expected), "");
    }
  }
  EXPECT_TRUE(messages.calls().empty()) << testing::PrintToString(messages.texts());
}

TEST(EmbeddedFiles, BrokenPngOrGifShowsTheLibraryTextAndKeepsThePicture) {
  // Starts as a 2 × 2 picture of 0x123456, which every failing case must leave unchanged.
  DecodedImage image = make_picture(2, 2, [](int32_t, int32_t) { return 0x123456u; });
  // The PNG signature, then IHDR's length field of 13 and its type, cut off before the header
  // data.
  Bytes png_header{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  Bytes huge_png = png_header;  // 65536 x 65536 pixels, past the limit
  // Width and height of 65536 each, big-endian, bit depth 8, colour type 2, then compression,
  // filter and interlace 0.
  huge_png.insert(huge_png.end(), {0, 1, 0, 0, 0, 1, 0, 0, 8, 2, 0, 0, 0});
  // The PNG CRC covers the chunk type and data: 4 + 13 = 17 bytes starting at offset 12.
  uint32_t crc = static_cast<uint32_t>(crc32(0, huge_png.data() + 12, 17));
  huge_png.insert(huge_png.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
  huge_png.insert(huge_png.end(), {0, 0, 0, 0, 'I', 'D', 'A', 'T'});  // the pixels would follow
  struct Case {
    const char* name;
    Bytes data;
    int result;
    const char* text;
  } cases[] = {
      {"png cut after its header", png_header, kBitmapPictureFailed, "PNG: "},
      {"png past the size limit", huge_png, kBitmapTooLarge, "图片太大, 无法解码"},
      {"gif cut after its signature", {'G', 'I', 'F', '8', '9', 'a', 1, 0}, kBitmapPictureFailed, "GIF: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh recorder for each case, so each case expects exactly one message.
    MessageRecorder messages;
    SwfMovie movie;
    open_movie_bytes(SwfWriter().tag(21, with_character_id(c.data)).tag(9, {0, 0, 0}).end().fws(), movie);
    // `image` is shared across the cases, so each failure must leave the first picture in place.
    EXPECT_EQ(decode_bitmap_record(movie, 1, test_compression(), jpeg_temp_file_path(), image), c.result);
    ASSERT_EQ(messages.calls().size(), 1u);
    EXPECT_TRUE(messages.calls()[0].text.starts_with(c.text)) << messages.calls()[0].text;
    EXPECT_EQ(pixel_at(image, 1, 1), 0x123456u);
  }
}

TEST_F(JpegRoutes, GreyScaleJpegHasEqualChannels) {
  // With colour false, make_jpeg writes a single-channel JPEG of the same fixture.
  Bytes grey = make_jpeg(colour_fixture(), 90, false);
  SwfMovie movie;
  open_movie_bytes(SwfWriter().tag(21, with_character_id(grey)).end().fws(), movie);
  ASSERT_EQ(decode(movie, 1), kBitmapDecoded);
  RgbImage reference = reference_decode(grey);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      // Three bytes per pixel. All three must be equal and match the reference's first channel.
      const uint8_t* p = image.row(y) + 3 * x;
      ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y;
      ASSERT_EQ(p[0], reference.row(y)[3 * x]);
    }
}

TEST(JpegRead, CmykJpegComesOutInItsColours) {
  std::filesystem::path path = test_output_directory() / "cmyk.jpg";
  // ImageMagick turns a flat 16 × 16 colour into a CMYK JPEG. The read must bring each channel
  // back within 3 of the original.
  std::string command = "convert -size 16x16 'xc:rgb(200,40,90)' -colorspace CMYK '" + path.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Used here only to print the messages if the read fails.
  MessageRecorder messages;
  int width = 0, height = 0;
  std::vector<uint8_t> rgb = jpeg_read_rgb(path, width, height);
  ASSERT_EQ(rgb.size(), 16u * 16 * 3) << testing::PrintToString(messages.texts());
  EXPECT_NEAR(rgb[0], 200, 3);
  EXPECT_NEAR(rgb[1], 40, 3);
  EXPECT_NEAR(rgb[2], 90, 3);
}

TEST(JpegRead, MissingFileShowsCantOpen) {
  MessageRecorder messages;
  int width = -1, height = -1;
  EXPECT_TRUE(jpeg_read_rgb("/nonexistent/x.jpg", width, height).empty());
  EXPECT_EQ(messages.texts(), std::vector<std::string>{"JPEG :\nCan't open /nonexistent/x.jpg\n"});
}

TEST(JpegRead, PictureLargerThanTheLimitIsOutOfMemory) {
  // A frame header declaring 65000 × 65000 pixels, then nothing.
  Bytes jpeg = make_jpeg(make_picture(8, 8, [](int32_t, int32_t) { return 0x808080u; }));
  // In an SOF0 segment, bytes 5 and 6 after the marker hold the height and bytes 7 and 8 the
  // width, both big-endian, so 0xFDE8 gives 65000. The bound i + 8 < size keeps these writes
  // inside the stream.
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
  EXPECT_EQ(messages.texts(), std::vector<std::string>{"JpegFile :\nOut of memory"});
}

}  // namespace
