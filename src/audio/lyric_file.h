#pragma once
// Lyric files in the LRC form: each line of text follows one or more time tags, [mm:ss] or
// [mm:ss.xx]; other tags ([ti:...], [ar:...], [offset:...]) describe the song.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TimedLine {
  std::uint32_t time_seconds = 0;
  std::string text;

  bool operator==(const TimedLine&) const = default;
};

// The timed lines of an LRC text: a line with several time tags is sung at each of those times;
// times are cut to whole seconds. Descriptive tags and lines without a time tag are left out.
// The result is sorted by time, lines of the same second in the order of the file.
std::vector<TimedLine> parse_lrc(std::string_view text);

// The text of an LRC file as UTF-8: UTF-8 as it is (without a byte-order mark); a file that is
// not UTF-8 is read as GBK, the encoding lyric files for Chinese songs usually have.
std::string lrc_text_as_utf8(std::string_view bytes);
