#pragma once
// Which lyric lines the lyric panel shows, and where, for each lyric message (mode, time).
// The current line switches halfway between two lines' times; the panel shows three lines
// around it, at rest or sliding in from the right (mode 66) or from the bottom (mode 88).
#include <optional>
#include <string>
#include <vector>

#include "payload/payload_loader.h"
#include "player/playback_engine.h"

// Persists across runs.
struct LyricDisplayState {
  int current_line = -1;
  int last_second = -1;
  int last_tenth = -1;
};

struct LyricFrame {
  std::string top, middle, bottom;
  int x = 10, y = 3;  // the top line's place; the others follow 20 and 40 pixels below
};

// The line shown as current at `second`: the first line k with second < (t[k] + t[k+1]) / 2, or
// second < t[k] for the last line; -1 past the last line's time.
int current_lyric_line(const std::vector<PayloadLyric>& lyrics, int second);

// The frame to draw for a lyric message, or nothing (no lines loaded, the time unchanged, no
// current line, or a redraw the style does not take). `width` and `height` are the panel's.
std::optional<LyricFrame> lyric_frame(LyricDisplayState& state, const std::vector<PayloadLyric>& lyrics,
                                      int mode, int time, int style, int width, int height);

// The line the panel shows where the lyrics begin or end.
inline constexpr char kClosingLyricText[] = "～ Lumo 音频播放 ～";
