/*
 * Runs one play or conversion job on a worker thread. ConversionWorker::start refuses while a job
 * runs, has prepare_job reset the shared ConversionJob and open the target or scratch file, then
 * runs a JobRun on a new thread. JobRun binds any encoder component, then either probes an MP3
 * stream and feeds it in chunks through the frame assembler, which calls back start and deliver
 * with batches of frames, or decodes the packets of another codec. Every block of PCM goes through
 * put_out to the oscilloscope, the sound device and the output file, and end_job finishes or
 * discards that file and reports to the view.
 */
#include "audio/conversion_job.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <vector>

#include "audio/mpeg_header.h"
#include "audio/sound_decoder.h"
#include "audio/stream_probe.h"
#include "audio/wav_writer.h"
#include "platform/paths.h"

namespace {

// Bytes of PCM one MP3 decode call may fill, and the largest piece the decoded path puts out at a
// time.
constexpr size_t kPcmBufferSize = 60000;
constexpr size_t kMostFramesPerBatch = 31;
// A block sends at most this many levels to the display.
constexpr size_t kMostLevels = 8190;
// Poll interval of wait_while_paused.
constexpr auto kPauseStep = std::chrono::milliseconds(10);

constexpr const char* kStartText = "开始播放MP3";
constexpr const char* kNoFramesText = "声音数据中找不到MP3帧，请选择其它功能";
constexpr const char* kNoSamplesText = "MP3声音数据中没有采样，请选择其它功能";
constexpr const char* kDamagedText = "MP3声音数据损坏，无法解码，请选择其它功能";
constexpr const char* kDecoderFailedText = "MP3解码器无法启动，请选择其它功能";
constexpr const char* kNoDeviceText = "无法打开声音输出设备，请选择其它功能";
constexpr const char* kNoExeOutputText = "音频EXE转换不可用，请选择其它功能";
constexpr const char* kNoMp3OutputText = "MP3转换不可用，请选择其它功能";
constexpr const char* kWriteFailedText = "文件写入失败: ";

// The texts name the sound's codec where they name MP3 for an MP3 sound.
std::string codec_text(const ExtractedSound& sound, std::string text) {
  // Only the first "MP3" is replaced: for a non-MP3 sound "提取MP3并转换MP3" keeps its second "MP3",
  // the output format, after the codec name.
  if (sound.format == kMp3SoundFormat) return text;
  size_t at = text.find("MP3");
  if (at != std::string::npos) text.replace(at, 3, sound_codec_name(sound.format));
  return text;
}

const char* progress_format(const ConversionJob& job, bool writes_file, bool mp3_sound) {
  // Each format takes two %d, the elapsed and the total seconds, filled in by show_seconds.
  if (!writes_file) return "播放MP3 [%d/%d]秒";
  switch (job.mode) {
    case JobMode::Wav: return "提取MP3并转换WAV [%d/%d]秒";
    case JobMode::Mp3: return mp3_sound ? "提取MP3 [%d/%d]秒" : "提取MP3并转换MP3 [%d/%d]秒";
    case JobMode::Exe: return "提取MP3并转换EXE [%d/%d]秒";
  }
  return "";
}

const char* completion_text(const ConversionJob& job, bool writes_file, bool mp3_sound) {
  if (!writes_file) return "播放MP3完成，请选择其它功能";
  switch (job.mode) {
    case JobMode::Wav: return "提取MP3并转换WAV完成，请选择其它功能";
    case JobMode::Mp3: return mp3_sound ? "提取MP3完成，请选择其它功能" : "提取MP3并转换MP3完成，请选择其它功能";
    case JobMode::Exe: return "提取MP3并转换EXE完成，请选择其它功能";
  }
  return "";
}

struct JobSizes {
  size_t buffer_size;
  size_t buffer_count;
  size_t chunk_size;
};

// At 32000 Hz or more: 20 device buffers of 4096 bytes and 1024-byte stream chunks; below that, 12
// buffers of 256 bytes and 256-byte chunks. A 44100 Hz sound gets the first set, a 22050 Hz one
// the second.
JobSizes job_sizes(int sample_rate) {
  if (sample_rate >= 32000) return {4096, 20, 1024};
  return {256, 12, 256};
}

// The decoders deliver 16-bit PCM in the format of the frames, which a movie may declare
// differently: the output follows the stream's first frame.
PcmFormat output_format(const ExtractedSound& sound, const StreamInfo& info) {
  // If the first frame's header cannot be read, the movie's declared channels and rate are kept.
  PcmFormat format{sound.channels, sound.sample_rate, 16};
  if (auto header = read_mpeg_header(std::span(sound.data).subspan(info.first_frame_offset))) {
    format.channels = header->channels;
    format.sample_rate = header->sample_rate;
  }
  return format;
}

// How many frames one decode call may take so that their PCM (and one frame the streaming
// decoder may still hold from before) fits the PCM buffer.
size_t frames_per_batch(const ExtractedSound& sound, const StreamInfo& info) {
  // A header of 1152 samples and 2 channels gives 4608 bytes per frame; 59999 / 4608 is 13, one
  // less is 12, inside 1..31. A mono frame of 576 samples gives 1152 bytes, 52 − 1 = 51, clamped
  // to 31.
  auto header = read_mpeg_header(std::span(sound.data).subspan(info.first_frame_offset));
  if (!header) return kMostFramesPerBatch;
  size_t frame_pcm = size_t(header->samples_per_frame) * header->channels * 2;
  size_t fitting = (kPcmBufferSize - 1) / frame_pcm;
  return std::clamp<size_t>(fitting > 1 ? fitting - 1 : 1, 1, kMostFramesPerBatch);
}

struct Chunk {
  size_t size;
  size_t next;  // the position after it
  bool last;
};

Chunk next_chunk(size_t position, size_t length, size_t chunk_size) {
  // A chunk that would end at or past the end is the last: with length 2500 and chunk 1024,
  // position 1024 gives {1024, 2048, false} and position 2048 gives {452, 2500, true}.
  if (position + chunk_size < length) return {chunk_size, position + chunk_size, false};
  return {length - position, length, true};
}

void show_idle_buttons(JobView& view) {
  // These reach the page through the view, which queues them to the window thread.
  for (int id : {kStopButton, kPauseButton, kCutButton}) view.enable_button(id, false);
  for (int id : {kPlayButton, kWavButton, kMp3Button, kExeButton}) view.enable_button(id, true);
}

void show_running_buttons(JobView& view, bool has_output) {
  view.enable_button(kStopButton, true);
  view.enable_button(kPauseButton, true);
  view.enable_button(kCutButton, has_output);
  for (int id : {kPlayButton, kWavButton, kMp3Button, kExeButton}) view.enable_button(id, false);
}

// The encoder component takes no rate below 8000 Hz. The one such rate of a movie, 5512.5 Hz
// (written 5512), is encoded at twice that, 11025 Hz, each sample behind the mean of it and the
// one before.
constexpr int kLowestEncoderRate = 8000;
constexpr int kDoubledLowestRate = 11025;

// One JobRun per job, living on the worker's stack for run_job; it holds references into the
// JobContext, which must outlive it. As a FrameSink it receives the assembler's start and deliver
// calls.
class JobRun : public FrameSink {
 public:
  explicit JobRun(JobContext& context)
      : job_(context.job), sound_(context.sound), view_(context.view),
        sound_output_(context.sound_output), make_decoder_(context.make_decoder),
        writes_file_(context.job.output != nullptr), mp3_sound_(context.sound.format == kMp3SoundFormat) {}

