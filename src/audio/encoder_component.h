#pragma once
// The call interface of the MP3 encoder component wave_enmp3.so: the six exports the tool binds
// by name. All integers are signed 32-bit; PCM is interleaved signed 16-bit.
#include <cstdint>

extern "C" {
// Sets up a constant-bitrate encoder. Fills the number of 16-bit values (all channels counted)
// one wave_enmp3code call takes and the size of the output buffer one call may fill.
// Returns 0, or a negative number when the format cannot be encoded.
using WaveEnmp3InitNew = int (*)(int* samples_per_call, int* max_output_bytes, int sample_rate,
                                 int bitrate_kbps, int channels, int version_index);
// The same for an average-bitrate encoder.
using WaveEnmp3InitAbr = int (*)(int* samples_per_call, int* max_output_bytes, int sample_rate,
                                 int mean_bitrate_kbps, int channels, int version_index);
// The same for a variable-bitrate encoder of quality 0 (best) to 9.
using WaveEnmp3InitVbr = int (*)(int* samples_per_call, int* max_output_bytes, int sample_rate,
                                 int quality, int channels, int version_index);
// Encodes `value_count` values (at most samples per call). Returns the bytes placed in
// `output`: whole frames only, so a run that holds anything starts with the byte 0xFF.
using WaveEnmp3Code = int (*)(const std::int16_t* pcm, int value_count, std::uint8_t* output);
// Ends the stream: the first call flushes what the encoder still holds. Returns the bytes
// placed in `output` (whole frames, at most the maximum output size); call it again until it
// returns 0.
using WaveEnmp3End = int (*)(std::uint8_t* output);
// The VBR information frame describing the frames encoded so far (to be written in place of the
// stream's first frame), or 0 when there is none. `output` holds the maximum output size.
using WaveEnmp3VbrHeader = int (*)(std::uint8_t* output);
}
