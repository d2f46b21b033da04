/*
 * Runs the open command and shows its outcome. A file dialog supplies a path, open_swf_movie
 * replaces the shared movie, and the page then shows either the path with one row per record or
 * the no-movie text. Message boxes appear only after the wait cursor is gone: a failed read
 * reports the system's error text, and an open that records nothing reports empty_open_text. Only
 * an open with records moves the dialog folder and emits movie_opened.
 */
#include "swf/tag_list_page.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/messages.h"
#include "swf/open_messages.h"
#include "swf/tag_rows.h"
#include "widgets/dialog_units.h"
#include "widgets/file_dialog.h"
#include "widgets/image_button.h"
#include "widgets/wait_cursor.h"

namespace {

const char* const kNoMovieText = "尚未打开SWF文件。请点击“选择”按钮打开一个SWF文件。";

std::vector<ReportColumn> tag_list_columns() {
  return {{"序号", 60}, {"标记类型", 80}, {"标记名称", 120}, {"标记长度", 80}, {"标记号", 280}};
}

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

std::vector<QStringList> list_rows(const SwfMovie& movie) {
  std::vector<QStringList> rows;
  std::vector<TagListRow> tag_rows = tag_list_rows(movie);
  rows.reserve(tag_rows.size());
  for (const TagListRow& row : tag_rows)
    rows.push_back({text(row.number), text(row.code), text(row.name), text(row.length), text(row.marker)});
  return rows;
}

}  // namespace

TagListPage::TagListPage(SwfMovie& movie, const CompressionComponent& compression, QWidget* parent)
    : QWidget(parent), movie_(movie), compression_(compression) {
  setObjectName("129");
  open_button_ = new ImageButton(theme_icon("document-open", QStyle::SP_DialogOpenButton), "选择",
                                 "选择SWF文件", this);
  open_button_->setObjectName("1001");
  status_line_ = new QLabel(kNoMovieText, this);
  status_line_->setObjectName("1003");
  status_line_->setFont(kai_font(11));
  status_line_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  status_line_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  tag_list_ = new ReportView(tag_list_columns(), kTagListColours, this);
  tag_list_->setObjectName("1002");

  auto* top = new QHBoxLayout;
  top->addWidget(open_button_);
  top->addWidget(status_line_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(tag_list_, 1);

  connect(open_button_, &QPushButton::clicked, this, &TagListPage::open_command);
}

void TagListPage::open_command() {
  QString path = choose_open_file(this, {"选择SWF文件", "SWF File (*.SWF)|*.SWF|All files (*.*)|*.*||",
                                         QFile::decodeName(dialog_folder_.c_str())});
  // encodeName here and decodeName in show_movie use the same local file-name encoding, so the
  // status line shows the chosen text.
  if (!path.isEmpty()) open_movie(QFile::encodeName(path).toStdString());
}

void TagListPage::open_movie(const std::filesystem::path& path) {
  std::string error_text;
  int result;
  {
    // The scope ends the wait cursor before any message box. The page is redrawn even on failure
    // because open_swf_movie has already cleared the records, so old rows would no longer match
    // the movie.
    WaitCursor wait;
    result = open_swf_movie(path, movie_, compression_, error_text);
    if (movie_.tags.count() != 0) show_movie(path);
    else show_no_movie();
  }
  if (result == kSwfUnreadable) {
    show_message(error_text, {}, MessageIcon::Error);
  } else if (movie_.tags.count() == 0) {
    show_message(empty_open_text(path, result), {}, MessageIcon::Warning);
  } else {
    std::error_code ec;
    // With an error code, absolute does not throw; on failure it yields an empty path, whose
    // parent is empty too.
    dialog_folder_ = std::filesystem::absolute(path, ec).parent_path();
    emit movie_opened();
  }
}

void TagListPage::show_movie(const std::filesystem::path& path) {
  QString shown_path = QFile::decodeName(path.c_str());
  status_line_->setText(shown_path);
  status_line_->setToolTip(shown_path);
  tag_list_->set_rows(list_rows(movie_));
}

void TagListPage::show_no_movie() {
  status_line_->setText(kNoMovieText);
  status_line_->setToolTip({});
  tag_list_->clear_rows();
}
