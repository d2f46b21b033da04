// LZMA-compressed movies ("ZWS"): copies written by liblzma's encoder, with and without the end
// marker, open exactly as the movies they were made from; damaged ones are refused.
#include <gtest/gtest.h>

#include "lzma_movie.h"
#include "swf/open_messages.h"
#include "swf/tag_rows.h"
#include "swf_test_support.h"

namespace {

// Bytes after the End tag.
const Bytes kPadding(32, 0xEE);

// The 5000 repeated bytes compress well, which the size check in the first test relies on. The
// tag-8 body lets the JPEG tables be compared too.
Bytes small_movie() {
  SwfWriter writer(13);
  writer.tag(9, {1, 2, 3}).tag(20, Bytes(5000, 0x5A)).tag(8, {0xFF, 0xD8, 7, 7, 0xFF, 0xD9}).end().raw(kPadding);
  return writer.fws();
}

// Byte 0 is skipped because the opened image keeps the ZWS signature letter where the plain movie
// has 'F'; everything after it must match, as must the tag rows, property values and JPEG tables.
void expect_same_movie(const SwfMovie& opened, const SwfMovie& original) {
  ASSERT_EQ(opened.image.bytes.size(), original.image.bytes.size());
  EXPECT_TRUE(std::equal(opened.image.bytes.begin() + 1, opened.image.bytes.end(),
                         original.image.bytes.begin() + 1));
  ASSERT_EQ(opened.tags.count(), original.tags.count());
  std::vector<TagListRow> rows = tag_list_rows(opened), expected = tag_list_rows(original);
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].code, expected[i].code);
    EXPECT_EQ(rows[i].length, expected[i].length);
    EXPECT_EQ(rows[i].marker, expected[i].marker);
  }
  std::vector<PropertyField> fields = property_fields(opened), expected_fields = property_fields(original);
  ASSERT_EQ(fields.size(), expected_fields.size());
  for (size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(fields[i].value, expected_fields[i].value);
  EXPECT_EQ(opened.jpeg_tables.bytes, original.jpeg_tables.bytes);
}

// Runs each test once with the LZMA end marker and once without.
class LzmaMovie : public testing::TestWithParam<LzmaEnd> {};

TEST_P(LzmaMovie, OpensAsThePlainMovieWithItsSignatureKept) {
  Bytes plain = small_movie();
  Bytes zws = zws_movie(plain, GetParam());
  ASSERT_LT(zws.size(), plain.size());
  OpenedMovie original = open_bytes(plain);
  OpenedMovie opened = open_bytes(zws);
  EXPECT_EQ(opened.result, kSwfLoaded);
  expect_same_movie(opened.movie, original.movie);
  // The first 8 bytes of the image (signature, version and declared length) stay as the ZWS file
  // had them, not as the plain movie's.
  EXPECT_TRUE(std::equal(zws.begin(), zws.begin() + 8, opened.movie.image.bytes.begin()));
  EXPECT_EQ(opened.movie.header.version, 13);
}

