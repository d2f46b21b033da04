#pragma once
// The audio page (132, tab "音频提取"): the movie's sound records, the command buttons that play,
// pause, cut and stop a sound or convert it to a WAV, MP3 or audio EXE file, the volume and
// progress sliders, the conversion method and the status line. Jobs run on the conversion
// worker; everything it reports reaches the widgets on the window thread.
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "audio/conversion_job.h"
#include "audio/exe_job_output.h"
#include "audio/mp3_job_output.h"
#include "audio/sound_extraction.h"
#include "swf/reader.h"

class QComboBox;
class QLabel;
class QSlider;
class ReportView;
class AudioPage;

// The display (1024): a welcome text until a job hands over levels, then the oscilloscope.
class AudioDisplay : public QWidget {
  Q_OBJECT
 public:
  explicit AudioDisplay(QWidget* parent);

  void show_levels(std::vector<uint8_t> levels);
  void show_welcome();
  bool shows_levels() const { return drawing_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<uint8_t> levels_;
  bool drawing_ = false;
};

// The worker's side of the page: every report is handed to the window thread as a queued call.
// Levels come faster than a display needs them, so only the newest block waits to be drawn.
class AudioPageView : public JobView {
 public:
  explicit AudioPageView(AudioPage& page) : page_(page) {}

  void show_status(const std::string& text) override;
  void show_progress(int64_t position) override;
  void enable_button(int id, bool enabled) override;
  void show_levels(std::span<const uint8_t> left_levels) override;
  SliderVolume volume() override;
  void job_ended() override;

  void set_volume(int left, int right);
  // Before a start: a job will run (true), or the start was refused after all (false).
  void expect_job(bool running);
  // Waits up to `timeout` for the job to end; true once it has (or when none runs).
  bool wait_until_ended(std::chrono::milliseconds timeout);
  std::vector<uint8_t> take_levels();

 private:
  AudioPage& page_;
  std::atomic<int> left_volume_{0};
  std::atomic<int> right_volume_{0};

  std::mutex lock_;
  std::condition_variable ended_signal_;
  bool ended_ = true;
  std::vector<uint8_t> levels_;
  bool levels_posted_ = false;
};

class AudioPage : public QWidget {
  Q_OBJECT
 public:
  AudioPage(const SwfMovie& movie, QWidget* parent);
  ~AudioPage() override;

  // Selects the list's row (counted from 0) as a click on it does.
  void select_row(int row);

  void play();
  void pause();
  void cut();
  void stop();
  void convert(JobMode mode);

  // Stops a running job and waits until the worker has finished it (its file is complete).
  void stop_job();

  const ConversionJob& job() const { return job_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  friend class AudioPageView;

  void add_controls();
  void page_shown_or_hidden();
  void rebuild_list();
  void select_clicked_row();
  void start_job(const JobRequest& request);
  void wait_for_worker();
  void show_job_buttons();
  void disable_command_buttons();
  void volume_moved();
  void update_blinking();
  void blink();

  // Reports of the worker, run on the window thread.
  void show_worker_status(const QString& text);
  void draw_levels();
  void finish_job();

  const SwfMovie& movie_;
  std::optional<uint64_t> shown_generation_;

  ExtractedSound sound_;
  int selected_format_ = -1;  // none yet
  bool sound_playable_ = false;
  ConversionJob job_;
  AudioExeOutput exe_output_;
  Mp3JobOutput mp3_output_;
  WaveOutRing sound_output_;
  AudioPageView view_;
  ConversionWorker worker_;

  AudioDisplay* display_;
  ReportView* list_;
  QSlider* left_volume_;
  QSlider* right_volume_;
  QSlider* progress_;
  QComboBox* method_;
  QLabel* status_line_;
  bool stopped_ = false;  // Stop was pressed during the current job
  QTimer blink_timer_;
  QString blink_text_;
  QString worker_status_;
};
