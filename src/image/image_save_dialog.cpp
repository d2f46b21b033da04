/*
 * Gathers the settings for one export in a modal dialog: a target path, a width and height, and a
 * JPEG quality, with texts taken from export_mode_texts for the dialog's mode. The sliders hold
 * the values, and the read-only fields only mirror them through show_values, which every change
 * ends with. While the ratio box is checked, moving one size slider sets the other through
 * proportional, with that slider's signals blocked. Save packs the path, the size box and the
 * sliders into an ImageExportRequest, runs export_image and closes the dialog.
 */
#include "image/image_save_dialog.h"

#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

#include "image/image_export.h"
#include "platform/messages.h"
#include "widgets/dialog_units.h"
#include "widgets/file_dialog.h"
#include "widgets/image_button.h"
#include "widgets/wait_cursor.h"

namespace {

// Each row covers the modes from first_mode to last_mode, both included.
struct ExportModeRow {
  int first_mode, last_mode;
  ExportModeTexts texts;
};

// The first row whose range holds the mode; the last row takes every mode the others leave.
const ExportModeRow kExportModes[] = {
    {kExportBmp24, kExportJpeg - 1,
     {"保存为BMP文件", "BMP 文件保存选择", "BMP File (*.BMP)|*.BMP|All files (*.*)|*.*||", "a.BMP", "BMP", false}},
    {kExportJpeg, kExportJpeg,
     {"保存为JPG文件", "JPG 文件保存选择", "JPG File (*.JPG)|*.JPG|All files (*.*)|*.*||", "a.JPG", "JPG", true}},
    {kExportPng, kExportPng,
     {"保存为PNG文件", "PNG 文件保存选择", "PNG File (*.PNG)|*.PNG|All files (*.*)|*.*||", "a.PNG", "PNG", false}},
    {INT_MIN, INT_MAX,
     {"保存为GIF文件", "GIF 文件保存选择", "GIF File (*.GIF)|*.GIF|All files (*.*)|*.*||", "a.GIF", "GIF", false}},
};

constexpr int kDefaultQuality = 80;

const QColor kLabelColour(0x00, 0x40, 0x80);
const QColor kCheckBoxColour(0x81, 0x20, 0x81);

// Sets the WindowText colour, which labels and check boxes draw their text with. Returning the
// widget lets it be created inline.
template <class Widget>
Widget* coloured(Widget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  widget->setPalette(palette);
  return widget;
}

QLineEdit* read_only_field(const char* id, QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(id);
  field->setReadOnly(true);
  return field;
}

QSlider* slider(const char* id, QWidget* parent) {
  auto* slider = new QSlider(Qt::Horizontal, parent);
  slider->setObjectName(id);
  return slider;
}

// Blocking signals keeps width_moved and height_moved from calling each other. With a 3 × 2
// picture, width 4 gives height 4 × 2 / 3 = 2, and the height handler would then reset the width
// to 2 × 3 / 2 = 3. setValue also clamps to the slider's range.
void move_slider(QSlider* slider, int position) {
  QSignalBlocker quiet(slider);
  slider->setValue(position);
}

// side × other / this, in 64 bits: four times a 65535-pixel side times another overflows 32.
int proportional(int side, int32_t other, int32_t this_side) {
  return static_cast<int>(int64_t{side} * other / std::max(this_side, 1));
}

}  // namespace

// Mode 5 falls in the first row and gets the BMP texts, and 40 gets the PNG texts. Mode 30 matches
// none of the first three rows, so it reaches the last one, whose full int range means find_if
// never returns the end.
const ExportModeTexts& export_mode_texts(int mode) {
  return std::find_if(std::begin(kExportModes), std::end(kExportModes),
                      [mode](const ExportModeRow& row) {
                        return mode >= row.first_mode && mode <= row.last_mode;
                      })
      ->texts;
}

ImageSaveDialog::ImageSaveDialog(const DecodedImage& picture, int mode, QWidget* parent)
    : QDialog(parent), picture_(picture), mode_(mode), texts_(export_mode_texts(mode)) {
  setObjectName("133");
  setWindowTitle(texts_.title);
  setFont(song_font(9));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(make_path_row());
  layout->addLayout(make_sliders());
  layout->addLayout(make_check_boxes());
  layout->addLayout(make_buttons());
  setMinimumWidth(DialogUnits(font()).x(260));
  // show_values runs last because it reads every field and slider built above.
  show_values();
}

QLayout* ImageSaveDialog::make_path_row() {
  path_field_ = read_only_field("1004", this);
  auto* choose = new ImageButton(theme_icon("document-open", QStyle::SP_DirOpenIcon), "选择",
                                 "选择保存的图形文件名称", this);
  choose->setObjectName("1001");
  connect(choose, &QPushButton::clicked, this, &ImageSaveDialog::choose_path);
  auto* row = new QHBoxLayout;
  row->addWidget(coloured(new QLabel("保存文件", this), kLabelColour));
  row->addWidget(path_field_, 1);
  row->addWidget(choose);
  return row;
}

