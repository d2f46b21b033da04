// The payload fields the maker of an audio EXE chooses: lyric files read into timed lines, the
// checks on what a payload can hold, and the fields arriving in the player's loader.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "audio/exe_payload_fields.h"
#include "audio/lyric_file.h"
#include "audio_compare.h"
#include "payload/gbk_text.h"
#include "payload/payload_loader.h"

namespace {

namespace fs = std::filesystem;

// One lyric-file text and the timed lines parse_lrc must give for it, in order.
struct LrcCase {
  const char* name;
  std::string text;
  std::vector<TimedLine> lines;
};

// The cases pin down these rules. Fractions are dropped, not rounded: [00:05.99] gives 5. Each tag
// on a line yields its own entry. Results sort by time, with ties kept in file order. A seconds
// field of 61, a non-digit field, an empty field or an unclosed tag yields nothing.
TEST(LyricFile, ReadsTimedLines) {
  const LrcCase cases[] = {
      {"minutes and seconds", "[00:05]one\n[01:02]two\n", {{5, "one"}, {62, "two"}}},
      {"hundredths cut to the second", "[00:05.99]one\n[00:07.01]two", {{5, "one"}, {7, "two"}}},
      {"milliseconds and a colon before the fraction", "[00:05.123]a\n[00:06:50]b", {{5, "a"}, {6, "b"}}},
      {"several tags on one line", "[00:30][00:10]chorus\n[00:20]verse", {{10, "chorus"}, {20, "verse"}, {30, "chorus"}}},
      {"sorted by time, equal times in file order", "[00:09]c\n[00:03]a\n[00:03]b", {{3, "a"}, {3, "b"}, {9, "c"}}},
      {"descriptive tags ignored", "[ti:Song]\n[ar:Singer]\n[offset:500]\n[by:me]\n[00:01]x", {{1, "x"}}},
      {"lines without tags ignored", "plain text\n\n[00:01]x\n", {{1, "x"}}},
      {"CRLF and trailing blanks", "[00:01]x  \r\n[00:02]y\r\n", {{1, "x"}, {2, "y"}}},
      {"an empty line keeps its time", "[00:01]x\n[00:04]\n", {{1, "x"}, {4, ""}}},
      {"minutes beyond 99", "[120:00]late", {{7200, "late"}}},
      {"not times", "[00:61]a\n[0a:10]b\n[:10]c\n[00:10.x]d\n[00:10", {}},
      {"Chinese text", "[00:01]月亮代表我的心", {{1, "月亮代表我的心"}}},
  };
  for (const LrcCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_lrc(c.text), c.lines);
  }
}

// A lyric file may be GBK, or UTF-8 with a byte-order mark; both come out as the same UTF-8 text.
TEST(LyricFile, ReadsGbkFilesAndDropsTheByteOrderMark) {
  std::string gbk = utf8_to_gbk("[00:01]月亮");
  EXPECT_EQ(lrc_text_as_utf8(gbk), "[00:01]月亮");
  EXPECT_EQ(lrc_text_as_utf8("\xEF\xBB\xBF[00:01]月亮"), "[00:01]月亮");
}

// An empty request gives no error and the defaults: title unset, empty password, speed adjustable
// and no lyrics.
TEST(ExePayloadFields, DefaultsAreTheToolsUsualPayload) {
  ExePayloadFields fields;
  ASSERT_EQ(make_exe_payload_fields({}, fields), "");
  EXPECT_FALSE(fields.title);
  EXPECT_EQ(fields.password, "");
  EXPECT_TRUE(fields.speed_adjustable);
  EXPECT_TRUE(fields.lyrics.empty());
}

// fixed_speed becomes speed_adjustable false. Title, password and lyric texts are stored as GBK
// bytes, and lyric times are kept as given.
TEST(ExePayloadFields, ConvertsTextsToGbk) {
  ExePayloadRequest request;
  request.title = "我的歌";
  request.password = "密码Ab12";
  request.lyrics = {{3, "第一行"}};
  request.fixed_speed = true;
  ExePayloadFields fields;
  ASSERT_EQ(make_exe_payload_fields(request, fields), "");
  EXPECT_EQ(fields.title, utf8_to_gbk("我的歌"));
  EXPECT_EQ(fields.password, utf8_to_gbk("密码Ab12"));
  EXPECT_FALSE(fields.speed_adjustable);
  ASSERT_EQ(fields.lyrics.size(), 1u);
  EXPECT_EQ(fields.lyrics[0].time_seconds, 3u);
  EXPECT_EQ(gbk_to_utf8(fields.lyrics[0].text), "第一行");
}

