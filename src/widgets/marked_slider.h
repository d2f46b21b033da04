#pragma once
// A horizontal track bar that marks a selected range of its values under the groove.
#include <QSlider>

class MarkedSlider : public QSlider {
  Q_OBJECT
 public:
  explicit MarkedSlider(QWidget* parent);

  void set_selection(int minimum, int maximum);
  int selection_minimum() const { return selection_minimum_; }
  int selection_maximum() const { return selection_maximum_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int selection_minimum_ = 0;
  int selection_maximum_ = 0;
};
