#pragma once
// Fixtures for the decoder tests: a test signal, MP3 streams made from it with `lame`, the
// reference decoding by `mpg123`, and the difference between two PCM streams.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A deterministic signal with tones, a sweep, noise and sharp attacks (so that encoders switch
// to short blocks), interleaved when two channels.
std::vector<int16_t> test_signal(int sampleRate, int channels, double seconds);

// A full-scale square wave.
std::vector<int16_t> square_wave(int sampleRate, int channels, double seconds, double frequency);

// Encodes with `lame` (options such as "-m j -b 128"); fails the test when lame fails.
std::vector<uint8_t> encode_with_lame(const std::vector<int16_t>& pcm, int sampleRate, int channels,
                                      const std::string& options);

// Encodes with any encoder command that takes an input WAV file and an output file name as
// its last two arguments (such as "twolame --quiet -b 192"); fails the test when it fails.
std::vector<uint8_t> encode_with(const std::string& command, const std::vector<int16_t>& pcm,
                                 int sampleRate, int channels);

// The PCM `mpg123 -s` makes of `mp3` (no gapless trimming), at the stream's rate and channels.
std::vector<int16_t> decode_with_mpg123(const std::vector<uint8_t>& mp3);

std::vector<uint8_t> read_bytes(const std::filesystem::path& path);
std::vector<int16_t> as_samples(const std::vector<uint8_t>& pcm);

struct PcmDifference {
  int maxAbs = 0;
  double rms = 0;
  size_t compared = 0;
};
// Compares the first `count` samples (all common ones when count is 0).
PcmDifference compare_pcm(const int16_t* a, const int16_t* b, size_t count);
