/*
 * Starts the graphical tool: it checks for a display, creates the Qt application and accepts at
 * most one file argument. It then binds the compression component and shows the main window. The
 * ToolState lives on run_tool_application's stack for the whole event loop, so it outlasts the
 * window that refers to it. A file named on the command line is opened from the event loop, after
 * the window is shown.
 */
#include "tool/application.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "platform/paths.h"
#include "widgets/message_box.h"

std::unique_ptr<MainWindow> start_main_window(ToolState& state,
                                              const std::filesystem::path& component_directory,
                                              MainWindowOptions options) {
  // A nonzero result means the binding failed, so no window is made.
  if (bind_compression_component(state.compression, component_directory) != 0) return nullptr;
  return std::make_unique<MainWindow>(state, std::move(options));
}

namespace {

bool set(const char* variable) {
  const char* value = std::getenv(variable);
  // An empty value counts as unset, so DISPLAY= behaves like no DISPLAY at all.
  return value && *value;
}

// Without a display Qt would abort; say what works instead.
bool display_available() {
  return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

}  // namespace

int run_tool_application(int argc, char** argv) {
  if (!display_available()) {
    std::fprintf(stderr,
                 "sorvex: no display to show the window on; the commands of sorvex --help work "
                 "without one\n");
    return 1;
  }
  QApplication app(argc, argv);
  app.setApplicationName("sorvex");
  // mid(1) drops the program's own name, leaving only the file arguments.
  QStringList files = app.arguments().mid(1);
  if (files.size() > 1) {
    std::fprintf(stderr, "usage: sorvex [FILE.swf]   (sorvex --help lists the other commands)\n");
    return 1;
  }
  // Installed before the window is made, so that any message raised from here on has a sink.
  install_message_box_sink();

  ToolState state;
  std::unique_ptr<MainWindow> window =
      start_main_window(state, program_directory(), default_main_window_options());
  if (!window) return 1;
  window->show();
  if (!files.isEmpty()) {
    std::error_code ec;
    std::filesystem::path movie =
        std::filesystem::absolute(QFile::encodeName(files.front()).toStdString(), ec);
    // The zero-delay single shot runs the open once the event loop is running, after show. The
    // path is captured by value, and window stays alive until exec returns.
    QTimer::singleShot(0, window.get(), [&window, movie] { window->open_movie(movie); });
  }
  return app.exec();
}
