#include "payload/gbk_text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace {

// Converts `input` from `from` to `to`. An input sequence iconv cannot convert is skipped by
// one byte and `replacement` is written in its place; without a replacement the conversion
// fails there.
std::optional<std::string> convert(std::string_view input, const char* from, const char* to,
                                   std::optional<std::string_view> replacement) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(input);
  std::string output;
  char buffer[256];
  char* in = const_cast<char*>(input.data());
  std::size_t in_left = input.size();
  while (in_left > 0) {
    char* out = buffer;
    std::size_t out_left = sizeof buffer;
    std::size_t result = iconv(cd, &in, &in_left, &out, &out_left);
    output.append(buffer, out - buffer);
    if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
      if (!replacement) {
        iconv_close(cd);
        return std::nullopt;
      }
      output.append(*replacement);
      ++in;
      --in_left;
    }
  }
  iconv_close(cd);
  return output;
}

}  // namespace

std::string gbk_to_utf8(std::span<const std::uint8_t> bytes) {
  auto end = std::find(bytes.begin(), bytes.end(), 0);
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), end - bytes.begin());
  return *convert(text, "GBK", "UTF-8", "\xEF\xBF\xBD");
}

std::string utf8_to_gbk(std::string_view text) { return *convert(text, "UTF-8", "GBK", "?"); }

std::optional<std::string> utf8_to_gbk_exactly(std::string_view text) {
  return convert(text, "UTF-8", "GBK", std::nullopt);
}
