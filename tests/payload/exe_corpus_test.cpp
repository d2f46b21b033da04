// End to end through the programs: every MP3 sound of the corpus movies and of the demo movie
// becomes an audio EXE with `sorvex sound FILE N --exe`, which `pelidor --check` accepts, which
// runs, and whose audio `pelidor --decode` gives back like the sound's own WAV conversion.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "audio_compare.h"
#include "payload/payload_loader.h"
#include "process_folder.h"

namespace {

namespace fs = std::filesystem;

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

struct MovieSound {
  fs::path movie;
  std::string record;
};

// The MP3 sounds `sorvex sounds` lists: every DefineSound, and the stream up to its last block.
std::vector<MovieSound> mp3_sounds(const fs::path& movie) {
  CommandResult listed = run_command(std::string(SORVEX_BIN_DIR) + "/sorvex sounds " + quoted(movie) + " 2>/dev/null");
  std::vector<MovieSound> sounds;
  std::string last_block;
  std::istringstream lines(listed.output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string record, name, length, format;
    fields >> record >> name >> length >> format;
    if (format.empty()) continue;  // not an MP3 sound
    if (name == "DefineSound") sounds.push_back({movie, record});
    else last_block = record;
  }
  if (!last_block.empty()) sounds.push_back({movie, last_block});
  return sounds;
}

std::vector<fs::path> movies() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(fs::path(SORVEX_CORPUS_DIR) / "swf"))
    if (entry.path().extension() == ".swf") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  files.push_back(fs::path(SORVEX_BIN_DIR) / "demo.swf");
  return files;
}

class AudioExeEndToEnd : public testing::TestWithParam<fs::path> {};

TEST_P(AudioExeEndToEnd, EveryMp3SoundOfTheMoviePlaysBackFromItsAudioExe) {
  fs::path directory = process_folder("exe_corpus");
  std::string sorvex = std::string(SORVEX_BIN_DIR) + "/sorvex";
  for (const MovieSound& sound : mp3_sounds(GetParam())) {
    SCOPED_TRACE(sound.movie.filename().string() + " record " + sound.record);
    fs::path exe = directory / "sound.exe", reference = directory / "reference.wav", decoded = directory / "decoded.wav";
    std::string convert = sorvex + " sound " + quoted(sound.movie) + " " + sound.record;
    ASSERT_EQ(run_command(convert + " --exe " + quoted(exe) + " 2>&1").status, 0);
    ASSERT_EQ(run_command(convert + " --wav " + quoted(reference) + " 2>&1").status, 0);

    CommandResult check = run_command(quoted(exe) + " --check " + quoted(exe));
    ASSERT_EQ(check.status, 0) << check.output;
    // It runs and takes its own payload: past the loader, only the missing display stops it.
    CommandResult run = run_command("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + quoted(exe) + " 2>&1");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("pelidor: no display"), std::string::npos) << run.output;
    ASSERT_EQ(run_command(quoted(exe) + " --decode " + quoted(exe) + " " + quoted(decoded)).status, 0);

    PayloadInfo info;
    ASSERT_EQ(load_payload(exe, info), kPayloadOk);
    int rate = 0, channels = 0;
    std::vector<std::int16_t> source = read_wav_samples(reference, &rate, &channels);
    std::vector<std::int16_t> played = read_wav_samples(decoded);
    EXPECT_EQ(info.header.sample_rate, rate);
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
    else EXPECT_GE(snr, 20.0);
    std::printf("%s %s: %.1f s, %.1f dB\n", sound.movie.filename().c_str(), sound.record.c_str(), source_seconds, snr);
  }
  fs::remove_all(directory);
}

INSTANTIATE_TEST_SUITE_P(Movies, AudioExeEndToEnd, testing::ValuesIn(movies()));

}  // namespace
