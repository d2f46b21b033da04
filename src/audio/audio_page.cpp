/*
 * Builds the audio page's widgets from the tables below, lists the open movie's sound records, and
 * starts play or conversion jobs on a ConversionWorker thread. The worker reports through
 * AudioPageView, which queues each report as a call on the window thread, where AudioPage updates
 * the status line, progress slider, buttons and the AudioDisplay oscilloscope. The page steers a
 * running job only by flipping the running, paused and cut flags in job_, which the worker polls.
 * Before a new job, on a tab switch, on a new selection and in the destructor, the page stops any
 * job and waits for the worker, delivering queued calls while it waits.
 */
#include "audio/audio_page.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <QSlider>

#include <filesystem>

#include "audio/oscilloscope.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "widgets/dialog_units.h"
#include "widgets/file_dialog.h"
#include "widgets/image_button.h"
#include "widgets/report_view.h"

namespace {

constexpr const char* kWelcomeText = "欢迎使用 LumoFLASH分离器 V2.50";
constexpr const char* kChooseText = "请选择功能";
constexpr const char* kPausedText = "暂停播放.....";
constexpr const char* kCutText = "暂停转换.....";
constexpr const char* kStartFailedText = "文件写入失败: ";
// With these values each slider runs from 0 to 65530; volume_slider's integer divisions give a
// single step of 655 and a page step of 6553.
constexpr int kVolumeMaximum = 65530;
constexpr int kVolumeStart = 60000;
// One toggle of the status line every 500 ms, so a paused or cut text is shown for half of each
// second.
constexpr auto kBlinkInterval = std::chrono::milliseconds(500);
// wait_for_worker checks for the job's end every 20 ms and delivers queued worker calls between
// checks.
constexpr auto kWaitStep = std::chrono::milliseconds(20);

const ReportColours kSoundListColours = {QColor(0x20, 0x84, 0xA4), QColor(0x81, 0x20, 0x81),
                                         QColor(0xA4, 0xFF, 0xFF)};
const QColor kDisplayBackground(0x20, 0x20, 0x19);
const QColor kDisplayLine(0, 0xFF, 0);
const QColor kDisplayText(0xA4, 0xFF, 0xFF);

// All seven command buttons; disable_command_buttons turns each one off, while start_job and
// show_job_buttons switch only the play/convert and stop/pause/cut groups.
const int kCommandButtons[] = {kPlayButton, kPauseButton, kCutButton, kStopButton,
                               kWavButton,  kMp3Button,   kExeButton};

// The id also becomes the button's object name (its number as text), which is how findChild finds
// buttons everywhere else, so ids must stay distinct.
struct ButtonSpec {
  int id;
  const char* text;
  const char* hint;
  const char* icon;
  QStyle::StandardPixmap fallback;
  QRect place;  // dialog units
};

// Places are in dialog units, so DialogUnits scales the layout with the page font.
const ButtonSpec kButtonSpecs[] = {
    {kPlayButton, "播放", "播放MP3", "media-playback-start", QStyle::SP_MediaPlay, {139, 42, 39, 22}},
    {kPauseButton, "暂停", "暂停MP3播放", "media-playback-pause", QStyle::SP_MediaPause, {179, 42, 39, 22}},
    {kCutButton, "裁减", "转换裁减", "edit-cut", QStyle::SP_MediaSeekForward, {219, 42, 39, 22}},
    {kStopButton, "停止", "播放转换停止", "media-playback-stop", QStyle::SP_MediaStop, {259, 42, 39, 22}},
    {kWavButton, "转换WAV文件", "转换成WAV文件", "document-save", QStyle::SP_DialogSaveButton, {140, 66, 77, 22}},
    {kExeButton, "转换音频EXE", "转换Lumo音频播放EXE文件", "application-x-executable", QStyle::SP_ComputerIcon, {219, 66, 78, 22}},
    {kMp3Button, "转换MP3文件", "转换MP3文件", "audio-x-generic", QStyle::SP_DriveCDIcon, {140, 90, 78, 22}},
};

struct SaveSpec {
  JobMode mode;
  const char* title;
  const char* filter;
  const char* default_name;
  const char* suffix;
};

// The filters keep their "|"-separated pairs and are handed to choose_save_file as they stand.
const SaveSpec kSaveSpecs[] = {
    {JobMode::Wav, "WAV 文件保存选择", "WAV File (*.WAV)|*.WAV|All files (*.*)|*.*||", "a.WAV", "WAV"},
    {JobMode::Mp3, "MP3 文件保存选择", "MP3 File (*.MP3)|*.MP3|All files (*.*)|*.*||", "a.MP3", "MP3"},
    {JobMode::Exe, "Lumo音频exe 文件保存选择", "EXE File (*.EXE)|*.EXE|All files (*.*)|*.*||", "a.exe", "exe"},
};

// Linear search; a mode not in the table falls back to the first entry, the WAV one.
const SaveSpec& save_spec(JobMode mode) {
  for (const SaveSpec& spec : kSaveSpecs)
    if (spec.mode == mode) return spec;
  return kSaveSpecs[0];
}

// QString::fromStdString reads the bytes as UTF-8.
QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

// The colour is set in the label's own palette, so only this label's caption changes.
QLabel* coloured_label(const char* caption, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(caption, parent);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  return label;
}

// Both sliders start at 60000 of 65530; the constructor hands these values to view_ before any job
// reads them.
QSlider* volume_slider(QWidget* parent) {
  auto* slider = new QSlider(Qt::Horizontal, parent);
  slider->setRange(0, kVolumeMaximum);
  slider->setValue(kVolumeStart);
  slider->setSingleStep(kVolumeMaximum / 100);
  slider->setPageStep(kVolumeMaximum / 10);
  return slider;
}

}  // namespace

