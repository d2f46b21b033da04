// pelidor --render and --play against pelidor --decode: the whole engine, as it ships, on audio
// EXE files of a 1000 Hz tone made by the builder with the real encoder component.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "audio/exe_builder.h"
#include "audio_compare.h"
#include "player/playback_engine.h"
#include "tone_measure.h"

namespace {

namespace fs = std::filesystem;

std::string pelidor() { return std::string(SORVEX_BIN_DIR) + "/pelidor"; }

class PelidorRender : public testing::Test {
 protected:
  void SetUp() override {
    directory_ = fs::temp_directory_path() / ("pelidor_render_" + std::to_string(::getpid()));
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  fs::path tone_exe(const ExeFormat& format, double seconds) {
    fs::path exe = directory_ / ("tone_" + std::to_string(format.sample_rate) + ".exe");
    EXPECT_EQ(build_audio_exe(exe, sine_tone(format.sample_rate, format.channels, seconds, 1000.0), format), "");
    return exe;
  }
  std::vector<std::int16_t> decode(const fs::path& exe) {
    fs::path wav = directory_ / "decoded.wav";
    CommandResult result = run_command(pelidor() + " --decode '" + exe.string() + "' '" + wav.string() + "'");
    EXPECT_EQ(result.status, 0) << result.out;
    return read_wav_samples(wav);
  }
  std::vector<std::int16_t> render(const fs::path& exe, const std::string& options, int* channels = nullptr) {
    fs::path wav = directory_ / "rendered.wav";
    CommandResult result =
        run_command(pelidor() + " --render '" + exe.string() + "' '" + wav.string() + "' " + options);
    EXPECT_EQ(result.status, 0) << result.out;
    return read_wav_samples(wav, nullptr, channels);
  }

  fs::path directory_;
};

double rms_db(const std::vector<std::int16_t>& pcm, int channels, int channel) {
  double energy = 0;
  std::size_t frames = pcm.size() / channels;
  for (std::size_t f = 0; f < frames; ++f) energy += double(pcm[f * channels + channel]) * pcm[f * channels + channel];
  return 10 * std::log10(energy / frames + 1e-12);
}

TEST_F(PelidorRender, AtNormalSpeedEqualsTheDecodedStreamSampleForSample) {
  for (ExeFormat format : {ExeFormat{44100, 2, 0}, ExeFormat{22050, 1, 1}}) {
    SCOPED_TRACE(format.sample_rate);
    fs::path exe = tone_exe(format, 3.0);
    std::vector<std::int16_t> decoded = decode(exe);
    int channels = 0;
    std::vector<std::int16_t> rendered = render(exe, "--tempo 1", &channels);
    EXPECT_EQ(channels, format.channels);
    ASSERT_EQ(rendered.size(), decoded.size());
    EXPECT_TRUE(rendered == decoded);
  }
}

struct TempoCase {
  ExeFormat format;
  double tempo;  // asked for
  double min_sinad_db;
};

// The SINAD floors are what the pitch shifter itself gives on a pure tone (a few dB below the
// figures printed; tempo_bench shows the shifter alone): it hangs on where the tone begins against
// the shifter's frames and on exactly where trunc(k / e) falls, so a factor a hair above 0.8, as
// the slider's truncation makes it at 44100 Hz, scores far lower than one a hair below.
TEST_F(PelidorRender, TempoChangesTheDurationAndKeepsThePitch) {
  const TempoCase cases[] = {
      {{44100, 2, 0}, 1.25, 20}, {{44100, 2, 0}, 0.8, 16}, {{44100, 2, 0}, 0.1, 0}, {{44100, 2, 0}, 9, 27},
      {{22050, 1, 1}, 1.25, 37}, {{22050, 1, 1}, 0.8, 30},
  };
  for (const TempoCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.format.sample_rate) + " Hz, tempo " + std::to_string(c.tempo));
    fs::path exe = tone_exe(c.format, 6.0);
    std::vector<std::int16_t> decoded = decode(exe);
    std::vector<std::int16_t> rendered = render(exe, "--tempo " + std::to_string(c.tempo));

