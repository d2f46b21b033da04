/*
 * Tests the SWF reader: header decoding, the short and long tag-header forms, the walk that fills
 * the tag table and JPEG tables block, the incremental parser, and deflate (CWS) inflation with
 * its capacity rule. Most tests build a movie with SwfWriter and open it through open_bytes, which
 * writes the bytes to a temporary file and runs open_swf_movie; they then inspect the tag records,
 * header fields and image bytes. The parser tests instead drive swf_parser_new, swf_parser_append,
 * swf_parser_run and swf_parser_free directly, feeding the input in pieces.
 */
#include <gtest/gtest.h>

#include "swf/reader.h"
#include "swf_test_support.h"

namespace {

// Bytes after the End tag, so that even a tiny movie has the 32 bytes a header needs.
const Bytes kPadding(32, 0xEE);

// Gives signature FWS, version 6 and a declared length equal to `size`, then zeros up to `size`;
// for 40 that is 8 header bytes and 32 zeros.
Bytes fws_with_zeros(size_t size) {
  Bytes bytes = {'F', 'W', 'S', 6};
  append_u32(bytes, static_cast<uint32_t>(size));
  bytes.resize(size, 0);
  return bytes;
}

// The boundary: with 40 bytes the reader finds one End tag of length 0, while one byte fewer
// records no tag and leaves the header fields at zero.
TEST(SwfHeader, FortyZeroBytesHoldOnlyTheEndTagAndThirtyNineHoldNothing) {
  OpenedMovie forty = open_bytes(fws_with_zeros(40));
  ASSERT_EQ(forty.movie.tags.count(), 1u);
  EXPECT_EQ(forty.movie.tags.records[0].code, 0);
  EXPECT_EQ(forty.movie.tags.records[0].length, 0);
  EXPECT_EQ(forty.movie.tags.records[0].name, "End");
  EXPECT_EQ(forty.movie.header.version, 6);

  OpenedMovie thirty_nine = open_bytes(fws_with_zeros(39));
  EXPECT_EQ(thirty_nine.movie.tags.count(), 0u);
  EXPECT_EQ(thirty_nine.movie.header.frameWidth, 0);
}

// A frame rectangle in twips and a rate in 8.8 fixed point, with the pixel size and frames per
// second they should decode to.
struct HeaderCase {
  const char* what;
  SwfFrame frame;
  uint16_t rate_8_8;
  int32_t width, height;
  double rate;
};

class SwfHeaderValues : public testing::TestWithParam<HeaderCase> {};

TEST_P(SwfHeaderValues, DecodeFromTheRectangleAndFixedPointRate) {
  const HeaderCase& c = GetParam();
  // Version 7, the case's rectangle and rate, and a frame count of 3.
  SwfWriter writer(7, c.frame, c.rate_8_8, 3);
  writer.raw(Bytes(32, 0)).end();
  OpenedMovie opened = open_bytes(writer.fws());
  EXPECT_EQ(opened.movie.header.frameWidth, c.width);
  EXPECT_EQ(opened.movie.header.frameHeight, c.height);
  EXPECT_DOUBLE_EQ(opened.movie.header.frameRate, c.rate);
  EXPECT_EQ(opened.movie.header.frameCount, 3);
  EXPECT_EQ(opened.movie.header.fileLength, writer.fws().size());
}

// Twips divide by 20 and truncate toward zero: 11000 gives 550, 11019 gives 550.95 and so 550,
// -2000 gives -100, -21 gives -1.05 and so -1, and 20 gives 1. The rate 0x1880 is 24 + 0x80/256 =
// 24.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, SwfHeaderValues,
    testing::Values(HeaderCase{"twips to pixels", {0, 11000, 0, 8000}, 0x0C00, 550, 400, 12.0},
                    HeaderCase{"truncated", {0, 11019, 0, 8019}, 0x0C00, 550, 400, 12.0},
                    HeaderCase{"negative", {0, -2000, 0, -21}, 0x0C00, -100, -1, 12.0},
                    HeaderCase{"fractional rate", {0, 20, 0, 20}, 0x1880, 1, 1, 24.5},
                    HeaderCase{"all zero", {0, 0, 0, 0}, 0, 0, 0, 0.0}));

