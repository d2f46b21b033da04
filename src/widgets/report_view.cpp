/*
 * Pairs a read-only table model of string rows with a table view set up as a report list. The view
 * builds the model from the column titles, owns it as a Qt child and forwards set_rows and text
 * lookups to it. The model returns display text, a row number counted from 1 in column 0's user
 * role, and the same background and text colours for every cell.
 */
#include "widgets/report_view.h"

#include <QHeaderView>

#include <utility>

// Given in ReportColours field order: background, text background, then text.
const ReportColours kTagListColours = {QColor(0x20, 0x84, 0xA4), QColor(0x81, 0x20, 0x81),
                                       QColor(0xA4, 0xFF, 0xFF)};

ReportModel::ReportModel(QStringList headers, ReportColours colours, QObject* parent)
    : QAbstractTableModel(parent), headers_(std::move(headers)), colours_(colours) {}

void ReportModel::set_rows(std::vector<QStringList> rows) {
  // Swapping the rows inside a model reset makes attached views drop their indexes and reread the
  // counts, so no view keeps an index into the old vector.
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

int ReportModel::rowCount(const QModelIndex& parent) const {
  // A flat table: any valid parent has no children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ReportModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant ReportModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  switch (role) {
    // QStringList::value gives an empty string for a column past the row's end, so a short row
    // shows blank cells instead of reading out of range.
    case Qt::DisplayRole: return rows_[index.row()].value(index.column());
    // Row 0 gives 1 and row 4 gives 5; other columns have no user data.
    case Qt::UserRole: return index.column() == 0 ? QVariant(index.row() + 1) : QVariant();
    case Qt::BackgroundRole: return colours_.text_background;
    case Qt::ForegroundRole: return colours_.text;
    default: return {};
  }
}

QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only horizontal sections give text, since the vertical header is hidden.
  if (orientation != Qt::Horizontal) return {};
  if (role == Qt::DisplayRole) return headers_.value(section);
  if (role == Qt::TextAlignmentRole) return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
  return {};
}

ReportView::ReportView(const std::vector<ReportColumn>& columns, const ReportColours& colours,
                       QWidget* parent)
    : QTableView(parent) {
  QStringList headers;
  for (const ReportColumn& column : columns) headers << column.title;
  // The view is the model's parent, so the model is deleted along with the view.
  model_ = new ReportModel(headers, colours, this);
  setModel(model_);

  setShowGrid(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Rows have a fixed height of one text line plus four pixels.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(false);
  // Widths are applied by index, so the title and the width of a column share the same position in
  // columns.
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) setColumnWidth(i, columns[i].width);

  QPalette colours_palette = palette();
  // Base colours the view's area outside the rows; the cells themselves take text_background from
  // the model.
  colours_palette.setColor(QPalette::Base, colours.background);
  setPalette(colours_palette);
}

void ReportView::set_rows(std::vector<QStringList> rows) { model_->set_rows(std::move(rows)); }

QString ReportView::text(int row, int column) const {
  return model_->data(model_->index(row, column), Qt::DisplayRole).toString();
}
