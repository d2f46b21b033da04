#pragma once
// The colours of the player's displays: the four colour schemes the scheme button cycles
// through, the darkening of a colour, and the gradients behind the panels.
#include <cstdint>

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct SchemeColours {
  Rgb base;
  Rgb frame;  // the group box around the buttons
  Rgb text;
  bool operator==(const SchemeColours&) const = default;
};

inline constexpr int kFirstColourScheme = 1;
inline constexpr int kColourSchemes = 4;

// The colours before the scheme button is first pressed.
inline constexpr SchemeColours kStartColours{{0, 0, 255}, {30, 118, 255}, {255, 255, 0}};

SchemeColours scheme_colours(int scheme);  // 1 ... 4
int next_colour_scheme(int scheme);        // 1 -> 2 -> 3 -> 4 -> 1

// Each channel of at least `amount` is lowered by it; the others stay.
Rgb darken(Rgb colour, int amount);

// The vertical gradient behind the waveform and some lyric styles: the colour of the band of
// rows that ends at `row` in a panel `height` rows high.
Rgb vertical_gradient_colour(int scheme, int row, int height);

// The spectrum's background: the colour of the band of columns that ends at `column` in a
// panel `width` columns wide.
Rgb spectrum_background_colour(int scheme, int column, int width);
