#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "audio/conversion_job.h"
#include "audio/exe_job_output.h"
#include "audio/exe_payload_fields.h"
#include "audio/lyric_file.h"
#include "audio/mp3_job_output.h"
#include "audio/sound_extraction.h"
#include "platform/paths.h"
#include "tool/headless.h"

namespace {

// Shows a job on the terminal: a progress bar with the status text on stderr when it is a
// terminal; the texts themselves are printed by the command when the job has ended. The job's
// end is signalled to the waiting thread `waiter` with SIGUSR1.
class TerminalJobView : public JobView {
 public:
  TerminalJobView(int64_t length, pthread_t waiter)
      : length_(length), draw_(isatty(STDERR_FILENO)), waiter_(waiter) {}

  // Ends the progress line; returns the last status text (the completion or error text).
  std::string finish() {
    std::lock_guard<std::mutex> guard(lock_);
    if (drawn_) std::fputc('\n', stderr);
    drawn_ = false;
    return status_;
  }

  void show_status(const std::string& text) override {
    std::lock_guard<std::mutex> guard(lock_);
    status_ = text;
  }
  void show_progress(int64_t position) override {
    std::lock_guard<std::mutex> guard(lock_);
    if (!draw_ || position <= 0 || length_ <= 0) return;
    int percent = static_cast<int>(position * 100 / length_);
    if (percent == percent_) return;
    percent_ = percent;
    constexpr int kWidth = 30;
    std::string bar(kWidth * percent / 100, '#');
    bar.resize(kWidth, '.');
    std::fprintf(stderr, "\r[%s] %3d%% %s\033[K", bar.c_str(), percent, status_.c_str());
    std::fflush(stderr);
    drawn_ = true;
  }
  void enable_button(int, bool) override {}
  void show_levels(std::span<const uint8_t>) override {}
  SliderVolume volume() override { return {}; }  // full volume on both channels
  void job_ended() override { pthread_kill(waiter_, SIGUSR1); }

 private:
  std::mutex lock_;
  int64_t length_;
  bool draw_;
  pthread_t waiter_;
  bool drawn_ = false;
  int percent_ = -1;
  std::string status_;
};

struct SoundArguments {
  std::string file;
  SoundPlace place;
  JobMode mode = JobMode::Wav;
  std::string target;
  bool play = false;
  ExePayloadRequest payload;
  std::optional<std::string> lyric_file;
};

constexpr char kSoundUsage[] =
    "usage: sorvex sound FILE N (--wav|--mp3|--exe) OUT [--play]\n"
    "       [--title TEXT] [--lyrics FILE.lrc] [--password PW] [--fixed-speed]   (with --exe)\n";

// The options after OUT; the payload fields only with --exe.
bool parse_sound_options(std::span<char*> options, SoundArguments& parsed) {
  for (std::size_t i = 0; i < options.size(); ++i) {
    std::string option = options[i];
    bool has_value = i + 1 < options.size();
    if (option == "--play") parsed.play = true;
    else if (parsed.mode != JobMode::Exe) return false;
    else if (option == "--fixed-speed") parsed.payload.fixed_speed = true;
    else if (!has_value) return false;
    else if (option == "--title") parsed.payload.title = options[++i];
    else if (option == "--password") parsed.payload.password = options[++i];
    else if (option == "--lyrics") parsed.lyric_file = options[++i];
    else return false;
  }
  return true;
}

bool parse_sound_arguments(std::span<char*> args, SoundArguments& parsed) {
  if (args.size() < 4) return false;
  parsed.file = args[0];
  std::optional<SoundPlace> place = parse_sound_place(args[1]);
  if (!place) return false;
  parsed.place = *place;
  std::string mode = args[2];
  if (mode == "--wav") parsed.mode = JobMode::Wav;
  else if (mode == "--mp3") parsed.mode = JobMode::Mp3;
  else if (mode == "--exe") parsed.mode = JobMode::Exe;
  else return false;
  parsed.target = args[3];
  return parse_sound_options(args.subspan(4), parsed);
}

// Reads the lyric file and checks the payload fields before anything is written, so that a
// field the payload cannot hold leaves no file behind. Returns an error text or an empty one.
std::string prepare_payload_fields(SoundArguments& parsed, ExePayloadFields& fields) {
  if (parsed.lyric_file) {
    std::ifstream in(*parsed.lyric_file, std::ios::binary);
    if (!in.is_open()) return system_error_text(*parsed.lyric_file, errno);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return "cannot read the lyric file " + *parsed.lyric_file;
    parsed.payload.lyrics = parse_lrc(lrc_text_as_utf8(bytes));
    if (parsed.payload.lyrics.empty()) return "the lyric file " + *parsed.lyric_file + " has no timed lines";
  }
  return make_exe_payload_fields(parsed.payload, fields);
}

// Why a record is no sound to convert, when it names a sound format no decoder takes.
std::string format_note(int selected_format) {
  if (selected_format < 0 || sound_codec_name(selected_format)) return "";
  return " (sound format " + std::to_string(selected_format) + " is not known)";
}

int exit_status_of(JobOutcome outcome) {
  switch (outcome) {
    case JobOutcome::Completed: return kExitOk;
    case JobOutcome::NoFrames:
    case JobOutcome::DecoderFailed: return kExitBadInput;
    default: return kExitWriteFailed;
  }
}

// Blocks Ctrl-C, SIGTERM and the job's end signal in this thread and in every thread started
// after it (the worker and the sound library's, which would otherwise install its own
// handlers), so that `wait_for_job_or_interrupt` takes them in turn.
sigset_t block_job_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : {SIGINT, SIGTERM, SIGUSR1}) sigaddset(&signals, signal);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

