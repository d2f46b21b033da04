/*
 * Splits a DefineSprite body into its nested tags, reading the same code-and-length headers as the
 * top-level walk, starting after the 4-byte sprite header.
 */
#include "swf/sprite_tags.h"

#include <algorithm>

namespace {

constexpr size_t kSpriteHeaderSize = 4;  // SpriteId, FrameCount
constexpr uint32_t kLongLength = 0x3F;

uint32_t read_u16(std::span<const uint8_t> bytes, size_t at) { return bytes[at] | bytes[at + 1] << 8; }

}  // namespace

std::vector<SpriteTag> sprite_tags(std::span<const uint8_t> sprite_body) {
  std::vector<SpriteTag> tags;
  size_t at = kSpriteHeaderSize;
  while (at + 2 <= sprite_body.size()) {
    uint32_t code_and_length = read_u16(sprite_body, at);
    at += 2;
    uint32_t length = code_and_length & kLongLength;
    if (length == kLongLength) {
      if (at + 4 > sprite_body.size()) break;
      length = read_u16(sprite_body, at) | read_u16(sprite_body, at + 2) << 16;
      at += 4;
    }
    int code = static_cast<int>(code_and_length >> 6);
    if (code == 0) break;
    // With length 100 and 30 bytes left, the tag keeps 30 bytes and the loop ends.
    size_t inside = std::min<size_t>(length, sprite_body.size() - at);
    tags.push_back({code, sprite_body.subspan(at, inside)});
    at += inside;
  }
  return tags;
}
