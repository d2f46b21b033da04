#pragma once
// The file and tag-list page: the button that opens a movie, the path of the open movie and one
// row per recorded tag.
#include <QWidget>

#include <filesystem>

#include "swf/reader.h"
#include "widgets/report_view.h"

class QLabel;
class QPushButton;

class TagListPage : public QWidget {
  Q_OBJECT
 public:
  TagListPage(SwfMovie& movie, const CompressionComponent& compression, QWidget* parent);

  // Asks for a file and opens it; a cancelled dialog leaves everything as it is.
  void open_command();

  // Opens `path` into the movie and shows it. A file that cannot be read, or that leaves no
  // records, is reported in a message box and leaves the page empty: the page always shows the
  // movie that is open.
  void open_movie(const std::filesystem::path& path);

  // The folder the open dialog starts in; every movie opened moves it to that movie's folder.
  void set_dialog_folder(const std::filesystem::path& folder) { dialog_folder_ = folder; }
  const std::filesystem::path& dialog_folder() const { return dialog_folder_; }

 signals:
  // A movie with records has been opened and is shown.
  void movie_opened();

 private:
  void show_movie(const std::filesystem::path& path);
  void show_no_movie();

  SwfMovie& movie_;
  const CompressionComponent& compression_;
  QPushButton* open_button_;
  QLabel* status_line_;
  ReportView* tag_list_;
  std::filesystem::path dialog_folder_;
};
