/*
 * Paints the normal slider first, then draws a two-pixel highlight bar under the groove from the
 * selection's minimum value to its maximum.
 */
#include "widgets/marked_slider.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

MarkedSlider::MarkedSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

void MarkedSlider::set_selection(int minimum, int maximum) {
  selection_minimum_ = minimum;
  selection_maximum_ = maximum;
  update();
}

void MarkedSlider::paintEvent(QPaintEvent* event) {
  QSlider::paintEvent(event);
  // An empty or inverted selection, including the initial 0..0, draws no bar.
  if (selection_maximum_ <= selection_minimum_) return;
  QStyleOptionSlider option;
  initStyleOption(&option);
  QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
  QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  // The handle centre can travel the groove width minus one handle width. x_of adds half a handle
  // so each mark lines up with where the handle centre sits for that value.
  int span = groove.width() - handle.width();
  auto x_of = [&](int value) {
    return groove.left() + handle.width() / 2 +
           QStyle::sliderPositionFromValue(minimum(), maximum(), value, span);
  };
  QPainter painter(this);
  // The bar covers the two pixel rows directly below the groove.
  painter.fillRect(QRect(QPoint(x_of(selection_minimum_), groove.bottom() + 1),
                         QPoint(x_of(selection_maximum_), groove.bottom() + 2)),
                   palette().color(QPalette::Highlight));
}
