// Saves pictures of the main window with a movie open: the tag-list tab, the properties tab, the
// image tab showing the movie's JPEG3 picture and its save dialog for JPG, and the audio tab while
// the movie's stream sound plays: window_screenshots MOVIE OUT_DIR. Run it
// under a real display (docs/take-screenshots.sh uses Xvfb).
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QTest>

#include <cstdio>

#include "audio/audio_page.h"
#include "image/image_export.h"
#include "image/image_page.h"
#include "platform/paths.h"
#include "tool/application.h"
#include "widgets/file_dialog.h"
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

// Shows the picture of the first row named `name`.
bool show_last_picture_named(ImagePage& page, const QString& name) {
  auto* list = page.findChild<ReportView*>("1002");
  for (int row = list->row_count() - 1; row >= 0; --row)
    if (list->text(row, 1) == name) {
      list->selectRow(row);
      page.show_selected_picture();
      return page.picture().width > 0;
    }
  return false;
}

// The save dialog for `mode` with a file chosen, pictured and closed again.
bool save_dialog_picture(ImagePage& page, int mode, const QString& path) {
  SaveFileChooser previous = set_save_file_chooser([](QWidget*, const SaveFileRequest& request) {
    return "/home/user/图片/" + request.default_name;
  });
  bool saved = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    dialog->findChild<QPushButton*>("1001")->click();
    QTest::qWait(300);
    saved = dialog->grab().save(path);
    dialog->reject();
  });
  page.save_picture(mode);
  set_save_file_chooser(previous);
  if (!saved) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  return saved;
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
  tabs->setCurrentIndex(2);
  auto* image_page = window->findChild<ImagePage*>("131");
  // The demo's last JPEG3: a photograph fading out from left to right over the view's white.
  if (!show_last_picture_named(*image_page, "DefineBitsJPEG3")) {
    std::fprintf(stderr, "the movie's JPEG3 picture did not show\n");
    return 4;
  }
  if (!save_window(*window, out + "/sorvex-images.png")) return 3;
  if (!save_dialog_picture(*image_page, kExportJpeg, out + "/sorvex-image-save.png")) return 3;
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