// Waits until the job ends or the user interrupts it; an interrupted job is stopped as the Stop
// button stops it, which finishes its output with the part done. Returns the interrupting
// signal, or 0 when the job ran to its end.
int wait_for_job_or_interrupt(const sigset_t& signals, ConversionJob& job, ConversionWorker& worker) {
  int signal = 0;
  sigwait(&signals, &signal);
  if (signal != SIGUSR1) job.running = false;
  worker.wait();
  return signal == SIGUSR1 ? 0 : signal;
}

// An interrupted job keeps the WAV or MP3 of the part done; an EXE of part of the sound is not
// what the user asked for and goes.
int finish_interrupted_job(const ConversionJob& job, const SoundArguments& parsed, int signal,
                           const std::string& final_text) {
  if (job.outcome != JobOutcome::Completed) {
    std::fprintf(stderr, "%s\n", final_text.c_str());
  } else if (parsed.mode == JobMode::Exe) {
    remove_regular_file(parsed.target);
    std::fprintf(stderr, "sorvex: interrupted; no EXE written\n");
  } else {
    std::fprintf(stderr, "sorvex: interrupted; %s holds the sound up to that point\n", parsed.target.c_str());
  }
  return 128 + signal;
}

}  // namespace

int run_sounds_command(std::span<char*> args) {
  SwfMovie movie;
  if (int status = open_movie_argument(args, "sounds", movie)) return status;
  for (const SoundListRow& row : sound_list_rows(movie)) {
    std::printf("%s\t%s\t%d", sound_place_text(row.place()).c_str(), row.name.c_str(), row.length);
    if (row.format_text) std::printf("\t%s", row.format_text->c_str());
    std::printf("\n");
  }
  return kExitOk;
}

int run_sound_command(std::span<char*> args) {
  SoundArguments parsed;
  if (!parse_sound_arguments(args, parsed)) {
    std::fprintf(stderr, "%s", kSoundUsage);
    return kExitUsage;
  }
  ExePayloadFields fields;
  if (std::string error = prepare_payload_fields(parsed, fields); !error.empty()) {
    std::fprintf(stderr, "sorvex: %s\n", error.c_str());
    return kExitUsage;
  }
  SwfMovie movie;
  if (int status = open_movie_for_command(parsed.file, movie)) return status;
  ExtractedSound sound;
  int selected_format = -1;  // no format yet: a stream without a head is none
  if (!select_sound(movie, parsed.place, sound, selected_format)) {
    std::fprintf(stderr, "sorvex: record %s of %s is not a sound that can be decoded%s\n",
                 sound_place_text(parsed.place).c_str(), parsed.file.c_str(), format_note(selected_format).c_str());
    return kExitBadInput;
  }

  sigset_t signals = block_job_signals();
  ConversionJob job;
  AudioExeOutput exe_output(job, program_directory(), std::move(fields));
  job.exe = &exe_output;
  Mp3JobOutput mp3_output(job, program_directory());
  job.mp3 = &mp3_output;
  WaveOutRing sound_output;
  TerminalJobView view(sound.length(), pthread_self());
  ConversionWorker worker;
  JobContext context{job, sound, view, sound_output, make_job_decoder};
  std::string error_text;
  JobRequest request{parsed.mode, parsed.target, parsed.play ? 0 : 1};
  if (worker.start(context, request, error_text) != kWorkerStarted) {
    std::fprintf(stderr, "%s\n", error_text.c_str());
    return kExitWriteFailed;
  }
  int signal = wait_for_job_or_interrupt(signals, job, worker);
  std::string final_text = view.finish();
  if (signal != 0) return finish_interrupted_job(job, parsed, signal, final_text);
  std::fprintf(job.outcome == JobOutcome::Completed ? stdout : stderr, "%s\n", final_text.c_str());
  return exit_status_of(job.outcome);
}
