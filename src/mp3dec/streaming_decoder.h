#pragma once
// The streaming Layer III decoder: takes arbitrary chunks of an MPEG audio byte stream, finds
// and checks the frames itself and decodes at most one frame per call. Every outcome is an
// Mp3Ssc status code. Nothing is allocated after mp3dec_open.
#include <cstdint>

#include "mp3dec/status_codes.h"

struct Mp3Handle;  // opaque; valid while it carries its magic and a decoder

// Rewritten by every decode call that reaches a frame.
struct Mp3StreamInfo {
  int32_t layer = 0;
  int32_t versionIndex = 0;  // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
  int32_t bitrate = 0;       // bit/s
  int32_t bitrateIndex = 0;
  int32_t channels = 0;    // of the stream
  int32_t sampleRate = 0;  // of the stream, Hz
  int32_t outputChannels = 0;
  int32_t outputSampleRate = 0;
  int32_t outputBitsPerSample = 0;
  int32_t frameBits = 0;
  float frameMilliseconds = 0;
  bool crcError = false;         // the call returned kSscCrcError
  bool missingMainData = false;  // the call returned kSscNoMainData
};

// Creates a decoder. down_shift 0, 1 or 2 divides the output sample rate by 1, 2 or 4;
// eight_bit asks for unsigned 8-bit samples (0x80 is silence) instead of signed 16-bit ones;
// mono folds a two-channel stream into one output channel; reserved changes nothing.
Mp3Ssc mp3dec_open(Mp3Handle** handle_out, int32_t down_shift, int32_t eight_bit, int32_t mono,
                   int32_t reserved);
Mp3Ssc mp3dec_close(Mp3Handle* handle);

// Copies as much of `data` as the 8192-byte input ring has room for; `consumed_out` tells how
// much. The caller offers the rest again later.
Mp3Ssc mp3dec_feed(Mp3Handle* handle, const uint8_t* data, int32_t length, int32_t* consumed_out);

// Decodes at most one frame into `pcm_out` (signed 16-bit little-endian or unsigned 8-bit,
// channels interleaved left first). `produced_out` (may be null) receives the bytes written.
Mp3Ssc mp3dec_decode(Mp3Handle* handle, uint8_t* pcm_out, int32_t out_size, int32_t* produced_out);

// The stream information of the last decode call that reached a frame.
Mp3Ssc mp3dec_get_info(const Mp3Handle* handle, Mp3StreamInfo* info_out);
