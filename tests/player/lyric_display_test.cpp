// Which lyric lines the lyric panel shows and where, and the displays' colours.
#include <gtest/gtest.h>

#include "player/display_colours.h"
#include "player/lyric_display.h"

namespace {

// Texts are numbered by position, from 0, so each line's text is "line k", where k is its index,
// whatever its time.
std::vector<PayloadLyric> lyrics_at(std::initializer_list<std::uint32_t> times) {
  std::vector<PayloadLyric> lyrics;
  for (std::uint32_t t : times) lyrics.push_back({t, "line " + std::to_string(lyrics.size())});
  return lyrics;
}

TEST(LyricDisplay, TheCurrentLineSwitchesHalfwayToTheNextLine) {
  std::vector<PayloadLyric> lyrics = lyrics_at({10, 20, 25, 40});
  // Switch points: (10+20)/2 = 15, (20+25)/2 = 22, (25+40)/2 = 32, and 40 for the last line.
  const std::pair<int, int> cases[] = {{0, 0}, {14, 0}, {15, 1}, {21, 1}, {22, 2}, {31, 2}, {32, 3}, {39, 3}, {40, -1}};
  for (auto [second, line] : cases) EXPECT_EQ(current_lyric_line(lyrics, second), line) << "second " << second;
  EXPECT_EQ(current_lyric_line(lyrics_at({10, 13}), 11), 1) << "(10 + 13) / 2 rounds down to 11";
}

TEST(LyricDisplay, EachModeChoosesTheLineByTheMidpointRule) {
  std::vector<PayloadLyric> lyrics = lyrics_at({10, 20, 30});
  for (int mode : {kLyricSeconds, kLyricTenthsHorizontal, kLyricTenthsVertical}) {
    SCOPED_TRACE(mode);
    LyricDisplayState state;
    int scale = mode == kLyricSeconds ? 1 : 10;
    std::optional<LyricFrame> frame = lyric_frame(state, lyrics, mode, 16 * scale, 0, 400, 80);
    ASSERT_TRUE(frame);
    EXPECT_EQ(state.current_line, 1);
    EXPECT_EQ(frame->top, "line 0");
    EXPECT_EQ(frame->middle, "line 1");
    EXPECT_EQ(frame->bottom, "line 2");
    // The state remembers what was last drawn, so asking again at the same time gives no frame.
    // Time 30 is the last line's own time, which the midpoint rule treats as the end.
    EXPECT_FALSE(lyric_frame(state, lyrics, mode, 16 * scale, 0, 400, 80)) << "the same time draws nothing";
    EXPECT_FALSE(lyric_frame(state, lyrics, mode, 30 * scale, 0, 400, 80)) << "past the last line";
  }
}

TEST(LyricDisplay, FirstAndLastLinesShowTheClosingText) {
  std::vector<PayloadLyric> lyrics = lyrics_at({10, 20, 30});
  LyricDisplayState state;
  std::optional<LyricFrame> first = lyric_frame(state, lyrics, kLyricSeconds, 3, 0, 400, 80);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->top, kClosingLyricText);
  EXPECT_EQ(first->middle, "line 0");
  EXPECT_EQ(first->bottom, "line 1");
  // The lines {10, 20, 30} switch at 15 and 25, so at second 27 the last line is current. It moves
  // to the top, the closing text follows it, and the bottom stays empty.
  std::optional<LyricFrame> last = lyric_frame(state, lyrics, kLyricSeconds, 27, 0, 400, 80);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->top, "line 2");
  EXPECT_EQ(last->middle, kClosingLyricText);
  EXPECT_EQ(last->bottom, "");

  std::vector<PayloadLyric> one = lyrics_at({5});
  LyricDisplayState single;
  // With a single line at 5 s, second 1 already shows it in the middle, with the closing text
  // above it.
  std::optional<LyricFrame> only = lyric_frame(single, one, kLyricSeconds, 1, 0, 400, 80);
  ASSERT_TRUE(only);
  EXPECT_EQ(only->top, kClosingLyricText);
  EXPECT_EQ(only->middle, "line 0");
}

