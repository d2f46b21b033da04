/*
 * Checks the user's UTF-8 payload request and converts its title, password and lyric lines into
 * GBK fields for the audio EXE. Every text goes through to_gbk_field, which needs an exact GBK
 * conversion that leaves room for a terminating NUL. The first check that fails returns its
 * message and stops the work.
 */
#include "audio/exe_payload_fields.h"

#include <algorithm>

#include "payload/gbk_text.h"

namespace {

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so each character counts
// once; "é" (C3 A9) counts as 1.
std::size_t character_count(const std::string& utf8) {
  return std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) >> 6) != 2; });
}

// The GBK bytes of `text` when they fit a NUL-terminated field of `field_size` bytes.
std::string to_gbk_field(const std::string& text, std::size_t field_size, const std::string& what,
                         std::string& gbk) {
  std::optional<std::string> converted = utf8_to_gbk_exactly(text);
  if (!converted) return what + " has characters that GBK cannot hold: " + text;
  // With a field_size of 32, a 31-byte GBK text fits and a 32-byte one is refused, which keeps the
  // last byte for the NUL.
  if (converted->size() >= field_size)
    return what + " is " + std::to_string(converted->size()) + " bytes in GBK; at most " +
           std::to_string(field_size - 1) + " fit: " + text;
  gbk = std::move(*converted);
  return {};
}

std::string check_password(const std::string& password, std::string& gbk) {
  if (password.empty()) return "the password is empty";
  if (character_count(password) > kMaxPasswordCharacters)
    return "the password has more than " + std::to_string(kMaxPasswordCharacters) +
           " characters, more than the player lets anyone type";
  return to_gbk_field(password, sizeof(PayloadHeader::password), "the password", gbk);
}

std::string convert_lyrics(const std::vector<TimedLine>& lines, std::vector<LyricRecord>& records) {
  if (lines.size() > kMaxLyricRecords)
    return "the lyrics have " + std::to_string(lines.size()) + " timed lines; the player shows at most " +
           std::to_string(kMaxLyricRecords);
  // Lines are converted in the order given; the first line that fails ends the call and leaves
  // records partly filled.
  for (const TimedLine& line : lines) {
    std::string gbk;
    std::string error = to_gbk_field(line.text, kLyricTextSize, "a lyric line", gbk);
    if (!error.empty()) return error;
    LyricRecord record;
    record.time_seconds = line.time_seconds;
    std::copy(gbk.begin(), gbk.end(), record.text.begin());
    records.push_back(record);
  }
  return {};
}

}  // namespace

std::string make_exe_payload_fields(const ExePayloadRequest& request, ExePayloadFields& fields) {
  // Starts from the defaults, so an absent title or password stays unset; a failure returns with
  // the fields only partly filled.
  fields = ExePayloadFields{};
  fields.speed_adjustable = !request.fixed_speed;
  if (request.title) {
    std::string gbk;
    if (std::string error = to_gbk_field(*request.title, kLayout2TitleSize, "the title", gbk); !error.empty())
      return error;
    fields.title = std::move(gbk);
  }
  if (request.password) {
    if (std::string error = check_password(*request.password, fields.password); !error.empty()) return error;
  }
  return convert_lyrics(request.lyrics, fields.lyrics);
}
