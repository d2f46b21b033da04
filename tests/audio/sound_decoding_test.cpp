// Sounds of the codecs beside MP3 (uncompressed PCM, ADPCM, Nellymoser, Speex), converted by the
// worker as the audio page converts them, against reference renderings, samples written out and
// tones encoded by FFmpeg and libspeex.
#include <gtest/gtest.h>

#include <cstdlib>

#include "codec_fixtures.h"
#include "command_runner.h"
#include "job_fixtures.h"
#include "tone_measure.h"

namespace {

namespace fs = std::filesystem;

// Movies live under swf in the corpus directory.
fs::path corpus_movie(const std::string& name) { return fs::path(SORVEX_CORPUS_DIR) / "swf" / name; }

std::vector<int16_t> samples_of(const Bytes& bytes) {
  std::vector<int16_t> samples(bytes.size() / 2);
  // Little-endian 16-bit: {0xFF, 0x7F} is 32767, {0x00, 0x80} is -32768; an odd last byte is
  // ignored.
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return samples;
}

// Converts the sound to WAV in fast mode; the job's outcome, and the file when there is one.
struct Conversion {
  JobOutcome outcome;
  // The last status text the worker showed.
  std::string status;
  bool file_exists;
  // Filled only when the file exists.
  WavFile wav;
};

Conversion convert(const ExtractedSound& sound, const std::string& name) {
  JobHarness h;
  h.sound = sound;
  fs::path target = test_directory(name) / "out.wav";
  EXPECT_EQ(h.run(JobMode::Wav, target, 1), kWorkerStarted);
  // Existence is checked after the run, so failed conversions can be shown to leave no file.
  Conversion result{h.job.outcome, h.view.last_status(), fs::exists(target), {}};
  if (result.file_exists) result.wav = read_wav(target);
  return result;
}

ExtractedSound define_sound(uint8_t flags, const Bytes& data) {
  // The flags byte, then four zero bytes, then the sound data.
  Bytes bytes = {flags, 0, 0, 0, 0};
  append_bytes(bytes, data);
  ExtractedSound sound;
  // The reader must return the format in the flags' top four bits: 0x3E gives 3.
  EXPECT_EQ(read_define_sound(sound, bytes), flags >> 4);
  return sound;
}

// The one sound of a corpus movie, whose row must show `format_text`; its format number in `format`.
ExtractedSound only_sound_of(const std::string& name, const std::string& format_text, int& format) {
  SwfMovie movie = open_movie_file(corpus_movie(name));
  std::vector<SoundListRow> rows = sound_list_rows(movie);
  ExtractedSound sound;
  EXPECT_EQ(rows.size(), 1u);
  // Without exactly one row an empty sound is returned after the failure is recorded.
  if (rows.size() != 1) return sound;
  EXPECT_EQ(rows[0].format_text, format_text);
  EXPECT_TRUE(select_sound(movie, rows[0].record_number, sound, format));
  return sound;
}

TEST(SoundDecoding, AdpcmSoundsOfTheCorpusGiveTheReferenceRenderings) {
  // Eight corpus movies of different ADPCM code sizes, all expected to be one 11025 Hz mono sound.
  for (const char* code_size : {"2", "2-2", "3", "3-2", "4", "4-2", "5", "5-2"}) {
    std::string name = std::string("swfdec__adpcm-") + code_size + ".swf";
    SCOPED_TRACE(name);
    int format = -1;
    ExtractedSound sound = only_sound_of(name, "ADPCM 采样率:11025 通道:1 采样值:16", format);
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
      // The difference is taken in int, so even 32767 against -32768 does not overflow.
      largest = std::max(largest, std::abs(decoded[2 * k + 1] - reference[2 * k]));
    }
    EXPECT_EQ(largest, 0);
  }
}

TEST(SoundDecoding, UncompressedDefineSoundOfTheCorpusGivesItsSourceWav) {
  int format = -1;
  ExtractedSound sound = only_sound_of("ruffle__DefineSound.swf", "PCM 采样率:44100 通道:1 采样值:16", format);
  Conversion converted = convert(sound, "pcm-corpus");
  ASSERT_EQ(converted.outcome, JobOutcome::Completed) << converted.status;
  Bytes source = read_file(corpus_movie("ref") / "ruffle__DefineSound.swf.source-test-sound.wav");
  // The source WAV's 44-byte header is skipped.
  EXPECT_TRUE(converted.wav.data == Bytes(source.begin() + 44, source.end()));
}