    const int base = c.format.sample_rate;
    int frequency = static_cast<int>(base / pitch_factor_for(base, speed_slider_value(base, c.tempo)));
    double tempo = double(frequency) / base;  // the slider ends clamp 0.1 and 9
    double expected_frames = decoded.size() / tempo;
    EXPECT_NEAR(rendered.size() / expected_frames, 1.0, 0.01);

    ToneMeasure tone = measure_tone(rendered, c.format.channels, 0, base, 1000.0);
    EXPECT_NEAR(cents(tone.frequency, 1000.0), 0.0, 1.0) << tone.frequency << " Hz";
    EXPECT_GE(tone.sinad_db, c.min_sinad_db);
    std::printf("%d Hz x%d tempo %.3f: %.4f Hz (%.3f cents), SINAD %.1f dB\n", base, c.format.channels, tempo,
                tone.frequency, cents(tone.frequency, 1000.0), tone.sinad_db);
  }
}

TEST_F(PelidorRender, BalanceAndVolumeWeighTheChannels) {
  fs::path exe = tone_exe({44100, 2, 0}, 3.0);
  std::vector<std::int16_t> plain = render(exe, "");
  std::vector<std::int16_t> left_only = render(exe, "--balance -10000");
  EXPECT_NEAR(rms_db(left_only, 2, 0), rms_db(plain, 2, 0), 0.01);
  EXPECT_LE(rms_db(left_only, 2, 1), rms_db(plain, 2, 1) - 60);
  std::vector<std::int16_t> right_only = render(exe, "--balance 10000");
  EXPECT_LE(rms_db(right_only, 2, 0), rms_db(plain, 2, 0) - 60);

  std::vector<std::int16_t> quieter = render(exe, "--volume -2000");
  for (int channel : {0, 1}) EXPECT_NEAR(rms_db(quieter, 2, channel) - rms_db(plain, 2, channel), -20.0, 0.2);
}

TEST_F(PelidorRender, WrongArgumentsAreUsageErrors) {
  fs::path exe = tone_exe({22050, 1, 1}, 1.0);
  for (const char* options : {"--tempo 0", "--tempo x", "--balance 10001", "--volume 1", "--start 3", "--tempo"}) {
    SCOPED_TRACE(options);
    CommandResult result =
        run_command(pelidor() + " --render '" + exe.string() + "' out.wav " + options + " 2>/dev/null");
    EXPECT_EQ(result.status, 1);
  }
}