// Limits are counted in GBK bytes: title at most 199, lyric line at most 255, password at most 15.
// Lines must number no more than kMaxLyricRecords. A password may not be empty or longer than 8
// characters. Text GBK cannot encode is refused. Each refusal is matched by a fragment of its
// message.
TEST(ExePayloadFields, RefusesWhatThePayloadCannotHold) {
  struct Case {
    const char* name;
    ExePayloadRequest request;
    const char* error_part;
  };
  // One line more than the payload can hold.
  std::vector<TimedLine> too_many(kMaxLyricRecords + 1, TimedLine{1, "x"});
  const Case cases[] = {
      {"title outside GBK", {"Ɛmoji 😀", {}, {}, false}, "GBK cannot hold"},
      {"title of 200 bytes", {std::string(200, 'a'), {}, {}, false}, "at most 199"},
      {"lyric line outside GBK", {{}, {}, {{1, "😀"}}, false}, "GBK cannot hold"},
      {"lyric line of 256 bytes", {{}, {}, {{1, std::string(256, 'a')}}, false}, "at most 255"},
      {"too many lines", {{}, {}, too_many, false}, "at most 512"},
      {"password of 9 characters", {{}, "123456789", {}, false}, "more than 8 characters"},
      {"empty password", {{}, "", {}, false}, "empty"},
      {"password of 16 GBK bytes", {{}, "密码密码密码密码", {}, false}, "at most 15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExePayloadFields fields;
    std::string error = make_exe_payload_fields(c.request, fields);
    EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
  }
  ExePayloadFields fields;
  // This call sits right at the limits that fit: 199 title bytes and a 255-byte line. The password
  // has 8 characters and 14 GBK bytes, six two-byte characters plus two ASCII. The refused
  // 8-character password above has 16 bytes.
  EXPECT_EQ(make_exe_payload_fields({std::string(199, 'a'), "密码密码密码ab", {{1, std::string(255, 'a')}}, false}, fields), "")
      << "the longest texts that fit";
}

// Runs the sorvex binary in a per-process temporary directory that is removed after each test.
class PayloadAuthoring : public testing::Test {
 protected:
  void SetUp() override {
    directory_ = fs::temp_directory_path() / ("payload_authoring_" + std::to_string(::getpid()));
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  static std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

  // `sorvex sound` on the demo movie's event sound (22050 Hz mono, 1.4 s) with `options`.
  CommandResult make_exe(const fs::path& exe, const std::string& options) {
    // Converts record 9 of demo.swf. Options come after --exe, and stderr is folded into out so
    // refusal texts can be matched.
    return run_command(std::string(SORVEX_BIN_DIR) + "/sorvex sound " + quoted(fs::path(SORVEX_BIN_DIR) / "demo.swf") +
                       " 9 --exe " + quoted(exe) + " " + options + " 2>&1");
  }

  // Binary mode lets the given bytes, CRLF included, reach the file unchanged.
  fs::path write_lyric_file(const std::string& text) {
    fs::path path = directory_ / "song.lrc";
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  fs::path directory_;
};

TEST_F(PayloadAuthoring, TitleLyricsAndPasswordArriveInThePlayer) {
  // The file mixes a descriptive tag, an out-of-order line and a line with two tags. The player
  // gets four lines sorted by whole second: 0, 1 (1.50 cut down), 2 and 3.
  fs::path lrc = write_lyric_file("[ti:月亮]\n[00:01.50]月亮代表我的心\n[00:00]开始\n[00:02][00:03]你问我爱你有多深\n");
  fs::path exe = directory_ / "song.exe";
  CommandResult made = make_exe(exe, "--title '月亮代表我的心 - 邓丽君' --lyrics " + quoted(lrc) + " --password Ab3dEf7h --fixed-speed");
  ASSERT_EQ(made.status, 0) << made.out;

  PayloadInfo info;
  ASSERT_EQ(load_payload(exe, info), kPayloadOk);
  EXPECT_EQ(info.title, "月亮代表我的心 - 邓丽君");
  // Giving --password sets password_required, and --fixed-speed clears speed_adjustable.
  EXPECT_EQ(info.header.password_required, 1);
  EXPECT_EQ(info.password, "Ab3dEf7h");
  EXPECT_EQ(info.header.speed_adjustable, 0);
  ASSERT_EQ(info.lyrics.size(), 4u);
  const std::pair<std::uint32_t, std::string> expected[] = {
      {0, "开始"}, {1, "月亮代表我的心"}, {2, "你问我爱你有多深"}, {3, "你问我爱你有多深"}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(info.lyrics[i].time_seconds, expected[i].first);
    EXPECT_EQ(info.lyrics[i].text, expected[i].second);
  }
  // The records follow the audio, inside the data region the CRC covers.
  EXPECT_EQ(info.header.lyrics_length, 4 * kLyricRecordSize);
  EXPECT_EQ(info.header.lyrics_offset, kDataRegionOffset + info.header.audio_length);
  // No bytes follow the last lyric record.
  EXPECT_EQ(info.header.lyrics_offset + info.header.lyrics_length, fs::file_size(exe));
  // The player's own check still accepts a file that carries lyrics and a password.
  CommandResult check = run_command(quoted(exe) + " --check " + quoted(exe));
  EXPECT_EQ(check.status, 0) << check.out;
}

// Without options the payload has the tool's default title and no password, with all 16 password
// bytes zero. Speed stays adjustable. There are no lyrics, so lyrics_offset equals
// kDataRegionOffset, and audio_length too stays 0 here.
TEST_F(PayloadAuthoring, WithoutOptionsThePayloadIsTheUsualOne) {
  fs::path first = directory_ / "first.exe";
  ASSERT_EQ(make_exe(first, "").status, 0);
  PayloadInfo info;
  ASSERT_EQ(load_payload(first, info), kPayloadOk);
  EXPECT_EQ(info.title, "Lumo LumoFLASH分离器制作");
  EXPECT_EQ(info.header.password_required, 0);
  EXPECT_EQ(info.header.password, (std::array<std::uint8_t, 16>{}));
  EXPECT_EQ(info.header.speed_adjustable, 1);
  EXPECT_EQ(info.header.audio_length, 0u);
  EXPECT_EQ(info.header.lyrics_offset, kDataRegionOffset);
  EXPECT_EQ(info.header.lyrics_length, 0u);
}

TEST_F(PayloadAuthoring, FieldsThePayloadCannotHoldAreUsageErrorsThatLeaveNoFile) {
  fs::path good_lrc = write_lyric_file("[00:01]x\n");
  fs::path empty_lrc = directory_ / "empty.lrc";
  // A lyric file with only a descriptive tag has no timed lines, so it is refused.
  std::ofstream(empty_lrc) << "[ti:nothing timed]\n";
  const std::pair<std::string, std::string> cases[] = {
      {"--password 123456789", "more than 8 characters"},
      {"--title '😀'", "GBK cannot hold"},
      {"--lyrics " + quoted(directory_ / "missing.lrc"), "No such file"},
      {"--lyrics " + quoted(empty_lrc), "no timed lines"},
      {"--lyrics", "usage"},
      {"--colour red", "usage"},
  };
  for (const auto& [options, message] : cases) {
    SCOPED_TRACE(options);
    fs::path exe = directory_ / "refused.exe";
    CommandResult made = make_exe(exe, options);
    // Each refused option makes sorvex exit with 1 and print the matched text. No EXE is created.
    // A bare --lyrics and an unknown option are both usage errors.
    EXPECT_EQ(made.status, 1);
    EXPECT_NE(made.out.find(message), std::string::npos) << made.out;
    EXPECT_FALSE(fs::exists(exe));
  }
  // --lyrics is refused with --wav even when the lyric file is valid.
  CommandResult wav = run_command(std::string(SORVEX_BIN_DIR) + "/sorvex sound " +
                                  quoted(fs::path(SORVEX_BIN_DIR) / "demo.swf") + " 9 --wav " +
                                  quoted(directory_ / "a.wav") + " --lyrics " + quoted(good_lrc) + " 2>&1");
  EXPECT_EQ(wav.status, 1) << "payload fields belong to --exe only";
}

}  // namespace