struct TagHeaderCase {
  // The tag header bytes alone; the test appends `length` bytes of body.
  Bytes header;  // tag header bytes followed by a body long enough for the declared length
  int code;
  int32_t length;
};

class TagHeaders : public testing::TestWithParam<TagHeaderCase> {};

TEST_P(TagHeaders, ShortAndLongForms) {
  const TagHeaderCase& c = GetParam();
  SwfWriter writer;
  Bytes tag = c.header;
  // Appends a body of exactly the declared length so the End tag follows directly.
  tag.resize(tag.size() + static_cast<size_t>(c.length), 0x11);
  writer.raw(tag).end().raw(kPadding);
  OpenedMovie opened = open_bytes(writer.fws());
  ASSERT_EQ(opened.movie.tags.count(), 2u);
  EXPECT_EQ(opened.movie.tags.records[0].code, c.code);
  EXPECT_EQ(opened.movie.tags.records[0].length, c.length);
  EXPECT_EQ(opened.movie.tags.records[1].code, 0);
}

// The first word is little-endian, with code = word >> 6 and length = word & 0x3F. 0x053F gives
// code 20 and 0x3F, so a 32-bit length follows (0x2710 = 10000). 0x0685 gives code 26 with length
// 5. 0x007F gives code 1 in the long form, even though its 32-bit length is only 2.
INSTANTIATE_TEST_SUITE_P(Cases, TagHeaders,
                         testing::Values(TagHeaderCase{{0x3F, 0x05, 0x10, 0x27, 0, 0}, 20, 10000},
                                         TagHeaderCase{{0x85, 0x06}, 26, 5},
                                         TagHeaderCase{{0x7F, 0x00, 2, 0, 0, 0}, 1, 2}));

TEST(SwfWalk, RecordsTopLevelTagsWithNamesAndCharacterIds) {
  SwfWriter writer;
  writer.tag(2, {5, 0, 1, 2, 3})                // DefineShape: id 5
      .tag(26, {0x06, 1, 0})                     // PlaceObject2: no id
      .tag(69, {1, 2, 3})                        // a code above 63: not recorded
      .tag(21, {7, 0, 0xFF, 0xD8})               // DefineBitsJPEG2: id 7
      .tag(39, {9, 0, 1, 0, 0x40, 0, 0, 0})      // DefineSprite with tags inside: skipped whole
      .end()
      .tag(1, {});                               // after the End tag: not walked
  // Five records are expected: DefineShape, PlaceObject2, DefineBitsJPEG2, DefineSprite and End.
  // The character id is read from the first two body bytes of defining tags and is -1 for the
  // others.
  OpenedMovie opened = open_bytes(writer.fws());
  const auto& r = opened.movie.tags.records;
  ASSERT_EQ(opened.movie.tags.count(), 5u);
  EXPECT_EQ(r[0].name, "DefineShape");
  EXPECT_EQ(r[0].characterId, 5);
  EXPECT_EQ(r[1].name, "PlaceObject2");
  EXPECT_EQ(r[1].characterId, -1);
  EXPECT_EQ(r[2].code, 21);
  EXPECT_EQ(r[2].characterId, 7);
  EXPECT_EQ(r[3].code, 39);
  EXPECT_EQ(r[3].length, 8);
  EXPECT_EQ(r[4].code, 0);
  for (const TagRecord& record : r) {
    // Each body pointer points into the image at the record's bodyOffset, so the image must
    // outlive the table's use of it.
    EXPECT_EQ(record.body, opened.movie.image.bytes.data() + record.bodyOffset);
  }
  EXPECT_EQ(r[0].body[0], 5);
  EXPECT_EQ(r[3].body[0], 9);
}