// flags: format << 4 | rate << 2 | 16-bit << 1 | stereo.
TEST(SoundDecoding, UncompressedFormats) {
  // 0x3E is format 3, rate bits 11 (44100), 16-bit, mono; 0x0E is the same in format 0.
  struct Case { uint8_t flags; Bytes data; uint32_t rate; uint16_t channels; std::vector<int16_t> expected; };
  // 0x38 is 8-bit unsigned at 22050: 0x80 is 0, 0xFF is 127 << 8 = 32512. 0x37 is 16-bit stereo at
  // 11025: the first 4 bytes make {1, 2}, the fifth is dropped. 0x01 is 8-bit stereo at 5512: 0x81
  // is 256, 0x7F is -256, the lone 0x90 is dropped.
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
  // One byte is no whole 16-bit PCM sample; 0x16 is ADPCM at 11025 mono, with no data or with a
  // byte that cannot be decoded.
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
    // No case may leave a file behind.
    EXPECT_FALSE(converted.file_exists);
  }
}

TEST(SoundDecoding, SpriteStreamOfTheCorpusGivesItsBlocksSamples) {
  SwfMovie movie = open_movie_file(corpus_movie("ruffle__audio_stream_incomplete_loop.swf"));
  std::vector<SoundListRow> rows = sound_list_rows(movie);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(sound_place_text(rows[0].place()), "2");
  EXPECT_EQ(rows[0].name, "DefineSprite/SoundStreamBlock");
  // 264600 matches the 132300 16-bit samples of the converted file at 2 bytes each.
  EXPECT_EQ(rows[0].length, 264600);
  EXPECT_EQ(rows[0].format_text, "PCM 采样率:44100 通道:1 采样值:16");
  ExtractedSound sound;
  int format = -1;
  ASSERT_TRUE(select_sound(movie, rows[0].place(), sound, format));
  // One packet end for each of the 72 blocks.
  EXPECT_EQ(sound.packet_ends.size(), 72u);
  Conversion converted = convert(sound, "sprite-stream");
  ASSERT_EQ(converted.outcome, JobOutcome::Completed) << converted.status;
  EXPECT_EQ(converted.wav.sample_rate, 44100u);
  // The 72 blocks' bodies hold 132300 16-bit samples (values read from the movie by hand).
  std::vector<int16_t> samples = samples_of(converted.wav.data);
  ASSERT_EQ(samples.size(), 132300u);
  EXPECT_EQ(std::vector<int16_t>(samples.begin(), samples.begin() + 4), (std::vector<int16_t>{1, 1230, 2464, 3682}));
  EXPECT_EQ(samples[132298], 16449);
  EXPECT_EQ(samples[132299], 17076);
}

// flags: format << 4 | rate << 2 | 16-bit << 1 | stereo; format 6 takes the rate from the flags.
TEST(SoundDecoding, NellymoserAndSpeexKeepTheLengthAndTheTonesPitch) {
  struct Case { const char* name; uint8_t flags; int rate; Bytes data; size_t samples; };
  fs::path dir = test_directory("nellymoser");
  Bytes nelly_16k = joined(ffmpeg_tone_packets(dir, "nellymoser", 16000));
  Bytes nelly_8k = joined(ffmpeg_tone_packets(dir, "nellymoser", 8000));
  Bytes nelly_22k = joined(ffmpeg_tone_packets(dir, "nellymoser", 22050));
  // 0x42, 0x52 and 0x6A are formats 4, 5 and 6; only format 6 takes its rate from the flags (bits
  // 10, 22050). 0xB2 is format 11. Each 64-byte Nellymoser block gives 256 samples, so 640 bytes
  // give 2560.
  const Case cases[] = {
      {"Nellymoser", 0x42, 16000, nelly_16k, 256 * (nelly_16k.size() / 64)},
      {"Nellymoser", 0x52, 8000, nelly_8k, 256 * (nelly_8k.size() / 64)},
      {"Nellymoser", 0x6A, 22050, nelly_22k, 256 * (nelly_22k.size() / 64)},
      {"Speex", 0xB2, 16000, speex_tone(), 16000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.rate));
    // The tone must have been encoded before anything is checked.
    ASSERT_FALSE(c.data.empty());
    ExtractedSound sound = define_sound(c.flags, c.data);
    EXPECT_EQ(sound_format_text(sound), std::string(c.name) + " 采样率:" + std::to_string(c.rate) + " 通道:1 采样值:16");
    Conversion converted = convert(sound, "tones");
    ASSERT_EQ(converted.outcome, JobOutcome::Completed) << converted.status;
    EXPECT_EQ(converted.wav.sample_rate, uint32_t(c.rate));
    EXPECT_EQ(converted.wav.channels, 1);
    std::vector<int16_t> samples = samples_of(converted.wav.data);
    EXPECT_EQ(samples.size(), c.samples);
    EXPECT_GE(samples.size(), size_t(c.rate)) << "the whole second";
    ToneMeasure tone = measure_tone(samples, 1, 0, c.rate, 440.0, 0.2);
    // Within 5 cents of 440 Hz, with a SINAD above 15 dB.
    EXPECT_LT(std::abs(cents(tone.frequency, 440.0)), 5.0) << tone.frequency;
    EXPECT_GT(tone.sinad_db, 15.0);
    std::printf("%s %d Hz: %zu samples, %.2f Hz, SINAD %.1f dB\n", c.name, c.rate, samples.size(), tone.frequency,
                tone.sinad_db);
  }
  // Whole blocks make the 256-per-64 sample count exact.
  EXPECT_EQ(nelly_16k.size() % 64, 0u) << "whole Nellymoser blocks";
}