// Width and height from 1 to four times the picture's, at the picture's size; the quality from
// 1 to 100 at 80, for JPG only.
QLayout* ImageSaveDialog::make_sliders() {
  width_field_ = read_only_field("1005", this);
  height_field_ = read_only_field("1006", this);
  quality_field_ = read_only_field("1008", this);
  width_slider_ = slider("1009", this);
  height_slider_ = slider("1010", this);
  quality_slider_ = slider("1011", this);
  // The range is set before the value, since a new slider's default range of 0 to 99 would clamp a
  // larger size. The max keeps the range valid for an empty picture, whose value of 0 then clamps
  // to 1.
  width_slider_->setRange(1, std::max(1, kMaxResizeFactor * picture_.width));
  width_slider_->setValue(picture_.width);
  height_slider_->setRange(1, std::max(1, kMaxResizeFactor * picture_.height));
  height_slider_->setValue(picture_.height);
  quality_slider_->setRange(1, 100);
  quality_slider_->setValue(kDefaultQuality);
  // The quality slider is disabled for the other formats, yet its value still goes into the
  // request, where only JPEG uses it.
  quality_slider_->setEnabled(texts_.has_quality);

  auto* grid = new QGridLayout;
  const struct {
    const char* label;
    QLineEdit* field;
    QSlider* slider;
  } rows[] = {{"宽度", width_field_, width_slider_},
              {"高度", height_field_, height_slider_},
              {"压缩比", quality_field_, quality_slider_}};
  // Seven digits fit the largest width: four times a 65535-pixel side is 262140.
  int field_width = QFontMetrics(font()).horizontalAdvance("0000000");
  for (int i = 0; i < 3; ++i) {
    grid->addWidget(coloured(new QLabel(rows[i].label, this), kLabelColour), i, 0);
    rows[i].field->setFixedWidth(field_width);
    grid->addWidget(rows[i].field, i, 1);
    grid->addWidget(rows[i].slider, i, 2);
  }
  grid->setColumnStretch(2, 1);

  connect(width_slider_, &QSlider::valueChanged, this, &ImageSaveDialog::width_moved);
  connect(height_slider_, &QSlider::valueChanged, this, &ImageSaveDialog::height_moved);
  connect(quality_slider_, &QSlider::valueChanged, this, &ImageSaveDialog::show_values);
  return grid;
}

QLayout* ImageSaveDialog::make_check_boxes() {
  keep_size_box_ = coloured(new QCheckBox("保持原尺寸", this), kCheckBoxColour);
  keep_size_box_->setObjectName("1014");
  keep_ratio_box_ = coloured(new QCheckBox("保持原尺寸宽高比例", this), kCheckBoxColour);
  keep_ratio_box_->setObjectName("1015");
  connect(keep_size_box_, &QCheckBox::clicked, this, &ImageSaveDialog::keep_size_clicked);
  connect(keep_ratio_box_, &QCheckBox::clicked, this, &ImageSaveDialog::keep_ratio_clicked);
  auto* row = new QHBoxLayout;
  row->addWidget(keep_size_box_);
  row->addWidget(keep_ratio_box_);
  row->addStretch(1);
  return row;
}

QLayout* ImageSaveDialog::make_buttons() {
  auto* save = new ImageButton(theme_icon("document-save", QStyle::SP_DialogSaveButton), "保存",
                               "导出并保存图形文件", this);
  save->setObjectName("1003");
  save->setDefault(true);
  auto* cancel = new ImageButton(theme_icon("dialog-cancel", QStyle::SP_DialogCancelButton),
                                 "放弃", "放弃并返回", this);
  cancel->setObjectName("1007");
  connect(save, &QPushButton::clicked, this, &ImageSaveDialog::save);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(save);
  row->addWidget(cancel);
  return row;
}

// The height follows only while the ratio box is checked; otherwise the two sides move
// independently.
void ImageSaveDialog::width_moved(int width) {
  if (keep_ratio_box_->isChecked())
    move_slider(height_slider_, proportional(width, picture_.height, picture_.width));
  show_values();
}

void ImageSaveDialog::height_moved(int height) {
  if (keep_ratio_box_->isChecked())
    move_slider(width_slider_, proportional(height, picture_.width, picture_.height));
  show_values();
}

// Checking or unchecking, both sliders return to the picture's size. Checking also disables them,
// and the request then carries keep_original_size.
void ImageSaveDialog::keep_size_clicked(bool keep) {
  width_slider_->setEnabled(!keep);
  height_slider_->setEnabled(!keep);
  move_slider(width_slider_, picture_.width);
  move_slider(height_slider_, picture_.height);
  show_values();
}

void ImageSaveDialog::keep_ratio_clicked(bool keep) {
  // Unchecking leaves both sizes as they are. Checking lets the width govern, snapping the height
  // to its proportion.
  if (!keep) return;
  move_slider(height_slider_, proportional(width_slider_->value(), picture_.height, picture_.width));
  show_values();
}

// The fields show what a save would use: a slider stops at its ends, so a proportional side
// below 1 is saved as 1 and shown so.
void ImageSaveDialog::show_values() {
  path_field_->setText(path_);
  path_field_->setToolTip(path_);
  width_field_->setText(QString::number(width_slider_->value()));
  height_field_->setText(QString::number(height_slider_->value()));
  quality_field_->setText(QString::number(quality_slider_->value()));
}

void ImageSaveDialog::choose_path() {
  QString path = choose_save_file(
      this, {texts_.chooser_title, texts_.filter, texts_.default_name, texts_.default_suffix});
  if (path.isEmpty()) return;
  path_ = path;
  show_values();
}

void ImageSaveDialog::save() {
  if (path_.isEmpty()) {
    show_message("请选择保存的文件名称", "文件保存", MessageIcon::Warning);
    return;
  }
  // QFile::encodeName converts the path to the local file-name encoding before it becomes a
  // filesystem path. Width and height are sent even when the size is kept, leaving that choice to
  // export_image.
  ImageExportRequest request{.mode = mode_,
                             .path = QFile::encodeName(path_).toStdString(),
                             .keep_original_size = keep_size_box_->isChecked(),
                             .width = width_slider_->value(),
                             .height = height_slider_->value(),
                             .quality = quality_slider_->value()};
  {
    WaitCursor wait;
    // On failure, export_image has already shown its own message; the dialog is accepted in both
    // cases, after the wait cursor is gone.
    export_image(picture_, request);
  }
  accept();
}
