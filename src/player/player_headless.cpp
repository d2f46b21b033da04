#include "player/player_headless.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include "audio/wav_writer.h"
#include "payload/payload_loader.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "player/playback_engine.h"
#include "player/stream_decoding.h"

namespace {

// Loads `path`; on failure prints the code and the loader's message on stdout.
int load_for_command(const char* path, PayloadInfo& info) {
  std::string message;
  MessageSink previous = set_message_sink([&](const MessageBoxCall& call) { message = call.text; });
  int result = load_payload(path, info);
  set_message_sink(previous);
  if (result == kPayloadOk) return kPlayerExitOk;
  std::printf("result\t%d\n", result);
  if (!message.empty()) std::printf("message\t%s\n", message.c_str());
  return kPlayerExitBadInput;
}

void print_header(const PayloadInfo& info) {
  const PayloadHeader& h = info.header;
  std::printf("layout\t%d\n", h.layout);
  std::printf("data_length\t%u\n", h.data_length);
  std::printf("duration_seconds\t%d\n", h.duration_seconds);
  std::printf("format_version\t%u\n", h.format_version);
  std::printf("scramble_period\t%u\n", h.scramble_period);
  std::printf("speed_adjustable\t%d\n", h.speed_adjustable);
  std::printf("password_required\t%d\n", h.password_required);
  std::printf("title\t%s\n", info.title.c_str());
  std::printf("stream_start\t%u\n", info.stream_start);
  std::printf("lyrics_offset\t%u\n", info.lyrics_offset);
  std::printf("lyrics_length\t%u\n", info.lyrics_length);
  std::printf("lyric_count\t%zu\n", info.lyrics.size());
  std::printf("sample_rate\t%d\n", h.sample_rate);
  std::printf("decoder_kind\t%d\n", h.decoder_kind);
  std::printf("vbr\t%d\n", h.vbr);
  std::printf("channels\t%u\n", h.channels);
  std::printf("data_crc\t%08X\n", h.data_crc);
}

// Writes the PCM that `produce` hands to its delivery into the WAV file `path`: kPlayerExitOk,
// kPlayerExitBadInput when `produce` fails, kPlayerExitWriteFailed (errno set) when the file
// cannot be written.
int write_wav(const PayloadInfo& info, const char* path, const std::function<int(const PcmDelivery&)>& produce) {
  std::FILE* out = std::fopen(path, "wb");
  if (!out) return kPlayerExitWriteFailed;
  PcmFormat format{info.header.channels, info.header.sample_rate, 16};
  std::uint32_t data_bytes = 0;
  bool written = std::fwrite(wav_header(format, 0).data(), 1, 44, out) == 44;
  int produced = produce([&](std::span<const std::uint8_t> pcm) {
    written = written && std::fwrite(pcm.data(), 1, pcm.size(), out) == pcm.size();
    data_bytes += static_cast<std::uint32_t>(pcm.size());
  });
  written = written && std::fseek(out, 0, SEEK_SET) == 0 &&
            std::fwrite(wav_header(format, data_bytes).data(), 1, 44, out) == 44;
  int saved = errno;
  if (std::fclose(out) != 0 && written) return kPlayerExitWriteFailed;
  errno = saved;
  if (produced != 0) return kPlayerExitBadInput;
  return written ? kPlayerExitOk : kPlayerExitWriteFailed;
}

// Reports a failed WAV command and removes what it left.
int finish_wav_command(int status, const char* movie, const char* path) {
  if (status == kPlayerExitWriteFailed) std::fprintf(stderr, "%s\n", system_error_text(path, errno).c_str());
  if (status == kPlayerExitBadInput) std::fprintf(stderr, "pelidor: the audio stream of %s cannot be decoded\n", movie);
  if (status != kPlayerExitOk) remove_regular_file(path);
  return status;
}

// The engine's controls as the command line gives them.
struct EngineSettings {
  double tempo = 1.0;
  int balance = 0;
  int volume = 0;
  int start_second = 0;
};

// Reads "--tempo F", "--balance B", "--volume V" (and "--start S" when `with_start`) from `args`.
bool parse_settings(std::span<char*> args, bool with_start, EngineSettings& settings) {
  for (std::size_t i = 0; i < args.size(); i += 2) {
    std::string_view name = args[i];
    if (i + 1 >= args.size()) return false;
    char* end = nullptr;
    const char* text = args[i + 1];
    if (name == "--tempo") {
      settings.tempo = std::strtod(text, &end);
      if (!(settings.tempo > 0)) return false;
    } else if (name == "--balance") {
      settings.balance = static_cast<int>(std::strtol(text, &end, 10));
      if (settings.balance < kBalanceMinimum || settings.balance > kBalanceMaximum) return false;
    } else if (name == "--volume") {
      settings.volume = static_cast<int>(std::strtol(text, &end, 10));
      if (settings.volume < kVolumeMinimum || settings.volume > kVolumeMaximum) return false;
    } else if (name == "--start" && with_start) {
      settings.start_second = static_cast<int>(std::strtol(text, &end, 10));
      if (settings.start_second < 0) return false;
    } else {
      return false;
    }
    if (end == text || *end != '\0') return false;
  }
  return true;
}

void apply_settings(PlaybackEngine& engine, const PayloadInfo& info, const EngineSettings& settings) {
  engine.set_speed(speed_slider_value(info.header.sample_rate, settings.tempo));
  engine.set_balance(settings.balance);
  engine.set_volume(settings.volume);
  if (settings.start_second > 0) engine.seek(settings.start_second);
}

// The terminal as the engine's window: the progress line when stdout is a terminal, and a
// signal to the waiting main thread when the run ends.
class TerminalView : public PlayerView {
 public:
  explicit TerminalView(pthread_t waiter) : waiter_(waiter), terminal_(isatty(STDOUT_FILENO) == 1) {}
  void run_started(int) override {}
  void show_progress(int second, int duration_seconds) override {
    if (!terminal_) return;
    std::printf("\r%d/%d秒", second, duration_seconds);
    std::fflush(stdout);
  }
  void show_lyric(int, int) override {}
  void show_visuals(std::shared_ptr<const Spectrum>, WaveformSnapshot) override {}
  void run_ended() override { pthread_kill(waiter_, SIGUSR1); }