  void execute();
  void start(FrameBytes first_frame) override;
  void deliver(std::span<const FrameBytes> frames) override;

 private:
  void run_stream();
  void run_mp3();
  void run_decoded();
  bool open_outputs();
  EncodedJobOutput* encoded_output() const;
  bool running() const { return job_.running.load(std::memory_order_acquire); }
  bool playing() const { return job_.fast == 0; }
  bool wait_while_paused();
  void read_stream(const StreamInfo& info, size_t chunk_size);
  void decode_packets();
  void put_out_decoded(size_t packet_start, size_t packet_end);
  void show_elapsed(size_t next_position, int32_t duration);
  void show_seconds(int elapsed, int32_t duration);
  void put_out(std::span<const uint8_t> pcm, std::span<const FrameBytes> frames);
  void encode(EncodedJobOutput& output, std::span<const uint8_t> pcm);
  void show_levels(std::span<const uint8_t> pcm);
  void write_output(const void* bytes, size_t length);
  void fail(JobOutcome outcome, std::string text);
  void end_job();
  std::string completion_report() const;
  bool finish_output();
  void discard_output();

  ConversionJob& job_;
  const ExtractedSound& sound_;
  JobView& view_;
  WaveOutRing& sound_output_;
  JobDecoderFactory make_decoder_;
  const bool writes_file_;
  const bool mp3_sound_;

