/*
 * Runs the player's dialog window. It builds the controls, loads the payload, creates the playback
 * engine with itself as the engine's PlayerView, and starts the first run. The widgets' signals
 * drive the engine's control calls. The engine's reports arrive on its decoder thread and are
 * queued onto this window's thread, where they touch the widgets. The colour scheme, lyric style
 * and lyrics-shown flag are window state; the engine learns only the style and the flag, through
 * set_lyric_display. engine_ stays null until start_up has loaded the payload, so every control
 * path checks it first.
 */
#include "player/player_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>

#include "platform/messages.h"
#include "platform/sound_output.h"
#include "player/lyric_view.h"
#include "player/password_dialog.h"
#include "player/player_about_dialog.h"
#include "player/spectrum_view.h"
#include "widgets/dialog_units.h"
#include "widgets/image_button.h"
#include "widgets/link_label.h"
#include "widgets/marked_slider.h"
#include "widgets/message_box.h"
#include "widgets/open_url.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr char kMakerName[] = "Lumo";
constexpr int kLyricControlsMinimumLength = 5;
constexpr int kLyricStyles = 9;

// An empty web text drops the web part from the title and makes exit_player open nothing.
QString maker_web() { return QString::fromUtf8(SORVEX_MAKER_WEB); }

QString colour_text(Rgb rgb) { return QString("rgb(%1, %2, %3)").arg(rgb.r).arg(rgb.g).arg(rgb.b); }

QLabel* add_label(QWidget* parent, const QString& text, const char* id, QRect place) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(id);
  label->setGeometry(place);
  return label;
}

ImageButton* add_icon_button(QWidget* parent, const char* theme, QStyle::StandardPixmap fallback,
                             const QString& hint, const char* id, QRect place) {
  auto* button = new ImageButton(theme_icon(theme, fallback), "", hint, parent);
  button->setObjectName(id);
  button->setGeometry(place);
  return button;
}

MarkedSlider* add_slider(QWidget* parent, const char* id, QRect place) {
  auto* slider = new MarkedSlider(parent);
  slider->setObjectName(id);
  slider->setGeometry(place);
  return slider;
}

QString position_text(int second, int duration) { return QString("%1/%2秒").arg(second).arg(duration); }

}  // namespace

QString player_window_title() {
  QString web = maker_web();
  // The web text, after a space, is added only when it is not empty.
  return QString(kMakerName) + "播放" + (web.isEmpty() ? "" : " " + web);
}

PlayerWindow::PlayerWindow(PlayerWindowOptions options, QWidget* parent)
    : QDialog(parent), options_(std::move(options)) {
  // A caller that leaves device_count unset gets the sound output's own device count.
  if (!options_.device_count) options_.device_count = sound_output_device_count;
  setFont(song_font());
  setWindowTitle(player_window_title());
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
  setWindowIcon(player_icon());
  build_controls();
}

// The engine's threads report to this window: they end before the window's parts go.
PlayerWindow::~PlayerWindow() { engine_.reset(); }

