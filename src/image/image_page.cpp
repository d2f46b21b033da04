/*
 * Builds the image page: a list of the open movie's bitmap records, a scrolling view with a
 * caption, and a row of save buttons. Showing or hiding the page calls refresh, which relists the
 * rows only when the movie's generation number has changed and always disables the save buttons. A
 * click on a row decodes that record into picture_ through decode_bitmap_record, converts it once
 * to a pixmap for the view and enables the buttons when the picture is not empty. Each save button
 * opens an ImageSaveDialog on picture_ for its own export mode.
 */
#include "image/image_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "image/bitmap_selection.h"
#include "image/image_export.h"
#include "image/image_save_dialog.h"
#include "widgets/dialog_units.h"
#include "widgets/image_button.h"
#include "widgets/wait_cursor.h"
#include "widgets/report_view.h"

namespace {

const char* const kNoPictureText = "请选择功能";
constexpr int kEmptyViewSize = 100;  // the view's scroll range before the first picture

// One save button: its object name, label, tooltip, theme icon name with a standard icon to fall
// back on, and the ImageExportMode passed to save_picture.
struct SaveButton {
  const char* id;
  const char* text;
  const char* hint;
  const char* icon;
  QStyle::StandardPixmap fallback;
  int mode;
};

// One button per export, left to right.
const SaveButton kSaveButtons[] = {
    {"1001", "BMP文件", "保存为24位色真彩BMP文件", "image-x-generic", QStyle::SP_FileIcon, kExportBmp24},
    {"1005", "8位BMP", "保存为8位256色BMP文件", "applications-graphics", QStyle::SP_FileDialogListView, kExportBmp8},
    {"1003", "JPG文件", "保存为JPG文件", "camera-photo", QStyle::SP_ComputerIcon, kExportJpeg},
    {"1004", "GIF文件", "保存为GIF文件", "x-office-drawing", QStyle::SP_FileDialogContentsView, kExportGif},
    {"1010", "PNG文件", "保存为PNG文件，保留透明度", "insert-image", QStyle::SP_DriveDVDIcon, kExportPng},
};

// The constructor sums these same widths to size the list, so changing one means changing both.
std::vector<ReportColumn> image_list_columns() { return {{"序号", 40}, {"标记名称", 130}, {"长度", 50}}; }

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

// The picture as the screen draws it, converted once per decode so that painting and scrolling
// only copy what shows; a picture with opacities is drawn over the view's white.
QPixmap picture_pixmap(const DecodedImage& picture) {
  // Without opacities the decoded rows are wrapped where they are, three bytes per pixel in blue,
  // green, red order with the picture's own stride.
  if (!picture.has_alpha()) {
    QImage rows(picture.pixels.data(), picture.width, picture.height,
                static_cast<qsizetype>(picture.stride()), QImage::Format_BGR888);
    return QPixmap::fromImage(rows);
  }
  // With opacities the rows are rebuilt at four bytes per pixel without padding, hence a stride of
  // width × 4. A premultiplied picture gets the premultiplied format, so its colours are not
  // scaled by opacity a second time.
  std::vector<uint8_t> rgba = interleaved_rows(picture, false);
  QImage rows(rgba.data(), picture.width, picture.height, static_cast<qsizetype>(picture.width) * 4,
              picture.premultiplied ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBA8888);
  return QPixmap::fromImage(rows);  // copies the rows
}

}  // namespace