  PcmFormat format_;
  size_t batch_frames_ = kMostFramesPerBatch;
  std::unique_ptr<JobDecoder> decoder_;
  std::unique_ptr<SoundDecoder> sound_decoder_;
  FrameAssembler assembler_;
  std::vector<uint8_t> pcm_;
  std::vector<int16_t> decoded_;
  std::vector<uint8_t> doubled_;
  std::vector<int16_t> last_frame_;  // the previous block's last samples, for doubling the rate
  int64_t frames_out_ = 0;          // sample frames of the decoded path put out so far
  std::vector<uint8_t> levels_;
  // Starts at −1 so second 0 is reported.
  int last_second_ = -1;
  // Holds the first failure only; fail ignores later ones.
  std::optional<JobOutcome> failure_;
  std::string final_text_;
  int undecodable_batches_ = 0;
};

void JobRun::execute() {
  // end_job runs on every path, so the page always gets its final report and job_ended.
  run_stream();
  end_job();
}

void JobRun::run_stream() {
  bool exe_output = writes_file_ && job_.mode == JobMode::Exe;
  // Encoder components are bound before any buttons change, so a missing one fails the job before
  // it starts. An MP3 file of an MP3 sound needs no encoder: its frames are copied.
  if (exe_output && !job_.exe) return fail(JobOutcome::NoExeOutput, kNoExeOutputText);
  if (exe_output && job_.exe->bind(final_text_) != 0) return fail(JobOutcome::NoExeOutput, final_text_);
  bool mp3_output = writes_file_ && job_.mode == JobMode::Mp3 && !mp3_sound_;
  if (mp3_output && !job_.mp3) return fail(JobOutcome::NoExeOutput, kNoMp3OutputText);
  if (mp3_output && job_.mp3->bind(final_text_) != 0) return fail(JobOutcome::NoExeOutput, final_text_);
  show_running_buttons(view_, writes_file_);

  if (mp3_sound_) run_mp3();
  else run_decoded();

  // After either path the device is closed, running is cleared and the decoders and assembler are
  // released.
  sound_out_close(sound_output_);
  job_.running.store(false, std::memory_order_release);
  decoder_.reset();
  sound_decoder_.reset();
  reset_frame_assembler(assembler_);
}

void JobRun::run_mp3() {
  StreamInfo info;
  // A stream without a readable frame fails at once.
  if (probe_mp3_stream(sound_.data, info) != kProbeOk) return fail(JobOutcome::NoFrames, kNoFramesText);
  format_ = output_format(sound_, info);
  batch_frames_ = frames_per_batch(sound_, info);
  if (!open_outputs()) return;
  decoder_ = make_decoder_(info.version_index);
  // With no decoder the failure is recorded and read_stream below is skipped; end_job discards the
  // opened output.
  if (!decoder_) fail(JobOutcome::DecoderFailed, kDecoderFailedText);
  reset_frame_assembler(assembler_);
  pcm_.resize(kPcmBufferSize);
  view_.show_status(kStartText);
  // The chunk size follows the rate taken from the first frame.
  if (!failure_) read_stream(info, job_sizes(format_.sample_rate).chunk_size);
}

void JobRun::run_decoded() {
  std::string error_text;
  sound_decoder_ = make_sound_decoder(sound_.coding(), error_text);
  // The decoder's own error text is appended in parentheses.
  if (!sound_decoder_) return fail(JobOutcome::DecoderFailed, codec_text(sound_, kDecoderFailedText) + " (" + error_text + ")");
  // The decoded path uses the movie's declared channels and rate.
  format_ = PcmFormat{sound_.channels, sound_.sample_rate, 16};
  if (!open_outputs()) return;
  view_.show_status(codec_text(sound_, kStartText));
  decode_packets();
}

EncodedJobOutput* JobRun::encoded_output() const {
  if (!writes_file_) return nullptr;
  if (job_.mode == JobMode::Exe) return job_.exe;
  if (job_.mode == JobMode::Mp3 && !mp3_sound_) return job_.mp3;
  return nullptr;
}

// The encoded output (at a rate the encoder takes), the sound device and its volume.
bool JobRun::open_outputs() {
  // A 5512 Hz sound opens the encoder at 11025 Hz while the device plays at 5512 Hz. The file is
  // opened before the device, so a file error is reported even when playing would work too.
  std::string error_text;
  PcmFormat encoded_format = format_;
  if (encoded_format.sample_rate < kLowestEncoderRate) encoded_format.sample_rate = kDoubledLowestRate;
  EncodedJobOutput* encoded = encoded_output();
  if (encoded && encoded->begin(job_.output, encoded_format, error_text) != 0) {
    fail(JobOutcome::WriteFailed, kWriteFailedText + error_text);
    return false;
  }
  JobSizes sizes = job_sizes(format_.sample_rate);
  if (playing() && sound_out_open(sound_output_, format_, sizes.buffer_size, sizes.buffer_count) != 0) {
    fail(JobOutcome::NoDevice, kNoDeviceText);
    return false;
  }
  SliderVolume volume = view_.volume();
  // The device starts at the sliders' current volume; later moves reach it through volume_moved.
  sound_out_set_volume(sound_output_, wave_volume(volume.left, volume.right));
  return true;
}

// False once the job has been stopped.
bool JobRun::wait_while_paused() {
  while (running() && job_.paused.load(std::memory_order_acquire)) std::this_thread::sleep_for(kPauseStep);
  // A stop while paused ends the wait, and false makes the caller stop reading.
  return running();
}

void JobRun::read_stream(const StreamInfo& info, size_t chunk_size) {
  std::span<const uint8_t> data(sound_.data);
  size_t position = info.first_frame_offset;
  while (wait_while_paused()) {
    Chunk chunk = next_chunk(position, data.size(), chunk_size);
    // Time and progress are shown for the chunk's end before it is fed; feed_block may call start
    // and deliver on this object.
    show_elapsed(chunk.next, info.duration_seconds);
    view_.show_progress(static_cast<int64_t>(chunk.next));
    feed_block(assembler_, data.subspan(position, chunk.size), info.vbr_header_kind, *this);
    if (chunk.last) {
      // Remaining frames are flushed only if the job was not stopped while feeding the last chunk.
      if (running()) finish_stream(assembler_, info.vbr_header_kind, *this);
      break;
    }
    position = chunk.next;
  }
}

// Each packet is decoded whole, then put out in pieces of the PCM buffer's size. A sound that
// gives no sample at all is a failure, not an empty file.
void JobRun::decode_packets() {
  // packet_ends holds end offsets; each packet runs from the previous end, starting at 0.
  size_t start = 0;
  for (size_t end : sound_.packet_ends) {
    if (!wait_while_paused() || failure_) return;
    decoded_.clear();
    if (!sound_decoder_->decode(std::span(sound_.data).subspan(start, end - start), decoded_))
      return fail(JobOutcome::DecoderFailed, codec_text(sound_, kDamagedText));
    if (sound_.length_is_declared) {
      int64_t left = std::max<int64_t>(sound_.declared_samples - frames_out_, 0);
      // Declared length trims the output: 1000 declared frames with 900 already out and 2 channels
      // keeps at most 200 samples, and later packets keep none.
      decoded_.resize(std::min<size_t>(decoded_.size(), size_t(left) * size_t(format_.channels)));
    }
    put_out_decoded(start, end);
    start = end;
  }
  // A stopped job with no samples is not a failure; only one that ran to the end is.
  if (frames_out_ == 0 && running()) fail(JobOutcome::NoFrames, codec_text(sound_, kNoSamplesText));
}

void JobRun::put_out_decoded(size_t packet_start, size_t packet_end) {
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(decoded_.data()), decoded_.size() * 2);
  // For 1 or 2 channels the piece stays 60000 bytes, already a whole number of frames.
  size_t frame_bytes = size_t(format_.channels) * 2;
  size_t piece = kPcmBufferSize - kPcmBufferSize % frame_bytes;
  // Whole seconds from the declared sample count; the max guards against a zero rate.
  int32_t duration = static_cast<int32_t>(sound_.declared_samples / std::max(sound_.sample_rate, 1));
  for (size_t at = 0; at < bytes.size() && wait_while_paused() && !failure_; at += piece) {
    std::span<const uint8_t> pcm = bytes.subspan(at, std::min(piece, bytes.size() - at));
    frames_out_ += static_cast<int64_t>(pcm.size() / frame_bytes);
    int elapsed = static_cast<int>(frames_out_ / std::max(sound_.sample_rate, 1));
    // When more is played than was declared, the total is raised to the elapsed time.
    show_seconds(elapsed, std::max(duration, elapsed));
    size_t done = at + pcm.size();
    // Progress moves inside the packet by the share of PCM put out: a packet spanning bytes 1000
    // to 2000, half done, shows 1500.
    view_.show_progress(static_cast<int64_t>(packet_start + (packet_end - packet_start) * done / bytes.size()));
    put_out(pcm, {});
  }
}

