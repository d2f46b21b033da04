#pragma once
// The tool's main window (dialog 102): the tab control with the four pages and the five buttons
// along the bottom (Exit, Contact, Support, Help, About). Its context menu stands in for the
// system menu and offers the program's about box.
#include <QWidget>

#include <filesystem>

#include "tool/maker_links.h"
#include "tool/tool_state.h"

class HelpWindow;
class PropertiesPage;
class QTabWidget;
class TagListPage;

struct MainWindowOptions {
  MakerLinks maker = built_in_maker_links();
  std::filesystem::path help_file;  // the help page, normally next to the program
  // Where the folder of the last movie opened is kept between runs; empty keeps nothing.
  std::filesystem::path settings_file;
};

MainWindowOptions default_main_window_options();

class MainWindow : public QWidget {
  Q_OBJECT
 public:
  // `state` must already hold the bound compression component and must outlive the window.
  MainWindow(ToolState& state, MainWindowOptions options, QWidget* parent = nullptr);

  // Shows the first tab and opens `path` there, as the "选择" button would.
  void open_movie(const std::filesystem::path& path);

  // Stops a running job, opens the maker's product page when a movie has been opened and the web
  // address is set, and closes the window.
  void exit_tool();
  void show_help();
  void show_program_about();
  void show_product_about();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // A movie dropped on the window opens as the "选择" button would open it.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void add_menu();
  void add_pages();
  void add_buttons();
  void stop_running_job();
  void restore_movie_folder();
  void remember_movie_folder();

  ToolState& state_;
  MainWindowOptions options_;
  QTabWidget* tabs_;
  TagListPage* tag_list_page_;
  PropertiesPage* properties_page_;
  HelpWindow* help_window_ = nullptr;
};