void PlayerWindow::build_controls() {
  // DialogUnits reads the font set in the constructor, so every rectangle below scales with that
  // font.
  DialogUnits units(font());
  setFixedSize(units.size(252, 124));
  spectrum_view_ = new SpectrumView(this);
  spectrum_view_->setGeometry(units.rect(4, 6, 98, 43));
  lyric_view_ = new LyricView(this);
  lyric_view_->setGeometry(units.rect(4, 76, 244, 44));

  button_frame_ = new QGroupBox(this);
  button_frame_->setObjectName("1009");
  button_frame_->setGeometry(units.rect(103, 7, 144, 42));
  auto* scheme = add_icon_button(this, "preferences-desktop-theme", QStyle::SP_DesktopIcon, "音频播放显示效果切换",
                                 "1015", units.rect(105, 9, 22, 22));
  auto* play = add_icon_button(this, "media-playback-start", QStyle::SP_MediaPlay, "音频播放", "1002",
                               units.rect(128, 9, 22, 22));
  auto* stop = add_icon_button(this, "media-playback-stop", QStyle::SP_MediaStop, "音频播放停止", "1003",
                               units.rect(151, 9, 22, 22));
  auto* restore = add_icon_button(this, "view-refresh", QStyle::SP_BrowserReload, "恢复原始播放速率", "1016",
                                  units.rect(174, 9, 23, 22));
  auto* style = add_icon_button(this, "format-justify-left", QStyle::SP_FileDialogDetailedView, "切换歌词显示风格",
                                "1019", units.rect(198, 9, 22, 22));
  auto* exit = add_icon_button(this, "application-exit", QStyle::SP_DialogCloseButton, "退出音频应用程序", "1017",
                               units.rect(221, 9, 22, 22));
  // Kept so that set_up_lyric_controls can enable or disable the style button along with the check
  // box.
  style_button_ = style;
  auto* maker = new LinkLabel(kMakerName, maker_web(), this);
  maker->setObjectName("1014");
  maker->setGeometry(units.rect(106, 35, 88, 8));
  show_lyrics_ = new QCheckBox("显示歌词", this);
  show_lyrics_->setObjectName("1020");
  show_lyrics_->setToolTip("是否显示歌词");
  show_lyrics_->setGeometry(units.rect(197, 35, 48, 10));

  auto* slider_frame = new QGroupBox(this);
  slider_frame->setObjectName("1018");
  slider_frame->setGeometry(units.rect(4, 50, 244, 26));
  add_label(this, "速度", "1010", units.rect(9, 53, 16, 8));
  speed_ = add_slider(this, "1004", units.rect(25, 52, 60, 12));
  add_label(this, "平衡", "1011", units.rect(87, 53, 16, 8));
  balance_ = add_slider(this, "1005", units.rect(104, 52, 60, 12));
  add_label(this, "音量", "1012", units.rect(167, 53, 16, 8));
  volume_ = add_slider(this, "1006", units.rect(185, 52, 60, 12));
  add_label(this, "进度", "1013", units.rect(9, 64, 16, 8));
  progress_ = new QSlider(Qt::Horizontal, this);
  progress_->setObjectName("1007");
  progress_->setGeometry(units.rect(25, 62, 165, 13));
  position_ = add_label(this, "", "1008", units.rect(196, 63, 48, 9));
  position_->setFont(kai_font());
  spectrum_view_->raise();  // the first paint moves it into the window's corner, over the frame

  connect(scheme, &QPushButton::clicked, this, &PlayerWindow::next_colour_scheme);
  connect(play, &QPushButton::clicked, this, &PlayerWindow::play);
  connect(stop, &QPushButton::clicked, this, &PlayerWindow::stop);
  connect(restore, &QPushButton::clicked, this, &PlayerWindow::restore_speed);
  connect(style, &QPushButton::clicked, this, &PlayerWindow::next_lyric_style);
  connect(exit, &QPushButton::clicked, this, &PlayerWindow::exit_player);
  connect(show_lyrics_, &QCheckBox::toggled, this, &PlayerWindow::set_lyrics_shown);
  // These fire from the moment the controls exist, before start_up creates the engine, hence the
  // null checks.
  connect(speed_, &QSlider::valueChanged, this, [this](int value) { if (engine_) engine_->set_speed(value); });
  connect(balance_, &QSlider::valueChanged, this, [this](int value) { if (engine_) engine_->set_balance(value); });
  connect(volume_, &QSlider::valueChanged, this, [this](int value) { if (engine_) engine_->set_volume(value); });
  connect(progress_, &QSlider::sliderMoved, this, &PlayerWindow::progress_dragged);
  connect(progress_, &QSlider::sliderReleased, this, &PlayerWindow::progress_released);
  // SliderMove is a drag step, which sliderMoved already handles, and the seek then comes from
  // sliderReleased.
  connect(progress_, &QSlider::actionTriggered, this, [this](int action) {
    // A click on the groove or a key moves the slider without a drag: a seek as on release.
    if (action != QAbstractSlider::SliderMove && action != QAbstractSlider::SliderNoAction) progress_released();
  });
}

void PlayerWindow::set_up_sliders() {
  // For a 44100 rate the geometry is 17640 to 61740, with a selection of 35280 to 52920 and a
  // start value of 44100.
  SpeedSlider speed = speed_slider(info_.header.sample_rate);
  // With the signals blocked, these initial values do not reach the engine's setters; start_run
  // returns speed, balance and volume to normal on its own.
  QSignalBlocker quiet_speed(speed_), quiet_balance(balance_), quiet_volume(volume_);
  speed_->setRange(speed.minimum, speed.maximum);
  speed_->set_selection(speed.selection_minimum, speed.selection_maximum);
  speed_->setValue(speed.base);
  // The speed slider works only when the header marks the speed as adjustable (1 or more).
  speed_->setEnabled(info_.header.speed_adjustable >= 1);
  balance_->setRange(kBalanceMinimum, kBalanceMaximum);
  balance_->set_selection(-5000, 5000);
  balance_->setTickPosition(QSlider::TicksBelow);
  balance_->setTickInterval(500);
  balance_->setValue(0);
  volume_->setRange(kVolumeMinimum, kVolumeMaximum);
  volume_->set_selection(-3500, 0);
  volume_->setTickPosition(QSlider::TicksBelow);
  volume_->setTickInterval(100);
  volume_->setValue(0);
  progress_->setRange(0, info_.header.duration_seconds);
}

