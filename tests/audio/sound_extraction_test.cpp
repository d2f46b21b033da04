/*
 * Builds small SWF movies in memory with SwfWriter, writes each to its own test file and checks
 * what select_sound extracts for a chosen record. That is either joined stream data or a
 * DefineSound's bytes, with rate, channels and sample size filled into ExtractedSound and the
 * codec into the format out-parameter. sound_list_rows is checked for which records become rows,
 * their tag body lengths and their format texts. The second group nests stream heads and blocks
 * inside DefineSprite tags and addresses them by dotted SoundPlace paths such as "2.4". It checks
 * those rows, the selection, and the texts parse_sound_place rejects.
 */
#include <gtest/gtest.h>

#include "audio/sound_extraction.h"
#include "audio_fixtures.h"

namespace {

// Every test opens its movie through a file of its own name, so no two tests share a written
// movie.
SwfMovie open_movie(const Bytes& bytes, const std::string& name) {
  std::filesystem::path path = test_directory("extraction") / name;
  write_file(path, bytes);
  return open_movie_file(path);
}

// The tests expect stream_movie's 0x0A/0x28 pair to read back as 22050 Hz, mono, 16 bit MP3.
Bytes stream_head(uint8_t playback, uint8_t stream) {
  return {playback, stream, 0x80, 0x04};
}

// A block body is a 4-byte prefix followed by the frames. A block of 20 frame bytes therefore
// gives a 24-byte tag body, the length its list row reports, while only the 20 frame bytes are
// joined.
Bytes stream_block(const Bytes& frames) {
  Bytes body;
  append_u16(body, 1152);  // SampleCount
  append_u16(body, 0);     // SeekSamples
  append_bytes(body, frames);
  return body;
}

// Records: 1 SoundStreamHead2 (22050 Hz mono MP3), 2..4 three blocks, 5 a PCM DefineSound,
// 6 an MP3 DefineSound (11025 Hz stereo 16 bit), 7 a fourth block, 8 a DefineSound of a format
// no decoder takes (9), 9 End.
Bytes stream_movie() {
  SwfWriter writer;
  writer.tag(kSoundStreamHead2Code, stream_head(0x0A, 0x28));
  for (uint8_t b : {0x11, 0x22, 0x33}) writer.tag(kSoundStreamBlockCode, stream_block(Bytes(20, b)));
  // PCM DefineSound: id, flags byte, four SampleCount bytes, then the data 1, 2, 3 directly, with
  // no SeekSamples field as the MP3 one has.
  writer.tag(kDefineSoundCode, {0x01, 0x00, 0x3F, 0, 0, 0, 0, 1, 2, 3});
  // After the id and the flags byte come four SampleCount bytes and two SeekSamples bytes; only
  // the last four bytes are sound data.
  Bytes mp3_sound = {0x02, 0x00, 0x27, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFB, 0x90, 0x00};
  writer.tag(kDefineSoundCode, mp3_sound);
  writer.tag(kSoundStreamBlockCode, stream_block(Bytes(20, 0x44)));
  // The tests expect this flags byte to report format 9, which no decoder takes.
  writer.tag(kDefineSoundCode, {0x02, 0x00, 0x9F, 0, 0, 0, 0, 1, 2, 3});
  return writer.end().fws();
}

// Selecting record 3 joins only blocks 2 and 3 (2 × 20 = 40 bytes); the later blocks are not
// included.
TEST(SoundExtraction, StreamBlockJoinsBlocksOneToKOnly) {
  SwfMovie movie = open_movie(stream_movie(), "stream.swf");
  ExtractedSound sound;
  int format = 0;
  ASSERT_TRUE(select_sound(movie, 3, sound, format));
  EXPECT_EQ(format, kMp3SoundFormat);
  Bytes expected(20, 0x11);
  append_bytes(expected, Bytes(20, 0x22));
  EXPECT_EQ(sound.data, expected);
  EXPECT_EQ(sound.sample_rate, 22050);
  EXPECT_EQ(sound.channels, 1);
  EXPECT_EQ(sound.bits_per_sample, 16);

  // Record 7 gathers the blocks at 2, 3, 4 and 7 and steps over the DefineSounds at 5 and 6: 4 ×
  // 20 = 80 bytes, ending with the 0x44 block.
  ASSERT_TRUE(select_sound(movie, 7, sound, format));
  EXPECT_EQ(sound.length(), 80);
  EXPECT_EQ(sound.data.back(), 0x44);
}

TEST(SoundExtraction, DefineSoundTakesTheBytesBehindSampleCountAndSeekSamples) {
  SwfMovie movie = open_movie(stream_movie(), "define.swf");
  ExtractedSound sound;
  int format = 0;
  ASSERT_TRUE(select_sound(movie, 6, sound, format));
  EXPECT_EQ(sound.data, (Bytes{0xFF, 0xFB, 0x90, 0x00}));
  EXPECT_EQ(sound.sample_rate, 11025);
  EXPECT_EQ(sound.channels, 2);
  EXPECT_EQ(sound.bits_per_sample, 16);
  // MP3 sounds get no prefix in the format text, unlike PCM ones, whose text starts with "PCM ".
  EXPECT_EQ(sound_format_text(sound), "采样率:11025 通道:2 采样值:16");
}

TEST(SoundExtraction, UnknownFormatKeepsThePreviousSound) {
  SwfMovie movie = open_movie(stream_movie(), "unknown.swf");
  ExtractedSound sound;
  int format = 0;
  ASSERT_TRUE(select_sound(movie, 6, sound, format));
  Bytes before = sound.data;
  // A failed selection still writes the format out-parameter (9 here) but leaves every field of
  // sound as record 6's MP3 selection set it.
  EXPECT_FALSE(select_sound(movie, 8, sound, format));
  EXPECT_EQ(format, 9);
  EXPECT_EQ(sound.data, before);
  EXPECT_EQ(sound.sample_rate, 11025);
  EXPECT_EQ(sound.format, kMp3SoundFormat);
}

TEST(SoundExtraction, PcmDefineSoundTakesItsFormatAndData) {
  SwfMovie movie = open_movie(stream_movie(), "pcm.swf");
  ExtractedSound sound;
  int format = 0;
  ASSERT_TRUE(select_sound(movie, 5, sound, format));
  EXPECT_EQ(format, kPcmLittleEndianFormat);
  EXPECT_EQ(sound.format, kPcmLittleEndianFormat);
  EXPECT_EQ(sound.data, (Bytes{1, 2, 3}));
  // A DefineSound is a single packet, so packet_ends holds just the end of its data.
  EXPECT_EQ(sound.packet_ends, (std::vector<size_t>{3}));
  EXPECT_EQ(sound_format_text(sound), "PCM 采样率:44100 通道:2 采样值:16");
}

TEST(SoundExtraction, StreamWithoutHeadKeepsThePreviousFormat) {
  Bytes block = stream_block(Bytes(30, 0x55));
  SwfMovie movie = open_movie(SwfWriter().tag(kSoundStreamBlockCode, block).end().fws(), "headless.swf");
  ExtractedSound sound;
  int format = -1;
  // Without a stream head the block data is still joined (30 bytes) even though the selection
  // fails, because only the caller's variable can supply the format.
  EXPECT_FALSE(select_sound(movie, 1, sound, format)) << "no selection has set the format yet";
  EXPECT_EQ(sound.length(), 30);

  format = kMp3SoundFormat;  // left by an earlier MP3 selection
  sound.sample_rate = 44100;
  // Once a format is handed in, the same stream is accepted, and the caller's sample rate stays as
  // it was because no head rewrites it.
  EXPECT_TRUE(select_sound(movie, 1, sound, format));
  EXPECT_EQ(sound.sample_rate, 44100);
}

TEST(SoundExtraction, ShortBodiesContributeNothing) {
  SwfWriter writer;
  // A SoundStreamHead rather than a Head2, with a 4-byte body like the Head2 ones.
  writer.tag(kSoundStreamHeadCode, {0x0F, 0x20, 0, 0});
  writer.tag(kSoundStreamBlockCode, {1, 2, 3});  // shorter than SampleCount and SeekSamples
  writer.tag(kSoundStreamBlockCode, stream_block(Bytes(11, 0x66)));
  writer.tag(kDefineSoundCode, {0x01, 0x00, 0x2F, 0, 0, 0, 0, 0});  // 8-byte body
  SwfMovie movie = open_movie(writer.end().fws(), "short.swf");
  ExtractedSound sound;
  int format = 0;
  // The 3-byte block is shorter than the 4-byte prefix and adds nothing, so record 2's stream is
  // empty. A stream needs more than 10 bytes: record 3 with 11 bytes is accepted, and its data is
  // the second block alone.
  EXPECT_FALSE(select_sound(movie, 2, sound, format)) << "a stream of 10 bytes or fewer";
  EXPECT_TRUE(select_sound(movie, 3, sound, format));
  EXPECT_EQ(sound.data, Bytes(11, 0x66));
  // The 8-byte body ends one byte into where SeekSamples would lie, so there is no data, yet the
  // record is still selected.
  EXPECT_TRUE(select_sound(movie, 4, sound, format));
  EXPECT_TRUE(sound.data.empty());
  // A record number past the last record selects nothing.
  EXPECT_FALSE(select_sound(movie, 99, sound, format));
}

// The second body byte 0x20 gives MP3 in every case, and rate and channel count follow the first
// byte. The sample size depends on the head kind: 0x0D gives 8 bits from a SoundStreamHead2 but 16
// from a SoundStreamHead, as 0x0F does.
TEST(SoundExtraction, StreamHeadFields) {
  struct Case { uint8_t byte0; bool head2; int rate, channels, bits; };
  const Case cases[] = {
      {0x0F, false, 44100, 2, 16}, {0x0D, false, 44100, 2, 16}, {0x0D, true, 44100, 2, 8},
      {0x02, true, 5512, 1, 16},   {0x04, true, 11025, 1, 8},
  };
  for (const Case& c : cases) {
    ExtractedSound sound;
    uint8_t body[2] = {c.byte0, 0x20};
    EXPECT_EQ(read_stream_head(sound, body, c.head2), kMp3SoundFormat);
    EXPECT_EQ(sound.sample_rate, c.rate) << int(c.byte0);
    EXPECT_EQ(sound.channels, c.channels) << int(c.byte0);
    EXPECT_EQ(sound.bits_per_sample, c.bits) << int(c.byte0);
  }
}

// Nine records give seven rows, because the stream head and End get none. Block rows report the
// tag body length (24 = 4 + 20) and carry the stream head's format text. A DefineSound of a format
// no decoder takes still gets a row, but with no format text.
TEST(SoundExtraction, ListRowsShowTheFormatOfDecodableSounds) {
  SwfMovie movie = open_movie(stream_movie(), "rows.swf");
  std::vector<SoundListRow> rows = sound_list_rows(movie);
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0].record_number, 2u);
  EXPECT_EQ(rows[0].name, "SoundStreamBlock");
  EXPECT_EQ(rows[0].length, 24);
  EXPECT_EQ(rows[0].format_text, "采样率:22050 通道:1 采样值:16");
  EXPECT_EQ(rows[3].record_number, 5u);
  EXPECT_EQ(rows[3].format_text, "PCM 采样率:44100 通道:2 采样值:16");
  EXPECT_EQ(rows[4].format_text, "采样率:11025 通道:2 采样值:16");
  EXPECT_EQ(rows[6].record_number, 8u);
  EXPECT_FALSE(rows[6].format_text);
}

}  // namespace

