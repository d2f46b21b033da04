#pragma once
// WAV output: a job writes a 44-byte placeholder and then its PCM straight into the target; at
// the end the RIFF/WAVE header with the final sizes replaces the placeholder. A job that fails
// removes the target, so no half-written file is left that looks finished.
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/sound_output.h"

constexpr size_t kWavHeaderSize = 44;
// The data chunk's size field is 32 bits, and the RIFF size adds 36 to it.
constexpr int64_t kWavLargestData = 0xFFFFFFFFll - 36;

std::array<uint8_t, kWavHeaderSize> wav_header(const PcmFormat& format, uint32_t pcm_bytes);

// Writes the header's place at the start of a new WAV target; false (errno set) when it fails.
bool begin_wav(std::FILE* target);

// Writes the header for `pcm_bytes` over the placeholder of `target_file` and closes it.
// 0 on success; -1 with `error_text` when the file cannot be written.
int finish_wav(std::FILE*& target_file, const std::filesystem::path& target, const PcmFormat& format,
               int64_t pcm_bytes, std::string& error_text);

// Closes `temp`, copies it to `target` and deletes it (the MP3 output). 0, or -1 with `error_text`.
int finish_mp3(std::FILE*& temp, const std::filesystem::path& temp_path,
               const std::filesystem::path& target, std::string& error_text);

// Writes all of `bytes`; false (and errno set) when the stream did not take them.
bool write_all(std::FILE* file, const void* bytes, size_t length);

// Closes the stream, reporting a failed flush or close; a null stream closes fine.
bool close_file(std::FILE*& file);
