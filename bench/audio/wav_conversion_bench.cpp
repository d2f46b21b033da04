// A fast WAV conversion of a 10-minute MP3 stream, as `sorvex sound ... --wav` runs it (probe,
// re-framing, decoding, temporary file, WAV file), against `ffmpeg -i` of the same MP3 bytes to
// a WAV file in the same run. Two streams: 44100 Hz stereo at 128 kbit/s (MPEG-1, frame-list
// decoder) and 22050 Hz mono at 32 kbit/s (MPEG-2, streaming decoder). Wall-clock times, since
// ffmpeg runs as its own process, and the CPU time of each side (our process with its worker
// thread, ffmpeg's child process) as the counter cpu_ms, which a loaded machine disturbs less;
// prints both ratios at the end.
#include <benchmark/benchmark.h>
#include <lame/lame.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "audio/conversion_job.h"
#include "platform/paths.h"

namespace {

namespace fs = std::filesystem;

// Only one 30-second piece is synthesized and encoded per stream; repeating its bytes kRepeats
// times makes the ten minutes.
constexpr int kPieceSeconds = 30;
constexpr int kRepeats = 20;  // 20 x 30 s = 10 minutes

// Each entry's index in kStreams is the benchmark argument, so this order fixes what /0 and /1
// mean in the names main looks up.
struct StreamKind {
  const char* name;
  int rate;
  int channels;
  int kbps;
};
constexpr StreamKind kStreams[] = {{"44100Hz_stereo_128k", 44100, 2, 128}, {"22050Hz_mono_32k", 22050, 1, 32}};

// Interleaved PCM of a three-tone chord, a noise burst eight times a second and a faint noise
// floor: 44100 × 30 × 2 = 2,646,000 samples for stereo.
std::vector<int16_t> music_like_signal(int rate, int channels) {
  std::vector<int16_t> pcm(static_cast<size_t>(rate) * kPieceSeconds * channels);
  uint32_t noise = 1;
  for (size_t i = 0; i < pcm.size() / channels; ++i) {
    double t = static_cast<double>(i) / rate;
    // A fixed-seed linear congruential generator, so every run encodes the same bytes; the top 24
    // bits become n in [-0.5, 0.5).
    noise = noise * 1664525u + 1013904223u;
    double n = static_cast<double>(noise >> 8) / (1 << 24) - 0.5;
    double chord = std::sin(2 * M_PI * 220 * t) + 0.6 * std::sin(2 * M_PI * 277.2 * t) + 0.5 * std::sin(2 * M_PI * 329.6 * t);
    // Only the first 0.02 s of each 0.125 s carries noise, decaying as exp(-200 τ) to about 0.018
    // at its end.
    double hat = std::fmod(t, 0.125) < 0.02 ? n * std::exp(-std::fmod(t, 0.125) * 200) : 0.0;
    // The second channel's chord is scaled by cos(t) so the channels differ; the peak is about
    // 0.63 × 26000 ≈ 16,400, inside the int16 range.
    for (int c = 0; c < channels; ++c)
      pcm[i * channels + c] = static_cast<int16_t>((0.2 * chord * (c ? std::cos(t) : 1.0) + 0.4 * hat + 0.02 * n) * 26000);
  }
  return pcm;
}

// 30 seconds encoded without a VBR header, repeated to 10 minutes of frames.
std::vector<uint8_t> ten_minute_stream(const StreamKind& kind) {
  std::vector<int16_t> pcm = music_like_signal(kind.rate, kind.channels);
  lame_global_flags* lame = lame_init();
  lame_set_in_samplerate(lame, kind.rate);
  lame_set_out_samplerate(lame, kind.rate);
  lame_set_num_channels(lame, kind.channels);
  lame_set_brate(lame, kind.kbps);
  lame_set_mode(lame, kind.channels == 2 ? JOINT_STEREO : MONO);
  lame_set_bWriteVbrTag(lame, 0);
  lame_init_params(lame);
  int samples = static_cast<int>(pcm.size() / kind.channels);
  // LAME's worst-case bound of 1.25 × samples + 7200 bytes, plus 16384 left for the flush:
  // 1,677,334 bytes for 1,323,000 samples per channel.
  std::vector<uint8_t> piece(static_cast<size_t>(samples * 5 / 4 + 7200 + 16384));
  int written = kind.channels == 2
                    ? lame_encode_buffer_interleaved(lame, pcm.data(), samples, piece.data(), static_cast<int>(piece.size()))
                    : lame_encode_buffer(lame, pcm.data(), pcm.data(), samples, piece.data(), static_cast<int>(piece.size()));
  written += lame_encode_flush(lame, piece.data() + written, static_cast<int>(piece.size()) - written);
  lame_close(lame);
  piece.resize(static_cast<size_t>(written));
  std::vector<uint8_t> stream;
  for (int i = 0; i < kRepeats; ++i) stream.insert(stream.end(), piece.begin(), piece.end());
  return stream;
}

// Encodes each stream once on first use and keeps it, so encoding stays out of every timing;
// std::map keeps the returned reference valid when the other index is added.
const std::vector<uint8_t>& stream_of(int index) {
  static std::map<int, std::vector<uint8_t>> streams;
  auto found = streams.find(index);
  if (found == streams.end()) found = streams.emplace(index, ten_minute_stream(kStreams[index])).first;
  return found->second;
}

// CPU seconds (user and system) of this process or of its finished children.
double cpu_seconds(int who) {
  rusage usage{};
  // RUSAGE_CHILDREN counts only children that have ended and been waited for, which std::system
  // does before it returns.
  getrusage(who, &usage);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Every method does nothing and the volume is a default SliderVolume, so the job runs with no
// display.
class SilentView : public JobView {
 public:
  void show_status(const std::string&) override {}
  void show_progress(int64_t) override {}
  void enable_button(int, bool) override {}
  void show_levels(std::span<const uint8_t>) override {}
  SliderVolume volume() override { return {}; }
};

void BM_SorvexWav(benchmark::State& state) {
  const StreamKind& kind = kStreams[state.range(0)];
  ExtractedSound sound;
  sound.data = stream_of(static_cast<int>(state.range(0)));
  sound.sample_rate = kind.rate;
  sound.channels = kind.channels;
  sound.bits_per_sample = 16;
  fs::path target = scratch_directory() / "sorvex.wav";
  // Taken before the loop, so cpu_ms also covers each iteration's setup and, being RUSAGE_SELF,
  // the worker thread's time.
  const double cpu_start = cpu_seconds(RUSAGE_SELF);
  // Fresh objects each iteration keep one conversion's state out of the next; wait() keeps the
  // iteration open until the worker thread finishes.
  for (auto _ : state) {
    ConversionJob job;
    SilentView view;
    WaveOutRing sound_output;
    ConversionWorker worker;
    std::string error_text;
    worker.start({job, sound, view, sound_output, make_job_decoder}, JobRequest{JobMode::Wav, target, 1}, error_text);
    worker.wait();
    if (job.outcome != JobOutcome::Completed) state.SkipWithError("conversion failed");
  }
  state.counters["cpu_ms"] = (cpu_seconds(RUSAGE_SELF) - cpu_start) * 1000 / double(state.iterations());
  state.counters["wav_bytes"] = static_cast<double>(fs::file_size(target));
  state.SetLabel(kind.name);
}

void BM_FfmpegWav(benchmark::State& state) {
  const StreamKind& kind = kStreams[state.range(0)];
  fs::path input = scratch_directory() / "input.mp3";
  fs::path target = scratch_directory() / "ffmpeg.wav";
  const std::vector<uint8_t>& mp3 = stream_of(static_cast<int>(state.range(0)));
  // Written once before timing, so the measured time is ffmpeg's alone, its process start
  // included.
  std::FILE* file = std::fopen(input.c_str(), "wb");
  std::fwrite(mp3.data(), 1, mp3.size(), file);
  std::fclose(file);
  // -nostdin keeps ffmpeg off the terminal and -y lets it overwrite the previous iteration's WAV.
  std::string command = "ffmpeg -nostdin -v error -y -i '" + input.string() + "' -f wav '" + target.string() + "'";
  const double cpu_start = cpu_seconds(RUSAGE_CHILDREN);
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
  state.counters["cpu_ms"] = (cpu_seconds(RUSAGE_CHILDREN) - cpu_start) * 1000 / double(state.iterations());
  state.counters["wav_bytes"] = static_cast<double>(fs::file_size(target));
  state.SetLabel(kind.name);
}

// Keeps each benchmark's time and cpu_ms under its full name; with repetitions the median
// aggregate, reported last, overwrites the single runs.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  std::map<std::string, double> cpu_ms;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median") {
        // Despite the map's name this is in the benchmark's unit, milliseconds; only the ratio
        // uses it, so the unit cancels.
        seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        cpu_ms[run.benchmark_name()] = run.counters.at("cpu_ms");
      }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

// UseRealTime makes wall-clock time the result, which covers our worker thread and ffmpeg's
// process alike.
BENCHMARK(BM_SorvexWav)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_FfmpegWav)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (int i = 0; i < 2; ++i) {
    // These strings must match the names the library builds from the argument, MinTime(3.0) and
    // UseRealTime, or the ratio line silently disappears.
    std::string ours = "BM_SorvexWav/" + std::to_string(i) + "/min_time:3.000/real_time";
    std::string peer = "BM_FfmpegWav/" + std::to_string(i) + "/min_time:3.000/real_time";
    if (reporter.seconds.count(ours) && reporter.seconds.count(peer))
      std::printf("%s: sorvex time / ffmpeg time = %.2f wall, %.2f CPU\n", kStreams[i].name,
                  reporter.seconds[ours] / reporter.seconds[peer], reporter.cpu_ms[ours] / reporter.cpu_ms[peer]);
  }
  benchmark::Shutdown();
  return 0;
}
