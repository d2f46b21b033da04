#pragma once
// The visual panel (1000): the spectrum of the sound playing as bars in the colour scheme's
// style, with a level meter below. It paints the newest spectrum the engine handed over.
#include <QWidget>

#include <memory>

#include "player/display_analysis.h"

class SpectrumView : public QWidget {
  Q_OBJECT
 public:
  explicit SpectrumView(QWidget* parent);

  // A run starts: the next spectrum is the first paint (the panel moves to the window's
  // corner, bins pixels wide) and the level meter's maximum starts again.
  void start_run();
  void set_scheme(int scheme);
  void show_spectrum(std::shared_ptr<const Spectrum> spectrum);

  int scheme() const { return scheme_; }
  double maximum_energy() const { return maximum_energy_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void paint_spectrum(QPainter& painter, const Spectrum& spectrum);

  std::shared_ptr<const Spectrum> spectrum_;
  int scheme_ = 1;
  bool first_paint_pending_ = true;
  int background_width_ = 0;  // the panel's width before the first paint narrowed it
  double energy_ = 0;
  double maximum_energy_ = 0;  // of the run
};