TEST(SwfWalk, TruncatedLastTagIsRecordedWithItsDeclaredLengthAndBoundedBody) {
  SwfWriter writer;
  // The raw bytes are a long-form header (code 20, declared length 10000) followed by only two
  // body bytes.
  writer.tag(9, Bytes(40, 1)).raw(Bytes{0x3F, 0x05, 0x10, 0x27, 0, 0, 0xAA, 0xBB});
  OpenedMovie opened = open_bytes(writer.fws());
  ASSERT_EQ(opened.movie.tags.count(), 2u);
  const TagRecord& truncated = opened.movie.tags.records[1];
  EXPECT_EQ(truncated.length, 10000);
  // tag_body limits the span to the image's end: 2 bytes here, though 10000 are declared.
  std::span<const uint8_t> body = tag_body(opened.movie.image, truncated);
  ASSERT_EQ(body.size(), 2u);
  EXPECT_EQ(body[1], 0xBB);
}

TEST(SwfWalk, TableKeepsAtMost99999Records) {
  SwfWriter writer;
  Bytes show_frames;
  // 1 << 6 is a ShowFrame header (code 1, length 0); 100000 of them overflow the table, so the
  // JPEGTables and End tags are not recorded.
  for (int i = 0; i < 100000; ++i) append_u16(show_frames, 1 << 6);
  writer.raw(show_frames).tag(8, {0xFF, 0xD8, 0xAB, 0xFF, 0xD9}).end();
  OpenedMovie opened = open_bytes(writer.fws());
  EXPECT_EQ(opened.movie.tags.count(), 99999u);
  // JPEGTables past the full table still refresh the tables block.
  EXPECT_EQ(opened.movie.jpeg_tables.bytes, (Bytes{0xAB}));
}

TEST(SwfWalk, JpegTablesBlockOutlivesAMovieWithoutOneAndShortBodiesGiveAnEmptyBlock) {
  SwfMovie movie;
  SwfWriter with_tables;
  with_tables.tag(8, {0xFF, 0xD8, 1, 2, 3, 0xFF, 0xD9}).end().raw(kPadding);
  // Body FF D8 1 2 3 FF D9 gives {1, 2, 3}.
  open_bytes(with_tables.fws(), movie);
  EXPECT_EQ(movie.jpeg_tables.bytes, (Bytes{1, 2, 3}));

  SwfWriter without;
  without.tag(1, {}).end().raw(kPadding);
  // The same SwfMovie is reused, so a movie without a tag 8 leaves the earlier block in place.
  open_bytes(without.fws(), movie);
  EXPECT_EQ(movie.tags.count(), 2u);
  EXPECT_EQ(movie.jpeg_tables.bytes, (Bytes{1, 2, 3}));

  SwfWriter short_tables;
  // A 3-byte body is too short to lose two bytes at each end, and the block becomes empty.
  short_tables.tag(8, {0xFF, 0xD8, 0xFF}).end().raw(kPadding);
  open_bytes(short_tables.fws(), movie);
  EXPECT_TRUE(movie.jpeg_tables.bytes.empty());
}

TEST(SwfWalk, BadSignatureAndUnreadableFileRecordNothing) {
  Bytes not_swf = fws_with_zeros(64);
  not_swf[0] = 'X';
  OpenedMovie bad = open_bytes(not_swf);
  // A bad signature still counts as a successful open, but nothing is recorded.
  EXPECT_EQ(bad.result, kSwfLoaded);
  EXPECT_EQ(bad.movie.tags.count(), 0u);

  SwfMovie movie;
  std::string error;
  // A path that does not exist gives kSwfUnreadable, with an error text that carries the system
  // message and the file name.
  int result = open_swf_movie(temp_file("does-not-exist.swf"), movie, built_compression(), error);
  EXPECT_EQ(result, kSwfUnreadable);
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  EXPECT_NE(error.find("does-not-exist.swf"), std::string::npos) << error;
  EXPECT_EQ(movie.tags.count(), 0u);
}

