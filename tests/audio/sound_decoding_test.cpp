// Sounds of the codecs beside MP3 (uncompressed PCM, ADPCM), converted by the worker as the audio
// page converts them, against reference renderings and samples written out.
#include <gtest/gtest.h>

#include <cstdlib>

#include "job_fixtures.h"

namespace {

namespace fs = std::filesystem;

fs::path corpus_movie(const std::string& name) { return fs::path(SORVEX_CORPUS_DIR) / "swf" / name; }

std::vector<int16_t> samples_of(const Bytes& bytes) {
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return samples;
}

// Converts the sound to WAV in fast mode; the job's outcome, and the file when there is one.
struct Conversion {
  JobOutcome outcome;
  std::string status;
  bool file_exists;
  WavFile wav;
};

Conversion convert(const ExtractedSound& sound, const std::string& name) {
  JobHarness h;
  h.sound = sound;
  fs::path target = test_directory(name) / "out.wav";
  EXPECT_EQ(h.run(JobMode::Wav, target, 1), kWorkerStarted);
  Conversion result{h.job.outcome, h.view.last_status(), fs::exists(target), {}};
  if (result.file_exists) result.wav = read_wav(target);
  return result;
}

ExtractedSound define_sound(uint8_t flags, const Bytes& data) {
  Bytes bytes = {flags, 0, 0, 0, 0};
  append_bytes(bytes, data);
  ExtractedSound sound;
  EXPECT_EQ(read_define_sound(sound, bytes), flags >> 4);
  return sound;
}

TEST(SoundDecoding, AdpcmSoundsOfTheCorpusGiveTheReferenceRenderings) {
  for (const char* code_size : {"2", "2-2", "3", "3-2", "4", "4-2", "5", "5-2"}) {
    std::string name = std::string("swfdec__adpcm-") + code_size + ".swf";
    SCOPED_TRACE(name);
    SwfMovie movie = open_movie_file(corpus_movie(name));
    std::vector<SoundListRow> rows = sound_list_rows(movie);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].format_text, "ADPCM 采样率:11025 通道:1 采样值:16");
    ExtractedSound sound;
    int format = -1;
    ASSERT_TRUE(select_sound(movie, rows[0].record_number, sound, format));
    EXPECT_EQ(format, kAdpcmFormat);

    Conversion converted = convert(sound, "adpcm");
    ASSERT_EQ(converted.outcome, JobOutcome::Completed) << converted.status;
    EXPECT_EQ(converted.status, "提取ADPCM并转换WAV完成，请选择其它功能");
    EXPECT_EQ(converted.wav.sample_rate, 11025u);
    EXPECT_EQ(converted.wav.channels, 1);
    std::vector<int16_t> decoded = samples_of(converted.wav.data);
    ASSERT_EQ(decoded.size(), 3316u) << "the DefineSound's SampleCount";
    // The renderings are 16-bit little-endian stereo frames of equal channels at half the rate:
    // frame k holds sample 2k + 1. ADPCM predicts each sample from the one before, so a wrong
    // even sample would show in the odd one after it.
    std::vector<int16_t> reference = samples_of(read_file(corpus_movie("ref") / (name + ".1.0.raw")));
    ASSERT_EQ(reference.size(), decoded.size());
    int largest = 0;
    for (size_t k = 0; k < reference.size() / 2; ++k) {
      EXPECT_EQ(reference[2 * k], reference[2 * k + 1]);
      largest = std::max(largest, std::abs(decoded[2 * k + 1] - reference[2 * k]));
    }
    EXPECT_EQ(largest, 0);
  }
}

TEST(SoundDecoding, UncompressedDefineSoundOfTheCorpusGivesItsSourceWav) {
  SwfMovie movie = open_movie_file(corpus_movie("ruffle__DefineSound.swf"));
  std::vector<SoundListRow> rows = sound_list_rows(movie);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].format_text, "PCM 采样率:44100 通道:1 采样值:16");
  ExtractedSound sound;
  int format = -1;
  ASSERT_TRUE(select_sound(movie, rows[0].record_number, sound, format));
  Conversion converted = convert(sound, "pcm-corpus");
  ASSERT_EQ(converted.outcome, JobOutcome::Completed) << converted.status;
  Bytes source = read_file(corpus_movie("ref") / "ruffle__DefineSound.swf.source-test-sound.wav");
  EXPECT_TRUE(converted.wav.data == Bytes(source.begin() + 44, source.end()));
}

// flags: format << 4 | rate << 2 | 16-bit << 1 | stereo.
TEST(SoundDecoding, UncompressedFormats) {
  struct Case { uint8_t flags; Bytes data; uint32_t rate; uint16_t channels; std::vector<int16_t> expected; };
  const Case cases[] = {
      {0x3E, {0x01, 0x00, 0xFF, 0x7F, 0x00, 0x80}, 44100, 1, {1, 32767, -32768}},
      {0x0E, {0x01, 0x00, 0xFF, 0x7F, 0x00, 0x80}, 44100, 1, {1, 32767, -32768}},  // native: little-endian
      {0x38, {0x80, 0xFF, 0x00, 0x81}, 22050, 1, {0, 32512, -32768, 256}},         // 8-bit, unsigned
      {0x37, {0x01, 0x00, 0x02, 0x00, 0x03}, 11025, 2, {1, 2}},                    // a split frame is dropped
      {0x01, {0x81, 0x7F, 0x90}, 5512, 2, {256, -256}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.flags));
    Conversion converted = convert(define_sound(c.flags, c.data), "pcm-formats");
    ASSERT_EQ(converted.outcome, JobOutcome::Completed) << converted.status;
    EXPECT_EQ(converted.wav.sample_rate, c.rate);
    EXPECT_EQ(converted.wav.channels, c.channels);
    EXPECT_EQ(converted.wav.bits, 16);
    EXPECT_EQ(samples_of(converted.wav.data), c.expected);
  }
}

TEST(SoundDecoding, UndecodableSoundsEndWithAClearTextAndNoFile) {
  struct Case { uint8_t flags; Bytes data; JobOutcome outcome; const char* status; };
  const Case cases[] = {
      {0x3E, {0x01}, JobOutcome::NoFrames, "PCM声音数据中没有采样，请选择其它功能"},
      {0x16, {}, JobOutcome::NoFrames, "ADPCM声音数据中没有采样，请选择其它功能"},
      {0x16, {0xC0}, JobOutcome::DecoderFailed, "ADPCM声音数据损坏，无法解码，请选择其它功能"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.flags));
    Conversion converted = convert(define_sound(c.flags, c.data), "undecodable");
    EXPECT_EQ(converted.outcome, c.outcome);
    EXPECT_EQ(converted.status, c.status);
    EXPECT_FALSE(converted.file_exists);
  }
}

}  // namespace
