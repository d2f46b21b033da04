#pragma once
// Comparing decoded audio with its source: test tones, decoding with a reference decoder, and
// the signal-to-noise ratio after aligning the two (lossy encoders delay the signal).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/exe_payload_fields.h"
#include "command_runner.h"

// `seconds` of a rising sweep per channel, interleaved 16-bit.
std::vector<std::int16_t> test_tone(int sample_rate, int channels, double seconds);

// Decodes an MP3 file with the mpg123 program; interleaved 16-bit samples.
std::vector<std::int16_t> decode_with_mpg123(const std::filesystem::path& mp3);

// Reads the PCM samples of a 16-bit WAV file (the data chunk).
std::vector<std::int16_t> read_wav_samples(const std::filesystem::path& wav, int* sample_rate = nullptr,
                                           int* channels = nullptr);

// The best signal-to-noise ratio in dB of `decoded` against `source` over delays of 0 to
// `max_delay` sample frames of `decoded` (searched coarse to fine), compared over the source's
// length less a margin.
double aligned_snr_db(const std::vector<std::int16_t>& source, const std::vector<std::int16_t>& decoded,
                      int channels, int max_delay = 4000);


struct ExeFormat;

// Builds an audio EXE at `path` from `pcm` with the built components, handing the PCM over in
// blocks of `block_bytes` as the worker does, with `fields` in its payload. Returns the
// builder's error text ("" on success).
std::string build_audio_exe(const std::filesystem::path& path, const std::vector<std::int16_t>& pcm,
                            const ExeFormat& format, std::size_t block_bytes = 4608,
                            const ExePayloadFields& fields = {});