AudioDisplay::AudioDisplay(QWidget* parent) : QWidget(parent) {
  // The paint event fills the whole rectangle first, so Qt need not erase the background
  // beforehand.
  setFont(kai_font(16));
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void AudioDisplay::show_levels(std::vector<uint8_t> levels) {
  // Levels are moved in, and drawing_ keeps the oscilloscope on until show_welcome. update() only
  // schedules a repaint, so several calls before a paint give one repaint of the newest levels.
  levels_ = std::move(levels);
  drawing_ = true;
  update();
}

void AudioDisplay::show_welcome() {
  drawing_ = false;
  update();
}

// The oscilloscope fills the area inside a one-pixel border, as the levels' line needs it.
void AudioDisplay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kDisplayBackground);
  if (!drawing_) {
    painter.setPen(kDisplayText);
    painter.drawText(rect(), Qt::AlignCenter, kWelcomeText);
    return;
  }
  // For a 300×60 widget the points are laid out in 298×58 and then shifted by one pixel each way.
  int width = this->width() - 2;
  int height = this->height() - 2;
  std::vector<OscilloscopePoint> points = oscilloscope_points(levels_, width, height);
  QPolygon line;
  line.reserve(static_cast<int>(points.size()));
  for (const OscilloscopePoint& point : points) line << QPoint(point.x + 1, point.y + 1);
  painter.setPen(QPen(kDisplayLine, 1));
  painter.drawPolyline(line);
}

// Worker thread: each report becomes a call on the window thread, in the order made.
void AudioPageView::show_status(const std::string& status) {
  // The status is converted to a QString on the worker thread and captured by value, so the queued
  // call owns its copy.
  QMetaObject::invokeMethod(&page_, [page = &page_, status = text(status)] { page->show_worker_status(status); },
                            Qt::QueuedConnection);
}

void AudioPageView::show_progress(int64_t position) {
  // The position is narrowed to int for the slider, whose range start_job set from
  // sound_.length().
  QMetaObject::invokeMethod(&page_, [page = &page_, position] { page->progress_->setValue(static_cast<int>(position)); },
                            Qt::QueuedConnection);
}

