/*
 * Paints the lyric panel in one of three modes, chosen by whichever show_ call came last: a title
 * over a vertical gradient, three lyric lines over a background picked by style, or two waveform
 * traces over a grid. set_colours and the show_ setters only store their input and call update(),
 * so all drawing happens later in paintEvent from the stored members. show_waveform reduces the
 * incoming samples at once to one averaged value per pixel column, so painting needs no raw
 * samples. The widget's width at that moment sets how many columns there are.
 */
#include "player/lyric_view.h"

#include <QPainter>
#include <QPolygon>

#include <numeric>

#include "widgets/dialog_units.h"

namespace {

QColor qcolor(Rgb rgb) { return QColor(rgb.r, rgb.g, rgb.b); }

// Bands of 4 rows: each ends at a positive multiple of 4 and at the last row.
void paint_vertical_gradient(QPainter& painter, int scheme, int width, int height) {
  // Each band is filled in the colour for its last row. With height 10 the bands are rows 0 to 4,
  // 5 to 8 and 9. With a height of 1 or less the loop never runs and nothing is painted.
  int start = 0;
  for (int y = 1; y < height; ++y) {
    if (y % 4 != 0 && y != height - 1) continue;
    painter.fillRect(0, start, width, y - start + 1, qcolor(vertical_gradient_colour(scheme, y, height)));
    start = y + 1;
  }
}

void paint_raised_frame(QPainter& painter, Rgb base, int width, int height) {
  Rgb fill = darken(base, 96);
  painter.fillRect(0, 0, width, height, qcolor(fill));
  // The bevel over the darkened base has a lighter line on the top and left edges, a darker line
  // just inside the bottom and right, and black on the outermost bottom and right.
  QColor light = qcolor(fill).lighter(140), shade = qcolor(fill).darker(140);
  painter.setPen(light);
  painter.drawLine(0, 0, width - 1, 0);
  painter.drawLine(0, 0, 0, height - 1);
  painter.setPen(shade);
  painter.drawLine(1, height - 2, width - 2, height - 2);
  painter.drawLine(width - 2, 1, width - 2, height - 2);
  painter.setPen(Qt::black);
  painter.drawLine(0, height - 1, width - 1, height - 1);
  painter.drawLine(width - 1, 0, width - 1, height - 1);
}

std::vector<int> column_values(const std::vector<std::uint8_t>& samples, int columns) {
  // Each column averages per_column consecutive samples, and samples past columns * per_column are
  // dropped: 1000 samples over 300 columns gives 3 per column and uses the first 900. The caller
  // must pass at least as many samples as columns, or per_column is 0.
  int per_column = static_cast<int>(samples.size()) / columns;
  std::vector<int> values(columns);
  for (int c = 0; c < columns; ++c) {
    auto first = samples.begin() + c * per_column;
    values[c] = std::accumulate(first, first + per_column, 0) / per_column;
  }
  return values;
}

}  // namespace

LyricView::LyricView(QWidget* parent) : QWidget(parent) {
  setObjectName("1001");
  setFont(hei_font());
}

void LyricView::set_colours(int scheme, const SchemeColours& colours) {
  scheme_ = scheme;
  colours_ = colours;
  update();
}

void LyricView::show_title(const QString& title) {
  title_ = title;
  content_ = Content::Title;
  update();
}

void LyricView::show_lyric_frame(const LyricFrame& frame, int style) {
  frame_ = frame;
  style_ = style;
  content_ = Content::Lyrics;
  update();
}

void LyricView::show_waveform(const WaveformSnapshot& waveform) {
  content_ = Content::Waveform;
  int columns = width();
  // The width check keeps per_column at least 1 for the first series. If it fails, the content
  // still switches to the waveform and the previously stored columns are repainted.
  if (columns > 0 && static_cast<int>(waveform.first.size()) >= columns) {
    columns_[0] = column_values(waveform.first, columns);
    columns_[1] = column_values(waveform.second, columns);
  }
  update();
}

void LyricView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  switch (content_) {
    case Content::Title:
      paint_vertical_gradient(painter, scheme_, width(), height());
      painter.setPen(qcolor(colours_.text));
      // The text box starts 10 pixels in and 3 down and wraps at the widget's right edge.
      painter.drawText(QRect(10, 3, width() - 10, height() - 3), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                       title_);
      break;
    case Content::Lyrics:
      paint_lyric_background(painter);
      paint_lyric_lines(painter);
      break;
    case Content::Waveform:
      paint_waveform(painter);
      break;
  }
}

