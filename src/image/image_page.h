#pragma once
// The image page (131, tab "图片提取"): the bitmap records of the open movie, the picture of the
// row the user clicks, and one save button per export format, each opening the save dialog.
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "image/rgb_image.h"
#include "swf/compression.h"
#include "swf/reader.h"

class QLabel;
class QPushButton;
class QScrollArea;
class ReportView;

class ImagePage : public QWidget {
  Q_OBJECT
 public:
  ImagePage(const SwfMovie& movie, const CompressionComponent& compression, QWidget* parent);

  // Decodes the bitmap of the first selected row and shows it; without a selection nothing
  // happens, and a failed decode (its message shown) leaves the page as it was.
  void show_selected_picture();

  // Opens the save dialog for `mode` (an ImageExportMode) on the current picture.
  void save_picture(int mode);

  const DecodedImage& picture() const { return picture_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* make_picture_frame();
  QLayout* make_save_buttons();
  void refresh();
  void list_movie();
  void show_picture(int code);
  void clear_picture();
  void enable_save_buttons(bool enabled);

  const SwfMovie& movie_;
  const CompressionComponent& compression_;
  uint64_t shown_generation_ = UINT64_MAX;  // no movie listed yet
  std::vector<uint32_t> record_numbers_;    // the record shown in each row
  std::filesystem::path temp_file_;
  DecodedImage picture_;
  ReportView* list_;
  QScrollArea* view_;
  QLabel* canvas_;   // the picture, unscaled, inside the view
  QLabel* caption_;
  std::vector<QPushButton*> save_buttons_;
};
