/*
 * Tests the tag catalogue's names and the row builders: tag_list_rows gives one row per record
 * with number, code, name, length and marker, while property_fields and tag_count_rows give the
 * movie's fields and a count for each named code. Movies are built with SwfWriter and opened
 * through open_bytes.
 */
#include <gtest/gtest.h>

#include "swf/tag_catalogue.h"
#include "swf/tag_rows.h"
#include "swf_test_support.h"

namespace {

TEST(TagCatalogue, FiftyTwoNamedCodesWithTheTwelveGaps) {
  int named = 0;
  // Codes 0..kSize−1 are checked; an unnamed code gives an empty name.
  for (int code = 0; code < TagCatalogue::kSize; ++code) named += !TagCatalogue::name(code).empty();
  EXPECT_EQ(named, 52);
  for (int gap : {16, 25, 27, 29, 30, 31, 44, 47, 50, 53, 54, 55})
    EXPECT_TRUE(TagCatalogue::name(gap).empty()) << gap;
  EXPECT_EQ(TagCatalogue::name(45), "SoundStreamHead2");
  EXPECT_EQ(TagCatalogue::name(63), "MX4");
  EXPECT_TRUE(TagCatalogue::name(64).empty());
}

TEST(TagListRows, EndOnlyMovieGivesOneRow) {
  // The declared length of 40 equals the file size, and the zeros that follow hold only an End
  // tag.
  Bytes bytes = {'F', 'W', 'S', 6, 40, 0, 0, 0};
  bytes.resize(40, 0);
  OpenedMovie opened = open_bytes(bytes);
  auto rows = tag_list_rows(opened.movie);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].number, "1");
  EXPECT_EQ(rows[0].code, "0");
  EXPECT_EQ(rows[0].name, "End");
  EXPECT_EQ(rows[0].length, "0");
  EXPECT_EQ(rows[0].marker, "无");
}

// The marker column rules shown here: DefineBitsJPEG2 shows its id; DefineShape shows its first 15
// body bytes in hex; ShowFrame, with no body, shows 无; and PlaceObject2 shows 15 bytes from its
// body onward, running into the following tags.
TEST(TagListRows, MarkerColumnRules) {
  Bytes shape = {5, 0};
  for (uint8_t b = 0x10; b < 0x30; ++b) shape.push_back(b);
  SwfWriter writer;
  writer.tag(21, {5, 0, 0xFF, 0xD8})       // DefineBitsJPEG2 id 5
      .tag(2, shape)                        // DefineShape: its first 15 body bytes
      .tag(1, {})                           // ShowFrame
      .tag(26, {0x06, 0x01, 0x00})          // PlaceObject2, 3 bytes: the following tag's bytes too
      .tag(28, {0x01, 0x00})                // RemoveObject2
      .end()
      .raw(Bytes(32, 0));
  OpenedMovie opened = open_bytes(writer.fws());
  auto rows = tag_list_rows(opened.movie);
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0].marker, "5");
  EXPECT_EQ(rows[1].marker, "05 00 10 11 12 13 14 15 16 17 18 19 1a 1b 1c");
  EXPECT_EQ(rows[2].marker, "无");
  EXPECT_EQ(rows[3].marker.substr(0, 8), "06 01 00");
  // 15 two-digit hex bytes with 14 spaces between them make 44 characters.
  EXPECT_EQ(rows[3].marker.size(), 15u * 3 - 1);
  EXPECT_EQ(rows[1].number, "2");
  EXPECT_EQ(rows[1].length, std::to_string(shape.size()));
}

TEST(TagListRows, HexDumpStopsAtTheEndOfTheImage) {
  SwfWriter writer;
  // 0x0683 is code 26 with length 3, so the body is the file's last three bytes, and the dump
  // stops there instead of reaching 15.
  writer.tag(9, Bytes(32, 0)).raw(Bytes{0x83, 0x06, 0xAA, 0xBB, 0xCC});  // PlaceObject2, the file's last 3 bytes
  OpenedMovie opened = open_bytes(writer.fws());
  const TagListRow row = tag_list_rows(opened.movie).back();
  EXPECT_EQ(row.code, "26");
  EXPECT_EQ(row.marker, "aa bb cc");
}

TEST(PropertyRows, FieldsAndFiftyTwoCountRows) {
  // 11000 × 8000 twips give 550 × 400 pixels, 12 << 8 gives 12.0 fps, and the frame count is 24.
  SwfWriter writer(8, SwfFrame{0, 11000, 0, 8000}, 12 << 8, 24);
  for (int i = 0; i < 200; ++i) {
    // i = 0, 70 and 140 give three uncounted tags. Of the other 197, the 100 odd values of i give
    // DefineSprite and 97 give ShowFrame.
    if (i % 70 == 0) writer.tag(70, {1});  // codes above 63 are not counted
    else writer.tag(i % 2 ? 39 : 1, {1, 0});
  }
  writer.end();
  OpenedMovie opened = open_bytes(writer.fws());
  EXPECT_EQ(opened.movie.tags.count(), 198u);  // 197 tags below 64 and the End tag

  auto fields = property_fields(opened.movie);
  std::vector<std::pair<int, std::string>> got;
  for (const auto& f : fields) got.emplace_back(f.id, f.value);
  std::vector<std::pair<int, std::string>> expected = {
      {1004, "550"}, {1005, "400"}, {1006, "8"}, {1007, std::to_string(writer.fws().size())},
      {1008, "24"}, {1009, "12.000000"}, {1010, "198"}};
  EXPECT_EQ(got, expected);

  // There is one row per named code, including codes that occur zero times. A row's number is its
  // code plus one, not its position, so DefineSprite (39) is row 40.
  auto rows = tag_count_rows(opened.movie.tags);
  ASSERT_EQ(rows.size(), 52u);
  EXPECT_EQ(rows[0].number, "1");
  EXPECT_EQ(rows[0].name, "End");
  EXPECT_EQ(rows[0].count, "1");
  auto sprite = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.code == "39"; });
  ASSERT_NE(sprite, rows.end());
  EXPECT_EQ(sprite->number, "40");
  EXPECT_EQ(sprite->name, "DefineSprite");
  EXPECT_EQ(sprite->count, "100");
  auto shape = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.code == "2"; });
  EXPECT_EQ(shape->count, "0");
}

}  // namespace
