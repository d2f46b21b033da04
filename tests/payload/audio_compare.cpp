/*
 * Helpers for checking encoded audio against its source: a sweep tone as input, mpg123 and a small
 * WAV reader to get decoded samples back, and an SNR score that first finds the delay between the
 * two. aligned_snr_db asks windows_snr, which sums snr_at over eight short windows, to rank delays
 * coarse to fine, then scores the whole span once at the best delay. build_audio_exe runs the
 * builder steps in their required order: bind both components, draw the keys, begin, feed blocks,
 * finish.
 */
#include "audio_compare.h"

#include "audio/exe_builder.h"

#include <sys/wait.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>

std::vector<std::int16_t> test_tone(int sample_rate, int channels, double seconds) {
  std::size_t frames = static_cast<std::size_t>(sample_rate * seconds);
  std::vector<std::int16_t> pcm(frames * channels);
  for (std::size_t i = 0; i < frames; ++i) {
    double t = static_cast<double>(i) / sample_rate;
    for (int c = 0; c < channels; ++c) {
      // A sweep (200 Hz up by 300 Hz a second, from 500 Hz on the right) never repeats, so
      // the alignment is unique.
      double start = c == 0 ? 200.0 : 500.0;
      // The phase's derivative gives an instantaneous frequency of start + 300·t Hz, so over three
      // seconds the left channel rises from 200 Hz to 1100 Hz; amplitude 12000 stays well inside
      // the 16-bit range.
      double phase = 2 * std::numbers::pi * (start * t + 150.0 * t * t);
      pcm[i * channels + c] = static_cast<std::int16_t>(12000 * std::sin(phase));
    }
  }
  return pcm;
}

std::vector<std::int16_t> decode_with_mpg123(const std::filesystem::path& mp3) {
  CommandResult decoded = run_command("mpg123 -q -s '" + mp3.string() + "' 2>/dev/null");
  // An odd trailing byte is dropped, and samples are copied in host byte order.
  std::vector<std::int16_t> pcm(decoded.out.size() / 2);
  std::memcpy(pcm.data(), decoded.out.data(), pcm.size() * 2);
  return pcm;
}

std::vector<std::int16_t> read_wav_samples(const std::filesystem::path& wav, int* sample_rate, int* channels) {
  std::ifstream in(wav, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto le16 = [&](std::size_t at) { return std::uint16_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8); };
  auto le32 = [&](std::size_t at) { return std::uint32_t(le16(at)) | std::uint32_t(le16(at + 2)) << 16; };
  std::vector<std::int16_t> pcm;
  // Chunks begin after the 12-byte RIFF/WAVE preamble, each with a 4-byte id and a 4-byte
  // little-endian size; the walk ends at the data chunk or when fewer than 8 bytes remain, leaving
  // the result empty if no data chunk was found.
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    std::uint32_t size = le32(at + 4);
    if (std::string(&bytes[at], 4) == "fmt ") {
      if (channels) *channels = le16(at + 10);
      if (sample_rate) *sample_rate = static_cast<int>(le32(at + 12));
    } else if (std::string(&bytes[at], 4) == "data") {
      std::size_t available = std::min<std::size_t>(size, bytes.size() - at - 8);
      pcm.resize(available / 2);
      if (!pcm.empty()) std::memcpy(pcm.data(), &bytes[at + 8], pcm.size() * 2);
      break;
    }
    at += 8 + size;
  }
  return pcm;
}

namespace {

// Signal and noise energy of `decoded`, delayed by `delay` frames, against `source` over the
// frames [first, end).
double snr_at(const std::vector<std::int16_t>& source, const std::vector<std::int16_t>& decoded, int channels,
              std::size_t delay, std::size_t first, std::size_t end) {
  double signal = 0, noise = 0;
  for (std::size_t i = first; i < end; ++i)
    for (int c = 0; c < channels; ++c) {
      double s = source[i * channels + c];
      double d = decoded[(i + delay) * channels + c];
      signal += s * s;
      noise += (s - d) * (s - d);
    }
  // Both energies are floored at 1, so silence or an exact match still gives a finite ratio: a
  // signal energy of 1e6 against zero noise reads as 60 dB.
  return 10 * std::log10(std::max(signal, 1.0) / std::max(noise, 1.0));
}

}  // namespace

