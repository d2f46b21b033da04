#pragma once
// Running whole jobs in tests: a view that records what the worker shows, and a decoder that
// turns each frame into a recognisable block of PCM.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "audio/conversion_job.h"
#include "audio_fixtures.h"

class RecordingView : public JobView {
 public:
  void show_status(const std::string& text) override;
  void show_progress(int64_t position) override;
  void enable_button(int id, bool enabled) override;
  void show_levels(std::span<const uint8_t> left_levels) override;
  SliderVolume volume() override { return slider_volume; }

  // Wait until `text` has been shown, or the progress has reached `position`, at most `limit`;
  // whether it has.
  bool wait_for_status(const std::string& text, std::chrono::milliseconds limit);
  bool wait_for_progress(int64_t position, std::chrono::milliseconds limit);
  std::vector<std::string> statuses() const;
  std::string last_status() const;
  bool enabled(int id) const;
  int64_t last_progress() const;

  SliderVolume slider_volume;
  mutable std::mutex lock;
  std::condition_variable reported;
  std::vector<std::string> status_log;
  std::map<int, bool> buttons;
  std::vector<int64_t> progress_log;
  size_t level_batches = 0;
};

// 4608 bytes of PCM per frame, made from the frame's bytes; checks that no batch overflows.
class FakeDecoder : public JobDecoder {
 public:
  static constexpr size_t kFramePcm = 4608;
  static Bytes pcm_of(const Bytes& frame);
  int start(FrameBytes first_frame) override;
  int decode(std::span<const FrameBytes> frames, std::span<uint8_t> pcm, const std::atomic<bool>& running) override;
  static inline int starts = 0;
};

JobDecoderFactory fake_decoders();

// Everything one job needs, with the defaults of the audio page.
struct JobHarness {
  ConversionJob job;
  ExtractedSound sound;
  RecordingView view;
  WaveOutRing sound_output;
  ConversionWorker worker;
  JobDecoderFactory decoders = make_job_decoder;

  JobContext context() { return {job, sound, view, sound_output, decoders}; }
  // Starts a conversion (or Play, when `mode` is empty) and waits for it to end.
  int run(std::optional<JobMode> mode, const std::filesystem::path& target, int fast);
  int start(std::optional<JobMode> mode, const std::filesystem::path& target, int fast);
};

// The WAV file's parts.
struct WavFile {
  uint16_t channels = 0;
  uint32_t sample_rate = 0;
  uint16_t bits = 0;
  uint32_t riff_size = 0;
  uint32_t data_size = 0;
  Bytes data;
};
WavFile read_wav(const std::filesystem::path& path);

ExtractedSound sound_of(const Bytes& mp3, int rate, int channels);