// The generation increases on every open, even of identical bytes into the same movie object.
TEST(SwfWalk, EveryOpenStartsANewGeneration) {
  SwfMovie movie;
  SwfWriter writer;
  writer.tag(1, {}).end().raw(kPadding);
  open_bytes(writer.fws(), movie);
  uint64_t first = movie.generation;
  open_bytes(writer.fws(), movie);
  EXPECT_GT(movie.generation, first);
}

TEST(SwfParser, ResumesWhereItStoppedWhenMoreBytesArrive) {
  SwfWriter writer;
  writer.tag(9, Bytes(20, 7)).tag(1, {}).end();  // tags at 21, 43 and 45; 47 bytes in all
  Bytes bytes = writer.fws();
  ASSERT_EQ(bytes.size(), 47u);
  TagRecordTable tags;
  JpegTablesBlock tables;
  auto parser = swf_parser_new(tags, tables);
  // 5 falls inside the signature, 30 and 41 inside the first tag's body, and 44 between the two
  // bytes of the header at 43; each partial run must ask for more data.
  size_t split_points[] = {5, 30, 41, 44, bytes.size()};
  size_t fed = 0;
  int result = 0;
  for (size_t split : split_points) {
    swf_parser_append(*parser, bytes.data() + fed, split - fed);
    fed = split;
    result = swf_parser_run(*parser);
    if (fed < bytes.size()) EXPECT_EQ(result, SWF_NEED_DATA) << "after " << fed << " bytes";
  }
  EXPECT_EQ(result, SWF_DONE);
  // A tag is recorded once its header is read, even before its body has arrived; a resumed run
  // does not record it twice.
  ASSERT_EQ(tags.count(), 3u);
  EXPECT_EQ(tags.records[0].code, 9);
  EXPECT_EQ(tags.records[1].code, 1);
  EXPECT_EQ(tags.records.back().code, 0);
  // After the End tag the parser stays Finished.
  EXPECT_EQ(parser->stage, SwfStage::Finished);
  swf_parser_free(parser);
  // swf_parser_free takes the pointer by reference and sets it to null.
  EXPECT_EQ(parser, nullptr);
}

TEST(SwfParser, BadSignatureIsReportedAndKeepsTheStage) {
  TagRecordTable tags;
  JpegTablesBlock tables;
  auto parser = swf_parser_new(tags, tables);
  Bytes bytes = {'F', 'W', 'X', 6, 0, 0, 0, 0};
  swf_parser_append(*parser, bytes.data(), bytes.size());
  // The third signature byte is 'X'; the parser reports it and stays at ReadSignature instead of
  // going on to the header.
  EXPECT_EQ(swf_parser_run(*parser), SWF_BAD_SIGNATURE);
  EXPECT_EQ(parser->stage, SwfStage::ReadSignature);
}

TEST(SwfCompressed, InflatesThroughTheComponentAndKeepsTheFirstEightBytes) {
  SwfWriter writer(9);
  writer.tag(9, {1, 2, 3}).end().raw(kPadding);
  Bytes cws = writer.cws();
  OpenedMovie opened = open_bytes(cws);
  ASSERT_EQ(opened.movie.tags.count(), 2u);
  Bytes plain = writer.fws();
  ASSERT_EQ(opened.movie.image.bytes.size(), plain.size());
  // The first 8 bytes stay as in the CWS file (signature 'C'); the rest equals the uncompressed
  // movie.
  EXPECT_TRUE(std::equal(cws.begin(), cws.begin() + 8, opened.movie.image.bytes.begin()));
  EXPECT_TRUE(std::equal(plain.begin() + 8, plain.end(), opened.movie.image.bytes.begin() + 8));
}