void PlayerWindow::set_up_lyric_controls() {
  // A lyrics length below kLyricControlsMinimumLength leaves both lyric controls disabled for the
  // whole session.
  bool enabled = info_.lyrics_length >= kLyricControlsMinimumLength;
  show_lyrics_->setEnabled(enabled);
  style_button_->setEnabled(enabled);
  lyrics_shown_ = false;
  lyric_style_ = 0;
}

int PlayerWindow::start_up() {
  if (options_.device_count() == 0) {
    show_message("无声卡，或检测声卡失败，程序无法运行", player_window_title().toStdString() + "  ",
                 MessageIcon::Error);
    return kPlayerNoSoundDevice;
  }
  // There is no DirectX here to ask for its version: that check does not apply.
  if (int result = load_payload(options_.payload_file, info_); result != kPayloadOk) return result;
  // The engine keeps references to info_ and this window, which is why the destructor resets
  // engine_ before any member goes.
  engine_ = std::make_unique<PlaybackEngine>(info_, *this);
  set_up_sliders();
  set_up_lyric_controls();
  apply_colours();
  if (info_.header.password_required >= 1) {
    PasswordDialog dialog(QString::fromStdString(info_.password), this);
    dialog.exec();
    // The result is kept so that later play, seek and speed-restore actions close the window when
    // the password was refused.
    password_result_ = dialog.result_code();
    if (password_result_ != kPasswordAccepted) return kPlayerPasswordRefused;
  }
  lyric_view_->show_title(QString::fromStdString(info_.title));
  // Only a negative result (no device) fails; kRunAlreadyActive is positive and cannot occur on
  // the first run anyway.
  if (engine_->start_run() < 0) return kPlayerEngineFailed;
  return kPlayerStarted;
}

bool PlayerWindow::password_accepted_or_not_needed() const {
  return info_.header.password_required < 1 || password_result_ == kPasswordAccepted;
}

void PlayerWindow::close_if_password_refused() {
  if (!password_accepted_or_not_needed()) close();
}

void PlayerWindow::play() {
  // Play does nothing during an active run. A refused password turns it into a close instead of a
  // new run.
  if (!engine_ || engine_->run_active()) return;
  if (!password_accepted_or_not_needed()) {
    close();
    return;
  }
  if (engine_->start_run() == kRunNoDevice) close();
}

void PlayerWindow::stop() {
  if (engine_) engine_->stop_run();
}

void PlayerWindow::restore_speed() {
  if (!engine_ || !engine_->run_active()) return;
  engine_->restore_speed();
  QSignalBlocker quiet(speed_);
  // The slider returns to the base rate, which is normal speed. Its signal is blocked so the
  // engine does not get a second set_speed.
  speed_->setValue(info_.header.sample_rate);
  close_if_password_refused();
}

void PlayerWindow::next_colour_scheme() {
  // The qualifier reaches the free function, which this member of the same name would otherwise
  // hide.
  scheme_ = ::next_colour_scheme(scheme_);
  colours_ = scheme_colours(scheme_);
  apply_colours();
  // The window sends the redraw itself, so the lyric frame repaints in the new colours without
  // waiting for the engine's next lyric message.
  if (lyrics_shown_) handle_lyric(kLyricRedraw, 0);
}

void PlayerWindow::apply_colours() {
  button_frame_->setStyleSheet("QGroupBox { border: 2px solid " + colour_text(colours_.frame) + "; }");
  spectrum_view_->set_scheme(scheme_);
  lyric_view_->set_colours(scheme_, colours_);
}

void PlayerWindow::next_lyric_style() {
  if (!show_lyrics_->isChecked()) return;
  // Styles cycle from 0 to 8 and wrap: after style 8 comes (8 + 1) % 9 = 0.
  lyric_style_ = (lyric_style_ + 1) % kLyricStyles;
  update_lyric_display();
}

void PlayerWindow::set_lyrics_shown(bool shown) {
  lyrics_shown_ = shown;
  update_lyric_display();
}

void PlayerWindow::update_lyric_display() {
  // The engine sends lyric messages only while the box is checked and the payload actually loaded
  // lyrics.
  if (engine_) engine_->set_lyric_display(lyric_style_, lyrics_shown_ && !info_.lyrics.empty());
}

void PlayerWindow::exit_player() {
  // The run is stopped first, so the engine's threads have ended before the window closes.
  stop();
  if (!maker_web().isEmpty()) open_url(maker_web());
  close();
}

void PlayerWindow::progress_dragged(int position) {
  if (!engine_ || !engine_->run_active()) return;
  // While the user drags, the engine's progress reports would fight the handle. The engine's seek
  // turns them back on when the slider is released.
  engine_->set_progress_updates(false);
  position_->setText(position_text(position, info_.header.duration_seconds));
}

