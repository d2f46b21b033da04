#pragma once
// Texts inside payload files (title, password, lyric lines) are GBK bytes; the programs work in
// UTF-8. Conversion goes through iconv.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The GBK text up to the first NUL byte (or the end of `bytes`) as UTF-8; a byte sequence that
// is not GBK becomes U+FFFD.
std::string gbk_to_utf8(std::span<const std::uint8_t> bytes);

// The UTF-8 text as GBK bytes; a character GBK lacks becomes '?'.
std::string utf8_to_gbk(std::string_view text);

// The UTF-8 text as GBK bytes, or nothing when the text is not UTF-8 or holds a character GBK
// lacks: for texts the user wrote into a payload, where a '?' would lose what they meant.
std::optional<std::string> utf8_to_gbk_exactly(std::string_view text);
