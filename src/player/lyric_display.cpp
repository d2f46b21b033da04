/*
 * Picks the current line by the midpoint rule and keeps the last second, tenth and line in the
 * caller's state, so a repeated time draws nothing. It then builds the three-line frame, shifting
 * it only in the tenths modes.
 */
#include "player/lyric_display.h"

namespace {

const std::string& line_text(const std::vector<PayloadLyric>& lyrics, int k) {
  static const std::string kEmpty;
  // Any index out of range gives a shared empty string, so lines past the end show blank.
  return k >= 0 && k < static_cast<int>(lyrics.size()) ? lyrics[k].text : kEmpty;
}

// The three lines around the current line k.
LyricFrame lines_around(const std::vector<PayloadLyric>& lyrics, int k) {
  int last = static_cast<int>(lyrics.size()) - 1;
  // Checked before the last-line case, so a single-line list shows the closing text above its only
  // line.
  if (k == 0) return {kClosingLyricText, line_text(lyrics, 0), line_text(lyrics, 1)};
  if (k == last) return {line_text(lyrics, k), kClosingLyricText, ""};
  return {line_text(lyrics, k - 1), line_text(lyrics, k), line_text(lyrics, k + 1)};
}

// Between its neighbours, a line slides in over the time since the previous line's time.
void place_moving(LyricFrame& frame, const std::vector<PayloadLyric>& lyrics, int k, int mode, int tenth,
                  int width, int height) {
  int last = static_cast<int>(lyrics.size()) - 1;
  // The first and last lines stay at rest; equal or falling times are skipped because span would
  // be zero.
  if (k <= 0 || k >= last) return;
  long long previous = lyrics[k - 1].time_seconds, current = lyrics[k].time_seconds;
  if (current <= previous) return;
  // Example: previous 10 s, current 14 s, tenth 120, width 400 gives elapsed 20 and span 40, so x
  // = 400 - 200 = 200.
  long long elapsed = tenth - 10 * previous, span = 10 * (current - previous);
  if (mode == kLyricTenthsVertical) frame.y = static_cast<int>(height - height * elapsed / span);
  else frame.x = static_cast<int>(width - width * elapsed / span);
}

}  // namespace

int current_lyric_line(const std::vector<PayloadLyric>& lyrics, int second) {
  int count = static_cast<int>(lyrics.size());
  for (int k = 0; k < count; ++k) {
    long long switch_point = k + 1 < count
                                 ? (static_cast<long long>(lyrics[k].time_seconds) + lyrics[k + 1].time_seconds) / 2
                                 : lyrics[k].time_seconds;
    if (second < switch_point) return k;
  }
  return -1;
}

std::optional<LyricFrame> lyric_frame(LyricDisplayState& state, const std::vector<PayloadLyric>& lyrics, int mode,
                                      int time, int style, int width, int height) {
  if (lyrics.empty()) return std::nullopt;
  int count = static_cast<int>(lyrics.size());
  if (mode == kLyricRedraw) {
    int k = state.current_line;
    // The state persists across runs, so the k >= count check also rejects a line index left over
    // from a longer earlier list.
    if (k <= 0 || k >= count || style > 1) return std::nullopt;
    return LyricFrame{line_text(lyrics, k), line_text(lyrics, k + 1), line_text(lyrics, k + 2)};
  }
  int second = time;
  if (mode == kLyricSeconds) {
    if (time == state.last_second) return std::nullopt;
    state.last_second = time;
  } else {
    if (time == state.last_tenth) return std::nullopt;
    state.last_tenth = time;
    // Tenths are cut down to whole seconds for the line choice, e.g. 123 gives 12.
    second = time / 10;
  }
  int k = current_lyric_line(lyrics, second);
  if (k < 0) return std::nullopt;
  // Past the last line the stored line stays unchanged, though last_second or last_tenth has
  // already moved on.
  state.current_line = k;
  LyricFrame frame = lines_around(lyrics, k);
  if (mode != kLyricSeconds) place_moving(frame, lyrics, k, mode, time, width, height);
  return frame;
}
