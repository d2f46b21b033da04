/*
 * Runs one playback at a time. start_run opens a streaming buffer whose refill callback pulls PCM
 * from a PcmRing, then starts a decoder thread that fills the ring and reports position and
 * visuals to the view. On the refill path each read goes through the tempo pitch shift and the
 * display analysis. The decoder thread ends a run only after the refill has passed on the last
 * decoded bytes, or on a stop. The window's control calls set atomics in State that both threads
 * read.
 */
#include "player/playback_engine.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/messages.h"
#include "platform/streaming_buffer.h"
#include "player/pcm_ring.h"
#include "player/pitch_shifter.h"
#include "player/stream_decoding.h"

// For a base rate of 44100 this gives 17640, 61740, 35280, 52920 and 44100.
SpeedSlider speed_slider(int base_rate) {
  return {static_cast<int>(0.4 * base_rate), static_cast<int>(1.4 * base_rate), static_cast<int>(0.8 * base_rate),
          static_cast<int>(1.2 * base_rate), base_rate};
}

int speed_slider_value(int base_rate, double tempo) {
  SpeedSlider slider = speed_slider(base_rate);
  // This is the inverse of pitch_factor_for up to truncation: the resulting factor is 1 / tempo. A
  // tempo of 2 gives 88200, clamped to 61740; a tempo of 0.5 gives 0, raised to 17640.
  double value = std::trunc(base_rate * (1.0 + std::log2(tempo)));
  if (!(value >= slider.minimum)) return slider.minimum;  // also a tempo of 0 or less
  return static_cast<int>(std::min<double>(value, slider.maximum));
}

float pitch_factor_for(int base_rate, int slider_value) {
  // At base 44100, slider 22050 gives exp2(0.5), about 1.414, and set_speed then plays at about
  // 31183 Hz.
  return static_cast<float>(std::exp2(double(base_rate - slider_value) / base_rate));
}

int playback_second(std::uint64_t consumed, const PayloadHeader& header) {
  // The product is formed in 64 bits before dividing. With a duration of 200 s, 1,000,000 data
  // bytes and 250,000 consumed, this gives 50, and playback_tenth gives 500.
  return static_cast<int>(std::int64_t{header.duration_seconds} * std::int64_t(consumed) / header.data_length);
}

int playback_tenth(std::uint64_t consumed, const PayloadHeader& header) {
  return static_cast<int>(double(consumed) / header.data_length * header.duration_seconds * 10);
}

std::uint64_t seek_target_for(const PayloadInfo& info, int position_seconds) {
  // Negative positions clamp to the stream start. With the same header, 30 s maps to stream_start
  // + 150,000.
  return info.stream_start +
         std::uint64_t(std::max(position_seconds, 0)) * info.header.data_length / info.header.duration_seconds;
}

namespace {

const char kNoSoundText[] = "初始化DirectSound. 失败";
constexpr int kNoLyrics = -1;

PcmFormat streaming_format(const PayloadInfo& info) {
  return {static_cast<int>(info.header.channels), info.header.sample_rate, 16};
}

}  // namespace

struct PlaybackEngine::State {
  State(const PayloadInfo& payload, PlayerView& player_view) : info(payload), view(player_view) {}

  const PayloadInfo& info;
  PlayerView& view;
  RenderSink sink;

  // Kept for the life of the player, as the shifters' state is.
  PitchShifter shifters[2];
  std::atomic<float> pitch_factor{1.0f};
  std::vector<float> channel_samples;  // the refill's scratch

  // The run.
  std::atomic<bool> playing{false};
  std::atomic<bool> decoding_done{false};
  std::atomic<bool> sound_delivered{false};  // the refill has passed on the last decoded sound
  std::atomic<bool> stream_failed{false};
  PcmRing ring;
  std::unique_ptr<DisplayAnalysis> analysis;
  std::unique_ptr<StreamingBuffer> buffer;
  std::thread decoder;
  // A value of 0 means no seek is pending. take_seek swaps in 0, so each target is applied once.
  std::atomic<std::uint64_t> seek_target{0};
  std::atomic<bool> progress_enabled{true};
  std::atomic<int> lyric_style{kNoLyrics};

