// The player's window on Qt's offscreen platform: the password dialog, the panels' painting and
// the window driving the playback engine with payloads made in the test.
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QTimer>

#include "audio/exe_builder.h"
#include "audio_compare.h"
#include "payload/gbk_text.h"
#include "payload_fixture.h"
#include "player/lyric_view.h"
#include "player/password_dialog.h"
#include "player/player_window.h"
#include "player/spectrum_view.h"
#include "qt_test_support.h"

namespace {

// Each slot finds controls by their numeric object names and drives them with QTest clicks.
// initTestCase builds four EXEs once, shared by all slots. started() builds a window whose
// sound-device check returns 1 and stops the whole binary with qFatal unless start_up returns
// kPlayerStarted. A modal dialog opened by start_up blocks, so its answer has to be queued with a
// zero-delay timer before start_up is called. The widget slots then check grabbed pixels at
// positions worked out from the view's size.
void type_and_confirm(PasswordDialog& dialog, const QString& text) {
  auto* entry = dialog.findChild<QLineEdit*>("1015");
  entry->setText(text);
  QTest::mouseClick(dialog.findChild<QPushButton*>("1002"), Qt::LeftButton);
}

// Returns a QImage rather than a QPixmap, so pictures can be compared for equality and read pixel
// by pixel with pixelColor.
QImage grab(QWidget& widget) { return widget.grab().toImage(); }

namespace fs = std::filesystem;

// The record holds a whole second. The text is converted to GBK and copied into the start of the
// fixed text array; the rest of the array keeps whatever the default record holds.
LyricRecord lyric(std::uint32_t second, const std::string& text) {
  LyricRecord record;
  record.time_seconds = second;
  std::string gbk = utf8_to_gbk(text);
  std::copy(gbk.begin(), gbk.end(), record.text.begin());
  return record;
}

// Answers the password dialog that start-up opens with `typed`, or gives up when it is null.
void answer_password(const char* typed) {
  // A zero-delay timer fires only when an event loop turns. Here that is the password dialog's
  // modal loop inside start_up, so this must be called before start_up. If no modal widget is
  // active when it fires, nothing is answered.
  QTimer::singleShot(0, [typed] {
    auto* dialog = qobject_cast<PasswordDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    // A null `typed` presses 1003 (give up). Any other text is typed into entry 1015 and confirmed
    // with 1002.
    if (!typed) {
      QTest::mouseClick(dialog->findChild<QPushButton*>("1003"), Qt::LeftButton);
      return;
    }
    dialog->findChild<QLineEdit*>("1015")->setText(typed);
    QTest::mouseClick(dialog->findChild<QPushButton*>("1002"), Qt::LeftButton);
  });
}

// qFatal aborts the run and names the id, so a renamed control fails at once instead of through a
// null dereference later.
template <typename T>
T* child(QWidget& window, const char* id) {
  T* found = window.findChild<T*>(id);
  if (!found) qFatal("no control %s", id);
  return found;
}

void click(QWidget& window, const char* id) { QTest::mouseClick(child<QPushButton>(window, id), Qt::LeftButton); }

}  // namespace

class PlayerWindowTest : public QObject {
  Q_OBJECT

  TemporaryDirectory directory_;
  // Set once in initTestCase and only read by the slots. The damage test works on a copy, so
  // plain_ stays intact for the slots after it.
  fs::path plain_, locked_, fixed_, one_line_;

  // Each EXE carries a 12-second mono tone at 22050 Hz. That is why the progress label reads
  // "/12秒". A non-empty builder error stops the run.
  fs::path build(const char* name, const ExePayloadFields& fields) {
    fs::path path = directory_.path() / name;
    std::vector<std::int16_t> tone = test_tone(22050, 1, 12.0);
    std::string error = build_audio_exe(path, tone, ExeFormat{22050, 1, 1}, 4608, fields);
    if (!error.empty()) qFatal("%s", error.c_str());
    return path;
  }

  // A fixture payload (its audio is noise) whose lyric region is `lyrics_length` bytes long.
  fs::path with_lyrics_length(std::uint32_t lyrics_length) {
    // The lyric region is placed 10000 bytes past kDataRegionOffset. seal() is called after the
    // header edits, so the written file carries the changed fields.
    AudioExeFixture fixture = AudioExeFixture::valid(20000);
    fixture.header.lyrics_offset = kDataRegionOffset + 10000;
    fixture.header.lyrics_length = lyrics_length;
    fixture.seal();
    fs::path path = directory_.path() / ("lyrics" + std::to_string(lyrics_length) + ".exe");
    fixture.write(path);
    return path;
  }