TEST(LyricDisplay, MovingModesSlideTheLinesInFromTheEdge) {
  std::vector<PayloadLyric> lyrics = lyrics_at({10, 20, 30, 40});
  LyricDisplayState state;
  // Tenth 160: line 1 (switch point 15), 6 of the 10 seconds since line 0's time.
  std::optional<LyricFrame> vertical = lyric_frame(state, lyrics, kLyricTenthsVertical, 160, 6, 400, 80);
  ASSERT_TRUE(vertical);
  EXPECT_EQ(vertical->x, 10);
  EXPECT_EQ(vertical->y, 80 - 80 * 60 / 100);
  std::optional<LyricFrame> horizontal = lyric_frame(state, lyrics, kLyricTenthsHorizontal, 170, 3, 400, 80);
  ASSERT_TRUE(horizontal);
  EXPECT_EQ(horizontal->x, 400 - 400 * 70 / 100);
  EXPECT_EQ(horizontal->y, 3);
  std::optional<LyricFrame> first = lyric_frame(state, lyrics, kLyricTenthsHorizontal, 50, 3, 400, 80);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->x, 10) << "the first line rests";

  std::vector<PayloadLyric> equal = lyrics_at({10, 10, 10, 30});
  LyricDisplayState rest;
  std::optional<LyricFrame> still = lyric_frame(rest, equal, kLyricTenthsVertical, 100, 6, 400, 80);
  ASSERT_TRUE(still);
  EXPECT_EQ(rest.current_line, 2);
  EXPECT_EQ(still->x, 10);
  EXPECT_EQ(still->y, 3) << "equal times: the rest position";
}

TEST(LyricDisplay, RedrawActsOnlyInsideTheLinesForStylesZeroAndOne) {
  std::vector<PayloadLyric> lyrics = lyrics_at({10, 20, 30, 40});
  LyricDisplayState state;
  EXPECT_FALSE(lyric_frame(state, lyrics, kLyricRedraw, 0, 0, 400, 80)) << "no current line yet";
  ASSERT_TRUE(lyric_frame(state, lyrics, kLyricSeconds, 16, 0, 400, 80));
  std::optional<LyricFrame> redraw = lyric_frame(state, lyrics, kLyricRedraw, 0, 1, 400, 80);
  ASSERT_TRUE(redraw);
  EXPECT_EQ(redraw->top, "line 1");
  EXPECT_EQ(redraw->middle, "line 2");
  EXPECT_EQ(redraw->bottom, "line 3");
  EXPECT_FALSE(lyric_frame(state, lyrics, kLyricRedraw, 0, 2, 400, 80)) << "style 2";
  EXPECT_FALSE(lyric_frame(state, {}, kLyricSeconds, 16, 0, 400, 80)) << "no lines loaded";
}

TEST(DisplayColours, SchemesDarkeningAndGradients) {
  EXPECT_EQ(next_colour_scheme(1), 2);
  EXPECT_EQ(next_colour_scheme(4), 1);
  EXPECT_EQ(scheme_colours(2).frame, (Rgb{185, 95, 0}));
  // Each channel that the amount would take below zero keeps its value: 255 - 61 = 194 and 100 -
  // 61 = 39, but 60 stays 60. Likewise 128 - 112 = 16 and 196 - 112 = 84.
  EXPECT_EQ(darken({255, 100, 60}, 61), (Rgb{194, 39, 60}));
  EXPECT_EQ(darken({0, 128, 196}, 112), (Rgb{0, 16, 84}));
  // Bright in the middle for schemes 1 and 3, at the edges for 2 and 4.
  EXPECT_EQ(vertical_gradient_colour(1, 40, 80), (Rgb{63, 63, 255}));
  EXPECT_EQ(vertical_gradient_colour(3, 44, 80), (Rgb{219, 73, 73}));
  EXPECT_EQ(vertical_gradient_colour(2, 0, 80), (Rgb{255, 127, 0}));
  EXPECT_EQ(vertical_gradient_colour(4, 40, 80), (Rgb{0, 0, 0}));
  EXPECT_EQ(spectrum_background_colour(1, 80, 160), (Rgb{63, 63, 255}));
  EXPECT_EQ(spectrum_background_colour(2, 0, 160), (Rgb{139, 92, 0}));
  EXPECT_EQ(spectrum_background_colour(4, 8, 160), (Rgb{119, 119, 119}));
}

}  // namespace
