/*
 * Makes PCM test signals, writes them as 16-bit PCM WAV files, and runs command-line encoders
 * (lame, or any command that takes an input and an output path) and mpg123 through the shell. The
 * resulting bytes are read back and turned into samples. Scratch files carry the process id and a
 * counter, so concurrent test processes and repeated calls use distinct names, and each function
 * removes the files it made. compare_pcm and as_samples work on little-endian 16-bit samples, the
 * layout that both the WAV writer and mpg123's raw output use.
 */
#include "mp3_fixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "command_runner.h"

namespace {

// A file name of this process in the temporary directory; callers remove the file.
std::filesystem::path scratch_path(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("mp3dec_test_" + std::to_string(getpid()) + "_" + name);
}

void put_le(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A 44-byte header: RIFF size 36 + data, a 16-byte fmt chunk with format 1 (integer PCM), the byte
// rate and block align, then the data chunk. For example, 44100 Hz stereo gives a byte rate of
// 176400 and a block align of 4.
void write_wav(const std::filesystem::path& path, const std::vector<int16_t>& pcm, int sampleRate, int channels) {
  std::vector<uint8_t> wav;
  auto dataBytes = static_cast<uint32_t>(pcm.size() * 2);
  wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
  put_le(wav, 36 + dataBytes, 4);
  wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put_le(wav, 16, 4);
  put_le(wav, 1, 2);
  put_le(wav, static_cast<uint32_t>(channels), 2);
  put_le(wav, static_cast<uint32_t>(sampleRate), 4);
  put_le(wav, static_cast<uint32_t>(sampleRate * channels * 2), 4);
  put_le(wav, static_cast<uint32_t>(channels * 2), 2);
  put_le(wav, 16, 2);
  wav.insert(wav.end(), {'d', 'a', 't', 'a'});
  put_le(wav, dataBytes, 4);
  for (int16_t s : pcm) put_le(wav, static_cast<uint16_t>(s), 2);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()),
                                              static_cast<std::streamsize>(wav.size()));
}

// Counts calls across the whole process, so each pair of scratch files gets its own number.
int next_counter() {
  static int counter = 0;
  return ++counter;
}

}  // namespace

std::vector<int16_t> test_signal(int sampleRate, int channels, double seconds) {
  auto frames = static_cast<size_t>(sampleRate * seconds);
  std::vector<int16_t> pcm(frames * static_cast<size_t>(channels));
  uint32_t noise = 12345;
  for (size_t i = 0; i < frames; ++i) {
    double t = static_cast<double>(i) / sampleRate;
    // A linear congruential step; the top 24 of its 32 bits, over 2^24, minus 0.5 give noise in
    // [-0.5, 0.5).
    noise = noise * 1664525u + 1013904223u;
    double n = (static_cast<double>(noise >> 8) / (1 << 24) - 0.5);
    // The phase derivative is 100 + 0.5 × sampleRate × t / seconds, so the sweep climbs from 100
    // Hz to 100 Hz above half the sample rate by the end.
    double sweep = std::sin(2 * M_PI * (100 * t + 0.25 * sampleRate * t * t / seconds));
    // A 3000 Hz burst fills the first 10 ms of every 250 ms.
    double beat = std::fmod(t, 0.25) < 0.01 ? std::sin(2 * M_PI * 3000 * t) : 0.0;  // attacks
    for (int ch = 0; ch < channels; ++ch) {
      double tone = std::sin(2 * M_PI * (440 + 110 * ch) * t);
      // The weights add up to at most 0.875 (the noise reaches only 0.025), and with the 0.9
      // factor the peak stays near 25800, inside int16.
      double v = 0.3 * tone + 0.2 * sweep + 0.05 * n + 0.35 * beat * (ch ? 0.5 : 1.0);
      pcm[i * static_cast<size_t>(channels) + static_cast<size_t>(ch)] = static_cast<int16_t>(v * 32767 * 0.9);
    }
  }
  return pcm;
}

std::vector<int16_t> square_wave(int sampleRate, int channels, double seconds, double frequency) {
  auto frames = static_cast<size_t>(sampleRate * seconds);
  std::vector<int16_t> pcm(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < pcm.size(); ++i) {
    // Phase runs per sample frame, so every channel gets the same wave: 32767 for the first half
    // of each period and -32768 for the second.
    double phase = std::fmod(static_cast<double>(i / static_cast<size_t>(channels)) * frequency / sampleRate, 1.0);
    pcm[i] = phase < 0.5 ? 32767 : -32768;
  }
  return pcm;
}

std::vector<uint8_t> encode_with_lame(const std::vector<int16_t>& pcm, int sampleRate, int channels,
                                      const std::string& options) {
  char rate[16];
  // %g gives the rate in kHz without trailing zeros, for example "44.1" for 44100 and "48" for
  // 48000.
  std::snprintf(rate, sizeof rate, "%g", sampleRate / 1000.0);
  // -t: no Info frame, so that every frame carries audio; --resample keeps the input's rate.
  return encode_with("lame --quiet -t --resample " + std::string(rate) + " " + options, pcm, sampleRate,
                     channels);
}

std::vector<uint8_t> encode_with(const std::string& encoder, const std::vector<int16_t>& pcm,
                                 int sampleRate, int channels) {
  int id = next_counter();
  auto wav = scratch_path("in" + std::to_string(id) + ".wav");
  auto out = scratch_path("out" + std::to_string(id) + ".bin");
  write_wav(wav, pcm, sampleRate, channels);
  // The paths are put in single quotes, so names with spaces reach the encoder as one argument
  // each.
  std::string command = encoder + " '" + wav.string() + "' '" + out.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  // If the encoder wrote nothing, this gives an empty vector, and the status check above fails the
  // test.
  std::vector<uint8_t> bytes = read_bytes(out);
  std::filesystem::remove(wav);
  std::filesystem::remove(out);
  return bytes;
}

std::vector<int16_t> decode_with_mpg123(const std::vector<uint8_t>& mp3) {
  auto path = scratch_path("ref" + std::to_string(next_counter()) + ".mp3");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(mp3.data()),
                                              static_cast<std::streamsize>(mp3.size()));
  // -s writes raw samples to standard output and --no-gapless keeps every decoded sample.
  std::string command = "mpg123 -q --no-gapless -s '" + path.string() + "' 2>/dev/null";
  CommandResult decoded = run_command(command);
  EXPECT_EQ(decoded.status, 0) << command;
  std::filesystem::remove(path);
  return as_samples(std::vector<uint8_t>(decoded.out.begin(), decoded.out.end()));
}

std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
  // A file that cannot be opened gives an empty vector.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<int16_t> as_samples(const std::vector<uint8_t>& pcm) {
  // Pairs of bytes are low byte first; for example, 0x34 then 0x12 gives 0x1234. An odd last byte
  // is dropped.
  std::vector<int16_t> samples(pcm.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8));
  }
  return samples;
}

PcmDifference compare_pcm(const int16_t* a, const int16_t* b, size_t count) {
  PcmDifference d;
  double sum = 0;
  for (size_t i = 0; i < count; ++i) {
    // The subtraction happens in int, so even 32767 against -32768 gives 65535 without wrapping.
    int diff = std::abs(a[i] - b[i]);
    d.maxAbs = std::max(d.maxAbs, diff);
    sum += static_cast<double>(diff) * diff;
  }
  d.compared = count;
  // With no samples, the RMS is 0.
  d.rms = count ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
  return d;
}
