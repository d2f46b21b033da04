#pragma once
// The properties page: the open movie's header values and, for every named tag code, how many
// tags of that code the movie holds. It refreshes itself when it is shown or hidden and a
// different movie has been opened since it last filled itself.
#include <QWidget>

#include <cstdint>
#include <map>
#include <optional>

#include "swf/reader.h"

class QLineEdit;
class ReportView;

class PropertiesPage : public QWidget {
  Q_OBJECT
 public:
  PropertiesPage(const SwfMovie& movie, QWidget* parent);

  // Shows the movie's values unless they are already shown; a movie with fewer than two records
  // leaves the page empty.
  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QWidget* make_properties_group();
  QWidget* make_counts_group();
  void show_values();
  void show_nothing();

  const SwfMovie& movie_;
  std::optional<uint64_t> shown_generation_;
  std::map<int, QLineEdit*> fields_;  // by control id
  ReportView* count_list_;
};