void JobRun::show_elapsed(size_t next_position, int32_t duration) {
  // An estimate from the byte position: 5000 of 10000 bytes of a 20 s stream shows 10 s.
  show_seconds(static_cast<int>(int64_t(next_position) * duration / int64_t(sound_.data.size())), duration);
}

void JobRun::show_seconds(int elapsed, int32_t duration) {
  // A report is made only when a new second is reached, and none while cut or paused, so the
  // page's blinking text is not replaced.
  if (elapsed <= last_second_ || job_.cut.load() || job_.paused.load()) return;
  char text[160];
  std::string format = codec_text(sound_, progress_format(job_, writes_file_, mp3_sound_));
  std::snprintf(text, sizeof text, format.c_str(), elapsed, duration);
  view_.show_status(text);
  last_second_ = elapsed;
}

void JobRun::start(FrameBytes first_frame) {
  // The assembler passes the stream's first frame; with no decoder this does nothing.
  if (decoder_ && decoder_->start(first_frame) != 0) fail(JobOutcome::DecoderFailed, kDecoderFailedText);
}

void JobRun::deliver(std::span<const FrameBytes> frames) {
  while (!frames.empty() && running() && !failure_) {
    // Batches of at most batch_frames_ frames keep each decode within pcm_.
    std::span<const FrameBytes> batch = frames.first(std::min(frames.size(), batch_frames_));
    frames = frames.subspan(batch.size());
    // The running flag lets the decoder stop early; a negative result counts as an undecodable
    // batch and puts out only the frames, without PCM.
    int bytes = decoder_->decode(batch, pcm_, job_.running);
    if (bytes < 0) ++undecodable_batches_;
    put_out(std::span(pcm_).first(std::max(bytes, 0)), batch);
  }
}

