#include "audio/lyric_file.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <span>

#include "payload/gbk_text.h"

namespace {

// Reads the digits at `pos`; none, or a value beyond the range of whole seconds, gives nothing.
std::optional<std::uint32_t> read_number(std::string_view text, std::size_t& pos) {
  std::size_t start = pos;
  std::uint64_t value = 0;
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
    value = value * 10 + (text[pos++] - '0');
    if (value > 0xFFFFFFF) return std::nullopt;
  }
  if (pos == start) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// The seconds of a time tag's inside, "mm:ss" or "mm:ss.xx" (also "mm:ss:xx", which some
// programs write); anything else is not a time.
std::optional<std::uint32_t> tag_time(std::string_view inside) {
  std::size_t pos = 0;
  std::optional<std::uint32_t> minutes = read_number(inside, pos);
  if (!minutes || pos >= inside.size() || inside[pos++] != ':') return std::nullopt;
  std::optional<std::uint32_t> seconds = read_number(inside, pos);
  if (!seconds || *seconds >= 60) return std::nullopt;
  if (pos < inside.size()) {
    if (inside[pos] != '.' && inside[pos] != ':') return std::nullopt;
    ++pos;
    if (!read_number(inside, pos) || pos != inside.size()) return std::nullopt;
  }
  return *minutes * 60 + *seconds;
}

void add_line(std::string_view line, std::vector<TimedLine>& lines) {
  std::vector<std::uint32_t> times;
  std::size_t pos = 0;
  bool tagged = false;
  while (pos < line.size() && line[pos] == '[') {
    std::size_t close = line.find(']', pos);
    if (close == std::string_view::npos) break;
    tagged = true;
    if (std::optional<std::uint32_t> time = tag_time(line.substr(pos + 1, close - pos - 1))) times.push_back(*time);
    pos = close + 1;
  }
  if (!tagged) return;
  std::string_view text = line.substr(pos);
  while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  for (std::uint32_t time : times) lines.push_back({time, std::string(text)});
}

bool is_utf8(std::string_view bytes) {
  // A failed conversion to GBK could be either a character GBK lacks or bytes that are not
  // UTF-8; only the second makes the file GBK, so the sequences are walked here.
  std::size_t i = 0;
  while (i < bytes.size()) {
    unsigned char c = bytes[i];
    int follow = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (follow < 0 || i + follow >= bytes.size()) return false;
    for (int k = 1; k <= follow; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) >> 6) != 2) return false;
    i += follow + 1;
  }
  return true;
}

}  // namespace

std::vector<TimedLine> parse_lrc(std::string_view text) {
  std::vector<TimedLine> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    add_line(text.substr(start, end - start), lines);
    start = end + 1;
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const TimedLine& a, const TimedLine& b) { return a.time_seconds < b.time_seconds; });
  return lines;
}

std::string lrc_text_as_utf8(std::string_view bytes) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  if (is_utf8(bytes)) return std::string(bytes);
  return gbk_to_utf8(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}