// Each way a ZWS can be damaged or lie, with and without the end marker.
TEST_P(LzmaMovie, TruncatedOrLyingMoviesAreRefusedWithTheirText) {
  Bytes zws = zws_movie(small_movie(), GetParam());
  // Rewrites bytes 4..7, the declared movie length, little-endian: a declared 0x01020304 is stored
  // as 04 03 02 01.
  auto with_declared = [&](uint32_t declared) {
    Bytes b = zws;
    for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(declared >> (8 * i));
    return b;
  };
  // Rewrites bytes 8..11, the compressed data length field, little-endian.
  auto with_data_length = [&](uint32_t length) {
    Bytes b = zws;
    for (int i = 0; i < 4; ++i) b[8 + i] = static_cast<uint8_t>(length >> (8 * i));
    return b;
  };
  // The plain movie's size, so declared plus or minus one disagrees with what the data decodes to.
  uint32_t declared = static_cast<uint32_t>(small_movie().size());
  Bytes flipped = zws;
  flipped[zws.size() / 2] ^= 0x55;
  Bytes bad_properties = zws;
  bad_properties[12] = 225;  // lc, lp and pb out of range
  struct Case {
    const char* what;
    Bytes bytes;
    int result;
  };
  // The offsets follow the layout 4 bytes of signature and version, 4 of declared length, 4 of
  // data length, then the 5 LZMA property bytes, so 17 bytes end the header and 14 cut into the
  // properties. A data length of size minus 18 is one under the bytes that follow offset 17.
  const Case cases[] = {
      {"last byte cut", Bytes(zws.begin(), zws.end() - 1), kSwfLzmaDamaged},
      {"cut in half", Bytes(zws.begin(), zws.begin() + zws.size() / 2), kSwfLzmaDamaged},
      {"only the header", Bytes(zws.begin(), zws.begin() + 17), kSwfLzmaDamaged},
      {"no property bytes", Bytes(zws.begin(), zws.begin() + 14), kSwfLzmaDamaged},
      {"declared one byte longer", with_declared(declared + 1), kSwfLzmaDamaged},
      {"declared one byte shorter", with_declared(declared - 1), kSwfLzmaDamaged},
      {"declared body under 10 bytes", with_declared(17), kSwfLzmaDamaged},
      {"data length one byte short", with_data_length(static_cast<uint32_t>(zws.size() - 18)), kSwfLzmaDamaged},
      {"flipped byte", flipped, kSwfLzmaDamaged},
      {"bad properties", bad_properties, kSwfLzmaDamaged},
      {"declared over 1 GiB", with_declared((1u << 30) + 9), kSwfTooLarge},
  };
  // Every refusal must leave no tags and an empty image, and its message must differ from the one
  // given for a deflate failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenedMovie opened = open_bytes(c.bytes);
    EXPECT_EQ(opened.result, c.result);
    EXPECT_EQ(opened.movie.tags.count(), 0u);
    EXPECT_TRUE(opened.movie.image.bytes.empty());
    EXPECT_NE(empty_open_text("m.swf", c.result), empty_open_text("m.swf", kSwfNotInflated));
  }
}

// With the data length set to 0xFFFFFFFF, only the bytes present are read and all four tags (9,
// 20, 8 and End) are still found.
TEST_P(LzmaMovie, DataLengthBeyondTheFileReadsOnlyWhatTheFileHolds) {
  Bytes zws = zws_movie(small_movie(), GetParam());
  for (int i = 0; i < 4; ++i) zws[8 + i] = 0xFF;
  OpenedMovie opened = open_bytes(zws);
  EXPECT_EQ(opened.result, kSwfLoaded);
  EXPECT_EQ(opened.movie.tags.count(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Ends, LzmaMovie, testing::Values(LzmaEnd::Marker, LzmaEnd::NoMarker),
                         [](const auto& info) { return info.param == LzmaEnd::Marker ? "WithEndMarker" : "WithoutEndMarker"; });

// Each real movie is converted to uncompressed with plain_movie, then to ZWS, and must open
// exactly as the original file does.
TEST(LzmaMovieCorpus, EveryRealMovieOpensAsZwsExactlyAsItself) {
  size_t compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(SORVEX_CORPUS_DIR) + "/swf")) {
    if (entry.path().extension() != ".swf") continue;
    SCOPED_TRACE(entry.path().filename().string());
    SwfMovie original;
    std::string error;
    open_swf_movie(entry.path(), original, built_compression(), error);
    // A movie that opens with no tags has nothing to compare and is not counted.
    if (original.tags.count() == 0) continue;
    // Alternates the end-marker choice: the first compared movie uses NoMarker, the second Marker,
    // and so on.
    LzmaEnd end = compared % 2 ? LzmaEnd::Marker : LzmaEnd::NoMarker;
    OpenedMovie opened = open_bytes(zws_movie(plain_movie(read_file(entry.path())), end));
    EXPECT_EQ(opened.result, kSwfLoaded);
    expect_same_movie(opened.movie, original);
    ++compared;
  }
  EXPECT_GE(compared, 50u);
}

}  // namespace