// One batch's PCM goes to the oscilloscope, the sound output and the output file; an MP3 file
// of an MP3 sound takes the batch's frames unchanged.
void JobRun::put_out(std::span<const uint8_t> pcm, std::span<const FrameBytes> frames) {
  // While cut nothing is written; an MP3 sound's frames are copied even from batches that gave no
  // PCM.
  bool writing = writes_file_ && !job_.cut.load(std::memory_order_acquire);
  if (writing && job_.mode == JobMode::Mp3 && mp3_sound_)
    for (FrameBytes frame : frames) write_output(frame.data(), frame.size());
  if (pcm.empty()) return;
  show_levels(pcm);
  // The device write gets the running flag so a stop can end it.
  if (playing()) sound_out_write(sound_output_, pcm, job_.running);
  if (!writing || failure_) return;
  if (job_.mode == JobMode::Wav) {
    // The block that would pass the WAV data limit fails the job before it is written.
    if (job_.pcm_bytes + int64_t(pcm.size()) > kWavLargestData)
      return fail(JobOutcome::WriteFailed, kWriteFailedText + job_.target_path.string() + ": 声音数据超过WAV文件的4GB上限");
    write_output(pcm.data(), pcm.size());
    job_.pcm_bytes += static_cast<int64_t>(pcm.size());
  } else if (EncodedJobOutput* encoded = encoded_output()) {
    encode(*encoded, pcm);
  }
}

