#pragma once
// The playback engine: plays an audio EXE's payload on the sound device. Per run a decoder thread
// reads, unscrambles, splits and decodes the stream into the PcmRing, and the streaming buffer's
// refill thread moves the PCM through the tempo processing and the display analysis into the
// buffer. The engine knows nothing of widgets: it reports to its window through PlayerView.
//
// Control operations are for one thread (the window's). The engine never waits for the window.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "payload/payload_loader.h"
#include "player/display_analysis.h"

// The lyric display's message modes (the window's lyric message takes a mode and a time).
enum LyricMode {
  kLyricSeconds = 22,          // time: the second of playback (lyric styles 0-2)
  kLyricRedraw = 33,           // time 0; sent by the window itself, never by the engine
  kLyricTenthsHorizontal = 66, // time: tenths of a second (styles 3-5)
  kLyricTenthsVertical = 88,   // time: tenths of a second (styles 6-8)
};

// How the engine reports to its window. Every call comes from the engine's decoder thread and
// must return without waiting for the window's thread (queue the work there): the window may be
// inside stop_run, waiting for that very thread.
class PlayerView {
 public:
  virtual ~PlayerView() = default;
  // A run became active: the progress slider's range is 0 ... duration_seconds, position 0; the
  // displays start afresh (colour scheme 1, level meter maximum 0, first spectrum paint).
  virtual void run_started(int duration_seconds) = 0;
  // The second of playback changed while progress updates are enabled: the progress slider's
  // position and the "%d/%d秒" label.
  virtual void show_progress(int second, int duration_seconds) = 0;
  // The lyric display's (mode, time), sent only while set_lyric_display says lyrics are shown.
  virtual void show_lyric(int mode, int time) = 0;
  // New display data, at most once per chunk read: the newest spectrum (never null) and the
  // waveform values gathered since the last call (empty when none came).
  virtual void show_visuals(std::shared_ptr<const Spectrum> spectrum, WaveformSnapshot waveform) = 0;
  // The run ended, at the end of the stream (after the last decoded sound was handed to the
  // buffer) or by stop_run: repaint the panels and move the progress slider to 0.
  virtual void run_ended() = 0;
};

// The speed slider's geometry for a base rate (integers, truncated).
struct SpeedSlider {
  int minimum = 0;            // 0.4 x base
  int maximum = 0;            // 1.4 x base
  int selection_minimum = 0;  // 0.8 x base
  int selection_maximum = 0;  // 1.2 x base
  int base = 0;               // the payload's sample rate: normal speed
};
SpeedSlider speed_slider(int base_rate);

// The slider position for a tempo factor: trunc(base x (1 + log2 tempo)), within the range.
int speed_slider_value(int base_rate, double tempo);

// The pitch factor e = 2^((base - v) / base) of a slider position; the buffer plays at base / e.
float pitch_factor_for(int base_rate, int slider_value);

inline constexpr int kBalanceMinimum = -10000;  // full left
inline constexpr int kBalanceMaximum = 10000;   // full right
inline constexpr int kVolumeMinimum = -5000;    // hundredths of a decibel
inline constexpr int kVolumeMaximum = 0;

// Where playback is, from the bytes consumed since the stream start: the second and the tenth
// of a second of duration_seconds. Wide enough for a one-hour payload's products.
int playback_second(std::uint64_t consumed, const PayloadHeader& header);
int playback_tenth(std::uint64_t consumed, const PayloadHeader& header);
// The file offset a seek to `position_seconds` asks for: stream start + position x data_length /
// duration_seconds.
std::uint64_t seek_target_for(const PayloadInfo& info, int position_seconds);

// Receives what the device would have played (PCM at the payload's rate and channel count).
using RenderSink = std::function<void(std::span<const std::uint8_t>)>;

// Results of start_run.
enum StartRunResult {
  kRunStarted = 0,
  kRunAlreadyActive = 1,    // nothing was done
  kRunNoDevice = -1,        // "初始化DirectSound. 失败" was shown: the player closes
};

class PlaybackEngine {
 public:
  // `info` and `view` must outlive the engine.
  PlaybackEngine(const PayloadInfo& info, PlayerView& view);
  ~PlaybackEngine();  // stops a run and shuts the buffer and its threads down
  PlaybackEngine(const PlaybackEngine&) = delete;
  PlaybackEngine& operator=(const PlaybackEngine&) = delete;

  // Before the first run: every run plays into `sink` instead of the sound device, which the
  // sink paces: the buffer is drained as fast as the engine fills it, waiting for the decoder
  // rather than playing silence, and it stops after the last decoded sample.
  void render_to(RenderSink sink);

  // Starts a run from the beginning of the stream, first shutting down what a run that ended
  // by itself left (its buffer keeps playing silence until then). Speed, balance and volume
  // return to normal. Does nothing while a run is active.
  int start_run();
  // Ends the active run and shuts the buffer down; returns once every thread of the run has
  // ended. Does nothing when no run is active.
  void stop_run();
  // Ends the active run from any thread without waiting: the decoder and the refill stop at
  // their next check, and a wait_for_run_end under way returns (a render sink has then had the
  // sound rendered so far). The engine's own threads end in stop_run or the destructor.
  void interrupt_run();
  bool run_active() const;
  // The last run's stream could not be read to its end (the file shrank or failed to read after
  // it was loaded): the run ended early.
  bool stream_failed() const;
  // Blocks until the current run has ended and the device has played its last sound. With a
  // render sink the rendering happens here, on the caller's thread, so that controls set after
  // start_run apply from the first sample; it returns when the sink has had the last sample.
  void wait_for_run_end();

  // Moves playback to `position_seconds` of duration_seconds (the progress slider was released)
  // and enables progress updates again. Position 0, or one within the stream's last 1000 bytes,
  // is ignored.
  void seek(int position_seconds);
  // Progress updates pause while the user drags the progress slider.
  void set_progress_updates(bool enabled);
  // The lyric style (0-8) and whether lyrics are shown and loaded: which lyric messages the
  // decoder thread sends.
  void set_lyric_display(int style, bool shown);

  // The sound controls act only while a streaming buffer exists.
  void set_speed(int slider_value);  // see speed_slider()
  void restore_speed();              // normal speed, only while a run is active
  void set_balance(int pan);         // kBalanceMinimum ... kBalanceMaximum
  void set_volume(int volume);       // kVolumeMinimum ... kVolumeMaximum

  // The spectrum block size n of the runs (see spectrum_block_size).
  int spectrum_size() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};
