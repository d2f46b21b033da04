// Opening a large compressed movie (about 100 MB inflated, 500,000 tags) against zlib's
// uncompress of the same body alone: the walk should add little on top of inflating.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <filesystem>
#include <random>

#include "platform/paths.h"
#include "swf/reader.h"
#include "swf_writer.h"

namespace {

// 500,000 tags of 200 bytes each give the roughly 100 MB of inflated body the benchmark is sized
// for.
constexpr int kTags = 500000;
constexpr size_t kBodySize = 200;

struct LargeMovie {
  std::filesystem::path path;
  Bytes cws;
  size_t inflated_body = 0;

  LargeMovie() {
    SwfWriter writer(10);
    std::mt19937 random(7);
    Bytes body(kBodySize);
    for (int i = 0; i < kTags; ++i) {
      // Each byte is one of the ten letters plus 0 to 3, drawn from a seeded generator, so every
      // run builds the same movie.
      for (uint8_t& b : body) b = static_cast<uint8_t>("SWFtagbody"[random() % 10] + (random() % 4));
      writer.tag(i % 3 == 0 ? 2 : (i % 3 == 1 ? 26 : 1), body);
    }
    writer.end();
    Bytes plain = writer.fws();
    // The first 8 bytes stay uncompressed in the SWF header, so only the rest counts as inflated
    // body.
    inflated_body = plain.size() - 8;
    cws = writer.cws();
    path = std::filesystem::temp_directory_path() / "bench_large_movie.swf";
    write_file(path, cws);
  }
  ~LargeMovie() { std::filesystem::remove(path); }
};

const LargeMovie& large_movie() {
  // A function-local static is built on the first call, outside any timed loop, and is shared by
  // both benchmarks; its destructor removes the file at exit.
  static LargeMovie movie;
  return movie;
}

void BM_OpenMovie(benchmark::State& state) {
  const LargeMovie& large = large_movie();
  CompressionComponent compression;
  if (bind_compression_component(compression, program_directory()) != 0) {
    state.SkipWithError("raziri.so not found beside the benchmark");
    return;
  }
  for (auto _ : state) {
    SwfMovie movie;
    std::string error;
    open_swf_movie(large.path, movie, compression, error);
    // Any tag count other than kCapacity - 1 marks the run as an error rather than timing a
    // shorter walk.
    if (movie.tags.count() != TagRecordTable::kCapacity - 1) state.SkipWithError("walk incomplete");
    benchmark::DoNotOptimize(movie.tags.records.data());
  }
  // Both benchmarks report throughput over the same inflated body, so their rates compare
  // directly.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(large.inflated_body));
}

void BM_UncompressBodyOnly(benchmark::State& state) {
  const LargeMovie& large = large_movie();
  Bytes out(large.inflated_body);
  for (auto _ : state) {
    uLongf produced = out.size();
    // The compressed stream starts after the 8 header bytes; produced goes in as the buffer
    // capacity and comes out as the bytes written.
    if (uncompress(out.data(), &produced, large.cws.data() + 8, large.cws.size() - 8) != Z_OK)
      state.SkipWithError("uncompress failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(large.inflated_body));
}

BENCHMARK(BM_UncompressBodyOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_OpenMovie)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
