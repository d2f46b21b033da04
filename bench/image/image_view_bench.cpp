// The image page with a large picture: showing it (the JPEG decode through the temporary file and
// the one conversion for the screen) against ImageMagick decoding the same JPEG in the same run,
// and repainting or scrolling its view, which must cost only the pixels in sight.
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "image/bitmap_selection.h"
#include "image/image_export.h"
#include "image/image_page.h"
#include "image/jpeg_codec.h"
#include "platform/paths.h"
#include "swf/compression.h"
#include "swf_writer.h"
#include "widgets/report_view.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kWidth = 4000, kHeight = 3000;

// A movie holding one DefineBitsJPEG2 of a 4000 × 3000 picture, opened, and the same JPEG as a file.
struct LargePicture {
  fs::path jpeg = scratch_directory() / "large.jpg";
  CompressionComponent compression;
  SwfMovie movie;
};

LargePicture& large_picture() {
  static LargePicture large = [] {
    LargePicture l;
    RgbImage picture(kWidth, kHeight);
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        uint8_t* p = picture.row(y) + 3 * x;
        p[0] = static_cast<uint8_t>(x * 255 / kWidth);
        p[1] = static_cast<uint8_t>(y * 255 / kHeight);
        p[2] = static_cast<uint8_t>((x ^ y) & 0xFF);
      }
    jpeg_write_rgb(l.jpeg, unpadded_rgb_rows(picture), kWidth, kHeight, true, 90);
    Bytes body = {1, 0};
    append_bytes(body, read_file(l.jpeg));
    fs::path swf = scratch_directory() / "large.swf";
    write_file(swf, SwfWriter().tag(21, body).end().fws());
    bind_compression_component(l.compression, SORVEX_BIN_DIR);
    std::string error_text;
    if (open_swf_movie(swf, l.movie, l.compression, error_text) != kSwfLoaded) {
      std::fprintf(stderr, "the large movie does not open: %s\n", error_text.c_str());
      std::exit(1);
    }
    return l;
  }();
  return large;
}

// The page showing the large picture in an 800 × 600 window.
ImagePage& shown_page() {
  static ImagePage* page = [] {
    LargePicture& l = large_picture();
    auto* p = new ImagePage(l.movie, l.compression, nullptr);
    p->resize(800, 600);
    p->show();
    p->findChild<ReportView*>("1002")->selectRow(0);
    p->show_selected_picture();
    if (p->picture().width != kWidth) {
      std::fprintf(stderr, "the large picture does not show\n");
      std::exit(1);
    }
    return p;
  }();
  return *page;
}

void BM_ShowLargePicture(benchmark::State& state) {
  ImagePage& page = shown_page();
  for (auto _ : state) page.show_selected_picture();
}

void BM_ImageMagickDecode(benchmark::State& state) {
  std::string command = "convert '" + large_picture().jpeg.string() + "' -depth 8 rgb:/dev/null";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("convert failed");
}

void BM_RepaintView(benchmark::State& state) {
  QWidget* viewport = shown_page().findChild<QScrollArea*>("2000")->viewport();
  for (auto _ : state) benchmark::DoNotOptimize(viewport->grab());
}

// Each step scrolls to another part of the picture and paints it.
void BM_ScrollView(benchmark::State& state) {
  auto* view = shown_page().findChild<QScrollArea*>("2000");
  QScrollBar* horizontal = view->horizontalScrollBar();
  QScrollBar* vertical = view->verticalScrollBar();
  int step = 0;
  for (auto _ : state) {
    ++step;
    horizontal->setValue(step * 397 % (horizontal->maximum() + 1));
    vertical->setValue(step * 211 % (vertical->maximum() + 1));
    benchmark::DoNotOptimize(view->viewport()->grab());
  }
}

}  // namespace

BENCHMARK(BM_ShowLargePicture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageMagickDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RepaintView)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScrollView)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
