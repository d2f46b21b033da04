// The tempo control against its peers in one run: a 60-second 44100 Hz stereo 1000 Hz tone, built
// into an audio EXE, played faster by 1.25 through `pelidor --render --tempo 1.25`, through
// `sox in.wav out.wav tempo 1.25` and through `rubberband -T 1.25 in.wav out.wav`, where in.wav
// is what `pelidor --decode` makes of the same EXE. Each run's CPU time (user + system of the
// child process) is the benchmark's time; the counters give the output tone's pitch error in
// cents and its SINAD in dB, over the whole minute and as the median of one-second pieces (the
// source's own figures are printed first). Before them, the pitch shifter alone on a clean tone
// (no MP3, no resampler) at both rates and both tempos shows what the shifter itself allows.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "audio/exe_builder.h"
#include "audio_compare.h"
#include "player/pitch_shifter.h"
#include "player/playback_engine.h"
#include "tone_measure.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr double kTempo = 1.25;

// The median of the SINADs of the tone's one-second pieces: a slow drift of the phase, which a
// single fit over a minute would count as noise, does not count.
double median_piece_sinad(const std::vector<std::int16_t>& pcm) {
  std::vector<double> sinads;
  const std::size_t piece = 2 * kRate;
  for (std::size_t at = piece; at + 2 * piece <= pcm.size(); at += piece) {
    std::vector<std::int16_t> one(pcm.begin() + at, pcm.begin() + at + piece);
    sinads.push_back(measure_tone(one, 2, 0, kRate, 1000.0, 0.0).sinad_db);
  }
  std::nth_element(sinads.begin(), sinads.begin() + sinads.size() / 2, sinads.end());
  return sinads.empty() ? 0 : sinads[sinads.size() / 2];
}

// The shifter's output tone on a clean 1000 Hz tone that begins after 0, 64, ... 1984 samples of
// silence: its bins keep the phases that the tone's first frames gave them, so its SINAD hangs
// on where the tone begins against the frames. Lowest, median and highest over those starts.
void print_shifter_alone() {
  for (int rate : {44100, 22050}) {
    for (double tempo : {1.25, 0.8}) {
      float factor = pitch_factor_for(rate, speed_slider_value(rate, tempo));
      std::vector<std::int16_t> tone = sine_tone(rate, 1, 3.0, 1000.0);
      std::vector<double> sinads;
      for (int start = 0; start < kShifterFrameSize; start += 64) {
        std::vector<float> samples(start, 0.0f);
        samples.insert(samples.end(), tone.begin(), tone.end());
        PitchShifter shifter;
        shifter.set_sample_rate(static_cast<float>(rate));
        shifter.run(factor, samples);
        std::vector<std::int16_t> shifted(samples.begin(), samples.end());  // towards zero, as the engine does
        sinads.push_back(measure_tone(shifted, 1, 0, rate, 1000.0 * factor).sinad_db);
      }
      std::sort(sinads.begin(), sinads.end());
      std::printf("shifter alone, %d Hz, tempo %.2f (factor %.7f): SINAD %.1f ... %.1f dB, median %.1f dB, "
                  "%zu starts\n",
                  rate, tempo, factor, sinads.front(), sinads.back(), sinads[sinads.size() / 2], sinads.size());
    }
  }
}

struct Fixture {
  fs::path directory = fs::temp_directory_path() / ("tempo_bench_" + std::to_string(::getpid()));
  fs::path exe = directory / "tone.exe";
  fs::path source = directory / "source.wav";
  fs::path output = directory / "out.wav";

  Fixture() {
    print_shifter_alone();
    fs::create_directories(directory);
    std::string error = build_audio_exe(exe, sine_tone(kRate, 2, 60.0, 1000.0), {kRate, 2, 0});
    if (!error.empty()) std::fprintf(stderr, "tempo_bench: %s\n", error.c_str());
    run_command(pelidor() + " --decode '" + exe.string() + "' '" + source.string() + "'");
    ToneMeasure tone = measure_tone(read_wav_samples(source), 2, 0, kRate, 1000.0);
    std::printf("source: %.4f Hz, SINAD %.1f dB, median of 1 s pieces %.1f dB\n", tone.frequency, tone.sinad_db,
                median_piece_sinad(read_wav_samples(source)));
  }
  ~Fixture() { fs::remove_all(directory); }

  static std::string pelidor() { return std::string(SORVEX_BIN_DIR) + "/pelidor"; }
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

// Runs `command` through the shell; the child's CPU seconds.
double child_cpu_seconds(const std::string& command) {
  pid_t child = fork();
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", (command + " >/dev/null 2>&1").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  auto seconds = [](timeval t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void run_peer(benchmark::State& state, const std::string& command) {
  Fixture& f = fixture();
  for (auto _ : state) state.SetIterationTime(child_cpu_seconds(command));
  std::vector<std::int16_t> out = read_wav_samples(f.output);
  ToneMeasure tone = measure_tone(out, 2, 0, kRate, 1000.0);
  state.counters["pitch_error_cents"] = cents(tone.frequency, 1000.0);
  state.counters["sinad_db"] = tone.sinad_db;
  state.counters["sinad_1s_median_db"] = median_piece_sinad(out);
  state.counters["duration_ratio"] = double(out.size()) / read_wav_samples(f.source).size() * kTempo;
}

void BM_PelidorRender(benchmark::State& state) {
  Fixture& f = fixture();
  run_peer(state, Fixture::pelidor() + " --render '" + f.exe.string() + "' '" + f.output.string() + "' --tempo 1.25");
}

void BM_SoxTempo(benchmark::State& state) {
  Fixture& f = fixture();
  run_peer(state, "sox '" + f.source.string() + "' '" + f.output.string() + "' tempo 1.25");
}

void BM_RubberbandTempo(benchmark::State& state) {
  Fixture& f = fixture();
  run_peer(state, "rubberband -T 1.25 '" + f.source.string() + "' '" + f.output.string() + "'");
}

}  // namespace

BENCHMARK(BM_PelidorRender)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SoxTempo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RubberbandTempo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
