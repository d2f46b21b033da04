/*
 * Paints the visual panel: a banded background and a grid, then one column per spectrum bin, drawn
 * as blocks, peak marks or a traced line depending on the scheme, and a level meter under the
 * baseline. show_spectrum keeps the newest spectrum and its energy and asks for a repaint, and
 * paintEvent draws it, or a placeholder until one arrives. start_run must come before each run, so
 * that the first spectrum narrows the panel again and the meter's maximum starts over.
 */
#include "player/spectrum_view.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "player/display_colours.h"
#include "widgets/dialog_units.h"

namespace {

QColor qcolor(Rgb rgb) { return QColor(rgb.r, rgb.g, rgb.b); }

int bin_count(const Spectrum& spectrum) { return static_cast<int>(spectrum.size()) / 2; }  // (n + 1) / 2

// Bands of 8 columns: each ends at a positive multiple of 8 and at the last column.
void paint_background(QPainter& painter, int scheme, int width, int height) {
  // Worked example, width 20: x=8 fills columns 0–8, x=16 fills 9–16, and x=19 (the last column)
  // fills 17–19. Each band takes the colour the scheme gives for its end column.
  int start = 0;
  for (int x = 1; x < width; ++x) {
    if (x % 8 != 0 && x != width - 1) continue;
    painter.fillRect(start, 0, x - start + 1, height, qcolor(spectrum_background_colour(scheme, x, width)));
    start = x + 1;
  }
}

void paint_grid(QPainter& painter, int width, int height, int base) {
  QPen red(QColor(255, 0, 0), 3);
  painter.setPen(red);
  painter.drawLine(0, base + 8, width, base + 8);
  painter.setPen(QPen(Qt::black, 1));
  for (int x = 0; x < width; x += 8) painter.drawLine(x, 0, x, height);
  painter.drawLine(0, 0, width, 0);
  painter.drawLine(0, height - 1, width, height - 1);
  painter.drawLine(0, base / 2 + 4, width, base / 2 + 4);
  painter.setPen(red);
  painter.drawLine(0, base + 8, width, base + 8);
  painter.setPen(QPen(Qt::black, 1));
  painter.drawLine(0, base + 10, width, base + 10);
}

// Blocks of 2 rows up from the baseline, each 12 darker; a cap and a white top above them.
void paint_block_bar(QPainter& painter, int x, int h, int base, bool greys) {
  auto rows = [&](int top, QColor colour) { painter.fillRect(x, top, 1, 2, colour); };
  // Heights of 1–4 draw a single fixed-shade block; from 5 up, the stack grows by one block for
  // every 2 pixels.
  if (h <= 0) return;
  if (h <= 2) {
    rows(base + 6, greys ? QColor(128, 128, 128) : QColor(128, 128, 0));
    return;
  }
  if (h <= 4) {
    rows(base + 6, greys ? QColor(127, 127, 127) : QColor(127, 127, 0));
    return;
  }
  // Example h=11: blocks=4, with shades 255, 243, 231 and 219 at rows base+6, base+4, base+2 and
  // base. Then b=8 puts the cap at base-2 and the white top at base-4. From i=22 on, the shade
  // stays at 0.
  int blocks = (h - 3) / 2;
  for (int i = 0; i < blocks; ++i) {
    int level = std::max(0, 255 - 12 * i);
    rows(base + 6 - 2 * i, greys ? QColor(level, level, level) : QColor(level, level, 0));
  }
  int b = 2 * blocks;
  rows(base - b + 6, greys ? QColor(128, 0, 255) : QColor(64, 64, 64));
  rows(base - b + 4, Qt::white);
}

void paint_peak_marks(QPainter& painter, int x, int h, int base) {
  // The red and green marks need heights above 4 and 2, so small values show only the yellow mark
  // at base-h+6.
  if (h > 4) painter.fillRect(x, base - h + 2, 1, 2, QColor(255, 0, 0));
  if (h > 2) painter.fillRect(x, base - h + 4, 1, 2, QColor(0, 255, 0));
  painter.fillRect(x, base - h + 6, 1, 2, QColor(255, 255, 0));
}

void paint_level_meter(QPainter& painter, int length, int base) {
  for (int x = 0; x < length; x += 2) {
    // x=0 gives 255 and x=100 gives 55; the mask keeps the value within a byte.
    int grey = (255 - 2 * x) & 0xFF;
    painter.fillRect(x, base + 13, 2, 9, QColor(grey, grey, grey));
  }
  painter.setPen(QPen(Qt::black, 2));
  painter.drawLine(0, base + 23, length + 2, base + 23);
  painter.drawLine(length + 2, base + 23, length + 2, base + 12);
}

}  // namespace

