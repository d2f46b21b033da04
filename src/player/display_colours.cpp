/*
 * Maps a scheme number to fixed colour triples and derives band colours from distance to a panel's
 * centre, clamping every level into 0 to 255.
 */
#include "player/display_colours.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

int clamp_level(int value) { return std::clamp(value, 0, 255); }

}  // namespace

SchemeColours scheme_colours(int scheme) {
  switch (scheme) {
    case 2: return {{168, 168, 0}, {185, 95, 0}, {64, 164, 128}};
    case 3: return {{196, 128, 0}, {225, 100, 40}, {255, 255, 0}};
    case 4: return {{64, 64, 64}, {128, 128, 128}, {255, 255, 255}};
    // Scheme 1 and any number outside 2 to 4 take these colours.
    default: return {{0, 128, 196}, {30, 118, 255}, {255, 255, 0}};
  }
}

// 4 % 4 + 1 wraps to 1; 0 also maps to 1.
int next_colour_scheme(int scheme) { return scheme % kColourSchemes + 1; }

Rgb darken(Rgb colour, int amount) {
  auto lower = [amount](int channel) { return channel >= amount ? channel - amount : channel; };
  return {lower(colour.r), lower(colour.g), lower(colour.b)};
}

Rgb vertical_gradient_colour(int scheme, int row, int height) {
  // Schemes 1 and 3 are brightest at the middle row, e.g. distance 10 gives 255 - 90 = 165, scheme
  // 1 yielding {41, 41, 165}; the others are darkest there.
  int distance = std::abs(row - height / 2);
  if (scheme == 1 || scheme == 3) {
    int g = clamp_level(255 - distance * 9);
    return scheme == 1 ? Rgb{g / 4, g / 4, g} : Rgb{g, g / 3, g / 3};
  }
  int g = clamp_level(distance * 8);
  return scheme == 2 ? Rgb{g, g / 2, 0} : Rgb{g, g, g};
}

Rgb spectrum_background_colour(int scheme, int column, int width) {
  double distance = std::abs(column - width / 2);
  switch (scheme) {
    case 1:
    case 3: {
      int a = clamp_level(static_cast<int>(255 - distance * 3.1));
      return scheme == 1 ? Rgb{a / 4, a / 4, a} : Rgb{a, a / 3, a / 3};
    }
    case 2: {
      int a = static_cast<int>(distance * 3.1 + 30);
      return {clamp_level(a / 2), clamp_level(a / 3), 0};
    }
    default: {
      // This case depends on the column, not the distance: column 0 gives 255, clamped to 240, so
      // {120, 120, 120}; from column 128 on it is black.
      int m = std::clamp(255 - 2 * column, 0, 240);
      return {m / 2, m / 2, m / 2};
    }
  }
}