void AudioPageView::enable_button(int id, bool enabled) {
  QMetaObject::invokeMethod(&page_, [page = &page_, id, enabled] {
        // The button is found by its id as object name; an id with no such child changes nothing.
        if (auto* button = page->findChild<QWidget*>(QString::number(id))) button->setEnabled(enabled);
      }, Qt::QueuedConnection);
}

void AudioPageView::show_levels(std::span<const uint8_t> left_levels) {
  // The newest block replaces levels_ under the lock. Only one draw_levels call is queued until
  // take_levels clears levels_posted_, so a busy window thread has at most one draw waiting and it
  // draws the latest block.
  std::lock_guard<std::mutex> guard(lock_);
  levels_.assign(left_levels.begin(), left_levels.end());
  if (levels_posted_) return;
  levels_posted_ = true;
  QMetaObject::invokeMethod(&page_, [page = &page_] { page->draw_levels(); }, Qt::QueuedConnection);
}

// The atomics let the worker read without the lock; the two loads are separate, so a pair can mix
// values from two slider moves.
SliderVolume AudioPageView::volume() { return {left_volume_.load(), right_volume_.load()}; }

void AudioPageView::job_ended() {
  {
    // ended_ is set under the lock before the notify, so a waiter that checks the predicate cannot
    // miss the end.
    std::lock_guard<std::mutex> guard(lock_);
    ended_ = true;
  }
  ended_signal_.notify_all();
  // finish_job is queued after every earlier report, so it runs after them on the window thread.
  QMetaObject::invokeMethod(&page_, [page = &page_] { page->finish_job(); }, Qt::QueuedConnection);
}

// Window thread.
void AudioPageView::set_volume(int left, int right) {
  left_volume_ = left;
  right_volume_ = right;
}

void AudioPageView::expect_job(bool running) {
  // Set before the worker starts; a job that ends very quickly would otherwise have its ended_
  // overwritten and later waits would never see the end.
  std::lock_guard<std::mutex> guard(lock_);
  ended_ = !running;
}

bool AudioPageView::wait_until_ended(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> guard(lock_);
  // wait_for returns the predicate, so it is true at once when no job runs.
  return ended_signal_.wait_for(guard, timeout, [this] { return ended_; });
}

std::vector<uint8_t> AudioPageView::take_levels() {
  std::lock_guard<std::mutex> guard(lock_);
  // Clearing the flag lets the next show_levels queue another draw; a copy of the levels is
  // returned.
  levels_posted_ = false;
  return levels_;
}

AudioPage::AudioPage(const SwfMovie& movie, QWidget* parent)
    : QWidget(parent), movie_(movie), exe_output_(job_, program_directory()),
      mp3_output_(job_, program_directory()), view_(*this) {
  // Every control gets its numeric id as object name; buttons are found by it later.
  setObjectName("132");
  setFont(song_font(9));
  job_.exe = &exe_output_;
  job_.mp3 = &mp3_output_;
  job_.temp_path = default_temp_path();
  std::error_code ignored;
  // A leftover scratch file from an earlier run is removed; errors are ignored.
  std::filesystem::remove(job_.temp_path, ignored);
  add_controls();
  // The worker reads the volumes from view_, so it must hold the sliders' starting values before
  // any job runs.
  view_.set_volume(left_volume_->value(), right_volume_->value());
  // The buttons stay off until a playable row is selected.
  disable_command_buttons();
  blink_timer_.setInterval(kBlinkInterval);
  connect(&blink_timer_, &QTimer::timeout, this, &AudioPage::blink);
}

AudioPage::~AudioPage() {
  stop_job();
  std::error_code ignored;
  std::filesystem::remove(job_.temp_path, ignored);
}

