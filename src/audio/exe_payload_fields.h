#pragma once
// What the maker of an audio EXE may put into its payload beside the sound: a title, lyric
// lines, a password and whether the speed can be changed. Default fields give the EXE the tool
// has always written (the credit text as title, no lyrics, no password, speed adjustable).
#include <optional>
#include <string>
#include <vector>

#include "audio/lyric_file.h"
#include "payload/payload_header.h"

struct ExePayloadFields {
  std::optional<std::string> title;  // GBK bytes; none: the tool's credit text
  std::string password;              // GBK bytes; empty: no password asked
  bool speed_adjustable = true;
  std::vector<LyricRecord> lyrics;  // in time order
};

// The fields as the user gives them, in UTF-8.
struct ExePayloadRequest {
  std::optional<std::string> title;
  std::optional<std::string> password;
  std::vector<TimedLine> lyrics;
  bool fixed_speed = false;
};

// The longest password the player's entry field takes.
inline constexpr std::size_t kMaxPasswordCharacters = 8;

// Checks the request and converts its texts to GBK. Returns an empty string, or a text saying
// what cannot go into a payload: a text GBK cannot hold, a title or lyric line longer than its
// field, an empty password or one longer than the player lets the user type, more lyric lines
// than the player reads.
std::string make_exe_payload_fields(const ExePayloadRequest& request, ExePayloadFields& fields);