  std::unique_ptr<PlayerWindow> started(const fs::path& file) {
    // The second option is the sound-device check. Returning 1 lets start-up go on; the no-device
    // slot passes a lambda returning 0 to get kPlayerNoSoundDevice.
    auto window = std::make_unique<PlayerWindow>(PlayerWindowOptions{file, [] { return 1; }});
    int result = window->start_up();
    if (result != kPlayerStarted) qFatal("start-up failed with %d", result);
    window->show();
    return window;
  }

 private slots:
  // Runs once before any slot. plain_ has a title and lines at 0, 4 and 8 s, locked_ needs
  // "Ab3dEf7h", fixed_ has no adjustable speed, and one_line_ has a single line at 30 s.
  void initTestCase() {
    ExePayloadFields lyrics;
    lyrics.title = utf8_to_gbk("晚风 - 测试");
    lyrics.lyrics = {lyric(0, "第一行"), lyric(4, "第二行"), lyric(8, "第三行")};
    plain_ = build("plain.exe", lyrics);
    ExePayloadFields password;
    password.password = "Ab3dEf7h";
    locked_ = build("locked.exe", password);
    ExePayloadFields fixed;
    fixed.speed_adjustable = false;
    fixed_ = build("fixed.exe", fixed);
    ExePayloadFields one;
    one.lyrics = {lyric(30, "唯一的一行")};
    one_line_ = build("one.exe", one);
  }

