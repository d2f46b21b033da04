// Saves pictures of the main window with a movie open: the tag-list tab, the properties tab and
// the audio tab while the movie's stream sound plays: window_screenshots MOVIE OUT_DIR. Run it
// under a real display (docs/take-screenshots.sh uses Xvfb).
#include <QApplication>
#include <QFile>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <cstdio>

#include "audio/audio_page.h"
#include "platform/paths.h"
#include "tool/application.h"
#include "widgets/report_view.h"

namespace {

bool save_window(MainWindow& window, const QString& path) {
  QTest::qWait(300);
  if (window.grab().save(path)) return true;
  std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  return false;
}

// Plays the last stream block's row (the whole stream) until the oscilloscope is drawn and a
// fifth of the tune has played.
bool play_stream_sound(AudioPage& page) {
  auto* list = page.findChild<ReportView*>("1002");
  int row = list->row_count() - 1;
  while (row >= 0 && list->text(row, 1) != "SoundStreamBlock") --row;
  if (row < 0) return false;
  page.select_row(row);
  page.play();
  auto* display = page.findChild<AudioDisplay*>("1024");
  auto* progress = page.findChild<QSlider*>("1013");
  return QTest::qWaitFor(
      [&] { return display->shows_levels() && progress->value() > progress->maximum() / 5; }, 10000);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: window_screenshots MOVIE OUT_DIR\n");
    return 1;
  }
  ToolState state;
  std::unique_ptr<MainWindow> window =
      start_main_window(state, program_directory(), default_main_window_options());
  if (!window) return 2;
  window->show();
  window->open_movie(QFile::encodeName(argv[1]).toStdString());
  QString out = QFile::decodeName(argv[2]);
  auto* tabs = window->findChild<QTabWidget*>("1000");
  if (!save_window(*window, out + "/sorvex-tags.png")) return 3;
  tabs->setCurrentIndex(1);
  if (!save_window(*window, out + "/sorvex-properties.png")) return 3;
  tabs->setCurrentIndex(3);
  auto* audio_page = window->findChild<AudioPage*>("132");
  if (!play_stream_sound(*audio_page)) {
    std::fprintf(stderr, "the movie's stream sound did not play\n");
    return 4;
  }
  if (!save_window(*window, out + "/sorvex-audio.png")) return 3;
  audio_page->stop_job();
  return 0;
}
