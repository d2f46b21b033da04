/*
 * The writer thread fills ring.current and queues each full buffer. SDL's callback thread drains
 * queued buffers oldest first and returns each played one by raising free_count. free_count,
 * queued and played are touched only under ring.lock; current and the fill of the buffer being
 * written belong to the writer alone. The calls go open, then any number of writes, then close.
 */
#include "platform/sound_output.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr uint32_t kFullVolume = 0xFFFF;
constexpr int kMinimumFreeBuffers = 2;
constexpr auto kWaitStep = std::chrono::milliseconds(10);

// Only 16-bit samples are scaled, and full volume returns untouched; a mono sound ignores the
// right word. In stereo, odd sample indices take the right gain. Gain 0x8000 turns 1000 into
// 1000*32768/65535, which truncates to 500.
void apply_volume(uint8_t* bytes, size_t length, const PcmFormat& format, uint32_t volume) {
  uint32_t left = volume & 0xFFFF;
  uint32_t right = volume >> 16;
  if (format.bits_per_sample != 16 || (left == kFullVolume && (right == kFullVolume || format.channels == 1)))
    return;
  size_t samples = length / 2;
  for (size_t i = 0; i < samples; ++i) {
    uint32_t gain = (format.channels == 2 && i % 2 == 1) ? right : left;
    int16_t sample;
    std::memcpy(&sample, bytes + 2 * i, 2);
    sample = static_cast<int16_t>(int32_t(sample) * int32_t(gain) / int32_t(kFullVolume));
    std::memcpy(bytes + 2 * i, &sample, 2);
  }
}

// The device's thread asks for `length` bytes: they come from the queued buffers, oldest first;
// each buffer played to its end is handed back (free count + 1). Silence fills any shortfall.
void play_queued_buffers(void* userdata, Uint8* stream, int length) {
  auto& ring = *static_cast<WaveOutRing*>(userdata);
  uint32_t volume = ring.volume.load(std::memory_order_relaxed);
  size_t wanted = static_cast<size_t>(length);
  size_t written = 0;
  std::lock_guard<std::mutex> guard(ring.lock);
  while (written < wanted && !ring.queued.empty()) {
    WaveOutBuffer& buffer = ring.buffers[ring.queued.front()];
    // Each piece is bounded by both what is still wanted and what remains unplayed in the oldest
    // buffer.
    size_t piece = std::min(wanted - written, buffer.fill - ring.played);
    std::memcpy(stream + written, buffer.data.data() + ring.played, piece);
    apply_volume(stream + written, piece, ring.format, volume);
    written += piece;
    ring.played += piece;
    if (ring.played == buffer.fill) {
      ring.queued.pop_front();
      ring.played = 0;
      ++ring.free_count;
    }
  }
  // Unsigned 8-bit silence is the midpoint 0x80; signed 16-bit silence is 0.
  uint8_t silence = ring.format.bits_per_sample == 8 ? 0x80 : 0;
  std::memset(stream + written, silence, wanted - written);
}

void queue_current_buffer(WaveOutRing& ring) {
  std::lock_guard<std::mutex> guard(ring.lock);
  ring.queued.push_back(ring.current);
  --ring.free_count;
}

int free_buffers(WaveOutRing& ring) {
  std::lock_guard<std::mutex> guard(ring.lock);
  return ring.free_count;
}

// SDL keeps its error text in memory of the calling thread, which a worker thread of ours would
// otherwise leave behind when it ends.
void release_audio_subsystem() {
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  SDL_TLSCleanup();
}

}  // namespace

// The hint must be set before the subsystem starts; the count is SDL's own, so it may be -1.
int sound_output_device_count() {
  // SDL would catch SIGINT and SIGTERM for an event loop the programs do not run, and the
  // player could then no longer be ended by a signal.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    SDL_TLSCleanup();
    return 0;
  }
  int count = SDL_GetNumAudioDevices(0);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return count;
}

int sound_out_open(WaveOutRing& ring, const PcmFormat& format, size_t size, size_t count) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    SDL_TLSCleanup();
    return kSoundOutNoDevice;
  }
  ring.format = format;
  ring.size = size;
  // Every buffer starts empty and free; nothing is queued until a write fills one.
  ring.buffers.assign(count, WaveOutBuffer{std::vector<uint8_t>(size), 0});
  ring.current = 0;
  ring.free_count = static_cast<int>(count);
  ring.queued.clear();
  ring.played = 0;

  SDL_AudioSpec wanted{};
  wanted.freq = format.sample_rate;
  wanted.format = format.bits_per_sample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
  wanted.channels = static_cast<Uint8>(format.channels);
  wanted.samples = 1024;
  wanted.callback = play_queued_buffers;
  wanted.userdata = &ring;
  // A null name opens the default device. With no allowed changes, SDL converts to the requested
  // spec, so the callback always gets this format.
  ring.device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
  if (ring.device == 0) {
    ring.buffers.clear();
    release_audio_subsystem();
    return kSoundOutNoDevice;
  }
  // Unpausing starts the callback at once, and it plays silence until a buffer is queued.
  SDL_PauseAudioDevice(ring.device, 0);
  return 0;
}

void sound_out_write(WaveOutRing& ring, std::span<const uint8_t> pcm, const std::atomic<bool>& running) {
  if (ring.device == 0) return;
  while (!pcm.empty() && running.load(std::memory_order_acquire)) {
    WaveOutBuffer& buffer = ring.buffers[ring.current];
    size_t room = ring.size - buffer.fill;
    // PCM strictly shorter than the room stays in the current buffer. Exactly enough fills the
    // buffer and queues it.
    if (pcm.size() < room) {
      std::memcpy(buffer.data.data() + buffer.fill, pcm.data(), pcm.size());
      buffer.fill += pcm.size();
      return;
    }
    std::memcpy(buffer.data.data() + buffer.fill, pcm.data(), room);
    buffer.fill = ring.size;
    queue_current_buffer(ring);
    // With 4 buffers, the writer blocks once three are queued, until the device returns one;
    // clearing `running` ends the wait and drops the rest of the PCM.
    while (free_buffers(ring) < kMinimumFreeBuffers && running.load(std::memory_order_acquire))
      std::this_thread::sleep_for(kWaitStep);
    ring.current = (ring.current + 1) % ring.buffers.size();
    // The next buffer is reused from empty; its old contents have already been played.
    ring.buffers[ring.current].fill = 0;
    pcm = pcm.subspan(room);
  }
}

void sound_out_close(WaveOutRing& ring) {
  if (ring.device == 0) return;
  // The partial tail is queued so it plays too; then the loop polls until every buffer is back,
  // meaning all queued sound has played.
  if (ring.buffers[ring.current].fill > 0 && free_buffers(ring) > 0) queue_current_buffer(ring);
  while (free_buffers(ring) < static_cast<int>(ring.buffers.size())) std::this_thread::sleep_for(kWaitStep);
  SDL_CloseAudioDevice(ring.device);
  ring.device = 0;
  ring.buffers.clear();
  release_audio_subsystem();
}

bool sound_out_is_open(const WaveOutRing& ring) { return ring.device != 0; }

void sound_out_set_volume(WaveOutRing& ring, uint32_t volume) {
  if (sound_out_is_open(ring)) ring.volume.store(volume, std::memory_order_relaxed);
}

// Each slider is masked to 16 bits: left 0xFFFF and right 0x8000 give 0x8000FFFF.
uint32_t wave_volume(int left_slider, int right_slider) {
  return uint32_t(right_slider & 0xFFFF) << 16 | uint32_t(left_slider & 0xFFFF);
}
