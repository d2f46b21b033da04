#pragma once
// The player's loader: reads the payload header behind the player program in its own file,
// deciphers and validates it, checks the data region's CRC and reads the lyric lines.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "payload/payload_header.h"

struct PayloadLyric {
  std::uint32_t time_seconds = 0;
  std::string text;  // UTF-8
};

// The validated payload, written only by load_payload and read-only afterwards.
struct PayloadInfo {
  PayloadHeader header;            // every field as deciphered
  std::uint32_t stream_start = 0;  // absolute file offset of the MP3 stream
  std::uint32_t lyrics_offset = 0;
  std::uint32_t lyrics_length = 0;
  std::string title;     // UTF-8
  std::string password;  // UTF-8
  std::vector<PayloadLyric> lyrics;  // at most kMaxLyricRecords, in stored order
  std::filesystem::path own_file;
};

// Failure codes of load_payload.
enum PayloadLoadResult {
  kPayloadOk = 0,
  kPayloadFileUnreadable = -99,
  kPayloadStreamUnopened = -2,
  kPayloadHeaderMissing = -5,
  kPayloadBadMarker = -6,
  kPayloadBadFormatVersion = -7,
  kPayloadBadScramblePeriod = -8,
  kPayloadBadDuration = -10,
  kPayloadDataTooShort = -11,
  kPayloadBadSampleRate = -20,
  kPayloadBadChannels = -21,
  kPayloadDamaged = -22,
};

// The lowest sample rate the player accepts: below it the display's block sizing has no
// divisor to work with.
inline constexpr std::int32_t kPayloadMinSampleRate = 2560;

// The caption of the loader's message boxes.
std::string payload_message_caption();

// Loads the payload appended to `own_file` (the player passes /proc/self/exe) into `info`.
// Returns kPayloadOk or a negative code; failures with a text show it through show_message.
int load_payload(const std::filesystem::path& own_file, PayloadInfo& info);
