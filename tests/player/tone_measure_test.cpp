// The tone measure that the tempo figures rest on, against tones whose SINAD is known: a pure
// 16-bit tone scores its rounding noise (1/12 LSB², 91.9 dB at amplitude 16000), and a second
// partial 40 dB down scores 40 dB, however long the stretch.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tone_measure.h"

namespace {

// A `frequency` Hz tone at amplitude 16000 plus, when `partial_db` is given, a 1370 Hz partial
// that much below it; mono, rounded to 16 bits.
std::vector<std::int16_t> tone_with_partial(int rate, double seconds, double frequency, double partial_db) {
  std::vector<std::int16_t> pcm(static_cast<std::size_t>(seconds * rate));
  const double partial = 16000 * std::pow(10.0, partial_db / 20);
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    double t = double(i) / rate;
    pcm[i] = static_cast<std::int16_t>(std::lrint(16000 * std::sin(2 * std::numbers::pi * frequency * t) +
                                                  partial * std::sin(2 * std::numbers::pi * 1370.0 * t)));
  }
  return pcm;
}

TEST(ToneMeasure, ScoresKnownTonesAtTheirSinadWhateverTheirLength) {
  struct Case {
    double seconds, frequency, partial_db, low_db, high_db;
  };
  const Case cases[] = {
      {60, 1000.0, -200, 91.0, 93.0}, {3, 1234.567, -200, 91.0, 93.0}, {3, 800.0, -40, 39.9, 40.1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.seconds) + " s of " + std::to_string(c.frequency) + " Hz");
    ToneMeasure tone = measure_tone(tone_with_partial(44100, c.seconds, c.frequency, c.partial_db), 1, 0, 44100,
                                    c.frequency);
    EXPECT_NEAR(tone.frequency, c.frequency, 1e-5 / c.seconds);  // 1e-5 of the main lobe
    EXPECT_GE(tone.sinad_db, c.low_db);
    EXPECT_LE(tone.sinad_db, c.high_db);
  }
}

}  // namespace
