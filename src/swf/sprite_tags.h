#pragma once
// The tags inside a DefineSprite body: its control tags, which may include further sprites.
#include <cstdint>
#include <span>
#include <vector>

constexpr int kDefineSpriteCode = 39;

struct SpriteTag {
  int code = 0;
  std::span<const uint8_t> body;  // the part of the declared body that lies inside the sprite
};

// The tags behind the sprite's SpriteId and FrameCount, up to its End tag or the end of the
// body; a tag declared longer than what is left of the body keeps what is there.
std::vector<SpriteTag> sprite_tags(std::span<const uint8_t> sprite_body);
