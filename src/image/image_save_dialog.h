#pragma once
// The save dialog of the image page (133): the target file, the size (kept, or up to four times
// the picture's on each side, optionally in the picture's proportions; a PNG resizes the
// opacities with the colours) and, for JPG, the quality; "保存" runs the export, "放弃" returns without saving. It lives for one save.
#include <QDialog>

#include "image/rgb_image.h"

class QCheckBox;
class QLineEdit;
class QSlider;

// What the dialog shows for one export mode (an ImageExportMode).
struct ExportModeTexts {
  const char* title;           // the dialog's title
  const char* chooser_title;   // the file chooser's title
  const char* filter;          // the file chooser's filter, in the classic form
  const char* default_name;    // the name the chooser offers
  const char* default_suffix;  // added to a name typed without one
  bool has_quality;            // the quality slider is enabled
};

const ExportModeTexts& export_mode_texts(int mode);

class ImageSaveDialog : public QDialog {
  Q_OBJECT
 public:
  ImageSaveDialog(const DecodedImage& picture, int mode, QWidget* parent);

  // Asks for the target file; a cancelled chooser keeps the path as it was.
  void choose_path();
  // Exports and closes; without a path, says so and stays open.
  void save();

 private:
  QLayout* make_path_row();
  QLayout* make_sliders();
  QLayout* make_check_boxes();
  QLayout* make_buttons();
  void width_moved(int width);
  void height_moved(int height);
  void keep_size_clicked(bool keep);
  void keep_ratio_clicked(bool keep);
  void show_values();

  const DecodedImage& picture_;
  int mode_;
  const ExportModeTexts& texts_;
  QString path_;
  QLineEdit* path_field_;
  QLineEdit* width_field_;
  QLineEdit* height_field_;
  QLineEdit* quality_field_;
  QSlider* width_slider_;
  QSlider* height_slider_;
  QSlider* quality_slider_;
  QCheckBox* keep_size_box_;
  QCheckBox* keep_ratio_box_;
};