  void starts_playing_with_the_title_and_the_controls_set_up() {
    std::unique_ptr<PlayerWindow> window = started(plain_);
    QCOMPARE(window->windowTitle(), player_window_title());
    QVERIFY(window->engine()->run_active());
    auto* lyric_view = child<LyricView>(*window, "1001");
    QCOMPARE(lyric_view->content(), LyricView::Content::Title);
    auto* speed = child<QSlider>(*window, "1004");
    QCOMPARE(speed->minimum(), 8820);
    QCOMPARE(speed->maximum(), 30869);  // 1.4 × 22050 comes out just below 30870 and is truncated
    QCOMPARE(speed->value(), 22050);
    QVERIFY(speed->isEnabled());
    QCOMPARE(child<QSlider>(*window, "1005")->tickInterval(), 500);
    QCOMPARE(child<QSlider>(*window, "1006")->minimum(), -5000);
    QCOMPARE(child<QSlider>(*window, "1007")->maximum(), 12);
    QCOMPARE(child<QPushButton>(*window, "1017")->toolTip(), QString("退出音频应用程序"));
    // Progress reaches the label as "%d/%d秒"; the waveform replaces the title.
    QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(*window, "1008")->text(), QString("1/12秒"), 5000);
    QTRY_COMPARE(lyric_view->content(), LyricView::Content::Waveform);
  }

  void no_password_is_asked_when_none_is_required() {
    bool asked = false;
    // If start_up opened a modal dialog, that dialog's loop would run this timer while the dialog
    // is active, setting asked. With no dialog, the timer has not fired by the check, so asked
    // stays false.
    QTimer::singleShot(0, [&] { asked = QApplication::activeModalWidget() != nullptr; });
    std::unique_ptr<PlayerWindow> window = started(plain_);
    QVERIFY(!asked);
  }

  void the_password_is_asked_and_refusing_it_closes() {
    MessageRecorder messages;
    {
      // The right password starts a run. Giving up returns kPlayerPasswordRefused with no run
      // active. Neither path may show a message box.
      PlayerWindow window({locked_, [] { return 1; }});
      answer_password("Ab3dEf7h");
      QCOMPARE(window.start_up(), int(kPlayerStarted));
      QVERIFY(window.engine()->run_active());
    }
    {
      PlayerWindow window({locked_, [] { return 1; }});
      answer_password(nullptr);
      QCOMPARE(window.start_up(), int(kPlayerPasswordRefused));
      QVERIFY(!window.engine()->run_active());
    }
    QVERIFY(messages.calls().empty());
  }

  void a_damaged_payload_closes_with_the_loaders_message() {
    fs::path damaged = directory_.path() / "damaged.exe";
    fs::copy_file(plain_, damaged);
    // Overwrites one byte 500 past kDataRegionOffset in the copy. The loader must then report
    // kPayloadDamaged with its message, and no engine is created.
    std::FILE* file = std::fopen(damaged.c_str(), "r+b");
    std::fseek(file, kDataRegionOffset + 500, SEEK_SET);
    std::fputc(0x5A, file);
    std::fclose(file);
    MessageRecorder messages;
    PlayerWindow window({damaged, [] { return 1; }});
    QCOMPARE(window.start_up(), int(kPayloadDamaged));
    QCOMPARE(texts_of(messages), QStringList{"播放文件2破坏，无法使用"});
    QVERIFY(!window.engine());
  }

  void without_a_sound_device_it_says_so_and_closes() {
    MessageRecorder messages;
    PlayerWindow window({plain_, [] { return 0; }});
    QCOMPARE(window.start_up(), int(kPlayerNoSoundDevice));
    QCOMPARE(texts_of(messages), QStringList{"无声卡，或检测声卡失败，程序无法运行"});
  }

  void lyric_controls_need_five_bytes_of_lyrics() {
    // 5 bytes is the smallest lyric region that enables the two lyric controls; 4 disables them.
    // In both cases the payload's parsed lyrics stay empty.
    for (auto [length, enabled] : {std::pair{5u, true}, std::pair{4u, false}}) {
      std::unique_ptr<PlayerWindow> window = started(with_lyrics_length(length));
      QCOMPARE(child<QCheckBox>(*window, "1020")->isEnabled(), enabled);
      QCOMPARE(child<QPushButton>(*window, "1019")->isEnabled(), enabled);
      QVERIFY(window->payload().lyrics.empty());
    }
  }

  // While lyrics are hidden, a click leaves the style at 0. Once they are shown, nine clicks step
  // through styles 1 to 8 and wrap back to 0.
  void the_style_button_cycles_only_while_lyrics_are_shown() {
    std::unique_ptr<PlayerWindow> window = started(plain_);
    click(*window, "1019");
    QCOMPARE(window->lyric_style(), 0);
    child<QCheckBox>(*window, "1020")->setChecked(true);
    QVERIFY(window->lyrics_shown());
    for (int expected : {1, 2, 3, 4, 5, 6, 7, 8, 0}) {
      click(*window, "1019");
      QCOMPARE(window->lyric_style(), expected);
    }
  }

  // The window starts on scheme 1, so click i lands on scheme i + 2, and the fourth wraps back to
  // 1. frames[i] is the frame colour of the scheme that click reaches.
  void the_scheme_button_cycles_four_schemes_with_the_frame_colour() {
    std::unique_ptr<PlayerWindow> window = started(plain_);
    auto* frame = child<QGroupBox>(*window, "1009");
    const char* frames[] = {"rgb(185, 95, 0)", "rgb(225, 100, 40)", "rgb(128, 128, 128)", "rgb(30, 118, 255)"};
    for (int i = 0; i < 4; ++i) {
      click(*window, "1015");
      QCOMPARE(window->colour_scheme(), i == 3 ? 1 : i + 2);
      QVERIFY2(frame->styleSheet().contains(frames[i]), qPrintable(frame->styleSheet()));
    }
  }

  void a_fixed_speed_disables_the_slider_but_restore_still_works() {
    std::unique_ptr<PlayerWindow> window = started(fixed_);
    auto* speed = child<QSlider>(*window, "1004");
    QVERIFY(!speed->isEnabled());
    // setValue still moves a disabled slider. Restore (1016) must bring it back to the payload's
    // 22050 without ending the run.
    speed->setValue(26000);
    click(*window, "1016");
    QCOMPARE(speed->value(), 22050);
    QVERIFY(window->engine()->run_active());
  }

  void play_while_a_run_is_active_does_nothing_and_after_stop_starts_again() {
    std::unique_ptr<PlayerWindow> window = started(plain_);
    auto* progress = child<QSlider>(*window, "1007");
    // Waits for the run to pass second 1 first, so a restart after the Play click would show as
    // the slider going back.
    QTRY_VERIFY_WITH_TIMEOUT(progress->value() >= 1, 5000);
    click(*window, "1002");
    QTest::qWait(300);  // a new run would have moved the slider back to 0 by now
    QVERIFY(progress->value() >= 1);
    click(*window, "1003");
    QVERIFY(!window->engine()->run_active());
    click(*window, "1002");
    QVERIFY(window->engine()->run_active());
  }

  void releasing_the_progress_slider_seeks_there() {
    std::unique_ptr<PlayerWindow> window = started(plain_);
    auto* progress = child<QSlider>(*window, "1007");
    // While the slider is held down, only the label follows the position. Releasing it is what
    // seeks, and afterwards the run reports at least second 8.
    progress->setSliderDown(true);
    progress->setSliderPosition(8);
    QCOMPARE(child<QLabel>(*window, "1008")->text(), QString("8/12秒"));
    progress->setSliderDown(false);
    QTRY_VERIFY_WITH_TIMEOUT(progress->value() >= 8, 5000);
    QVERIFY(window->engine()->run_active());
  }

  void a_single_lyric_line_shows_with_the_closing_text() {
    std::unique_ptr<PlayerWindow> window = started(one_line_);
    child<QCheckBox>(*window, "1020")->setChecked(true);
    auto* view = child<LyricView>(*window, "1001");
    QTRY_COMPARE_WITH_TIMEOUT(view->content(), LyricView::Content::Lyrics, 5000);
    // With one line at 30 s, the top row shows kClosingLyricText above the line in the middle.
    QCOMPARE(QString::fromStdString(view->frame().top), QString(kClosingLyricText));
    QCOMPARE(QString::fromStdString(view->frame().middle), QString("唯一的一行"));
  }

  void the_lyric_panel_follows_the_current_line_in_each_mode() {
    std::unique_ptr<PlayerWindow> window = started(plain_);
    // Stops the run so the engine's own lyric updates cannot overwrite the frames fed here by
    // hand.
    window->engine()->stop_run();
    child<QCheckBox>(*window, "1020")->setChecked(true);
    auto* view = child<LyricView>(*window, "1001");
    // Lines at 0, 4 and 8 s switch at 2 and 6 s.
    window->handle_lyric(kLyricSeconds, 1);
    QCOMPARE(QString::fromStdString(view->frame().middle), QString("第一行"));
    // 25 tenths is 2.5 s, past the 2 s switch, so the second line is current. At 61 tenths (6.1 s)
    // the vertical mode puts the third line on top and the closing text below it.
    window->handle_lyric(kLyricTenthsHorizontal, 25);
    QCOMPARE(QString::fromStdString(view->frame().middle), QString("第二行"));
    window->handle_lyric(kLyricTenthsVertical, 61);
    QCOMPARE(QString::fromStdString(view->frame().top), QString("第三行"));
    QCOMPARE(QString::fromStdString(view->frame().middle), QString(kClosingLyricText));
  }

  void the_about_box_opens_from_the_context_menu() {
    std::unique_ptr<PlayerWindow> window = started(plain_);
    ModalDialogSeen seen;
    // The context menu runs its own event loop, so this timer fires while the menu is the active
    // popup. close_next_modal_dialog triggers the About action and records what the dialog showed.
    // Closing the menu then lets sendEvent return.
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      QVERIFY(menu);
      QCOMPARE(menu->actions().value(0)->text(), QString("关于 pelidor(&A)..."));
      seen = close_next_modal_dialog([&] { menu->actions().value(0)->trigger(); });
      menu->close();
    });
    // The event carries both the local point (5, 5) and its global equivalent, as a real right
    // click would.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), window->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(window.get(), &event);
    QCOMPARE(seen.object_name, QString("100"));
    QCOMPARE(seen.title, QString("关于 pelidor"));
    QVERIFY(seen.texts.contains("pelidor 1.0 版"));
  }

  void password_of_eight_characters_typed_exactly_is_accepted() {
    PasswordDialog dialog("Ab3dEf7h", nullptr);
    dialog.show();
    auto* entry = dialog.findChild<QLineEdit*>("1015");
    // The entry holds at most 8 characters and echoes as a password, so the 8-character password
    // fits exactly.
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
    // Each of the first three wrong entries shows one message and clears the entry; the empty
    // entry counts as wrong too. The fourth wrong entry closes the dialog as refused, with no
    // fourth message.
    type_and_confirm(dialog, "ab3def7h");  // other letter case
    QVERIFY(dialog.isVisible());
    QCOMPARE(texts_of(messages), QStringList{"密码输入错误，请重新输入（注意大小写）"});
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
    // The first show_spectrum moves the view to its parent's origin and narrows it to one column
    // per bin, 123 wide, keeping the height of 80.
    QCOMPARE(view.geometry(), QRect(0, 0, 123, 80));
    QCOMPARE(view.maximum_energy(), 0.0);  // energy below 2: no level meter
    QList<QImage> pictures;
    for (int scheme = 1; scheme <= 4; ++scheme) {
      view.set_scheme(scheme);
      pictures << grab(view);
    }
    // Checks all six pairs of the four pictures.
    for (int i = 0; i < 4; ++i)
      for (int j = i + 1; j < 4; ++j) QVERIFY2(pictures[i] != pictures[j], "each scheme draws differently");
    // Scheme 3 draws only peak marks: the yellow mark of a column with h = 0 sits at rows B + 6, B + 7.
    view.set_scheme(3);
    QImage marks = grab(view);
    // base is the view height less 24, here 56; the peak-mark rows are counted from it.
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
    // The maximum keeps the run's largest energy. The quieter spectrum (E = 123) leaves it at 246,
    // so the meter is drawn at half length.
    QCOMPARE(view.maximum_energy(), 246.0);
    auto quiet = std::make_shared<Spectrum>(246, 0.0);
    for (int k = 0; k < 123; ++k) (*quiet)[k] = 2.0;  // E = 123: half the length
    view.show_spectrum(quiet);
    QCOMPARE(view.maximum_energy(), 246.0);
    QImage picture = grab(view);
    // length = (123 − 10) × 123 / 246 = 13899 / 246, which integer division truncates to 56.
    int base = 80 - 24, length = (123 - 10) * 123 / 246;
    QCOMPARE(picture.pixelColor(length + 2, base + 18), QColor(Qt::black));  // the outline's end
    QCOMPARE(picture.pixelColor(0, base + 15), QColor(255, 255, 255));       // the first stripe
    // A new run resets the maximum to 0.
    view.start_run();
    QCOMPARE(view.maximum_energy(), 0.0);
  }

  void lyric_frame_draws_three_lines_in_their_colours() {
    LyricView view(nullptr);
    view.resize(420, 80);
    view.set_colours(1, kStartColours);
    // Full-block characters fill each glyph cell, so every line leaves solid pixels of its colour
    // for has_colour to find.
    LyricFrame frame{"█████", "█████", "█████", 10, 3};
    view.show_lyric_frame(frame, 2);  // black background
    QImage picture = grab(view);
    // Scans an 18-row band starting at `top`, in columns 10 to 79. The three bands at 3, 23 and 43
    // hold the top, middle and bottom lines.
    auto has_colour = [&](int top, QColor colour) {
      for (int y = top; y < top + 18 && y < picture.height(); ++y)
        for (int x = 10; x < 80; ++x)
          if (picture.pixelColor(x, y) == colour) return true;
      return false;
    };
    QVERIFY(has_colour(3, QColor(194, 194, 0)));    // darken(text, 61)
    QVERIFY(has_colour(23, QColor(255, 255, 0)));   // the text colour
    QVERIFY(has_colour(43, QColor(143, 143, 0)));   // darken(text, 112)
    // Column 400 is the last grid column in darken(base, 112); column 401 already shows the black
    // background.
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
    // The 50-sample snapshot has fewer samples than the view's 100 columns. The picture must stay
    // exactly as the 200-sample snapshot drew it.
    view.show_waveform(WaveformSnapshot{std::vector<std::uint8_t>(50, 128), std::vector<std::uint8_t>(50, 128)});
    QCOMPARE(grab(view), first);
    // Scheme 1 draws the first samples in yellow near the bottom: y = 30 + 127 × 56 / 255.
    int y = 30 + static_cast<int>(127 * 56 * 0.003921569);
    QCOMPARE(first.pixelColor(50, y), QColor(255, 255, 0));
  }
};

// PlayerWindowTest is declared with Q_OBJECT in this source file, so the .moc include after it
// supplies its meta-object code.
SORVEX_QT_TEST_MAIN(PlayerWindowTest)
#include "player_window_test.moc"