SpectrumView::SpectrumView(QWidget* parent) : QWidget(parent) {
  setObjectName("1000");
  setFont(hei_font());
}

void SpectrumView::start_run() {
  first_paint_pending_ = true;
  maximum_energy_ = 0;
  spectrum_.reset();
  scheme_ = kFirstColourScheme;
}

void SpectrumView::set_scheme(int scheme) {
  scheme_ = scheme;
  update();
}

void SpectrumView::show_spectrum(std::shared_ptr<const Spectrum> spectrum) {
  // Spectra with fewer than 4 values are ignored, and the previous one keeps showing.
  if (!spectrum || spectrum->size() < 4) return;
  if (first_paint_pending_) {
    first_paint_pending_ = false;
    // The width from before the narrowing is kept only once, so background and grid are painted to
    // that earlier width rather than to the bin count.
    if (background_width_ == 0) background_width_ = width();
    setGeometry(0, 0, bin_count(*spectrum), height());
  }
  spectrum_ = std::move(spectrum);
  energy_ = 0;
  // Energy is the sum of |trunc(X[k]·0.5)| over the first half of the values. The run's maximum
  // takes only energies above 1, and that is also the condition under which paint_spectrum draws
  // the meter, so its division never meets a zero maximum.
  for (int k = 0; k < bin_count(*spectrum_); ++k) energy_ += std::abs(std::trunc((*spectrum_)[k] * 0.5));
  if (energy_ > 1) maximum_energy_ = std::max(maximum_energy_, energy_);
  update();
}

void SpectrumView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!spectrum_) {
    painter.fillRect(rect(), QColor(0, 0, 192));
    painter.setPen(QColor(255, 255, 0));
    painter.drawText(rect(), Qt::AlignCenter, "Lumo\n音频播放");
    return;
  }
  paint_spectrum(painter, *spectrum_);
}

void SpectrumView::paint_spectrum(QPainter& painter, const Spectrum& X) {
  int bins = bin_count(X);
  // The 24 rows below base hold the meter, which reaches base+23, the bottom row. Example: height
  // 124 gives base 100, and a value of 1.0 gives a bar height of 40; the height is capped at base.
  int base = height() - 24;
  paint_background(painter, scheme_, background_width_, height());
  paint_grid(painter, background_width_, height(), base);
  QPoint previous(0, 8);
  // Bin 0 is skipped, and bin k is drawn in column k.
  for (int k = 1; k < bins; ++k) {
    int h = std::min(static_cast<int>(std::abs(std::trunc((base - 20) * X[k] * 0.5))), base);
    if (scheme_ == 1 || scheme_ == 2) {
      paint_block_bar(painter, k, h, base, scheme_ == 2);
    } else if (scheme_ == 3) {
      paint_peak_marks(painter, k, h, base);
    } else {
      // Line style: a white trace joined from the previous bin's point, starting at (0, 8), with a
      // black line one pixel above it.
      QPoint point(k, base - h + 8);
      painter.setPen(Qt::white);
      painter.drawLine(previous, point);
      painter.setPen(Qt::black);
      painter.drawLine(previous.x(), previous.y() - 1, k, base - h + 7);
      previous = point;
    }
  }
  // At the run's maximum energy the meter is bins-10 pixels long; quieter spectra scale down in
  // proportion.
  if (energy_ > 1) paint_level_meter(painter, static_cast<int>((bins - 10) * energy_ / maximum_energy_), base);
}