// The disk driver writes what the device plays into a file, as fast as it can.
TEST_F(PelidorRender, PlayStartsNearTheRequestedSecond) {
  // A second of 400 Hz, then every second 100 Hz higher: the played sound's first frequency
  // tells where playback began.
  const int rate = 22050;
  std::vector<std::int16_t> pcm;
  for (int second = 0; second < 8; ++second) {
    std::vector<std::int16_t> piece = sine_tone(rate, 1, 1.0, 400.0 + 100 * second);
    pcm.insert(pcm.end(), piece.begin(), piece.end());
  }
  fs::path exe = directory_ / "steps.exe";
  ASSERT_EQ(build_audio_exe(exe, pcm, {rate, 1, 1}), "");
  fs::path played = directory_ / "played.raw";
  CommandResult result = run_command("SDL_AUDIODRIVER=disk SDL_DISKAUDIODELAY=0 SDL_DISKAUDIOFILE='" +
                                     played.string() + "' " + pelidor() + " --play '" + exe.string() + "' --start 5");
  ASSERT_EQ(result.status, 0) << result.out;

  std::FILE* file = std::fopen(played.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::vector<std::int16_t> sound(fs::file_size(played) / 2);
  ASSERT_EQ(std::fread(sound.data(), 2, sound.size(), file), sound.size());
  std::fclose(file);
  auto first = std::find_if(sound.begin(), sound.end(), [](std::int16_t v) { return std::abs(v) > 1000; });
  ASSERT_NE(first, sound.end());
  std::vector<std::int16_t> opening(first, first + std::min<std::ptrdiff_t>(rate / 4, sound.end() - first));
  double frequency = measure_tone(opening, 1, 0, rate, 900.0, 0.0).frequency;
  // Second 5 plays 900 Hz; a start within one second of it begins at 800, 900 or 1000 Hz.
  EXPECT_GE(frequency, 790.0);
  EXPECT_LE(frequency, 1010.0);
  // And it played on to the end: seconds 5 to 8 at most and about 2 at least. Counted in 20 ms
  // blocks that hold sound, as the driver, faster than real time, plays silence wherever the
  // refill falls behind it on a loaded machine, and after the end until the device is closed.
  const std::ptrdiff_t block = rate / 50;
  std::ptrdiff_t sound_blocks = 0;
  for (auto at = first; sound.end() - at >= block; at += block)
    sound_blocks += std::any_of(at, at + block, [](std::int16_t v) { return std::abs(v) > 1000; });
  EXPECT_GE(sound_blocks * block, 2 * rate);
  EXPECT_LE(sound_blocks * block, 4 * rate);
}

// Starts pelidor with `args` in a child and sends it Ctrl-C once the player takes the signal itself
// (it blocks SIGINT before its run starts), not the forked test process before its exec, and once
// `under_way` says the run has got far enough. Returns the child's wait status.
int interrupted_pelidor(std::vector<std::string> args, const std::vector<std::string>& environment = {},
                        const std::function<bool()>& under_way = [] { return true; }) {
  args.insert(args.begin(), "pelidor");
  pid_t child = fork();
  if (child == 0) {
    for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(pelidor().c_str(), argv.data());
    _exit(127);
  }
  auto blocks_interrupt = [&] {
    std::error_code error;
    if (fs::read_symlink("/proc/" + std::to_string(child) + "/exe", error) != fs::canonical(pelidor())) return false;
    std::ifstream status("/proc/" + std::to_string(child) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("SigBlk:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) & (1u << (SIGINT - 1))) != 0;
    return false;
  };
  for (int tries = 0; tries < 60000 && !(blocks_interrupt() && under_way()); ++tries) usleep(1000);
  EXPECT_TRUE(blocks_interrupt() && under_way());
  kill(child, SIGINT);
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  return status;
}

// Ctrl-C while playing in real time (the disk driver at its natural pace): the player stops at
// once, cleanly, with the signal's exit status, having played only the start of the sound.
TEST_F(PelidorRender, PlayStopsCleanlyOnInterrupt) {
  fs::path exe = tone_exe({22050, 1, 1}, 20.0);
  fs::path played = directory_ / "played.raw";
  int status = interrupted_pelidor({"--play", exe.string()}, {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + played.string()});
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
  EXPECT_LT(fs::file_size(played), 10u * 22050 * 2);
}

// Ctrl-C while rendering ends the render as Stop does: a valid WAV of the part rendered so far
// (its header counts exactly the samples that follow it) and the signal's exit status.
TEST_F(PelidorRender, RenderInterruptedKeepsAValidWavOfThePartDone) {
  const double seconds = 300.0;  // long enough that the render is still under way when interrupted
  fs::path exe = tone_exe({22050, 1, 1}, seconds);
  fs::path wav = directory_ / "interrupted.wav";
  // Interrupted once the WAV holds some sound, so that there is a part done to keep.
  auto rendering = [&] {
    std::error_code error;
    return fs::file_size(wav, error) > 100000 && !error;
  };
  int status = interrupted_pelidor({"--render", exe.string(), wav.string(), "--tempo", "0.8"}, {}, rendering);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
  std::vector<std::int16_t> rendered = read_wav_samples(wav);
  EXPECT_GT(rendered.size(), 0u);
  EXPECT_EQ(44 + rendered.size() * 2, fs::file_size(wav));
  EXPECT_LT(rendered.size(), seconds / 0.8 * 22050);
}

}  // namespace
