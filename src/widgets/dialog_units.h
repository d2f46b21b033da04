#pragma once
// Dialog units and the dialog fonts. Window layouts are given in dialog units, which scale with
// the dialog font: 4 horizontal units are one average character width, 8 vertical units one
// character height.
#include <QFont>
#include <QRect>

// 宋体 and 黑体 are drawn with WenQuanYi Micro Hei, 楷体 with AR PL UKai.
QFont song_font(int point_size = 9);
QFont hei_font(int point_size = 9);
QFont kai_font(int point_size = 9);

class DialogUnits {
 public:
  explicit DialogUnits(const QFont& font);

  int x(int units) const;
  int y(int units) const;
  QRect rect(int x, int y, int width, int height) const;
  QSize size(int width, int height) const;

  int base_width() const { return base_width_; }
  int base_height() const { return base_height_; }

 private:
  int base_width_;
  int base_height_;
};
