#pragma once
// Feeding the MP3 encoder component: PCM of any length goes through a staging buffer of one
// call's size, and each run of frames the component returns goes to a sink. The audio-EXE
// builder and the MP3 file of a sound that is not MP3 both encode this way.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "audio/encoder_binding.h"

// The bitrate of every MP3 stream the tool encodes.
constexpr int kEncodedBitrateKbps = 128;

struct Mp3Encoding {
  EncoderComponent encoder;  // bound by the caller
  int samples_per_call = 0;
  int max_output_bytes = 0;
  std::vector<std::int16_t> staging;
  std::vector<std::uint8_t> output;
  std::uint64_t pcm_total = 0;  // PCM bytes taken
};

// Takes one run of encoded frames (which it may change in place); false stops the encoding.
using EncodedFramesSink = std::function<bool(std::span<std::uint8_t>)>;

// Sets the bound encoder up for constant-bitrate frames of `sample_rate` and `channels`. False
// with error_text when the component cannot encode that format.
bool start_mp3_encoding(Mp3Encoding& mp3, int sample_rate, int channels, int version_index, int bitrate_kbps,
                        std::string& error_text);

// Encodes PCM; a run that does not begin with a frame header is dropped. False once the sink
// refused a run.
bool encode_pcm(Mp3Encoding& mp3, const std::uint8_t* pcm, std::size_t bytes, const EncodedFramesSink& sink);

// Hands over what the encoder still holds (nothing when no PCM was encoded). False once the sink
// refused a run.
bool flush_mp3_encoding(Mp3Encoding& mp3, const EncodedFramesSink& sink);

// Releases the encoder component and the buffers.
void release_mp3_encoding(Mp3Encoding& mp3);