// Bytes over 2 * channels * rate: 44100 bytes of mono at 22050 Hz is 1.0 s.
double wav_seconds(const WavFile& wav) { return double(wav.data.size()) / (2.0 * wav.channels * wav.sample_rate); }

// Each codec through the command's three outputs: the WAV, an MP3 the encoder component made
// (5512 Hz at 11025), and an audio EXE the player takes and decodes to the tone again.
TEST(SoundDecoding, EveryCodecConvertsToWavMp3AndExe) {
  fs::path dir = test_directory("codec-movie");
  fs::path movie = dir / "codecs.swf";
  write_file(movie, codec_movie(dir));
  std::string sorvex = std::string(SORVEX_BIN_DIR) + "/sorvex", pelidor = std::string(SORVEX_BIN_DIR) + "/pelidor";
  struct Case { const char* place; uint32_t encoded_rate; uint16_t channels; };
  // Movie place, rate and channels of the encoded outputs; the first sound comes out at 11025 Hz
  // stereo.
  const Case cases[] = {{"1", 11025, 2}, {"2", 16000, 1}, {"3", 16000, 1}, {"4", 11025, 1}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // The codec names follow the same order as the cases.
    std::string codec = kCodecMovieCodecs[i];
    SCOPED_TRACE(codec);
    std::string convert = sorvex + " sound '" + movie.string() + "' " + c.place;
    // stderr goes into out as well, so the status text and any errors are compared.
    CommandResult wav = run_command(convert + " --wav '" + (dir / "a.wav").string() + "' 2>&1");
    ASSERT_EQ(wav.status, 0) << wav.out;
    EXPECT_EQ(wav.out, "提取" + codec + "并转换WAV完成，请选择其它功能\n");
    double seconds = wav_seconds(read_wav(dir / "a.wav"));
    EXPECT_NEAR(seconds, 1.0, 0.15);

    CommandResult mp3 = run_command(convert + " --mp3 '" + (dir / "a.mp3").string() + "' 2>&1");
    ASSERT_EQ(mp3.status, 0) << mp3.out;
    EXPECT_EQ(mp3.out, "提取" + codec + "并转换MP3完成，请选择其它功能\n");
    CommandResult probe = run_command("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels:format=duration "
                                   "-of csv=p=0 '" + (dir / "a.mp3").string() + "' 2>&1");
    ASSERT_EQ(probe.status, 0) << probe.out;
    std::string stream = "mp3," + std::to_string(c.encoded_rate) + "," + std::to_string(c.channels) + "\n";
    // The stream line comes first, then the duration, which must be within 0.15 s of the WAV's
    // length.
    EXPECT_EQ(probe.out.substr(0, stream.size()), stream) << probe.out;
    EXPECT_NEAR(std::stod(probe.out.substr(stream.size())), seconds, 0.15) << probe.out;

    CommandResult exe = run_command(convert + " --exe '" + (dir / "a.exe").string() + "' 2>&1");
    ASSERT_EQ(exe.status, 0) << exe.out;
    ASSERT_EQ(run_command(pelidor + " --check '" + (dir / "a.exe").string() + "' 2>&1").status, 0);
    // The player first checks the EXE, then decodes it into d.wav.
    ASSERT_EQ(run_command(pelidor + " --decode '" + (dir / "a.exe").string() + "' '" + (dir / "d.wav").string() + "' 2>&1").status, 0);
    WavFile played = read_wav(dir / "d.wav");
    EXPECT_EQ(played.sample_rate, c.encoded_rate);
    EXPECT_EQ(played.channels, c.channels);
    // The decoded sound may be longer than the WAV, but by less than 0.2 s.
    EXPECT_GE(wav_seconds(played), seconds);
    EXPECT_LT(wav_seconds(played), seconds + 0.2);
    ToneMeasure tone = measure_tone(samples_of(played.data), c.channels, 0, int(c.encoded_rate), 440.0, 0.2);
    EXPECT_LT(std::abs(cents(tone.frequency, 440.0)), 5.0) << tone.frequency;
    std::printf("%s: WAV %.3f s, MP3 %s", codec.c_str(), seconds, probe.out.c_str());
    std::printf("%s: EXE %.3f s at %u Hz, %.2f Hz, SINAD %.1f dB\n", codec.c_str(), wav_seconds(played),
                played.sample_rate, tone.frequency, tone.sinad_db);
  }
}

}  // namespace
