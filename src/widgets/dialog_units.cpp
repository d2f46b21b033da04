#include "widgets/dialog_units.h"

#include <QFontMetrics>

namespace {

QFont font_of(const QString& family, int point_size) {
  QFont font(family, point_size);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

// Rounds value × numerator / denominator to the nearest integer, halves away from zero.
int scale(int value, int numerator, int denominator) {
  long long product = static_cast<long long>(value) * numerator;
  long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator
                                       : (product - half) / denominator);
}

}  // namespace

QFont song_font(int point_size) { return font_of("WenQuanYi Micro Hei", point_size); }
QFont hei_font(int point_size) { return font_of("WenQuanYi Micro Hei", point_size); }
QFont kai_font(int point_size) { return font_of("AR PL UKai CN", point_size); }

// The average character width is measured over the 52 Latin letters and rounded, the height is
// the font's line height: the way dialog base units have always been taken from a dialog font.
DialogUnits::DialogUnits(const QFont& font) {
  QFontMetrics metrics(font);
  int letters = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  base_width_ = (letters / 26 + 1) / 2;
  base_height_ = metrics.height();
}

int DialogUnits::x(int units) const { return scale(units, base_width_, 4); }
int DialogUnits::y(int units) const { return scale(units, base_height_, 8); }

QRect DialogUnits::rect(int left, int top, int width, int height) const {
  return QRect(x(left), y(top), x(width), y(height));
}

QSize DialogUnits::size(int width, int height) const { return QSize(x(width), y(height)); }
