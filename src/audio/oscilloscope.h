#pragma once
// The audio page's oscilloscope: the left channel's levels of one block, as the line to draw
// across the display (background red 0x20, green 0x20, blue 0x19; a green line 1 pixel wide).
#include <cstdint>
#include <span>
#include <vector>

struct OscilloscopePoint {
  int x = 0;
  int y = 0;
};

// One point per column x = 0 .. width - 1: the average of an equal group of levels (the rest
// of the levels is left out), placed around the middle of a display `height` pixels high. With
// fewer levels than columns, each column takes the level that falls on it; with none, the line
// runs through the middle.
std::vector<OscilloscopePoint> oscilloscope_points(std::span<const uint8_t> levels, int width, int height);