namespace {

// The summed SNR of eight short windows spread over the sound at one delay (one window could hold
// a single held note, which repeats every period); -1e9 where the decoded sound is too short.
double windows_snr(const std::vector<std::int16_t>& source, const std::vector<std::int16_t>& decoded, int channels,
                   std::size_t delay, std::size_t margin, std::size_t end) {
  constexpr std::size_t kWindows = 8, kWindowFrames = 2048;
  if ((end + delay) * channels > decoded.size()) return -1e9;
  double total = 0;
  for (std::size_t w = 0; w < kWindows; ++w) {
    // Windows start evenly over [margin, end): with 132300 frames, margin 6615 and end 125685,
    // window 1 starts at 6615 + 119070·1/8 = 21498 and covers 2048 frames.
    std::size_t first = margin + (end - margin) * w / kWindows;
    total += snr_at(source, decoded, channels, delay, first, std::min(end, first + kWindowFrames));
  }
  return total;
}

}  // namespace

double aligned_snr_db(const std::vector<std::int16_t>& source, const std::vector<std::int16_t>& decoded,
                      int channels, int max_delay) {
  std::size_t frames = source.size() / channels;
  // A 5% margin at each end skips the encoder's start-up and the tail; with fewer than 20 frames
  // it is 0 and the call returns -100.
  std::size_t margin = frames / 20;
  std::size_t end = frames - margin;
  if (margin == 0) return -100;
  // Coarse to fine: every eighth delay, then every delay near the three best of those.
  constexpr std::size_t kCoarseStep = 8, kCandidates = 3;
  std::vector<std::pair<double, std::size_t>> coarse;
  for (std::size_t delay = 0; delay <= static_cast<std::size_t>(max_delay); delay += kCoarseStep)
    coarse.emplace_back(windows_snr(source, decoded, channels, delay, margin, end), delay);
  std::size_t candidates = std::min(kCandidates, coarse.size());
  std::partial_sort(coarse.begin(), coarse.begin() + candidates, coarse.end(), std::greater<>());
  double best_windows = -1e9;
  std::size_t best_delay = 0;
  for (std::size_t c = 0; c < candidates; ++c) {
    std::size_t centre = coarse[c].second;
    // The fine range runs from centre − 7 to centre + 7, clamped at 0 and max_delay: centre 16
    // searches 9 to 23, centre 0 searches 0 to 7.
    std::size_t low = centre >= kCoarseStep ? centre - kCoarseStep + 1 : 0;
    for (std::size_t delay = low; delay < centre + kCoarseStep && delay <= static_cast<std::size_t>(max_delay); ++delay) {
      double total = windows_snr(source, decoded, channels, delay, margin, end);
      if (total > best_windows) best_windows = total, best_delay = delay;
    }
  }
  // If no delay fitted, best_delay is still 0 and this check returns -100; otherwise the final
  // score covers all of [margin, end) in one pass rather than the windows.
  if ((end + best_delay) * channels > decoded.size()) return -100;
  return snr_at(source, decoded, channels, best_delay, margin, end);
}

std::string build_audio_exe(const std::filesystem::path& path, const std::vector<std::int16_t>& pcm,
                            const ExeFormat& format, std::size_t block_bytes, const ExePayloadFields& fields) {
  ExeBuilder exe;
  exe.fields = fields;
  PlayerBuilderComponent player_builder;
  if (bind_encoder(exe.mp3.encoder, SORVEX_BIN_DIR) != 0 || bind_player_builder(player_builder, SORVEX_BIN_DIR) != 0)
    return "components not bound";
  exe.keys = draw_exe_random_values();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return "cannot create " + path.string();
  if (begin_exe(exe, file, path, format, player_builder)) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(pcm.data());
    // The last block takes whatever is left: 264600 values are 529200 bytes, i.e. 114 blocks of
    // 4608 and one of 3888; the first failing block stops the feed, but finish_exe still runs.
    for (std::size_t at = 0; at < pcm.size() * 2; at += block_bytes)
      if (!encode_block(exe, bytes + at, std::min(block_bytes, pcm.size() * 2 - at))) break;
    finish_exe(exe);
  }
  std::fclose(file);
  return exe.error_text;
}
