#pragma once
// A list in report view: a header of fixed columns, grid lines, whole-row selection and rows of
// text. The rows live in a model so that lists of many thousand rows stay quick.
#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>
#include <QTableView>

#include <vector>

struct ReportColumn {
  QString title;
  int width;  // pixels
};

struct ReportColours {
  QColor background;       // the list's empty area
  QColor text_background;  // behind the rows' text
  QColor text;
};

// The colours of the tool's lists: the tag list, the tag counts, the image and sound lists.
extern const ReportColours kTagListColours;

class ReportModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  ReportModel(QStringList headers, ReportColours colours, QObject* parent);

  void set_rows(std::vector<QStringList> rows);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  QStringList headers_;
  ReportColours colours_;
  std::vector<QStringList> rows_;
};

class ReportView : public QTableView {
  Q_OBJECT
 public:
  ReportView(const std::vector<ReportColumn>& columns, const ReportColours& colours,
             QWidget* parent);

  // Replaces all rows; each row holds one text per column. Column 0's item data (Qt::UserRole)
  // is the row's number counted from 1.
  void set_rows(std::vector<QStringList> rows);
  void clear_rows() { set_rows({}); }

  int row_count() const { return model_->rowCount(); }
  QString text(int row, int column) const;

 private:
  ReportModel* model_;
};
