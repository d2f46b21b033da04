// Saves pictures of the main window with a movie open, on the tag-list tab and on the properties
// tab: window_screenshots MOVIE OUT_DIR. Run it under a real display (docs/take-screenshots.sh
// uses Xvfb).
#include <QApplication>
#include <QFile>
#include <QTabWidget>
#include <QTest>

#include <cstdio>

#include "platform/paths.h"
#include "tool/application.h"

namespace {

bool save_window(MainWindow& window, const QString& path) {
  QTest::qWait(300);
  if (window.grab().save(path)) return true;
  std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  return false;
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
  return 0;
}