 private:
  pthread_t waiter_;
  bool terminal_;
};

// The engine renders into the WAV; nothing reaches a device.
class SilentView : public PlayerView {
 public:
  void run_started(int) override {}
  void show_progress(int, int) override {}
  void show_lyric(int, int) override {}
  void show_visuals(std::shared_ptr<const Spectrum>, WaveformSnapshot) override {}
  void run_ended() override {}
};

// Blocks Ctrl-C, SIGTERM and the end signal in this thread and in every thread started after it
// (the engine's and the sound library's), so that only a sigwait takes them.
sigset_t block_run_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : {SIGINT, SIGTERM, SIGUSR1}) sigaddset(&signals, signal);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

}  // namespace

int run_check_command(std::span<char*> args) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: pelidor --check FILE\n");
    return kPlayerExitUsage;
  }
  PayloadInfo info;
  if (int status = load_for_command(args[0], info)) return status;
  print_header(info);
  return kPlayerExitOk;
}

int run_decode_command(std::span<char*> args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: pelidor --decode FILE OUT.wav\n");
    return kPlayerExitUsage;
  }
  PayloadInfo info;
  if (int status = load_for_command(args[0], info)) return status;
  int status = write_wav(info, args[1], [&](const PcmDelivery& deliver) {
    std::atomic<bool> playing{true};
    std::size_t decoded = 0;
    int result = decode_payload_stream(info, playing, [&](std::span<const std::uint8_t> pcm) {
      decoded += pcm.size();
      deliver(pcm);
    });
    // A stream with no decodable frame is a damaged sound, not an empty one.
    return result == 0 && decoded == 0 ? -1 : result;
  });
  return finish_wav_command(status, args[0], args[1]);
}

int run_render_command(std::span<char*> args) {
  EngineSettings settings;
  if (args.size() < 2 || !parse_settings(args.subspan(2), false, settings)) {
    std::fprintf(stderr, "usage: pelidor --render FILE OUT.wav [--tempo F] [--balance B] [--volume V]\n");
    return kPlayerExitUsage;
  }
  PayloadInfo info;
  if (int status = load_for_command(args[0], info)) return status;
  // The render runs on this thread; another takes Ctrl-C or SIGTERM and ends it, and an
  // interrupted render keeps a valid WAV of what was rendered, as Stop does.
  sigset_t signals = block_run_signals();
  std::atomic<int> interrupt{0};
  int status = write_wav(info, args[1], [&](const PcmDelivery& deliver) {
    SilentView view;
    PlaybackEngine engine(info, view);
    engine.render_to(deliver);
    if (engine.start_run() != kRunStarted) return -1;
    apply_settings(engine, info, settings);
    std::thread watcher([&] {
      int signal = 0;
      sigwait(&signals, &signal);
      if (signal == SIGUSR1) return;
      interrupt = signal;
      engine.interrupt_run();
    });
    engine.wait_for_run_end();
    pthread_kill(watcher.native_handle(), SIGUSR1);
    watcher.join();
    return engine.stream_failed() ? -1 : 0;
  });
  status = finish_wav_command(status, args[0], args[1]);
  return status == kPlayerExitOk && interrupt != 0 ? 128 + interrupt : status;
}

int run_play_command(std::span<char*> args) {
  EngineSettings settings;
  if (args.empty() || !parse_settings(args.subspan(1), true, settings)) {
    std::fprintf(stderr, "usage: pelidor --play FILE [--tempo F] [--balance B] [--volume V] [--start S]\n");
    return kPlayerExitUsage;
  }
  PayloadInfo info;
  if (int status = load_for_command(args[0], info)) return status;

  sigset_t signals = block_run_signals();
  TerminalView view(pthread_self());
  PlaybackEngine engine(info, view);
  if (engine.start_run() != kRunStarted) return kPlayerExitWriteFailed;
  apply_settings(engine, info, settings);
  int signal = 0;
  sigwait(&signals, &signal);
  if (signal == SIGUSR1) {
    engine.wait_for_run_end();
  } else {
    engine.stop_run();
  }
  if (isatty(STDOUT_FILENO) == 1) std::printf("\n");
  return signal == SIGUSR1 ? kPlayerExitOk : 128 + signal;
}
