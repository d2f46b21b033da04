// The 8-bit BMP and GIF exports of a 1024 × 1024 photograph against ImageMagick's
// `convert -colors 256` of the same picture, in the same run. Each result's PSNR against the
// original is reported as a counter; ImageMagick's times include starting the program and
// reading the 3 MB BMP, which BM_ImageMagickReadOnly measures alone. The counter cpu_ms is
// the CPU time of each side (this process, or convert as a child process), which a loaded
// machine disturbs less than the wall time.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "image/bitmap_selection.h"
#include "image/image_export.h"
#include "platform/paths.h"
#include "swf/compression.h"

namespace {

namespace fs = std::filesystem;

// The photograph: a 1024 × 768 DefineBitsJPEG whose tables come from the movie opened before
// it, stretched to 1024 × 1024.
struct Photograph {
  DecodedImage image;
  fs::path bmp;  // the same picture as a 24-bit BMP, ImageMagick's input
};

const Photograph& photograph() {
  static Photograph photo = [] {
    Photograph p;
    fs::path corpus = fs::path(SORVEX_CORPUS_DIR) / "swf";
    CompressionComponent compression;
    bind_compression_component(compression, SORVEX_BIN_DIR);
    SwfMovie movie;
    std::string error_text;
    open_swf_movie(corpus / "flagstone__JPEGTables.swf", movie, compression, error_text);
    open_swf_movie(corpus / "flagstone__DefineJPEGImage.swf", movie, compression, error_text);
    if (decode_bitmap_record(movie, 1, compression, jpeg_temp_file_path(), p.image) != kBitmapDecoded) {
      std::fprintf(stderr, "the photograph does not decode\n");
      std::exit(1);
    }
    resize_nearest(p.image, 1024, 1024);
    p.bmp = scratch_directory() / "photograph.bmp";
    write_bmp24(p.image, p.bmp);
    return p;
  }();
  return photo;
}

double psnr_against_photograph(const std::vector<uint8_t>& rgb) {
  const DecodedImage& image = photograph().image;
  if (rgb.size() != static_cast<size_t>(image.width) * image.height * 3) return 0;
  double squared = 0;
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x)
      for (int c = 0; c < 3; ++c) {
        double d = double(rgb[(size_t(y) * image.width + x) * 3 + c]) - image.row(y)[3 * x + 2 - c];
        squared += d * d;
      }
  return 10 * std::log10(255.0 * 255.0 * rgb.size() / squared);
}

// Any picture file as red, green, blue rows, through ImageMagick.
std::vector<uint8_t> rgb_of(const fs::path& file) {
  fs::path raw = file.string() + ".rgb";
  std::string command = "convert '" + file.string() + "' -depth 8 'rgb:" + raw.string() + "'";
  if (std::system(command.c_str()) != 0) return {};
  std::vector<uint8_t> rgb(fs::file_size(raw));
  FILE* in = std::fopen(raw.c_str(), "rb");
  size_t got = std::fread(rgb.data(), 1, rgb.size(), in);
  std::fclose(in);
  rgb.resize(got);
  return rgb;
}

// CPU seconds (user and system) of this process or of its finished children.
double cpu_seconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void count_cpu(benchmark::State& state, int who, double start) {
  state.counters["cpu_ms"] = (cpu_seconds(who) - start) * 1000 / double(state.iterations());
}

void run_export(benchmark::State& state, int mode, const char* name) {
  fs::path out = scratch_directory() / name;
  photograph();
  const double start = cpu_seconds(RUSAGE_SELF);
  for (auto _ : state)
    if (export_image(photograph().image, {.mode = mode, .path = out}) != 0) state.SkipWithError("export failed");
  count_cpu(state, RUSAGE_SELF, start);
  state.counters["psnr_db"] = psnr_against_photograph(rgb_of(out));
}

void run_imagemagick(benchmark::State& state, const char* output) {
  fs::path out = scratch_directory() / output;
  std::string command = "convert '" + photograph().bmp.string() + "' -colors 256 '" +
                        (std::string(output).ends_with(".bmp") ? "BMP3:" : "") + out.string() + "'";
  const double start = cpu_seconds(RUSAGE_CHILDREN);
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("convert failed");
  count_cpu(state, RUSAGE_CHILDREN, start);
  state.counters["psnr_db"] = psnr_against_photograph(rgb_of(out));
}

void BM_Bmp8Export(benchmark::State& state) { run_export(state, kExportBmp8, "ours8.bmp"); }
void BM_GifExport(benchmark::State& state) { run_export(state, kExportGif, "ours.gif"); }
void BM_ImageMagickBmp8(benchmark::State& state) { run_imagemagick(state, "magick8.bmp"); }
void BM_ImageMagickGif(benchmark::State& state) { run_imagemagick(state, "magick.gif"); }

void BM_ImageMagickReadOnly(benchmark::State& state) {
  std::string command = "convert '" + photograph().bmp.string() + "' null:";
  const double start = cpu_seconds(RUSAGE_CHILDREN);
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("convert failed");
  count_cpu(state, RUSAGE_CHILDREN, start);
}

BENCHMARK(BM_Bmp8Export)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageMagickBmp8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GifExport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageMagickGif)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageMagickReadOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
