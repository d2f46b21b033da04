/*
 * Builds a page of read-only header fields and a tag-count table for the shared SwfMovie, and
 * fills them only when needed. The constructor lays out both groups once, keying each line edit by
 * the control id that property_fields gives. refresh runs on show and hide events and refills the
 * page only when the movie's generation differs from the one last shown. A movie with fewer than
 * two records clears every field and the table.
 */
#include "swf/properties_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "swf/tag_list_page.h"
#include "swf/tag_rows.h"
#include "widgets/report_view.h"

namespace {

std::vector<ReportColumn> count_columns() {
  return {{"序号", 60}, {"标记类型", 80}, {"标记名称", 120}, {"标记数量", 80}};
}

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

constexpr int kFieldsPerRow = 2;

}  // namespace

PropertiesPage::PropertiesPage(const SwfMovie& movie, QWidget* parent)
    : QWidget(parent), movie_(movie) {
  setObjectName("130");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(make_properties_group());
  layout->addWidget(make_counts_group(), 1);
}

// The fields and their labels are those property_fields gives, in its order.
QWidget* PropertiesPage::make_properties_group() {
  auto* group = new QGroupBox("属性", this);
  auto* grid = new QGridLayout(group);
  int index = 0;
  // A default movie is read only for ids and labels; show_values looks each id up with at(), so
  // both calls must yield the same ids.
  for (const PropertyField& field : property_fields(SwfMovie{})) {
    auto* label = new QLabel(text(field.label), group);
    label->setAutoFillBackground(true);
    label->setBackgroundRole(QPalette::Button);
    auto* edit = new QLineEdit(group);
    edit->setObjectName(QString::number(field.id));
    edit->setReadOnly(true);
    label->setBuddy(edit);
    // Two fields per row, each using a label column and an edit column: index 3 lands in row 1,
    // columns 2 and 3.
    int row = index / kFieldsPerRow;
    int column = (index % kFieldsPerRow) * 2;
    grid->addWidget(label, row, column);
    grid->addWidget(edit, row, column + 1);
    fields_[field.id] = edit;
    ++index;
  }
  return group;
}

QWidget* PropertiesPage::make_counts_group() {
  auto* group = new QGroupBox("标记数量", this);
  count_list_ = new ReportView(count_columns(), kTagListColours, group);
  count_list_->setObjectName("1002");
  auto* layout = new QVBoxLayout(group);
  layout->addWidget(count_list_);
  return group;
}

void PropertiesPage::refresh() {
  // shown_generation_ starts empty, so the first call always fills the page, even at generation 0.
  if (shown_generation_ == movie_.generation) return;
  shown_generation_ = movie_.generation;
  if (movie_.tags.count() < 2) show_nothing();
  else show_values();
}

void PropertiesPage::show_values() {
  for (const PropertyField& field : property_fields(movie_)) fields_.at(field.id)->setText(text(field.value));
  std::vector<QStringList> rows;
  for (const TagCountRow& row : tag_count_rows(movie_.tags))
    rows.push_back({text(row.number), text(row.code), text(row.name), text(row.count)});
  count_list_->set_rows(std::move(rows));
}

void PropertiesPage::show_nothing() {
  for (auto& [id, edit] : fields_) edit->clear();
  count_list_->clear_rows();
}

void PropertiesPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refresh();
}

void PropertiesPage::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  refresh();
}