void PlayerWindow::progress_released() {
  if (!engine_) return;
  // sliderPosition is read because, when actionTriggered fires, the handle has already moved but
  // value has not yet followed it.
  engine_->seek(progress_->sliderPosition());
  close_if_password_refused();
}

void PlayerWindow::show_position(int second) {
  progress_->setValue(second);
  position_->setText(position_text(second, info_.header.duration_seconds));
}

void PlayerWindow::handle_lyric(int mode, int time) {
  // lyric_state_ carries the lyric layout from one message to the next; when lyric_frame yields
  // nothing, the view keeps its current frame.
  if (std::optional<LyricFrame> frame = lyric_frame(lyric_state_, info_.lyrics, mode, time, lyric_style_,
                                                    lyric_view_->width(), lyric_view_->height()))
    lyric_view_->show_lyric_frame(*frame, lyric_style_);
}

void PlayerWindow::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addAction("关于 pelidor(&A)...", this, [this] { PlayerAboutDialog(this).exec(); });
  menu.exec(event->globalPos());
}

void PlayerWindow::closeEvent(QCloseEvent* event) {
  // stop_run waits for every engine thread, so none reports to the window after it has closed.
  stop();
  QDialog::closeEvent(event);
}

// The engine's reports, from its decoder thread: each is queued to this window's thread.

void PlayerWindow::run_started(int duration_seconds) {
  // A new run restores the slider range and position, restarts the spectrum view and returns to
  // the first colour scheme. colours_ is recomputed only when it differs from kStartColours.
  QMetaObject::invokeMethod(this, [this, duration_seconds] {
    progress_->setRange(0, duration_seconds);
    progress_->setValue(0);
    spectrum_view_->start_run();
    scheme_ = kFirstColourScheme;
    if (!(colours_ == kStartColours)) colours_ = scheme_colours(scheme_);
    apply_colours();
  }, Qt::QueuedConnection);
}

void PlayerWindow::show_progress(int second, int) {
  // The engine's duration is ignored: the label uses info_'s duration, which is the same header
  // field.
  QMetaObject::invokeMethod(this, [this, second] { show_position(second); }, Qt::QueuedConnection);
}

void PlayerWindow::show_lyric(int mode, int time) {
  QMetaObject::invokeMethod(this, [this, mode, time] { handle_lyric(mode, time); }, Qt::QueuedConnection);
}

void PlayerWindow::show_visuals(std::shared_ptr<const Spectrum> spectrum, WaveformSnapshot waveform) {
  // Capturing the shared_ptr keeps the spectrum alive until the queued call runs on the window
  // thread.
  QMetaObject::invokeMethod(this, [this, spectrum = std::move(spectrum), waveform = std::move(waveform)] {
    spectrum_view_->show_spectrum(spectrum);
    // The lyric view shows either the lyrics or the waveform, so waveform data is dropped while
    // lyrics are shown.
    if (!lyrics_shown_) lyric_view_->show_waveform(waveform);
  }, Qt::QueuedConnection);
}

void PlayerWindow::run_ended() {
  QMetaObject::invokeMethod(this, [this] {
    progress_->setValue(0);
    spectrum_view_->update();
    lyric_view_->update();
  }, Qt::QueuedConnection);
}

namespace {

bool display_available() {
  // Any one of these variables with a non-empty value counts as a display.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

}  // namespace

int run_player_window(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: pelidor [AUDIO_EXE]   (pelidor --check, --decode, --play and --render work without a window)\n");
    return 1;
  }
  // With no argument, the player reads its own executable's file, looking for a payload appended
  // to it.
  std::filesystem::path file = argc == 2 ? argv[1] : "/proc/self/exe";
  std::error_code error;
  // When the size cannot be read, file_size returns the largest uintmax_t, so this check passes
  // and the loader reports the failure instead.
  if (argc == 1 && std::filesystem::file_size(file, error) < kDataRegionOffset) {
    std::fprintf(stderr, "pelidor: no audio payload is appended to this program (loader result %d); "
                         "pelidor FILE plays the payload of an audio EXE\n", kPayloadHeaderMissing);
    return 2;
  }
  if (!display_available()) {
    std::fprintf(stderr, "pelidor: no display to show the window on; pelidor --check, --decode, --play and --render work without one\n");
    return 1;
  }
  QApplication app(argc, argv);
  app.setApplicationName("pelidor");
  // The sink is installed before start_up, so the loader's messages appear as message boxes in the
  // window.
  install_message_box_sink();
  PlayerWindow window({file, {}});
  if (int result = window.start_up(); result != kPlayerStarted) {
    // Only a named file gets a message here; every failed start exits with status 2.
    if (argc == 2) std::fprintf(stderr, "pelidor: %s cannot be played (result %d)\n", argv[1], result);
    return 2;
  }
  window.show();
  return app.exec();
}
