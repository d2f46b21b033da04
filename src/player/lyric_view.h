#pragma once
// The lyric panel (1001): the title when playback starts, then either the lyric lines (while
// they are shown) in one of nine styles, or the waveform of the sound playing over a grid.
#include <QString>
#include <QWidget>

#include <array>
#include <vector>

#include "player/display_analysis.h"
#include "player/display_colours.h"
#include "player/lyric_display.h"

class LyricView : public QWidget {
  Q_OBJECT
 public:
  explicit LyricView(QWidget* parent);

  void set_colours(int scheme, const SchemeColours& colours);
  void show_title(const QString& title);
  void show_lyric_frame(const LyricFrame& frame, int style);
  // The waveform's column values come from the new samples; with fewer samples than columns
  // the previous values stay.
  void show_waveform(const WaveformSnapshot& waveform);

  enum class Content { Title, Lyrics, Waveform };
  Content content() const { return content_; }
  const LyricFrame& frame() const { return frame_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void paint_lyric_background(QPainter& painter);
  void paint_lyric_lines(QPainter& painter);
  void paint_waveform(QPainter& painter);

  int scheme_ = kFirstColourScheme;
  SchemeColours colours_ = kStartColours;
  Content content_ = Content::Title;
  QString title_;
  LyricFrame frame_;
  int style_ = 0;
  std::array<std::vector<int>, 2> columns_;  // the waveform's column values, first and second samples
};
