// Decoding speed: 60-second streams (synthesized; Layer III encoded with libmp3lame, Layer II
// with the twolame program) decoded to 16-bit PCM by the streaming decoder (Layer III only), by
// the frame-list decoder and by libmpg123 in the same run; prints the ratios of their CPU times.
// Streams: 44100 Hz stereo 128 kbit/s, 22050 Hz mono 32 kbit/s (the commonest movie sound) and
// Layer II 44100 Hz stereo 192 kbit/s.
#include <benchmark/benchmark.h>
#include <lame/lame.h>
#include <mpg123.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mp3dec/frame_list_decoder.h"
#include "mp3dec/frame_records.h"
#include "mp3dec/streaming_decoder.h"

namespace {

constexpr int kSeconds = 60;

// layer picks the encoder, 3 for libmp3lame and 2 for twolame; the array order fixes the indexes 0
// to 2 used in the registrations and main.
struct StreamKind {
  const char* name;
  int rate;
  int channels;
  int kbps;
  int layer;
};
constexpr StreamKind kStreams[] = {{"44100 Hz stereo 128 kbit/s", 44100, 2, 128, 3},
                                   {"22050 Hz mono 32 kbit/s", 22050, 1, 32, 3},
                                   {"Layer II 44100 Hz stereo 192 kbit/s", 44100, 2, 192, 2}};

// Interleaved; a mono stream takes the left channel.
std::vector<int16_t> music_like_signal(const StreamKind& kind) {
  const int rate = kind.rate;
  std::vector<int16_t> pcm(static_cast<size_t>(rate) * kSeconds * kind.channels);
  uint32_t noise = 1;
  for (size_t i = 0; i < pcm.size() / kind.channels; ++i) {
    double t = static_cast<double>(i) / rate;
    // A fixed-seed linear congruential generator, so every run encodes identical streams; n lies
    // in [-0.5, 0.5).
    noise = noise * 1664525u + 1013904223u;
    double n = static_cast<double>(noise >> 8) / (1 << 24) - 0.5;
    double chord = std::sin(2 * M_PI * 220 * t) + 0.6 * std::sin(2 * M_PI * 277.2 * t) + 0.5 * std::sin(2 * M_PI * 329.6 * t);
    double hat = std::fmod(t, 0.125) < 0.02 ? n * std::exp(-std::fmod(t, 0.125) * 200) : 0.0;
    double left = 0.2 * chord + 0.5 * hat + 0.02 * n;
    double right = 0.2 * chord * std::cos(t) + 0.4 * hat + 0.02 * n;
    // For mono, channels × i is just i, so only the left value is stored; its peak, 0.68 × 0.8 ×
    // 32767 ≈ 17,800, fits int16.
    pcm[kind.channels * i] = static_cast<int16_t>(left * 32767 * 0.8);
    if (kind.channels == 2) pcm[2 * i + 1] = static_cast<int16_t>(right * 32767 * 0.8);
  }
  return pcm;
}

// Raw native-endian 16-bit PCM goes through a temporary file to twolame with -r for raw input; a
// nonzero exit yields an empty stream, which BM_Decode reports as an error, and both files are
// removed either way.
std::vector<uint8_t> encode_layer2(const StreamKind& kind, const std::vector<int16_t>& pcm) {
  const std::filesystem::path raw = std::filesystem::temp_directory_path() / "mp3dec_bench.pcm";
  const std::filesystem::path mp2 = std::filesystem::temp_directory_path() / "mp3dec_bench.mp2";
  std::ofstream(raw, std::ios::binary)
      .write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
  const std::string command = "twolame --quiet -r -s " + std::to_string(kind.rate) + " -N " +
                              std::to_string(kind.channels) + " -b " + std::to_string(kind.kbps) +
                              " '" + raw.string() + "' '" + mp2.string() + "'";
  std::vector<uint8_t> stream;
  if (std::system(command.c_str()) == 0) {
    std::ifstream in(mp2, std::ios::binary);
    stream.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove(raw);
  std::filesystem::remove(mp2);
  return stream;
}

std::vector<uint8_t> encode(const StreamKind& kind) {
  const std::vector<int16_t> pcm = music_like_signal(kind);
  if (kind.layer == 2) return encode_layer2(kind, pcm);
  lame_global_flags* lame = lame_init();
  lame_set_in_samplerate(lame, kind.rate);
  lame_set_out_samplerate(lame, kind.rate);
  lame_set_num_channels(lame, kind.channels);
  lame_set_brate(lame, kind.kbps);
  lame_set_mode(lame, kind.channels == 2 ? JOINT_STEREO : MONO);
  lame_set_bWriteVbrTag(lame, 0);
  lame_init_params(lame);
  int frames = static_cast<int>(pcm.size() / kind.channels);
  // LAME's worst-case bound of 1.25 × samples + 7200 bytes plus 16384 for the flush: 3,331,084
  // bytes for 2,646,000 samples per channel.
  std::vector<uint8_t> mp3(static_cast<size_t>(frames * 5 / 4 + 7200 + 16384));
  short* samples = const_cast<short*>(pcm.data());
  int written = kind.channels == 2
                    ? lame_encode_buffer_interleaved(lame, samples, frames, mp3.data(), static_cast<int>(mp3.size()))
                    : lame_encode_buffer(lame, samples, samples, frames, mp3.data(), static_cast<int>(mp3.size()));
  written += lame_encode_flush(lame, mp3.data() + written, static_cast<int>(mp3.size()) - written);
  lame_close(lame);
  mp3.resize(static_cast<size_t>(std::max(written, 0)));
  return mp3;
}

// Encodes each stream on first use and keeps it for the process, so encoding is never timed and
// every decoder reads the same bytes.
const std::vector<uint8_t>& stream(int index) {
  static std::map<int, std::vector<uint8_t>> streams;
  auto found = streams.find(index);
  if (found == streams.end()) found = streams.emplace(index, encode(kStreams[index])).first;
  return found->second;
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
      // At most 8192 bytes are offered per pass; fed advances only by what was consumed, so the
      // rest is offered again on the next pass.
      mp3dec_feed(handle, mp3.data() + fed, static_cast<int32_t>(std::min<size_t>(8192, mp3.size() - fed)), &consumed);
    }
    fed += static_cast<size_t>(consumed);
    int32_t produced = 0;
    Mp3Ssc status = mp3dec_decode(handle, pcm.data() + out, static_cast<int32_t>(pcm.size() - out), &produced);
    out += static_cast<size_t>(produced);
    // Stops only once every byte is fed and the last decode neither reported PCM through
    // ssc_produced_pcm nor returned kSscSyncLost, so output buffered after the last feed is
    // drained.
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
  // Created once and kept between calls; each call resets and starts it, and releases it at the
  // end.
  static auto decoder = std::make_unique<FrameListDecoder>();
  const std::vector<Mp3FrameRecord> records = cut_frame_records(mp3);
  mp3fl_reset(*decoder, 0);
  mp3fl_start(*decoder, 0, &records[0]);
  uint8_t buffer[kBuffer];
  size_t out = 0;
  // With 1000 records, batches start at 0, 6, ... 996, the last holding 4; six 1152-sample stereo
  // 16-bit frames make 27,648 bytes, within kBuffer.
  for (size_t first = 0; first < records.size(); first += kBatch) {
    const int count = static_cast<int>(std::min<size_t>(kBatch, records.size() - first));
    const int n = mp3fl_decode(*decoder, 0, &records[first], count, buffer, kBuffer);
    // A batch that yields nothing, returns an error or would overrun pcm is dropped, and decoding
    // goes on with the next.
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
  // Allowing only the rate and channel pairs of kStreams with signed 16-bit output makes libmpg123
  // write the same sample format as the other decoders.
  mpg123_format_none(handle);
  for (const StreamKind& kind : kStreams)
    mpg123_format(handle, kind.rate, kind.channels == 2 ? MPG123_STEREO : MPG123_MONO, MPG123_ENC_SIGNED_16);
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
      // libmpg123 in feed mode takes every byte it is given into its own buffer, so fed moves by
      // the whole chunk.
      fed += inSize;
    }
    int result = mpg123_decode(handle, in, inSize, pcm.data() + out, pcm.size() - out, &done);
    out += done;
    // A chunk can hold several frames, so decoding repeats with no new input until libmpg123 asks
    // for more; MPG123_NEW_FORMAT also continues.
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

// Decode is fixed at compile time, so one body serves all three decoders with the same buffer and
// counters.
template <size_t (*Decode)(const std::vector<uint8_t>&, std::vector<uint8_t>&)>
void BM_Decode(benchmark::State& state) {
  const StreamKind& kind = kStreams[state.range(0)];
  const std::vector<uint8_t>& mp3 = stream(static_cast<int>(state.range(0)));
  if (mp3.empty()) return state.SkipWithError("the stream could not be encoded");
  const int bytes_per_second = kind.rate * kind.channels * 2;
  // One second more than the stream's length: 4 × 44100 × 61 = 10,760,400 bytes for 44100 Hz
  // stereo.
  std::vector<uint8_t> pcm(static_cast<size_t>(bytes_per_second) * (kSeconds + 1));
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = Decode(mp3, pcm);
    benchmark::DoNotOptimize(pcm.data());
  }
  state.counters["pcm_seconds"] = static_cast<double>(bytes) / bytes_per_second;
  // kIsIterationInvariantRate multiplies by iterations and divides by the time, giving seconds of
  // sound per second of decoding: 60 s in 0.2 s reads 300.
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(bytes) / bytes_per_second, benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(kind.name);
}

// Remembers each benchmark's time per iteration, to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median") {
        // Keys such as libmpg123/0 join the Name() given at registration and the argument, as main
        // builds them; the CPU time is in milliseconds, which cancels in the ratio.
        seconds[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedCPUTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

// The streaming decoder takes Layer III only.
BENCHMARK(BM_Decode<decode_streaming>)->Name("streaming_decoder")->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Decode<decode_frame_list>)->Name("frame_list_decoder")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Decode<decode_mpg123>)->Name("libmpg123")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
  // mpg123_init must come before any handle is made, and mpg123_exit only after the last benchmark
  // has run.
  mpg123_init();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // streaming_decoder has no index 2, so no ratio line is printed for it on the Layer II stream.
  for (int i = 0; i < 3; ++i) {
    const std::string peer = "libmpg123/" + std::to_string(i);
    for (const char* decoder : {"streaming_decoder", "frame_list_decoder"}) {
      const std::string ours = std::string(decoder) + "/" + std::to_string(i);
      if (reporter.seconds.count(ours) && reporter.seconds.count(peer)) {
        std::printf("%s, %s CPU time / libmpg123 CPU time = %.2f\n", kStreams[i].name, decoder,
                    reporter.seconds[ours] / reporter.seconds[peer]);
      }
    }
  }
  benchmark::Shutdown();
  mpg123_exit();
  return 0;
}