// A sound below the encoder's lowest rate goes to it at twice the rate.
void JobRun::encode(EncodedJobOutput& output, std::span<const uint8_t> pcm) {
  // Each input frame becomes two: the mean of the previous and the current sample, then the
  // current one. Mono samples 100, 200 after a 0 become 50, 100, 150, 200.
  if (format_.sample_rate < kLowestEncoderRate) {
    size_t channels = static_cast<size_t>(format_.channels);
    size_t frames = pcm.size() / (2 * channels);
    if (last_frame_.empty()) last_frame_.assign(channels, 0);
    doubled_.resize(frames * channels * 4);
    int16_t* out = reinterpret_cast<int16_t*>(doubled_.data());
    for (size_t i = 0; i < frames; ++i) {
      for (size_t c = 0; c < channels; ++c) {
        int16_t sample = static_cast<int16_t>(pcm[2 * (i * channels + c)] | pcm[2 * (i * channels + c) + 1] << 8);
        out[2 * i * channels + c] = static_cast<int16_t>((last_frame_[c] + sample) / 2);
        out[(2 * i + 1) * channels + c] = sample;
        last_frame_[c] = sample;
      }
    }
    // From here the encoder gets the doubled block, twice the bytes.
    pcm = doubled_;
  }
  std::string error_text;
  if (output.encode(pcm, error_text) != 0) fail(JobOutcome::WriteFailed, kWriteFailedText + error_text);
}

void JobRun::show_levels(std::span<const uint8_t> pcm) {
  size_t channels = static_cast<size_t>(format_.channels);
  // One level per frame, from the first channel only.
  size_t count = std::min(pcm.size() / channels / 2, kMostLevels);
  levels_.resize(count);
  for (size_t i = 0; i < count; ++i) {
    int16_t sample = static_cast<int16_t>(pcm[2 * channels * i] | pcm[2 * channels * i + 1] << 8);
    // A sample of −32768 gives 0, 0 gives 128 and 32767 gives 255; division truncates toward zero,
    // so −1 also gives 128.
    levels_[i] = static_cast<uint8_t>(std::clamp(sample / 256 + 128, 0, 255));
  }
  view_.show_levels(levels_);
}

void JobRun::write_output(const void* bytes, size_t length) {
  // After a failure nothing more is written.
  if (failure_) return;
  if (!write_all(job_.output, bytes, length))
    fail(JobOutcome::WriteFailed,
         kWriteFailedText + system_error_text(job_.mode == JobMode::Wav ? job_.target_path : job_.temp_path, errno));
}

void JobRun::fail(JobOutcome outcome, std::string text) {
  // The first failure and its text are kept; clearing running makes every loop stop.
  if (failure_) return;
  failure_ = outcome;
  final_text_ = std::move(text);
  job_.running.store(false, std::memory_order_release);
}

// The output is finished (or, after a failure, removed), then the page is told how it went.
void JobRun::end_job() {
  // The file is finished before the status is shown, since finishing can fail and change the text;
  // job_ended comes last so a waiting page sees the end only after every report is queued.
  job_.running.store(false, std::memory_order_release);
  if (failure_ || !finish_output()) discard_output();
  job_.outcome = failure_.value_or(JobOutcome::Completed);
  view_.show_status(failure_ ? final_text_ : completion_report());
  view_.show_progress(0);
  show_idle_buttons(view_);
  job_.output = nullptr;
  view_.job_ended();
}

// The completion text, which tells of batches the decoder refused: their sound is missing from
// what was played or written.
std::string JobRun::completion_report() const {
  // Every completion text ends in "，请选择其它功能", so the count of skipped batches goes just before it;
  // sizes are counted in UTF-8 bytes.
  std::string text = codec_text(sound_, completion_text(job_, writes_file_, mp3_sound_));
  if (undecodable_batches_ == 0) return text;
  const std::string choose_next = "，请选择其它功能";
  text.insert(text.size() - choose_next.size(), "（" + std::to_string(undecodable_batches_) + "批MP3帧无法解码，已略过）");
  return text;
}