void AudioPage::add_controls() {
  DialogUnits units(font());
  display_ = new AudioDisplay(this);
  display_->setObjectName("1024");
  display_->setGeometry(units.rect(2, 0, 294, 38));

  list_ = new ReportView({{"序号", 40}, {"标记名称", 110}, {"长度", 50}}, kSoundListColours, this);
  list_->setObjectName("1002");
  list_->setGeometry(units.rect(2, 41, 135, 154));
  connect(list_, &QAbstractItemView::clicked, this, &AudioPage::select_clicked_row);

  for (const ButtonSpec& spec : kButtonSpecs) {
    auto* button = new ImageButton(theme_icon(spec.icon, spec.fallback), spec.text, spec.hint, this);
    button->setObjectName(QString::number(spec.id));
    button->setGeometry(units.rect(spec.place.x(), spec.place.y(), spec.place.width(), spec.place.height()));
  }
  auto button = [this](int id) { return findChild<ImageButton*>(QString::number(id)); };
  connect(button(kPlayButton), &QPushButton::clicked, this, &AudioPage::play);
  connect(button(kPauseButton), &QPushButton::clicked, this, &AudioPage::pause);
  connect(button(kCutButton), &QPushButton::clicked, this, &AudioPage::cut);
  connect(button(kStopButton), &QPushButton::clicked, this, &AudioPage::stop);
  connect(button(kWavButton), &QPushButton::clicked, this, [this] { convert(JobMode::Wav); });
  connect(button(kMp3Button), &QPushButton::clicked, this, [this] { convert(JobMode::Mp3); });
  connect(button(kExeButton), &QPushButton::clicked, this, [this] { convert(JobMode::Exe); });

  const QColor blue(0, 0, 255), dark_red(168, 0, 0);
  struct LabelSpec {
    const char* id;
    const char* caption;
    QColor colour;
    QRect place;
  };
  const LabelSpec labels[] = {{"1019", "左声道", blue, {158, 120, 24, 8}},
                              {"1030", "右声道", blue, {158, 133, 24, 8}},
                              {"1028", "进度", dark_red, {159, 147, 16, 8}},
                              {"1029", "转换方式", dark_red, {159, 163, 32, 8}}};
  for (const LabelSpec& spec : labels) {
    QLabel* label = coloured_label(spec.caption, spec.colour, this);
    label->setObjectName(spec.id);
    label->setGeometry(units.rect(spec.place.x(), spec.place.y(), spec.place.width(), spec.place.height()));
  }

  left_volume_ = volume_slider(this);
  left_volume_->setObjectName("1009");
  left_volume_->setGeometry(units.rect(191, 117, 81, 13));
  right_volume_ = volume_slider(this);
  right_volume_->setObjectName("1010");
  right_volume_->setGeometry(units.rect(191, 132, 81, 13));
  connect(left_volume_, &QSlider::valueChanged, this, &AudioPage::volume_moved);
  connect(right_volume_, &QSlider::valueChanged, this, &AudioPage::volume_moved);

  // The progress slider only shows where the job is.
  progress_ = new QSlider(Qt::Horizontal, this);
  progress_->setObjectName("1013");
  progress_->setGeometry(units.rect(191, 147, 81, 11));
  // An empty range until start_job sets it for the selected sound.
  progress_->setRange(0, 0);
  progress_->setFocusPolicy(Qt::NoFocus);
  // With no focus and no mouse events, the user can neither drag nor key-move the slider.
  progress_->setAttribute(Qt::WA_TransparentForMouseEvents);

  method_ = new QComboBox(this);
  method_->setObjectName("1007");
  method_->setGeometry(units.rect(196, 161, 74, 12));
  method_->addItem("正常边播边转");
  method_->addItem("快速转换,不播放");
  method_->setItemData(0, QColor(0, 0x80, 0), Qt::ForegroundRole);
  method_->setItemData(1, QColor(0xA8, 0, 0), Qt::ForegroundRole);
  // The index goes to the request as `fast`; the worker plays through the device only when it is
  // 0, so index 1 converts without playing.
  method_->setCurrentIndex(0);

  status_line_ = new QLabel(kChooseText, this);
  status_line_->setObjectName("1008");
  status_line_->setFont(kai_font(12));
  status_line_->setGeometry(units.rect(140, 181, 157, 11));
}

void AudioPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous events come from the window system; only the page's own show or hide goes on.
  if (!event->spontaneous()) page_shown_or_hidden();
}

void AudioPage::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous()) page_shown_or_hidden();
}

// Switching tabs stops the job; the list follows the movie that is open now. The window being
// minimised or restored (a spontaneous show or hide) leaves the job alone.
void AudioPage::page_shown_or_hidden() {
  stop_job();
  // shown_generation_ starts empty, so the first showing always builds the list; afterwards the
  // list is rebuilt only when the movie's generation has changed.
  if (shown_generation_ != movie_.generation) rebuild_list();
  list_->clearSelection();
  // With the selection cleared nothing is playable until a row is clicked again.
  sound_playable_ = false;
  disable_command_buttons();
}

void AudioPage::rebuild_list() {
  shown_generation_ = movie_.generation;
  std::vector<QStringList> rows;
  for (const SoundListRow& row : sound_list_rows(movie_))
    rows.push_back({text(sound_place_text(row.place())), text(row.name), QString::number(row.length)});
  list_->set_rows(std::move(rows));
}

void AudioPage::select_row(int row) {
  list_->selectRow(row);
  list_->scrollTo(list_->model()->index(row, 0));
  // selectRow does not emit clicked, so the click handler is called directly.
  select_clicked_row();
}

// The first selected row's record becomes the sound; a job still reading the previous sound is
// stopped and finished first.
void AudioPage::select_clicked_row() {
  QModelIndexList selected = list_->selectionModel()->selectedRows();
  if (selected.isEmpty()) return;
  int row = selected.front().row();
  // The smallest selected row wins: with rows 5 and 2 selected, row 2 becomes the sound.
  for (const QModelIndex& index : selected) row = std::min(row, index.row());
  std::optional<SoundPlace> place = parse_sound_place(list_->text(row, 0).toStdString());
  stop_job();
  disable_command_buttons();
  // A failed parse or select_sound leaves the buttons off and the status line as it was.
  sound_playable_ = place && select_sound(movie_, *place, sound_, selected_format_);
  if (!sound_playable_) return;
  status_line_->setText(text(sound_format_text(sound_)));
  show_job_buttons();
}

void AudioPage::play() {
  if (!sound_playable_) return;
  // No conversion and fast 0: the sound is only played.
  start_job({std::nullopt, {}, 0});
}

void AudioPage::convert(JobMode mode) {
  if (!sound_playable_) return;
  const SaveSpec& spec = save_spec(mode);
  QString path = choose_save_file(this, {spec.title, spec.filter, spec.default_name, spec.suffix});
  // A cancelled dialog gives an empty path, and nothing starts.
  if (path.isEmpty()) return;
  // encodeName gives the local 8-bit file name that prepare_job passes to fopen.
  start_job({mode, QFile::encodeName(path).toStdString(), method_->currentIndex()});
}

void AudioPage::start_job(const JobRequest& request) {
  if (job_.running) return;
  // A job that was stopped may still be finishing: it ends, and its last reports are shown,
  // before the next one begins.
  wait_for_worker();
  progress_->setRange(0, sound_.length());
  progress_->setValue(0);
  stopped_ = false;
  // Must come before the worker starts; see expect_job.
  view_.expect_job(true);
  std::string error_text;
  int result = worker_.start({job_, sound_, view_, sound_output_, make_job_decoder}, request, error_text);
  if (result != kWorkerStarted) {
    view_.expect_job(false);
    // Only a file that cannot be written gets a message; a refusal because a job is busy is
    // silent.
    if (result == kWorkerOutputFailed) show_message(kStartFailedText + error_text, {}, MessageIcon::Error);
    return;
  }
  for (int id : {kPlayButton, kWavButton, kMp3Button, kExeButton})
    findChild<QWidget*>(QString::number(id))->setEnabled(false);
  for (int id : {kStopButton, kPauseButton})
    findChild<QWidget*>(QString::number(id))->setEnabled(true);
  // Cut only has a meaning for a conversion, whose writing it suspends.
  findChild<QWidget*>(QString::number(kCutButton))->setEnabled(request.conversion.has_value());
}