namespace {

// Sprite body: SpriteId 7 and one frame, then each tag with the 0x3F length field and a 32-bit
// length. A zero u16 closes the sprite.
Bytes sprite(const std::vector<std::pair<int, Bytes>>& tags) {
  Bytes body = {0x07, 0x00, 0x01, 0x00};  // SpriteId, FrameCount
  for (const auto& [code, tag_body] : tags) {
    append_u16(body, static_cast<uint32_t>(code << 6 | 0x3F));  // the long form, as authoring tools write it
    append_u32(body, static_cast<uint32_t>(tag_body.size()));
    append_bytes(body, tag_body);
  }
  append_u16(body, 0);  // End
  return body;
}

// Tag code of DefineSprite, the container the stream heads and blocks below are nested in.
constexpr int kSprite = 39;
const Bytes kPcmHead = {0x0E, 0x3E, 0x02, 0x00};  // PCM little-endian, 44100 Hz, 16 bit, mono

// Record 1 a top-level MP3 stream block, 2 a sprite with its own PCM stream of two blocks and, as
// its fourth tag, a sprite with a stream of one block; 3 a sprite whose only stream lies in a
// nested sprite; 4 a sprite with blocks but no head.
Bytes sprite_movie() {
  // One sprite is used twice, as tag 4 of record 2 and as tag 2 of record 3, so places "2.4" and
  // "3.2" must give the same data.
  Bytes nested = sprite({{kSoundStreamHead2Code, kPcmHead}, {kSoundStreamBlockCode, {9, 0, 8, 0}}});
  SwfWriter writer;
  writer.tag(kSoundStreamBlockCode, stream_block(Bytes(20, 0x11)));
  writer.tag(kSprite, sprite({{kSoundStreamHead2Code, kPcmHead}, {kSoundStreamBlockCode, {1, 0, 2, 0}},
                              {1, {}}, {kSprite, nested}, {kSoundStreamBlockCode, {3, 0}}}));
  writer.tag(kSprite, sprite({{1, {}}, {kSprite, nested}}));
  writer.tag(kSprite, sprite({{kSoundStreamBlockCode, {5, 0}}}));
  return writer.end().fws();
}

// A sprite with a stream head gets a row for its own stream, followed by rows for streams in its
// nested sprites. Sprite 3 has no head and gives only the nested row. Sprite 4 has blocks but no
// head, so its row has no format text, and neither does the top-level block, which has no head. A
// row's length sums the sprite's own block bodies: 4 + 2 = 6 for record 2.
TEST(SpriteStreams, RowsFollowTheTopLevelOnesNestedSpritesToo) {
  SwfMovie movie = open_movie(sprite_movie(), "sprites.swf");
  std::vector<SoundListRow> rows = sound_list_rows(movie);
  struct Expected { std::string place; int32_t length; std::optional<std::string> format; };
  const Expected expected[] = {
      {"1", 24, std::nullopt},
      {"2", 6, "PCM 采样率:44100 通道:1 采样值:16"},
      {"2.4", 4, "PCM 采样率:44100 通道:1 采样值:16"},
      {"3.2", 4, "PCM 采样率:44100 通道:1 采样值:16"},
      {"4", 2, std::nullopt},
  };
  ASSERT_EQ(rows.size(), std::size(expected));
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(sound_place_text(rows[i].place()), expected[i].place);
    EXPECT_EQ(rows[i].name, i == 0 ? "SoundStreamBlock" : kSpriteStreamName);
    EXPECT_EQ(rows[i].length, expected[i].length) << expected[i].place;
    EXPECT_EQ(rows[i].format_text, expected[i].format) << expected[i].place;
  }
}

