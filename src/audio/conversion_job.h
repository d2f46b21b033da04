#pragma once
// The conversion and playback worker: one job at a time plays the selected sound, or converts it
// to a WAV or MP3 file (or, with the builder, an audio EXE), on its own thread. It reports to its
// page only through JobView, so the audio page, the headless command and tests each show it
// their own way.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "audio/job_decoder.h"
#include "audio/sound_extraction.h"
#include "platform/sound_output.h"

enum class JobMode { Wav = 0, Mp3 = 1, Exe = 2 };

// The audio page's command buttons, by control id.
enum JobButton {
  kPlayButton = 1001,
  kPauseButton = 1003,
  kStopButton = 1004,
  kCutButton = 1005,
  kWavButton = 1011,
  kMp3Button = 1012,
  kExeButton = 1014,
};

// Positions of the volume sliders beside "左声道" (1009) and "右声道" (1010).
struct SliderVolume {
  int left = 0xFFFF;
  int right = 0xFFFF;
};

class JobView {
 public:
  virtual ~JobView() = default;
  virtual void show_status(const std::string& text) = 0;
  virtual void show_progress(int64_t position) = 0;  // a byte position in the sound's data
  virtual void enable_button(int id, bool enabled) = 0;
  // The oscilloscope: one level (0..255, 128 silence) per sample of the left channel.
  virtual void show_levels(std::span<const uint8_t> left_levels) = 0;
  virtual SliderVolume volume() = 0;
  // The job's last report: its output is finished and its final text and buttons are shown.
  virtual void job_ended() {}
};

// Where a job's PCM is encoded again: for an Exe job the audio-EXE builder binds its components,
// writes the player image into the output, takes each block's PCM and writes the final header at
// the end; for an Mp3 job of a sound that is not MP3 the encoder component writes MP3 frames.
// Each returns 0, or negative with `error_text` set.
class EncodedJobOutput {
 public:
  virtual ~EncodedJobOutput() = default;
  virtual int bind(std::string& error_text) = 0;
  virtual int begin(std::FILE* output, const PcmFormat& format, std::string& error_text) = 0;
  virtual int encode(std::span<const uint8_t> pcm, std::string& error_text) = 0;
  virtual int finish(std::string& error_text) = 0;
};

enum class JobOutcome { Completed, NoFrames, NoDevice, DecoderFailed, WriteFailed, NoExeOutput };

struct ConversionJob {
  JobMode mode = JobMode::Wav;
  std::FILE* output = nullptr;  // none: the job only plays
  std::filesystem::path target_path;
  std::filesystem::path temp_path;  // "~tmp.dat" in the process's scratch directory
  int fast = 0;                     // 1: convert without playing
  std::atomic<bool> running{false};
  std::atomic<bool> paused{false};
  std::atomic<bool> cut{false};
  int64_t pcm_bytes = 0;  // PCM bytes in the temporary file (Wav jobs)
  EncodedJobOutput* exe = nullptr;
  EncodedJobOutput* mp3 = nullptr;  // an Mp3 job's output for a sound that is not MP3

  JobOutcome outcome = JobOutcome::Completed;  // how the last job ended
};

std::filesystem::path default_temp_path();

// What a job works with. The references must outlive the job.
struct JobContext {
  ConversionJob& job;
  const ExtractedSound& sound;
  JobView& view;
  WaveOutRing& sound_output;
  JobDecoderFactory make_decoder;
};

// The worker thread's entry: probes, re-frames and decodes an MP3 sound (another codec's packet by
// packet through its SoundDecoder), plays it unless the job is fast, writes its output and
// finishes it, reporting through the view. Returns 0.
int run_job(JobContext& context);

// What starting a job asks for: Play (no output) or a conversion into `target`.
struct JobRequest {
  std::optional<JobMode> conversion;  // none: Play
  std::filesystem::path target;
  int fast = 0;
};

// Prepares the job as confirming a save dialog does: deletes the temporary file and the target,
// makes sure the target can be created, opens the output, resets the counters and flags and sets
// `running`. 0, or -1 with `error_text`.
int prepare_job(ConversionJob& job, const JobRequest& request, std::string& error_text);

enum WorkerStart { kWorkerStarted = 0, kWorkerOutputFailed = -1, kWorkerBusy = -2 };

// Runs one job at a time on its own thread.
class ConversionWorker {
 public:
  ConversionWorker() = default;
  ConversionWorker(const ConversionWorker&) = delete;
  ConversionWorker& operator=(const ConversionWorker&) = delete;
  ~ConversionWorker();  // stops the job and waits for it

  // Refused (kWorkerBusy) while a job runs; a job that was stopped and is still finishing is
  // waited for. Then prepares the job and starts it.
  int start(const JobContext& context, const JobRequest& request, std::string& error_text);
  void wait();  // until the job has finished

 private:
  std::optional<JobContext> context_;
  std::thread thread_;
};