void AudioPage::pause() {
  if (!job_.running) return;
  // The worker polls this flag every 10 ms while paused.
  job_.paused = !job_.paused;
  update_blinking();
}

void AudioPage::cut() {
  if (!job_.running) return;
  // While cut, the worker keeps decoding and playing but put_out writes nothing, so that stretch
  // is missing from the file.
  job_.cut = !job_.cut;
  update_blinking();
}

void AudioPage::stop() {
  job_.paused = false;
  // Stop does not wait: the worker sees running false, ends by itself and its job_ended queues
  // finish_job.
  job_.running = false;
  stopped_ = true;  // levels still on their way are not drawn over the cleared display
  display_->show_welcome();
  update_blinking();
}

void AudioPage::stop_job() {
  job_.paused = false;
  job_.running = false;
  // Unlike stop, this returns only after the worker thread has been joined.
  wait_for_worker();
}

// The worker may itself be waiting for the window thread (a message box it shows), so its calls
// are delivered while the page waits for its end.
void AudioPage::wait_for_worker() {
  while (!view_.wait_until_ended(kWaitStep)) QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
  // Joining after wait_until_ended is needed because job_ended posts finish_job after the notify;
  // after the join that call is surely posted, and the last sendPostedEvents delivers it to this
  // page.
  worker_.wait();
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void AudioPage::show_job_buttons() {
  for (int id : {kPlayButton, kWavButton, kMp3Button, kExeButton})
    findChild<QWidget*>(QString::number(id))->setEnabled(true);
}

void AudioPage::disable_command_buttons() {
  for (int id : kCommandButtons) findChild<QWidget*>(QString::number(id))->setEnabled(false);
}

void AudioPage::volume_moved() {
  view_.set_volume(left_volume_->value(), right_volume_->value());
  // Both the worker-visible values and the open device follow the sliders at once.
  sound_out_set_volume(sound_output_, wave_volume(left_volume_->value(), right_volume_->value()));
}

// While the job is paused or cut the status line blinks its text; a paused job blinks
// "暂停播放....." even while it is also cut.
void AudioPage::update_blinking() {
  // Pause wins over cut when both are set.
  const char* blinking = job_.paused ? kPausedText : job_.cut ? kCutText : nullptr;
  if (!blinking) {
    blink_timer_.stop();
    // If the timer stopped on a blank tick, the blink text is put back; a shown text is left as it
    // is.
    if (status_line_->text().isEmpty()) status_line_->setText(blink_text_);
    return;
  }
  blink_text_ = blinking;
  status_line_->setText(blink_text_);
  blink_timer_.start();
}

// Each tick alternates between blank and the blink text.
void AudioPage::blink() { status_line_->setText(status_line_->text().isEmpty() ? blink_text_ : QString()); }

void AudioPage::show_worker_status(const QString& status) {
  // Kept so that finish_job can show the last report even if blinking has hidden it.
  worker_status_ = status;
  status_line_->setText(status);
}

void AudioPage::draw_levels() {
  std::vector<uint8_t> levels = view_.take_levels();
  // Levels posted before Stop are dropped so the welcome text stays; stopped_ is reset by the next
  // start_job.
  if (!stopped_) display_->show_levels(std::move(levels));
}

void AudioPage::finish_job() {
  blink_timer_.stop();
  // The last worker status is the completion or failure text, restored over any blink state.
  status_line_->setText(worker_status_);
}