  std::mutex end_lock;  // guards run_over and rendering
  std::condition_variable end_changed;
  // run_over starts true so that a wait_for_run_end with no run started returns at once.
  bool run_over = true;
  bool rendering = false;  // a thread is inside the buffer's render()

  int base_rate() const { return info.header.sample_rate; }
  int channels() const { return info.header.channels; }

  std::size_t read_pcm(std::span<std::uint8_t> destination);
  bool pitch_shift(std::span<std::uint8_t> pcm, float factor);
  RefillResult refill(std::span<std::uint8_t> part);
  void decoder_thread();
  void report_position(std::uint64_t consumed, int& last_second, int& last_tenth);
  void hand_over_visuals(const Spectrum*& last_sent);
  void end_run();
  void shut_down();
  void set_rendering(bool now);
};

// The refill's read: whole slots while they fit, then the part of the next that fits; a stop
// gives 0 bytes. With a sink the part is filled completely unless the sound ends, the decoder
// being waited for. What was read goes through the tempo processing and the display analysis.
std::size_t PlaybackEngine::State::read_pcm(std::span<std::uint8_t> destination) {
  if (!playing.load(std::memory_order_acquire)) return 0;
  std::size_t delivered = ring.read(destination, playing);
  while (sink && delivered < destination.size() && playing.load(std::memory_order_acquire)) {
    ring.wait_for_data([&] { return !playing.load(std::memory_order_acquire) || decoding_done.load(std::memory_order_acquire); });
    if (ring.empty()) break;  // the stream has ended, or the run was stopped
    delivered += ring.read(destination.subspan(delivered), playing);
  }
  // Reads under 5 bytes are passed on without the tempo processing or the analysis.
  if (delivered < 5) return delivered;
  std::span<std::uint8_t> sound = destination.first(delivered);
  float factor = pitch_factor.load(std::memory_order_relaxed);  // once for both channels
  // A false from either step means the run stopped midway. The read then counts as 0 bytes, and
  // refill turns the whole part into silence.
  if (factor != 1.0f && !pitch_shift(sound, factor)) return 0;
  if (!analysis->analyse(sound, [&] { return playing.load(std::memory_order_acquire); })) return 0;
  return delivered;
}

bool PlaybackEngine::State::pitch_shift(std::span<std::uint8_t> pcm, float factor) {
  const int channel_count = channels();
  // The samples are interleaved 16-bit values: 4000 stereo bytes give 1000 per channel, and
  // channel c of sample i sits at byte 2 * (i * 2 + c).
  const std::size_t count = pcm.size() / 2 / channel_count;
  channel_samples.resize(count);
  for (int channel = 0; channel < channel_count; ++channel) {
    if (!playing.load(std::memory_order_acquire)) return false;
    for (std::size_t i = 0; i < count; ++i) {
      std::int16_t sample;
      std::memcpy(&sample, pcm.data() + 2 * (i * channel_count + channel), 2);
      channel_samples[i] = sample;
    }
    shifters[channel].run(factor, channel_samples);
    for (std::size_t i = 0; i < count; ++i) {
      auto sample = static_cast<std::int16_t>(channel_samples[i]);  // towards zero; already clamped
      std::memcpy(pcm.data() + 2 * (i * channel_count + channel), &sample, 2);
    }
  }
  return true;
}

RefillResult PlaybackEngine::State::refill(std::span<std::uint8_t> part) {
  std::size_t sound = read_pcm(part);
  std::fill(part.begin() + sound, part.end(), 0);
  // sound_delivered is set only once, when the decoder has finished and the ring is empty. The
  // wake releases the decoder thread waiting to end the run.
  if (decoding_done.load(std::memory_order_acquire) && ring.empty() && !sound_delivered.load()) {
    sound_delivered.store(true, std::memory_order_release);
    ring.wake();
  }
  // The flag is true whenever silence padded the part.
  return {sound, sound < part.size()};
}

