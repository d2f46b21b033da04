#pragma once
// The player's window: the spectrum and the lyric panel, the buttons and sliders that drive the
// playback engine. Start-up checks for a sound device, loads the payload, asks for its
// password and starts playing. The engine reports through PlayerView from its decoder thread;
// every report becomes a queued call, so the window paints on its own thread and never waits
// for the decoder thread.
#include <QDialog>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>

#include "payload/payload_loader.h"
#include "player/display_colours.h"
#include "player/lyric_display.h"
#include "player/playback_engine.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QSlider;
class LyricView;
class MarkedSlider;
class SpectrumView;

// What start-up may fail with besides the loader's codes.
enum PlayerStartResult {
  kPlayerStarted = 0,
  kPlayerNoSoundDevice = -30,
  kPlayerPasswordRefused = -31,
  kPlayerEngineFailed = -32,
};

struct PlayerWindowOptions {
  std::filesystem::path payload_file;   // the program's own file, or another audio EXE
  std::function<int()> device_count;    // sound output devices; the system's by default
};

class PlayerWindow : public QDialog, public PlayerView {
  Q_OBJECT
 public:
  explicit PlayerWindow(PlayerWindowOptions options, QWidget* parent = nullptr);
  ~PlayerWindow() override;

  // The start-up in its order; kPlayerStarted, or the code that closed the window (a loader
  // code, or one of PlayerStartResult).
  int start_up();

  // PlayerView, called from the engine's decoder thread.
  void run_started(int duration_seconds) override;
  void show_progress(int second, int duration_seconds) override;
  void show_lyric(int mode, int time) override;
  void show_visuals(std::shared_ptr<const Spectrum> spectrum, WaveformSnapshot waveform) override;
  void run_ended() override;

  // The lyric panel's handler of a lyric message (mode, time).
  void handle_lyric(int mode, int time);

  const PayloadInfo& payload() const { return info_; }
  PlaybackEngine* engine() { return engine_.get(); }
  int colour_scheme() const { return scheme_; }
  int lyric_style() const { return lyric_style_; }
  bool lyrics_shown() const { return lyrics_shown_; }
  const LyricDisplayState& lyric_state() const { return lyric_state_; }

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void build_controls();
  void set_up_sliders();
  void set_up_lyric_controls();
  bool password_accepted_or_not_needed() const;
  void close_if_password_refused();

  void play();
  void stop();
  void restore_speed();
  void next_colour_scheme();
  void next_lyric_style();
  void set_lyrics_shown(bool shown);
  void exit_player();
  void progress_dragged(int position);
  void progress_released();
  void apply_colours();
  void update_lyric_display();
  void show_position(int second);

  PlayerWindowOptions options_;
  PayloadInfo info_;
  std::unique_ptr<PlaybackEngine> engine_;
  int password_result_ = 1;
  int scheme_ = kFirstColourScheme;
  SchemeColours colours_ = kStartColours;
  bool lyrics_shown_ = false;
  int lyric_style_ = 0;
  LyricDisplayState lyric_state_;

  SpectrumView* spectrum_view_ = nullptr;
  LyricView* lyric_view_ = nullptr;
  QGroupBox* button_frame_ = nullptr;
  MarkedSlider* speed_ = nullptr;
  MarkedSlider* balance_ = nullptr;
  MarkedSlider* volume_ = nullptr;
  QSlider* progress_ = nullptr;
  QLabel* position_ = nullptr;
  QCheckBox* show_lyrics_ = nullptr;
  QWidget* style_button_ = nullptr;
};

// The window's title: the maker's name, "播放", a blank and the maker's web address.
QString player_window_title();

// The player program's window: `pelidor` plays the payload of its own file, `pelidor FILE` that
// of another audio EXE. Returns the program's exit status.
int run_player_window(int argc, char** argv);
