// The player's window on Qt's offscreen platform: the password dialog, the panels' painting and
// the window driving the playback engine with payloads made in the test.
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "player/lyric_view.h"
#include "player/password_dialog.h"
#include "player/spectrum_view.h"
#include "qt_test_support.h"

namespace {

void type_and_confirm(PasswordDialog& dialog, const QString& text) {
  auto* entry = dialog.findChild<QLineEdit*>("1015");
  entry->setText(text);
  QTest::mouseClick(dialog.findChild<QPushButton*>("1002"), Qt::LeftButton);
}

QImage grab(QWidget& widget) { return widget.grab().toImage(); }

}  // namespace

class PlayerWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void password_of_eight_characters_typed_exactly_is_accepted() {
    PasswordDialog dialog("Ab3dEf7h", nullptr);
    dialog.show();
    auto* entry = dialog.findChild<QLineEdit*>("1015");
    QCOMPARE(entry->maxLength(), 8);
    QCOMPARE(entry->echoMode(), QLineEdit::Password);
    MessageRecorder messages;
    type_and_confirm(dialog, "Ab3dEf7h");
    QCOMPARE(dialog.result_code(), kPasswordAccepted);
    QVERIFY(!dialog.isVisible());
    QVERIFY(messages.calls().empty());
  }

  void three_wrong_entries_get_a_message_each_and_the_fourth_closes() {
    PasswordDialog dialog("Ab3dEf7h", nullptr);
    dialog.show();
    MessageRecorder messages;
    type_and_confirm(dialog, "ab3def7h");  // other letter case
    QVERIFY(dialog.isVisible());
    QCOMPARE(messages.texts(), QStringList{"密码输入错误，请重新输入（注意大小写）"});
    QCOMPARE(messages.calls()[0].caption, std::string("Lumo音频播放"));
    QCOMPARE(dialog.findChild<QLineEdit*>("1015")->text(), QString());
    type_and_confirm(dialog, "x");
    type_and_confirm(dialog, "");
    QVERIFY(dialog.isVisible());
    QCOMPARE(messages.calls().size(), std::size_t(3));
    type_and_confirm(dialog, "AB3DEF7H");
    QVERIFY(!dialog.isVisible());
    QCOMPARE(messages.calls().size(), std::size_t(3));
    QCOMPARE(dialog.result_code(), kPasswordRefused);
  }

  void giving_up_refuses() {
    PasswordDialog dialog("secret", nullptr);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QString("Lumo用户密码"));
    QCOMPARE(dialog.findChild<QPushButton*>("1003")->toolTip(), QString("退出音频播放程序"));
    QTest::mouseClick(dialog.findChild<QPushButton*>("1003"), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result_code(), kPasswordRefused);
  }

  void spectrum_narrows_to_its_bins_on_the_first_paint_and_draws_each_scheme() {
    QWidget window;
    window.resize(400, 200);
    SpectrumView view(&window);
    view.setGeometry(7, 12, 170, 80);
    window.show();
    auto spectrum = std::make_shared<Spectrum>(246, 0.0);  // n = 245: 123 bins
    for (int k = 1; k < 123; ++k) (*spectrum)[k] = 0.5 * (k % 7) / 7.0;
    view.start_run();
    view.show_spectrum(spectrum);
    QCOMPARE(view.geometry(), QRect(0, 0, 123, 80));
    QCOMPARE(view.maximum_energy(), 0.0);  // energy below 2: no level meter
    QList<QImage> pictures;
    for (int scheme = 1; scheme <= 4; ++scheme) {
      view.set_scheme(scheme);
      pictures << grab(view);
    }
    for (int i = 0; i < 4; ++i)
      for (int j = i + 1; j < 4; ++j) QVERIFY2(pictures[i] != pictures[j], "each scheme draws differently");
    // Scheme 3 draws only peak marks: the yellow mark of a column with h = 0 sits at rows B + 6, B + 7.
    view.set_scheme(3);
    QImage marks = grab(view);
    int base = 80 - 24;
    QCOMPARE(marks.pixelColor(7, base + 6), QColor(255, 255, 0));  // (7 % 7) = 0: h = 0
  }

  void level_meter_follows_the_energy_against_the_runs_maximum() {
    SpectrumView view(nullptr);
    view.resize(170, 80);
    auto loud = std::make_shared<Spectrum>(246, 0.0);
    for (int k = 0; k < 123; ++k) (*loud)[k] = 4.0;  // |trunc(2.0)| per bin: E = 246
    view.start_run();
    view.show_spectrum(loud);
    QCOMPARE(view.maximum_energy(), 246.0);
    auto quiet = std::make_shared<Spectrum>(246, 0.0);
    for (int k = 0; k < 123; ++k) (*quiet)[k] = 2.0;  // E = 123: half the length
    view.show_spectrum(quiet);
    QCOMPARE(view.maximum_energy(), 246.0);
    QImage picture = grab(view);
    int base = 80 - 24, length = (123 - 10) * 123 / 246;
    QCOMPARE(picture.pixelColor(length + 2, base + 18), QColor(Qt::black));  // the outline's end
    QCOMPARE(picture.pixelColor(0, base + 15), QColor(255, 255, 255));       // the first stripe
    view.start_run();
    QCOMPARE(view.maximum_energy(), 0.0);
  }

  void lyric_frame_draws_three_lines_in_their_colours() {
    LyricView view(nullptr);
    view.resize(420, 80);
    view.set_colours(1, kStartColours);
    LyricFrame frame{"█████", "█████", "█████", 10, 3};
    view.show_lyric_frame(frame, 2);  // black background
    QImage picture = grab(view);
    auto has_colour = [&](int top, QColor colour) {
      for (int y = top; y < top + 18 && y < picture.height(); ++y)
        for (int x = 10; x < 80; ++x)
          if (picture.pixelColor(x, y) == colour) return true;
      return false;
    };
    QVERIFY(has_colour(3, QColor(194, 194, 0)));    // darken(text, 61)
    QVERIFY(has_colour(23, QColor(255, 255, 0)));   // the text colour
    QVERIFY(has_colour(43, QColor(143, 143, 0)));   // darken(text, 112)
    QCOMPARE(picture.pixelColor(401, 70), QColor(Qt::black));
    QCOMPARE(picture.pixelColor(400, 70), QColor(0, 0, 143));  // the grid, in darken(base, 112)
  }

  void waveform_keeps_its_columns_when_too_few_samples_come() {
    LyricView view(nullptr);
    view.resize(100, 60);
    WaveformSnapshot high{std::vector<std::uint8_t>(200, 255), std::vector<std::uint8_t>(200, 0)};
    view.show_waveform(high);
    QCOMPARE(view.content(), LyricView::Content::Waveform);
    QImage first = grab(view);
    view.show_waveform(WaveformSnapshot{std::vector<std::uint8_t>(50, 128), std::vector<std::uint8_t>(50, 128)});
    QCOMPARE(grab(view), first);
    // Scheme 1 draws the first samples in yellow near the bottom: y = 30 + 127 × 56 / 255.
    int y = 30 + static_cast<int>(127 * 56 * 0.003921569);
    QCOMPARE(first.pixelColor(50, y), QColor(255, 255, 0));
  }
};

SORVEX_QT_TEST_MAIN(PlayerWindowTest)
#include "player_window_test.moc"