void PlaybackEngine::State::report_position(std::uint64_t consumed, int& last_second, int& last_tenth) {
  const PayloadHeader& header = info.header;
  int tenth = playback_tenth(consumed, header);
  int second = playback_second(consumed, header);
  int style = lyric_style.load(std::memory_order_relaxed);
  if (tenth != last_tenth) {
    if (style >= 3 && style <= 5) view.show_lyric(kLyricTenthsHorizontal, tenth);
    if (style >= 6 && style <= 8) view.show_lyric(kLyricTenthsVertical, tenth);
    last_tenth = tenth;
  }
  if (second != last_second && progress_enabled.load(std::memory_order_relaxed)) {
    if (style >= 0 && style <= 2) view.show_lyric(kLyricSeconds, second);
    view.show_progress(second, header.duration_seconds);
    last_second = second;
  }
}

// Hands the newest spectrum, with the waveform values since the last hand-over, to the window
// whenever the analysis has queued a new one.
void PlaybackEngine::State::hand_over_visuals(const Spectrum*& last_sent) {
  std::shared_ptr<const Spectrum> newest = analysis->spectra().newest();
  if (!newest || newest.get() == last_sent || !playing.load(std::memory_order_acquire)) return;
  last_sent = newest.get();
  view.show_visuals(std::move(newest), analysis->take_waveform());
}

void PlaybackEngine::State::decoder_thread() {
  // last_second starts at -1, so second 0 is reported on the first chunk. The tenth starts at 0
  // and is first reported at tenth 1.
  int last_second = -1, last_tenth = 0;
  const Spectrum* last_sent = nullptr;
  view.run_started(info.header.duration_seconds);
  StreamHooks hooks;
  hooks.take_seek = [&] { return seek_target.exchange(0); };
  hooks.chunk_read = [&](std::uint64_t consumed) {
    hand_over_visuals(last_sent);
    report_position(consumed, last_second, last_tenth);
  };
  // A stop reaches the decoder through playing, which both the stream decoder and ring.write
  // watch.
  if (decode_payload_stream(info, playing, [&](std::span<const std::uint8_t> pcm) { ring.write(pcm, playing); }, hooks) != 0)
    stream_failed.store(true, std::memory_order_release);

  // What the ring still holds goes to the buffer before the run ends.
  decoding_done.store(true, std::memory_order_release);
  ring.wake();
  // Ending only after this handover lets the buffer play the ring's last bytes before run_ended is
  // sent.
  ring.wait_until([&] { return sound_delivered.load(std::memory_order_acquire) || !playing.load(std::memory_order_acquire); });
  end_run();
}

void PlaybackEngine::State::end_run() {
  playing.store(false, std::memory_order_release);
  ring.wake();
  view.run_ended();
  {
    std::lock_guard<std::mutex> guard(end_lock);
    // run_over is set under end_lock so that a waiter in wait_for_run_end cannot miss it between
    // its check and its sleep.
    run_over = true;
  }
  end_changed.notify_all();
}

// Ends whatever the last run left: its decoder thread, then its buffer with the refill thread.
void PlaybackEngine::State::shut_down() {
  playing.store(false, std::memory_order_release);
  // The wake frees a decoder blocked in ring.write or in its final wait, so the join below can
  // return.
  ring.wake();
  if (decoder.joinable()) decoder.join();
  if (!buffer) return;
  buffer->close();
  std::unique_lock<std::mutex> guard(end_lock);
  // A thread inside render(), which may be wait_for_run_end with a sink, must leave it before the
  // buffer is destroyed.
  end_changed.wait(guard, [&] { return !rendering; });
  buffer.reset();
}

PlaybackEngine::PlaybackEngine(const PayloadInfo& info, PlayerView& view)
    : state_(std::make_unique<State>(info, view)) {}

PlaybackEngine::~PlaybackEngine() { state_->shut_down(); }

void PlaybackEngine::render_to(RenderSink sink) { state_->sink = std::move(sink); }

