// Decoding speed: one 60-second 44100 Hz stereo 128 kbit/s MP3 stream (synthesized, encoded
// with libmp3lame at start) decoded to 16-bit PCM by the streaming decoder, by the frame-list
// decoder and by libmpg123 in the same run; prints the ratios of their times.
#include <benchmark/benchmark.h>
#include <lame/lame.h>
#include <mpg123.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mp3dec/frame_list_decoder.h"
#include "mp3dec/frame_records.h"
#include "mp3dec/streaming_decoder.h"

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 60;

std::vector<int16_t> music_like_signal() {
  std::vector<int16_t> pcm(static_cast<size_t>(kRate) * kSeconds * 2);
  uint32_t noise = 1;
  for (size_t i = 0; i < pcm.size() / 2; ++i) {
    double t = static_cast<double>(i) / kRate;
    noise = noise * 1664525u + 1013904223u;
    double n = static_cast<double>(noise >> 8) / (1 << 24) - 0.5;
    double chord = std::sin(2 * M_PI * 220 * t) + 0.6 * std::sin(2 * M_PI * 277.2 * t) + 0.5 * std::sin(2 * M_PI * 329.6 * t);
    double hat = std::fmod(t, 0.125) < 0.02 ? n * std::exp(-std::fmod(t, 0.125) * 200) : 0.0;
    double left = 0.2 * chord + 0.5 * hat + 0.02 * n;
    double right = 0.2 * chord * std::cos(t) + 0.4 * hat + 0.02 * n;
    pcm[2 * i] = static_cast<int16_t>(left * 32767 * 0.8);
    pcm[2 * i + 1] = static_cast<int16_t>(right * 32767 * 0.8);
  }
  return pcm;
}

std::vector<uint8_t> encode(const std::vector<int16_t>& pcm) {
  lame_global_flags* lame = lame_init();
  lame_set_in_samplerate(lame, kRate);
  lame_set_out_samplerate(lame, kRate);
  lame_set_num_channels(lame, 2);
  lame_set_brate(lame, 128);
  lame_set_mode(lame, JOINT_STEREO);
  lame_set_bWriteVbrTag(lame, 0);
  lame_init_params(lame);
  int frames = static_cast<int>(pcm.size() / 2);
  std::vector<uint8_t> mp3(static_cast<size_t>(frames * 5 / 4 + 7200 + 16384));
  int written = lame_encode_buffer_interleaved(lame, const_cast<short*>(pcm.data()), frames, mp3.data(),
                                               static_cast<int>(mp3.size()));
  written += lame_encode_flush(lame, mp3.data() + written, static_cast<int>(mp3.size()) - written);
  lame_close(lame);
  mp3.resize(static_cast<size_t>(std::max(written, 0)));
  return mp3;
}

const std::vector<uint8_t>& stream() {
  static const std::vector<uint8_t> mp3 = encode(music_like_signal());
  return mp3;
}

// Decodes the whole stream the way the programs do: 8192-byte chunks, one decode per feed.
size_t decode_streaming(const std::vector<uint8_t>& mp3, std::vector<uint8_t>& pcm) {
  Mp3Handle* handle = nullptr;
  mp3dec_open(&handle, 0, 0, 0, 1);
  size_t out = 0;
  size_t fed = 0;
  for (;;) {
    int32_t consumed = 0;
    if (fed < mp3.size()) {
      mp3dec_feed(handle, mp3.data() + fed, static_cast<int32_t>(std::min<size_t>(8192, mp3.size() - fed)), &consumed);
    }
    fed += static_cast<size_t>(consumed);
    int32_t produced = 0;
    Mp3Ssc status = mp3dec_decode(handle, pcm.data() + out, static_cast<int32_t>(pcm.size() - out), &produced);
    out += static_cast<size_t>(produced);
    if (fed == mp3.size() && !ssc_produced_pcm(status) && status != kSscSyncLost) break;
  }
  mp3dec_close(handle);
  return out;
}