void LyricView::paint_lyric_background(QPainter& painter) {
  int w = width(), h = height();
  QColor grid = qcolor(darken(colours_.base, 112));
  // Only style_ modulo 3 picks the background. Styles 0, 3 and 6 share the gradient, 1, 4 and 7
  // the raised frame with a 16-pixel grid, and the rest the black panel with an 8-pixel grid.
  switch (style_ % 3) {
    case 0:
      paint_vertical_gradient(painter, scheme_, w, h);
      break;
    case 1:
      paint_raised_frame(painter, colours_.base, w, h);
      painter.setPen(grid);
      for (int y : {0, h / 4, 3 * h / 4, h - 2}) painter.drawLine(0, y, w, y);
      painter.drawLine(0, h / 2, w - 2, h / 2);
      for (int x = 0; x < w; x += 16) painter.drawLine(x, 0, x, h);
      // The extra lines at h - 2 and w - 2 close the grid just inside the bottom and right edges,
      // whatever the spacing leaves there.
      painter.drawLine(w - 2, 0, w - 2, h);
      break;
    default:
      painter.fillRect(rect(), Qt::black);
      painter.setPen(grid);
      for (int k = 0; k < 6; ++k) painter.drawLine(0, k == 3 ? h / 2 : k * h / 6, w, k == 3 ? h / 2 : k * h / 6);
      painter.drawLine(0, h - 2, w, h - 2);
      for (int x = 0; x < w; x += 8) painter.drawLine(x, 0, x, h);
      painter.drawLine(w - 2, 0, w - 2, h);
      break;
  }
}

// Each line is drawn a pixel up and to the left in the colour set before it, then in its own.
void LyricView::paint_lyric_lines(QPainter& painter) {
  const QString lines[] = {QString::fromStdString(frame_.top), QString::fromStdString(frame_.middle),
                           QString::fromStdString(frame_.bottom)};
  const QColor colours[] = {qcolor(darken(colours_.text, 61)), qcolor(colours_.text),
                            qcolor(darken(colours_.text, 112))};
  painter.setClipRect(rect());
  QColor shadow = Qt::black;
  for (int i = 0; i < 3; ++i) {
    // Lines are stacked 20 pixels apart from the frame's own origin. The first shadow is black,
    // and each later shadow reuses the previous line's colour.
    int x = frame_.x, y = frame_.y + 20 * i;
    QRect place(x, y, width() - x, height() - y);
    painter.setPen(shadow);
    painter.drawText(place.translated(-1, -1), Qt::AlignLeft | Qt::AlignTop, lines[i]);
    painter.setPen(colours[i]);
    painter.drawText(place, Qt::AlignLeft | Qt::AlignTop, lines[i]);
    shadow = colours[i];
  }
}

void LyricView::paint_waveform(QPainter& painter) {
  int w = width(), h = height();
  paint_vertical_gradient(painter, scheme_, w, h);
  painter.setPen(QColor(0, 32, 0));
  // k = 3 is skipped and the middle line is drawn at h / 2 on its own. With h = 100 the horizontal
  // lines fall at 0, 16, 32, 50, 64, 80 and 98.
  for (int k : {0, 1, 2, 4, 5}) painter.drawLine(0, k * (h / 6), w, k * (h / 6));
  painter.drawLine(0, h / 2, w, h / 2);
  painter.drawLine(0, h - 2, w, h - 2);
  for (int i = 0; i < w / 10; ++i) painter.drawLine(i * 10, 0, i * 10, h);
  painter.drawLine(w - 2, 0, w - 2, h);

  // With h = 100 the factor is about 0.376, so a column value of 255 plots at 50 + 47 = 97, 128 on
  // the middle line, and 0 at 50 - 48 = 2.
  double factor = (h - 4) * 0.003921569;
  auto polyline = [&](const std::vector<int>& values, QColor colour) {
    QPolygon points;
    for (int x = 0; x < static_cast<int>(values.size()); ++x)
      points << QPoint(x, h / 2 + static_cast<int>((values[x] - 128) * factor));
    painter.setPen(colour);
    painter.drawPolyline(points);
  };
  // Scheme 1 draws only the first series and scheme 2 only the second. Scheme 3 draws both in
  // their own colours, and any other scheme draws both in black and white.
  switch (scheme_) {
    case 1: polyline(columns_[0], QColor(255, 255, 0)); break;
    case 2: polyline(columns_[1], Qt::white); break;
    case 3:
      polyline(columns_[0], QColor(255, 0, 255));
      polyline(columns_[1], QColor(55, 255, 55));
      break;
    default:
      polyline(columns_[0], Qt::black);
      polyline(columns_[1], Qt::white);
      break;
  }
}
