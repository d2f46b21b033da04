#pragma once
// Decoding a whole in-memory MP3 stream through the streaming decoder, fed in chunks the way
// the programs feed it: feed, one decode, again until the chunk is taken; at the end the
// frames still in the ring are drained.
#include <cstdint>
#include <span>
#include <vector>

#include "mp3dec/streaming_decoder.h"

struct WholeStreamOptions {
  int32_t downShift = 0;
  bool eightBit = false;
  bool mono = false;
  int32_t chunkBytes = 8192;
};

struct WholeStreamResult {
  Mp3Ssc openResult = kSscSuccess;
  std::vector<uint8_t> pcm;
  int32_t frames = 0;  // decode calls that produced PCM
  int32_t crcErrors = 0;
  int32_t missingMainData = 0;
  int32_t syncLosses = 0;
  Mp3StreamInfo info;  // after the last frame
};

WholeStreamResult decode_whole_stream(std::span<const uint8_t> input, const WholeStreamOptions& options);