// This PCM stream's blocks are joined whole, with no prefix removed. packet_ends marks where each
// block ends, {4, 6} for record 2's blocks of 4 and 2 bytes. The nested sprite's block, which lies
// between them, stays out of record 2's data. declared_samples grows by 2 for each block joined.
TEST(SpriteStreams, SelectionJoinsTheSpritesOwnBlocksInOrder) {
  SwfMovie movie = open_movie(sprite_movie(), "select.swf");
  struct Case { const char* place; bool selected; Bytes data; std::vector<size_t> packet_ends; };
  const Case cases[] = {
      {"2", true, {1, 0, 2, 0, 3, 0}, {4, 6}},
      {"2.4", true, {9, 0, 8, 0}, {4}},
      {"3.2", true, {9, 0, 8, 0}, {4}},
      {"3", false, {}, {}},     // its stream is the nested sprite's
      {"4", false, {}, {}},     // no stream head
      {"2.1", false, {}, {}},   // not a sprite
      {"2.9", false, {}, {}},   // no such tag
      {"1.1", false, {}, {}},   // a block has no nested sprites
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    std::optional<SoundPlace> place = parse_sound_place(c.place);
    ASSERT_TRUE(place);
    ExtractedSound sound;
    int format = -1;
    EXPECT_EQ(select_sound(movie, *place, sound, format), c.selected);
    if (!c.selected) continue;
    EXPECT_EQ(format, kPcmLittleEndianFormat);
    EXPECT_EQ(sound.data, c.data);
    EXPECT_EQ(sound.packet_ends, c.packet_ends);
    EXPECT_EQ(sound.sample_rate, 44100);
    EXPECT_EQ(sound.declared_samples, int64_t(2) * int64_t(c.packet_ends.size()));
  }
  // Rejected texts: an empty one, a zero position, an empty part before or after a dot, a
  // non-digit and a sign.
  for (const char* text : {"", "0", "2.", "2.0", ".2", "2x", "-1"}) EXPECT_FALSE(parse_sound_place(text)) << text;
}

}  // namespace
