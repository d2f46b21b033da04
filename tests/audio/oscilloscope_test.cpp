/*
 * Checks how oscilloscope_points turns levels into one point per column: extra levels are averaged
 * in equal groups and spare levels dropped, fewer levels are repeated across columns, and no
 * levels give the middle row.
 */
#include <gtest/gtest.h>

#include "audio/oscilloscope.h"

namespace {

// Keeps only the y of each point so a whole row can be compared as one vector.
std::vector<int> ys(const std::vector<uint8_t>& levels, int width, int height) {
  std::vector<int> out;
  for (const OscilloscopePoint& p : oscilloscope_points(levels, width, height)) out.push_back(p.y);
  return out;
}

TEST(Oscilloscope, AveragesEqualGroupsAroundTheMiddle) {
  // 7 levels over 3 columns: groups of 2, the seventh level is left out.
  std::vector<uint8_t> levels = {0, 0, 128, 128, 255, 253, 9};
  std::vector<OscilloscopePoint> points = oscilloscope_points(levels, 3, 35);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[2].x, 2);
  // (0 - 128) * 34 / 255 + 17 = 0; the middle; (254 - 128) * 34 / 255 + 17 = 33
  EXPECT_EQ(ys(levels, 3, 35), (std::vector<int>{0, 17, 33}));
}

TEST(Oscilloscope, FewerLevelsThanColumnsAreStretched) {
  EXPECT_EQ(ys({0, 255}, 4, 35), (std::vector<int>{0, 0, 33, 33}));
  EXPECT_EQ(ys({}, 3, 35), (std::vector<int>{17, 17, 17}));
  EXPECT_TRUE(oscilloscope_points({}, 0, 35).empty());
}

}  // namespace
