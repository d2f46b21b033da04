/*
 * Drives load_payload on files built from AudioExeFixture, checking the result code, the filled
 * PayloadInfo and any message boxes. The fixture swaps in its own message sink for each test and
 * restores the previous one afterwards. Every file is written to the same path in a per-process
 * directory. A failure table changes one thing in a valid file per case; further tests cover
 * scramble periods, lyric record counts and the two header layouts.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "payload/des.h"
#include "payload/payload_loader.h"
#include "payload_fixture.h"
#include "platform/messages.h"

namespace {

namespace fs = std::filesystem;

// Three DES keys used only to encipher headers in wrong pass orders, which the loader must refuse.
constexpr DesKeyBytes kFirstKey = {'B', '0', '%', 'd', '=', 'l', '8', '!'};
constexpr DesKeyBytes kSecondKey = {'w', '#', '4', 'T', 'z', '!', '9', 'p'};
constexpr DesKeyBytes kThirdKey = {'L', '8', '&', 'r', '+', 'e', '5', '~'};

class PayloadLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = fs::temp_directory_path() / ("payload_loader_" + std::to_string(::getpid()));
    fs::create_directories(directory_);
    // set_message_sink returns the sink it replaces, which TearDown puts back.
    previous_sink_ = set_message_sink([this](const MessageBoxCall& call) { messages_.push_back(call); });
  }
  void TearDown() override {
    set_message_sink(previous_sink_);
    fs::remove_all(directory_);
  }

  int load(const std::vector<std::uint8_t>& file) {
    fs::path path = directory_ / "player";
    write_bytes(path, file);
    // Clears earlier messages so each load sees only its own.
    messages_.clear();
    return load_payload(path, info_);
  }
  int load(const AudioExeFixture& fixture) { return load(fixture.file_bytes()); }

  // Returns the single message's text, or the message count when there are none or several, so a
  // mismatch shows how many arrived. The caption must start with the player's caption text.
  std::string only_message() const {
    if (messages_.size() != 1) return "(" + std::to_string(messages_.size()) + " messages)";
    EXPECT_EQ(messages_[0].caption.rfind("Lumo音频播放", 0), 0u);
    return messages_[0].text;
  }

  fs::path directory_;
  MessageSink previous_sink_;
  std::vector<MessageBoxCall> messages_;
  PayloadInfo info_;
};

// A header enciphered per block with its own choice of passes.
PayloadHeaderBytes encipher_with(const PayloadHeader& header,
                                 const std::function<DesBlock(const DesBlock&)>& encipher_block) {
  // Splits the serialized header into 8-byte blocks and passes each block through the given
  // function. This lets tests build headers with passes other than those of
  // encipher_payload_header.
  PayloadHeaderBytes bytes = serialize_payload_header(header);
  for (std::size_t offset = 0; offset < bytes.size(); offset += 8) {
    DesBlock block;
    std::copy_n(bytes.begin() + offset, 8, block.begin());
    block = encipher_block(block);
    std::copy(block.begin(), block.end(), bytes.begin() + offset);
  }
  return bytes;
}

// The title comes back as UTF-8 and the password as a string. There are no lyrics, because
// lyrics_offset equals the audio start and no records follow. own_file names the path that was
// loaded.
TEST_F(PayloadLoader, ValidPayloadFillsPayloadInfo) {
  AudioExeFixture fixture = AudioExeFixture::valid();
  fixture.header.password_required = 1;
  fixture.header.password = {'a', 'b', 'c'};
  const char title[] = "\xB2\xE2\xCA\xD4";  // 测试 in GBK
  std::copy(title, title + 4, fixture.header.title.begin());
  fixture.header.decoder_kind = 1;
  fixture.header.vbr = 1;
  ASSERT_EQ(load(fixture), kPayloadOk);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(info_.stream_start, kDataRegionOffset);
  EXPECT_EQ(info_.header.data_length, 4000u);
  EXPECT_EQ(info_.header.duration_seconds, 3);
  EXPECT_EQ(info_.header.sample_rate, 44100);
  EXPECT_EQ(info_.header.decoder_kind, 1);
  EXPECT_EQ(info_.header.vbr, 1);
  EXPECT_EQ(info_.header.channels, 2);
  EXPECT_EQ(info_.header.key_e, 0x55);
  EXPECT_EQ(info_.password, "abc");
  EXPECT_EQ(info_.title, "测试");
  EXPECT_TRUE(info_.lyrics.empty());
  EXPECT_EQ(info_.own_file, directory_ / "player");
}

// One damaged file, the result code expected for it, and the only message text it should raise.
struct FailureCase {
  const char* name;
  std::function<std::vector<std::uint8_t>()> make_file;
  int result;
  const char* message;  // nullptr: no message
};

// Changes a header field without resealing, so the data and its CRC stay valid and only header
// checks can fail.
std::vector<std::uint8_t> with_header_change(const std::function<void(PayloadHeader&)>& change) {
  AudioExeFixture fixture = AudioExeFixture::valid();
  change(fixture.header);
  return fixture.file_bytes();
}

// The change must call seal() itself if length and CRC are to match the new data.
std::vector<std::uint8_t> with_data_region_change(const std::function<void(AudioExeFixture&)>& change) {
  AudioExeFixture fixture = AudioExeFixture::valid();
  change(fixture);
  return fixture.file_bytes();
}

// Applies k1 first, then k2 forward or backward, then k3 forward. Given the first, second and
// third keys, that is the reverse of the expected third, second, first order, whichever way the
// middle pass runs.
std::vector<std::uint8_t> enciphered_in_order(const DesKeyBytes& k1, bool decrypt_middle,
                                              const DesKeyBytes& k2, const DesKeyBytes& k3) {
  AudioExeFixture fixture = AudioExeFixture::valid();
  DesKeySchedule s1(k1), s2(k2), s3(k3);
  return fixture.file_bytes(encipher_with(fixture.header, [&](const DesBlock& b) {
    DesBlock middle = decrypt_middle ? s2.decrypt(s1.encrypt(b)) : s2.encrypt(s1.encrypt(b));
    return s3.encrypt(middle);
  }));
}

// A missing header or one cut short gives kPayloadHeaderMissing with no message. A wrong layout,
// wrong marker or wrong key order all read as a bad marker.
const FailureCase kFailures[] = {
    {"bare player", [] { return std::vector<std::uint8_t>(kPayloadOffset, 0x90); }, kPayloadHeaderMissing, nullptr},
    {"header cut short",
     [] {
       auto file = AudioExeFixture::valid().file_bytes();
       // One byte short of the full header.
       file.resize(kPayloadOffset + 319);
       return file;
     },
     kPayloadHeaderMissing, nullptr},
    {"wrong layout byte", [] { return with_header_change([](PayloadHeader& h) { h.layout = 12; }); },
     kPayloadBadMarker, "播放文件标志错误，无法使用"},
    {"wrong marker", [] { return with_header_change([](PayloadHeader& h) { h.marker = 87; }); },
     kPayloadBadMarker, "播放文件标志错误，无法使用"},
    {"keys in encrypt-decrypt-encrypt order",
     [] { return enciphered_in_order(kFirstKey, true, kSecondKey, kThirdKey); }, kPayloadBadMarker,
     "播放文件标志错误，无法使用"},
    {"keys in reverse order", [] { return enciphered_in_order(kFirstKey, false, kSecondKey, kThirdKey); },
     kPayloadBadMarker, "播放文件标志错误，无法使用"},
    {"data length 99",
     [] {
       // Sealed so length and CRC agree, a 99-byte region is still refused as too short, with no
       // message.
       return with_data_region_change([](AudioExeFixture& f) {
         f.data.resize(99);
         f.seal();
       });
     },
     kPayloadDataTooShort, nullptr},
    {"one byte too long",
     [] {
       // A trailing byte makes the file longer than the header's data_length says, and the file is
       // reported as damaged.
       auto file = AudioExeFixture::valid().file_bytes();
       file.push_back(0);
       return file;
     },
     kPayloadDamaged, "播放文件长度破坏，无法使用"},
    {"one byte too short",
     [] {
       auto file = AudioExeFixture::valid().file_bytes();
       file.pop_back();
       return file;
     },
     kPayloadDamaged, "播放文件长度破坏，无法使用"},
    {"duration 0", [] { return with_header_change([](PayloadHeader& h) { h.duration_seconds = 0; }); },
     kPayloadBadDuration, nullptr},
    {"format bytes 0x64 0x00",
     [] { return with_header_change([](PayloadHeader& h) { h.format_version = 0x6400; }); },
     kPayloadBadFormatVersion, "播放文件版本错误，无法使用"},
    {"scramble period 15", [] { return with_header_change([](PayloadHeader& h) { h.scramble_period = 15; }); },
     kPayloadBadScramblePeriod, nullptr},
    {"sample rate 999", [] { return with_header_change([](PayloadHeader& h) { h.sample_rate = 999; }); },
     kPayloadBadSampleRate, nullptr},
    {"sample rate 2559 (no display block size)",
     [] { return with_header_change([](PayloadHeader& h) { h.sample_rate = 2559; }); }, kPayloadBadSampleRate,
     nullptr},
    {"three channels", [] { return with_header_change([](PayloadHeader& h) { h.channels = 3; }); },
     kPayloadBadChannels, nullptr},
    {"flipped bit in the audio",
     [] {
       auto file = AudioExeFixture::valid().file_bytes();
       // Flips one bit inside the audio, so the stored CRC no longer matches.
       file[kDataRegionOffset + 1234] ^= 0x08;
       return file;
     },
     kPayloadDamaged, "播放文件2破坏，无法使用"},
    {"flipped bit in the last byte",
     [] {
       auto file = AudioExeFixture::valid().file_bytes();
       // The CRC covers the data region up to the file's last byte.
       file.back() ^= 0x80;
       return file;
     },
     kPayloadDamaged, "播放文件2破坏，无法使用"},
    {"flipped bit in the lyrics",
     [] {
       AudioExeFixture fixture = AudioExeFixture::valid();
       // Two records' worth of 0x33 is appended after the 4000 audio bytes and sealed. One lyric
       // bit is flipped only after sealing, so the CRC catches it.
       fixture.data.resize(fixture.data.size() + 2 * kLyricRecordSize, 0x33);
       fixture.header.lyrics_offset = kDataRegionOffset + 4000;
       fixture.header.lyrics_length = 2 * kLyricRecordSize;
       fixture.seal();
       auto file = fixture.file_bytes();
       file[kDataRegionOffset + 4000 + 300] ^= 0x01;
       return file;
     },
     kPayloadDamaged, "播放文件2破坏，无法使用"},
};

TEST_F(PayloadLoader, FailureTable) {
  for (const FailureCase& c : kFailures) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(load(c.make_file()), c.result);
    // Cases without a message must raise none at all.
    if (c.message) EXPECT_EQ(only_message(), c.message);
    else EXPECT_TRUE(messages_.empty());
  }
}

TEST_F(PayloadLoader, MissingFileGivesMinus99) {
  // A missing file raises no message box, unlike damage to the file's length or CRC.
  EXPECT_EQ(load_payload(directory_ / "absent", info_), kPayloadFileUnreadable);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(PayloadLoader, EveryPeriodTheBuilderCanDrawAndAllZeroKeysAreAccepted) {
  // 16 is the smallest period accepted, since 15 is refused in the failure table. Key bytes are
  // not checked for content.
  for (std::uint16_t period : {16, 64, 143, 399}) {
    AudioExeFixture fixture = AudioExeFixture::valid();
    fixture.header.scramble_period = period;
    fixture.header.key_a = fixture.header.key_b = fixture.header.key_c = fixture.header.key_d =
        fixture.header.key_e = 0;
    EXPECT_EQ(load(fixture), kPayloadOk) << period;
  }
}

// A data region of 1000 bytes of audio followed by `record_count` lyric records and `extra`
// bytes, with lyrics_length covering records and extra bytes.
AudioExeFixture with_lyrics(std::size_t record_count, std::size_t extra, std::uint8_t layout = kLayout2) {
  AudioExeFixture fixture = AudioExeFixture::valid(1000);
  PayloadHeader& h = fixture.header;
  h.layout = layout;
  // With the valid fixture's keys this is 0x11 ^ 0x22 = 0x33. Records are numbered so the last
  // loaded one can be identified.
  std::uint8_t lyric_key = h.key_a ^ h.key_b;
  for (std::size_t i = 0; i < record_count; ++i) {
    LyricRecord record;
    record.time_seconds = static_cast<std::uint32_t>(i);
    std::string text = "line " + std::to_string(i);
    std::copy(text.begin(), text.end(), record.text.begin());
    auto stored = serialize_lyric_record(record, lyric_key);
    fixture.data.insert(fixture.data.end(), stored.begin(), stored.end());
  }
  fixture.data.insert(fixture.data.end(), extra, std::uint8_t{0x7E});
  // Only layout 2 has lyrics_offset and lyrics_length. In layout 1 those bytes belong to the
  // title, so the records sit in the data with nothing pointing to them.
  if (layout == kLayout2) {
    h.lyrics_offset = kDataRegionOffset + 1000;
    h.lyrics_length = static_cast<std::uint32_t>(record_count * kLyricRecordSize + extra);
  }
  fixture.seal();
  return fixture;
}

TEST_F(PayloadLoader, LyricRecordCounts) {
  struct Case {
    std::size_t records, extra, loaded;
  };
  // Fewer than a record's worth of trailing bytes is ignored, so 0 records with up to 6 extra
  // bytes load none. Three records with 259 extra bytes still give three. 600 records give only
  // the first 512.
  const Case cases[] = {{0, 1, 0}, {0, 5, 0}, {0, 6, 0}, {1, 0, 1}, {3, 259, 3}, {600, 0, 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.records) + " records + " + std::to_string(c.extra));
    ASSERT_EQ(load(with_lyrics(c.records, c.extra)), kPayloadOk);
    ASSERT_EQ(info_.lyrics.size(), c.loaded);
    if (c.loaded > 0) {
      // Checking the last loaded record shows that a capped load keeps the first records, in
      // order.
      EXPECT_EQ(info_.lyrics.back().time_seconds, c.loaded - 1);
      EXPECT_EQ(info_.lyrics.back().text, "line " + std::to_string(c.loaded - 1));
    }
  }
}

TEST_F(PayloadLoader, LayoutOneHasNoLyricsAndItsTitleRunsOver256Bytes) {
  AudioExeFixture fixture = with_lyrics(2, 0, kLayout1);
  fixture.header.title.fill('t');
  fixture.header.title.back() = 0;
  fixture.header.audio_offset = 777;  // title bytes in layout 1
  ASSERT_EQ(load(fixture), kPayloadOk);
  EXPECT_TRUE(info_.lyrics.empty());
  // The stream start does not come from the 777 written into those bytes.
  EXPECT_EQ(info_.stream_start, kDataRegionOffset);
  EXPECT_EQ(info_.title, std::string(255, 't'));
}

// A lyrics_offset far beyond the file's end is not an error; the payload loads without lyrics.
TEST_F(PayloadLoader, LyricsOffsetOutsideTheFileLoadsNoRecords) {
  AudioExeFixture fixture = with_lyrics(2, 0);
  fixture.header.lyrics_offset = 0x7FFFFFF0;
  ASSERT_EQ(load(fixture), kPayloadOk);
  EXPECT_TRUE(info_.lyrics.empty());
}

}  // namespace
