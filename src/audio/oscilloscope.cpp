/*
 * Maps one block's 8-bit levels to one point per display column.
 */
#include "audio/oscilloscope.h"

namespace {

// The middle of unsigned 8-bit levels; a column at this level lies on the middle line.
constexpr int kSilence = 128;

int column_level(std::span<const uint8_t> levels, int x, int width) {
  size_t count = levels.size();
  if (count == 0) return kSilence;
  // For example, 1000 levels over 300 columns make groups of 3; columns use levels 0 to 899, and
  // the last 100 are left out.
  size_t group = count / static_cast<size_t>(width);
  // For example, with 100 levels over 300 columns, column x takes level x * 100 / 300, so each
  // level covers three columns.
  if (group == 0) return levels[static_cast<size_t>(x) * count / static_cast<size_t>(width)];
  unsigned sum = 0;
  for (size_t i = 0; i < group; ++i) sum += levels[static_cast<size_t>(x) * group + i];
  return static_cast<int>(sum / group);
}

}  // namespace

std::vector<OscilloscopePoint> oscilloscope_points(std::span<const uint8_t> levels, int width, int height) {
  std::vector<OscilloscopePoint> points;
  if (width <= 0 || height <= 0) return points;
  points.reserve(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x) {
    int average = column_level(levels, x, width);
    // With height 100, level 255 gives 127 * 99 / 255 + 50 = 99, level 0 gives -49 + 50 = 1, and
    // level 128 gives 50.
    points.push_back({x, (average - kSilence) * (height - 1) / 255 + height / 2});
  }
  return points;
}