ImagePage::ImagePage(const SwfMovie& movie, const CompressionComponent& compression, QWidget* parent)
    : QWidget(parent), movie_(movie), compression_(compression), temp_file_(jpeg_temp_file_path()) {
  setObjectName("131");
  std::error_code ignored;
  // Removing the temporary JPEG file at start means no earlier file lies at that path. The error
  // code keeps a missing file from throwing.
  std::filesystem::remove(temp_file_, ignored);

  list_ = new ReportView(image_list_columns(), kTagListColours, this);
  list_->setObjectName("1002");
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  // The fixed width fits the three columns, a vertical scroll bar and the frame on both sides.
  // With a 17-pixel scroll bar and a 1-pixel frame, that is 220 + 17 + 2 = 239.
  int list_width = 40 + 130 + 50 + list_->verticalScrollBar()->sizeHint().width() + 2 * list_->frameWidth();
  list_->setFixedWidth(list_width);

  auto* top = new QHBoxLayout;
  top->addWidget(list_);
  top->addWidget(make_picture_frame(), 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(make_save_buttons());

  // Using clicked rather than a selection change means that clicking the row already selected
  // decodes it again and re-enables the save buttons after a tab switch.
  connect(list_, &QAbstractItemView::clicked, this, &ImagePage::show_selected_picture);
}

// Frame 1006 holds the view, with the caption line under it.
QWidget* ImagePage::make_picture_frame() {
  auto* frame = new QFrame(this);
  frame->setObjectName("1006");
  frame->setFrameShape(QFrame::StyledPanel);

  canvas_ = new QLabel;
  canvas_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  canvas_->resize(kEmptyViewSize, kEmptyViewSize);
  view_ = new QScrollArea(frame);
  view_->setObjectName("2000");
  view_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QPalette white = view_->palette();
  white.setColor(QPalette::Window, Qt::white);
  view_->setPalette(white);
  view_->setBackgroundRole(QPalette::Window);
  view_->setWidget(canvas_);

  caption_ = new QLabel(kNoPictureText, frame);
  caption_->setObjectName("1008");
  caption_->setFont(kai_font(11));
  caption_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* layout = new QVBoxLayout(frame);
  layout->addWidget(view_, 1);
  layout->addWidget(caption_);
  return frame;
}

QLayout* ImagePage::make_save_buttons() {
  auto* row = new QHBoxLayout;
  for (const SaveButton& spec : kSaveButtons) {
    auto* button = new ImageButton(theme_icon(spec.icon, spec.fallback), spec.text, spec.hint, this);
    button->setObjectName(spec.id);
    // Only show_picture with a non-empty picture enables the buttons.
    button->setEnabled(false);
    connect(button, &QPushButton::clicked, this, [this, mode = spec.mode] { save_picture(mode); });
    row->addWidget(button);
    save_buttons_.push_back(button);
  }
  row->addStretch(1);
  return row;
}

void ImagePage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refresh();
}

void ImagePage::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  refresh();
}

// The save buttons wait for a row to be clicked again after every switch of tabs.
void ImagePage::refresh() {
  // Because shown_generation_ starts at UINT64_MAX, the first refresh lists the movie. After that,
  // the rows are rebuilt only when the movie's generation differs from the one listed.
  if (shown_generation_ != movie_.generation) list_movie();
  enable_save_buttons(false);
}

// A newly opened movie gets its own rows, and the previous movie's picture goes with it.
void ImagePage::list_movie() {
  shown_generation_ = movie_.generation;
  // record_numbers_ is filled in step with the rows, so a list row index also indexes it; at()
  // throws on a row without an entry.
  record_numbers_.clear();
  std::vector<QStringList> rows;
  for (const ImageListRow& row : image_list_rows(movie_)) {
    record_numbers_.push_back(row.record_number);
    rows.push_back({text(row.number), text(row.name), text(row.length)});
  }
  list_->set_rows(std::move(rows));
  clear_picture();
}

void ImagePage::show_selected_picture() {
  QModelIndexList selected = list_->selectionModel()->selectedRows();
  if (selected.isEmpty()) return;
  // QModelIndex orders by row first, so this picks the topmost selected row.
  int row = std::min_element(selected.begin(), selected.end())->row();
  uint32_t record_number = record_numbers_.at(row);
  int result;
  {
    WaitCursor wait;
    result = decode_bitmap_record(movie_, record_number, compression_, temp_file_, picture_);
  }
  // The record's code is read only after a successful decode, to choose the caption text. Any
  // other result leaves the caption, canvas and buttons unchanged.
  if (result == kBitmapDecoded) show_picture(bitmap_record(movie_, record_number)->code);
}

void ImagePage::show_picture(int code) {
  caption_->setText(text(image_caption_text(code, picture_)));
  enable_save_buttons(!picture_.empty());
  canvas_->setPixmap(picture_pixmap(picture_));
  // The canvas takes the picture's unscaled size, so the scroll area's ranges match the picture.
  canvas_->resize(picture_.width, picture_.height);
}

void ImagePage::clear_picture() {
  // Only list_movie calls this, and refresh disables the save buttons right after, so they are not
  // touched here.
  picture_ = DecodedImage();
  caption_->setText(kNoPictureText);
  canvas_->clear();
  canvas_->resize(kEmptyViewSize, kEmptyViewSize);
}

void ImagePage::enable_save_buttons(bool enabled) {
  for (QPushButton* button : save_buttons_) button->setEnabled(enabled);
}

void ImagePage::save_picture(int mode) {
  // The dialog holds a reference to picture_ and is destroyed when exec returns.
  ImageSaveDialog dialog(picture_, mode, this);
  dialog.exec();
}