bool JobRun::finish_output() {
  // A play job has no output to finish.
  if (!job_.output) return true;
  std::string error_text;
  int result = 0;
  switch (job_.mode) {
    case JobMode::Wav:
      result = finish_wav(job_.output, job_.target_path, format_, job_.pcm_bytes, error_text);
      break;
    case JobMode::Mp3:
      if (!mp3_sound_) result = job_.mp3->finish(error_text);
      // The MP3 encoder is flushed first, then finish_mp3 gets both the scratch and the target
      // paths.
      if (result == 0) result = finish_mp3(job_.output, job_.temp_path, job_.target_path, error_text);
      break;
    case JobMode::Exe:
      result = job_.exe->finish(error_text);
      // A close error fails the EXE job only if the component finished without error.
      if (!close_file(job_.output) && result == 0) {
        result = -1;
        error_text = system_error_text(job_.target_path, errno);
      }
      break;
  }
  if (result != 0) fail(JobOutcome::WriteFailed, kWriteFailedText + error_text);
  return result == 0;
}

// A job that failed leaves no target behind that would look like a finished file.
void JobRun::discard_output() {
  // The target is removed so no half-written file is left under the chosen name.
  close_file(job_.output);
  if (!job_.target_path.empty()) remove_regular_file(job_.target_path);
}

}  // namespace

// The fixed scratch file in the scratch directory that MP3 output is appended to.
std::filesystem::path default_temp_path() { return scratch_directory() / "~tmp.dat"; }

int run_job(JobContext& context) {
  JobRun run(context);
  run.execute();
  return 0;
}

int prepare_job(ConversionJob& job, const JobRequest& request, std::string& error_text) {
  // All flags are reset here, on the window thread, before the worker thread exists.
  if (job.temp_path.empty()) job.temp_path = default_temp_path();
  job.output = nullptr;
  job.pcm_bytes = 0;
  job.cut = false;
  job.paused = false;
  job.fast = 0;
  if (request.conversion) {
    job.mode = *request.conversion;
    job.fast = request.fast;
    job.target_path = request.target;
    std::error_code ignored;
    std::filesystem::remove(job.temp_path, ignored);
    remove_regular_file(job.target_path);
    // The target is created now, so that a target that cannot be written is reported before the
    // conversion rather than after it.
    std::FILE* target = std::fopen(job.target_path.c_str(), "wb");
    // An unwritable target fails the start; nothing else has been created yet.
    if (!target) {
      error_text = system_error_text(job.target_path, errno);
      return -1;
    }
    if (job.mode == JobMode::Wav && !begin_wav(target)) {
      error_text = system_error_text(job.target_path, errno);
      std::fclose(target);
      remove_regular_file(job.target_path);
      return -1;
    }
    // WAV and EXE write straight to the target; MP3 writes to the scratch file, emptied just
    // above, and the target stays as created.
    if (job.mode == JobMode::Exe || job.mode == JobMode::Wav) {
      job.output = target;
    } else {
      std::fclose(target);
      job.output = std::fopen(job.temp_path.c_str(), "ab");
      if (!job.output) {
        error_text = system_error_text(job.temp_path, errno);
        remove_regular_file(job.target_path);
        return -1;
      }
    }
  } else {
    // A play job has no target, so discard_output removes nothing.
    job.target_path.clear();
  }
  // Set last, once the output is ready.
  job.running = true;
  return 0;
}

ConversionWorker::~ConversionWorker() {
  // Clearing running makes a running job stop before the join.
  if (context_) context_->job.running = false;
  wait();
}

int ConversionWorker::start(const JobContext& context, const JobRequest& request, std::string& error_text) {
  if (context.job.running.load(std::memory_order_acquire)) return kWorkerBusy;
  // A finished previous thread is joined before prepare_job reuses the job.
  wait();
  if (prepare_job(context.job, request, error_text) != 0) return kWorkerOutputFailed;
  // The context is copied in because the caller's, like the page's braced one, may be a temporary;
  // the thread reads context_.
  context_.emplace(context);
  thread_ = std::thread([this] { run_job(*context_); });
  return kWorkerStarted;
}

void ConversionWorker::wait() {
  if (thread_.joinable()) thread_.join();
}