int PlaybackEngine::start_run() {
  State& s = *state_;
  if (s.playing.load(std::memory_order_acquire)) return kRunAlreadyActive;
  // This reclaims the previous run's thread and buffer before any shared state is reset.
  s.shut_down();

  s.analysis = std::make_unique<DisplayAnalysis>(s.base_rate(), s.channels());
  s.seek_target.store(0);
  s.progress_enabled.store(true);
  s.ring.reset();
  s.pitch_factor.store(1.0f);
  for (PitchShifter& shifter : s.shifters) shifter.set_sample_rate(static_cast<float>(s.base_rate()));
  s.decoding_done.store(false);
  s.sound_delivered.store(false);
  s.stream_failed.store(false);
  {
    std::lock_guard<std::mutex> guard(s.end_lock);
    s.run_over = false;
  }

  auto buffer = std::make_unique<StreamingBuffer>();
  auto refill = [&s](std::span<std::uint8_t> part) { return s.refill(part); };
  if (buffer->open(streaming_format(s.info), refill, s.sink) != kStreamingOk) {
    show_message(kNoSoundText, payload_message_caption(), MessageIcon::Error);
    // end_run sets run_over, so a later wait_for_run_end does not hang on a run that never
    // started.
    s.end_run();
    return kRunNoDevice;
  }
  s.buffer = std::move(buffer);
  // The run counts as active from here, so that a stop before the decoder thread is under way
  // still ends it.
  s.playing.store(true, std::memory_order_release);
  s.decoder = std::thread(&State::decoder_thread, &s);
  s.buffer->start();
  s.buffer->set_frequency(s.base_rate());
  s.buffer->set_pan(0);
  s.buffer->set_volume(0);
  return kRunStarted;
}

void PlaybackEngine::stop_run() {
  if (!state_->playing.load(std::memory_order_acquire)) return;
  state_->shut_down();
}

void PlaybackEngine::interrupt_run() {
  state_->playing.store(false, std::memory_order_release);
  state_->ring.wake();
}

bool PlaybackEngine::stream_failed() const { return state_->stream_failed.load(std::memory_order_acquire); }

bool PlaybackEngine::run_active() const { return state_->playing.load(std::memory_order_acquire); }

void PlaybackEngine::State::set_rendering(bool now) {
  {
    std::lock_guard<std::mutex> guard(end_lock);
    rendering = now;
  }
  end_changed.notify_all();
}

void PlaybackEngine::wait_for_run_end() {
  State& s = *state_;
  // With a sink, the calling thread drives render() itself. The rendering flag makes shut_down
  // wait for it to return.
  if (s.sink && s.buffer) {
    s.set_rendering(true);
    s.buffer->render();
    s.set_rendering(false);
  }
  {
    std::unique_lock<std::mutex> guard(s.end_lock);
    s.end_changed.wait(guard, [&] { return s.run_over; });
  }
  // Without a sink, this waits for the device to finish playing what was queued.
  if (s.buffer && !s.sink) s.buffer->wait_until_played();
}

void PlaybackEngine::seek(int position_seconds) {
  // Setting the target again before the decoder takes it replaces the earlier one. Progress
  // updates are turned back on with every seek.
  state_->seek_target.store(seek_target_for(state_->info, position_seconds));
  state_->progress_enabled.store(true);
}

void PlaybackEngine::set_progress_updates(bool enabled) { state_->progress_enabled.store(enabled); }

void PlaybackEngine::set_lyric_display(int style, bool shown) {
  state_->lyric_style.store(shown ? style : kNoLyrics, std::memory_order_relaxed);
}

void PlaybackEngine::set_speed(int slider_value) {
  State& s = *state_;
  // Without a buffer there is nothing to retune, and the factor is left unchanged.
  if (!s.buffer) return;
  float factor = pitch_factor_for(s.base_rate(), slider_value);
  s.pitch_factor.store(factor, std::memory_order_relaxed);
  s.buffer->set_frequency(static_cast<int>(s.base_rate() / factor));
}

void PlaybackEngine::restore_speed() {
  State& s = *state_;
  // restore_speed also needs an active run, unlike set_speed.
  if (!s.buffer || !run_active()) return;
  s.buffer->set_frequency(s.base_rate());
  s.pitch_factor.store(1.0f, std::memory_order_relaxed);
}

void PlaybackEngine::set_balance(int pan) {
  if (state_->buffer) state_->buffer->set_pan(std::clamp(pan, kBalanceMinimum, kBalanceMaximum));
}

void PlaybackEngine::set_volume(int volume) {
  if (state_->buffer) state_->buffer->set_volume(std::clamp(volume, kVolumeMinimum, kVolumeMaximum));
}

int PlaybackEngine::spectrum_size() const { return spectrum_block_size(state_->base_rate()); }
