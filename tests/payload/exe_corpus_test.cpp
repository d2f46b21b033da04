// End to end through the programs: every decodable sound of the corpus movies and of the demo movie
// becomes an audio EXE with `sorvex sound FILE N --exe`, which `pelidor --check` accepts, which
// runs, and whose audio `pelidor --decode` gives back like the sound's own WAV conversion.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "audio_compare.h"
#include "corpus_records.h"
#include "payload/payload_loader.h"
#include "process_folder.h"

namespace {

namespace fs = std::filesystem;

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

struct MovieSound {
  fs::path movie;
  std::string record;
  bool mp3 = true;
};

// Sounds shorter than one MP3 frame (the corpus has PCM sounds of 10 samples) come back from the
// encoder smeared over its delay: only their length and format are compared.
constexpr size_t kShortestCompared = 1152;

std::vector<std::int16_t> every_second_frame(const std::vector<std::int16_t>& samples, int channels, size_t first) {
  std::vector<std::int16_t> kept;
  for (size_t i = first * channels; i + channels <= samples.size(); i += 2 * channels)
    kept.insert(kept.end(), samples.begin() + i, samples.begin() + i + channels);
  return kept;
}

// The decodable sounds `sorvex sounds` lists (those with a format): every DefineSound and sprite
// stream, and the top-level stream up to its last block.
std::vector<MovieSound> decodable_sounds(const fs::path& movie) {
  CommandResult listed = run_command(std::string(SORVEX_BIN_DIR) + "/sorvex sounds " + quoted(movie));
  std::vector<MovieSound> sounds;
  std::string last_block;
  bool last_block_mp3 = true;
  std::istringstream lines(listed.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string record, name, length, format;
    fields >> record >> name >> length >> format;
    if (format.empty()) continue;  // no decoder takes it
    bool mp3 = format.rfind("采样率", 0) == 0;  // other codecs' format lines begin with the codec
    if (name == "SoundStreamBlock") last_block = record, last_block_mp3 = mp3;
    else sounds.push_back({movie, record, mp3});
  }
  if (!last_block.empty()) sounds.push_back({movie, last_block, last_block_mp3});
  return sounds;
}

// The MP3 sounds an independent walk of the movie finds: DefineSounds and sprites in file order,
// then the stream.
std::vector<std::string> expected_mp3_sounds(const fs::path& movie) {
  std::vector<std::string> define_sounds, stream;
  for (const ExpectedRecord& sound : expected_records(movie, "sound"))
    (sound.code == 19 ? stream : define_sounds).push_back(std::to_string(sound.record));
  define_sounds.insert(define_sounds.end(), stream.begin(), stream.end());
  return define_sounds;
}

class AudioExeEndToEnd : public testing::TestWithParam<fs::path> {};

TEST_P(AudioExeEndToEnd, EverySoundOfTheMoviePlaysBackFromItsAudioExe) {
  fs::path directory = process_folder("exe_corpus");
  std::string sorvex = std::string(SORVEX_BIN_DIR) + "/sorvex";
  std::vector<MovieSound> sounds = decodable_sounds(GetParam());
  std::vector<std::string> mp3_records;
  for (const MovieSound& sound : sounds)
    if (sound.mp3) mp3_records.push_back(sound.record);
  EXPECT_EQ(mp3_records, expected_mp3_sounds(GetParam())) << "an MP3 sound goes missing or comes from nowhere";
  for (const MovieSound& sound : sounds) {
    SCOPED_TRACE(sound.movie.filename().string() + " record " + sound.record);
    fs::path exe = directory / "sound.exe", reference = directory / "reference.wav", decoded = directory / "decoded.wav";
    std::string convert = sorvex + " sound " + quoted(sound.movie) + " " + sound.record;
    ASSERT_EQ(run_command(convert + " --exe " + quoted(exe) + " 2>&1").status, 0);
    ASSERT_EQ(run_command(convert + " --wav " + quoted(reference) + " 2>&1").status, 0);

    CommandResult check = run_command(quoted(exe) + " --check " + quoted(exe));
    ASSERT_EQ(check.status, 0) << check.out;
    // It runs and takes its own payload: past the loader, only the missing display stops it.
    CommandResult run = run_command("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + quoted(exe) + " 2>&1");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("pelidor: no display"), std::string::npos) << run.out;
    ASSERT_EQ(run_command(quoted(exe) + " --decode " + quoted(exe) + " " + quoted(decoded)).status, 0);

    PayloadInfo info;
    ASSERT_EQ(load_payload(exe, info), kPayloadOk);
    int rate = 0, channels = 0;
    std::vector<std::int16_t> source = read_wav_samples(reference, &rate, &channels);
    std::vector<std::int16_t> played = read_wav_samples(decoded);
    // 5512 Hz is below the encoder's rates: such a sound is encoded at 11025 Hz, and every second
    // sample played compares with the source (the even or the odd ones, as the encoder's delay
    // falls).
    if (rate == 5512) {
      EXPECT_EQ(info.header.sample_rate, 11025);
      std::vector<std::int16_t> even = every_second_frame(played, channels, 0);
      std::vector<std::int16_t> odd = every_second_frame(played, channels, 1);
      played = aligned_snr_db(source, even, channels) > aligned_snr_db(source, odd, channels) ? even : odd;
    } else {
      EXPECT_EQ(info.header.sample_rate, rate);
    }
    EXPECT_EQ(info.header.channels, channels);
    double source_seconds = double(source.size()) / channels / rate;
    double played_seconds = double(played.size()) / channels / rate;
    EXPECT_EQ(info.header.duration_seconds, std::max(1, static_cast<int>(source_seconds)));
    // The encoder adds its delay and fills the last frame: the played sound is a little longer.
    EXPECT_GE(played_seconds, source_seconds);
    EXPECT_LT(played_seconds, source_seconds + 0.2);
    bool silent = std::all_of(source.begin(), source.end(), [](std::int16_t s) { return std::abs(s) < 4; });
    double snr = aligned_snr_db(source, played, channels);
    if (silent) EXPECT_TRUE(std::all_of(played.begin(), played.end(), [](std::int16_t s) { return std::abs(s) < 64; }));
    // The ADPCM and PCM test signals of the corpus come back less close from the encoder than MP3
    // sources (down to 14.7 dB); 12 dB still tells the sound from another one or from noise.
    else if (source.size() / channels >= kShortestCompared) EXPECT_GE(snr, sound.mp3 ? 20.0 : 12.0);
    std::printf("%s %s: %.1f s, %.1f dB\n", sound.movie.filename().c_str(), sound.record.c_str(), source_seconds, snr);
  }
  fs::remove_all(directory);
}

INSTANTIATE_TEST_SUITE_P(Movies, AudioExeEndToEnd, testing::ValuesIn(corpus_movies()),
                         [](const auto& info) { return movie_case_name(info.param); });

}  // namespace