TEST(SwfCompressed, BodyLargerThanThreeTimesTheFileInflatesWhenTheHeaderDeclaresIt) {
  SwfWriter writer(9);
  // 200000 zero bytes make the uncompressed body much more than three times the file, so only the
  // declared length gives room enough.
  writer.tag(20, Bytes(200000, 0)).end();  // deflates to a few hundred bytes
  Bytes cws = writer.cws();
  ASSERT_GT(writer.fws().size(), 3 * cws.size());
  OpenedMovie opened = open_bytes(cws);
  EXPECT_EQ(opened.result, kSwfLoaded);
  EXPECT_EQ(opened.movie.tags.count(), 2u);

  // The same movie declaring a length too small for its body does not inflate completely.
  Bytes lying = cws;
  // A declared length of 100 leaves a capacity of three times the file, which cannot hold the
  // body, so inflation fails and nothing is recorded.
  lying[4] = 100;
  lying[5] = lying[6] = lying[7] = 0;
  OpenedMovie refused = open_bytes(lying);
  EXPECT_EQ(refused.result, kSwfNotInflated);
  EXPECT_EQ(refused.movie.tags.count(), 0u);
  EXPECT_TRUE(refused.movie.image.bytes.empty());
}

// The body is first inflated into the room its declared length gives; a body longer or shorter
// than declared still opens whole as long as the capacity holds it.
TEST(SwfCompressed, BodyLongerOrShorterThanDeclaredOpensWhole) {
  Bytes noise(300);  // hardly compressible, so the capacity (three times the file) holds it
  // Multiplying by 2654435761 and shifting gives irregular bytes that deflate hardly shrinks, so
  // three times the CWS size exceeds the plain size.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  SwfWriter writer(9);
  writer.tag(1, noise).tag(2, Bytes(40, 1)).end();
  const Bytes plain = writer.fws();
  // One declared length far too small (60) and one 500 bytes too large; both must still open
  // whole.
  for (uint32_t declared : {60u, uint32_t(plain.size()) + 500}) {
    Bytes cws = writer.cws();
    ASSERT_LT(plain.size(), 3 * cws.size());
    for (int i = 0; i < 4; ++i) cws[4 + i] = static_cast<uint8_t>(declared >> (8 * i));
    OpenedMovie opened = open_bytes(cws);
    EXPECT_EQ(opened.result, kSwfLoaded) << declared;
    EXPECT_EQ(opened.movie.tags.count(), 3u) << declared;
    ASSERT_EQ(opened.movie.image.bytes.size(), plain.size()) << declared;
    EXPECT_TRUE(std::equal(plain.begin() + 8, plain.end(), opened.movie.image.bytes.begin() + 8));
  }
}

TEST(SwfCompressed, CapacityIsTheLargerOfThreeTimesTheFileAndTheDeclaredBodyUpToOneGiB) {
  // The capacity is max(3 × file size, declared − 8): (1000, 2000) gives max(3000, 1992) = 3000,
  // and (1000, 9008) gives 9000. A declared 4 does not underflow and gives 3000, and 0xFFFFFFFF is
  // capped at 1 GiB.
  EXPECT_EQ(inflation_capacity(1000, 2000), 3000u);
  EXPECT_EQ(inflation_capacity(1000, 9008), 9000u);
  EXPECT_EQ(inflation_capacity(1000, 4), 3000u);
  EXPECT_EQ(inflation_capacity(1000, 0xFFFFFFFFu), size_t{1} << 30);
}

TEST(SwfCompressed, CorruptBodyOrMissingComponentRecordsNothing) {
  SwfWriter writer(9);
  writer.tag(1, {}).end().raw(kPadding);
  Bytes corrupt = writer.cws();
  // Flips two bytes at the start of the deflate stream, so it does not inflate.
  corrupt[10] ^= 0xFF;
  corrupt[11] ^= 0xFF;
  OpenedMovie opened = open_bytes(corrupt);
  EXPECT_EQ(opened.result, kSwfNotInflated);
  EXPECT_EQ(opened.movie.tags.count(), 0u);

  SwfMovie movie;
  std::string error;
  auto path = temp_file("unbound.swf");
  write_file(path, writer.cws());
  // A component that was never bound cannot inflate, so a CWS file gives kSwfNotInflated.
  CompressionComponent unbound;
  EXPECT_EQ(open_swf_movie(path, movie, unbound, error), kSwfNotInflated);
}

}  // namespace