// The frame-list decoder's whole path from the bytes: the stream cut into frame records, then
// decoded in batches of 6 into a 30000-byte buffer, as the player does.
size_t decode_frame_list(const std::vector<uint8_t>& mp3, std::vector<uint8_t>& pcm) {
  constexpr int kBuffer = 30000;
  constexpr int kBatch = 6;
  static auto decoder = std::make_unique<FrameListDecoder>();
  const std::vector<Mp3FrameRecord> records = cut_frame_records(mp3);
  mp3fl_reset(*decoder, 0);
  mp3fl_start(*decoder, 0, &records[0]);
  uint8_t buffer[kBuffer];
  size_t out = 0;
  for (size_t first = 0; first < records.size(); first += kBatch) {
    const int count = static_cast<int>(std::min<size_t>(kBatch, records.size() - first));
    const int n = mp3fl_decode(*decoder, 0, &records[first], count, buffer, kBuffer);
    if (n <= 0 || out + static_cast<size_t>(n) > pcm.size()) continue;
    std::memcpy(pcm.data() + out, buffer, static_cast<size_t>(n));
    out += static_cast<size_t>(n);
  }
  mp3fl_release(*decoder, 0);
  return out;
}

size_t decode_mpg123(const std::vector<uint8_t>& mp3, std::vector<uint8_t>& pcm) {
  mpg123_handle* handle = mpg123_new(nullptr, nullptr);
  mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  mpg123_format_none(handle);
  mpg123_format(handle, kRate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
  mpg123_open_feed(handle);
  size_t out = 0;
  size_t fed = 0;
  for (;;) {
    size_t done = 0;
    const unsigned char* in = nullptr;
    size_t inSize = 0;
    if (fed < mp3.size()) {
      in = mp3.data() + fed;
      inSize = std::min<size_t>(8192, mp3.size() - fed);
      fed += inSize;
    }
    int result = mpg123_decode(handle, in, inSize, pcm.data() + out, pcm.size() - out, &done);
    out += done;
    while (result == MPG123_OK || result == MPG123_NEW_FORMAT) {
      result = mpg123_decode(handle, nullptr, 0, pcm.data() + out, pcm.size() - out, &done);
      out += done;
    }
    if (fed == mp3.size() && result == MPG123_NEED_MORE) break;
    if (result == MPG123_ERR) break;
  }
  mpg123_delete(handle);
  return out;
}

template <size_t (*Decode)(const std::vector<uint8_t>&, std::vector<uint8_t>&)>
void BM_Decode(benchmark::State& state) {
  const std::vector<uint8_t>& mp3 = stream();
  std::vector<uint8_t> pcm(static_cast<size_t>(kRate) * (kSeconds + 1) * 4);
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = Decode(mp3, pcm);
    benchmark::DoNotOptimize(pcm.data());
  }
  state.counters["pcm_seconds"] = static_cast<double>(bytes) / (kRate * 4);
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(bytes) / (kRate * 4), benchmark::Counter::kIsIterationInvariantRate);
}

// Remembers each benchmark's time per iteration, to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median") {
        seconds[run.run_name.function_name] = run.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

BENCHMARK(BM_Decode<decode_streaming>)->Name("streaming_decoder")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Decode<decode_frame_list>)->Name("frame_list_decoder")->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Decode<decode_mpg123>)->Name("libmpg123")->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
  mpg123_init();
  std::printf("stream: %d s, 44100 Hz stereo, 128 kbit/s, %zu bytes\n", kSeconds, stream().size());
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* decoder : {"streaming_decoder", "frame_list_decoder"}) {
    if (reporter.seconds.count(decoder) && reporter.seconds.count("libmpg123")) {
      std::printf("%s CPU time / libmpg123 CPU time = %.2f\n", decoder,
                  reporter.seconds[decoder] / reporter.seconds["libmpg123"]);
    }
  }
  benchmark::Shutdown();
  mpg123_exit();
  return 0;
}
