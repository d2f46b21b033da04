// The audio page in the real main window on the offscreen platform: its list, its buttons in
// each job state, and the jobs it runs through the worker. The save dialog is answered by the
// test; sound goes to SDL's dummy device (real time), or to its disk device where what reached
// the device is compared.
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <optional>

#include "audio/audio_page.h"
#include "codec_fixtures.h"
#include "qt_test_support.h"
#include "swf_writer.h"
#include "tool/application.h"
#include "widgets/report_view.h"

namespace fs = std::filesystem;

namespace {

const char* const kCommandIds[] = {"1001", "1003", "1004", "1005", "1011", "1012", "1014"};
constexpr int kJobTimeout = 30000;  // ms; a real-time job here lasts about 2.5 s

fs::path demo_movie() { return fs::path(SORVEX_BIN_DIR) / "demo.swf"; }

class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (saved_) setenv(name_, saved_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// Sends what reaches the sound device to `capture`, as fast as the job runs (no delay) or at
// the device's own pace.
struct DiskDevice {
  DiskDevice(const fs::path& capture, bool real_time)
      : driver("SDL_AUDIODRIVER", "disk"),
        file("SDL_DISKAUDIOFILE", capture.string()),
        delay("SDL_DISKAUDIODELAY", real_time ? "" : "0") {
    if (real_time) unsetenv("SDL_DISKAUDIODELAY");
  }
  ScopedEnvironment driver, file, delay;
};

// Answers the save dialog with the queued paths (an empty one cancels) and records the requests.
class SaveDialogAnswers {
 public:
  explicit SaveDialogAnswers(QStringList answers)
      : answers_(std::move(answers)),
        previous_(set_save_file_chooser([this](QWidget*, const SaveFileRequest& request) {
          requests_.push_back(request);
          return answers_.isEmpty() ? QString() : answers_.takeFirst();
        })) {}
  ~SaveDialogAnswers() { set_save_file_chooser(previous_); }
  const std::vector<SaveFileRequest>& requests() const { return requests_; }

 private:
  QStringList answers_;
  std::vector<SaveFileRequest> requests_;
  SaveFileChooser previous_;
};

// The main window with a movie open on the audio tab.
struct AudioWindow {
  explicit AudioWindow(const fs::path& movie) {
    window = start_main_window(state, SORVEX_BIN_DIR, default_main_window_options());
    if (!window) qFatal("the main window did not start");
    window->show();
    window->open_movie(movie);
    tabs()->setCurrentIndex(3);
    page = window->findChild<AudioPage*>("132");
  }
  ~AudioWindow() {
    if (page) page->stop_job();
  }

  QTabWidget* tabs() const { return window->findChild<QTabWidget*>("1000"); }
  ReportView* list() const { return page->findChild<ReportView*>("1002"); }
  QString status() const { return page->findChild<QLabel*>("1008")->text(); }
  QSlider* slider(const char* id) const { return page->findChild<QSlider*>(id); }
  bool enabled(const char* id) const { return page->findChild<QWidget*>(id)->isEnabled(); }
  QStringList enabled_buttons() const {
    QStringList ids;
    for (const char* id : kCommandIds)
      if (enabled(id)) ids << id;
    return ids;
  }
  void set_method(int index) { page->findChild<QComboBox*>("1007")->setCurrentIndex(index); }
  void click(const char* id) { QTest::mouseClick(page->findChild<QWidget*>(id), Qt::LeftButton); }
  void select(int row) {
    QRect cell = list()->visualRect(list()->model()->index(row, 0));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, cell.center());
  }
  // The demo's stream up to its 30th block: about 2.5 s of the tune.
  void select_short_stream() {
    list()->scrollTo(list()->model()->index(30, 0));
    select(30);
  }
  bool reached_fraction(double fraction) const {
    QSlider* progress = slider("1013");
    return progress->maximum() > 0 && progress->value() > fraction * progress->maximum();
  }

  ToolState state;
  std::unique_ptr<MainWindow> window;
  AudioPage* page = nullptr;
};

struct Wav {
  bool valid = false;
  QByteArray data;
};

uint32_t le32(const QByteArray& bytes, int at) {
  return uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8 | uint8_t(bytes[at + 2]) << 16 |
         uint32_t(uint8_t(bytes[at + 3])) << 24;
}

// A canonical 16-bit PCM WAV file whose sizes agree with the file's.
Wav read_wav(const fs::path& path) {
  QFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray bytes = file.readAll();
  Wav wav;
  wav.valid = bytes.size() >= 44 && bytes.startsWith("RIFF") && bytes.mid(8, 8) == "WAVEfmt " &&
              le32(bytes, 4) == uint32_t(bytes.size() - 8) && bytes.mid(36, 4) == "data" &&
              le32(bytes, 40) == uint32_t(bytes.size() - 44) && uint8_t(bytes[34]) == 16;
  wav.data = bytes.mid(44);
  return wav;
}

// The sample frames that are not all zero (a device plays silence while it waits).
QByteArray without_silent_frames(const QByteArray& pcm, int frame) {
  QByteArray kept;
  for (int at = 0; at + frame <= pcm.size(); at += frame)
    if (std::any_of(pcm.begin() + at, pcm.begin() + at + frame, [](char b) { return b != 0; })) kept.append(pcm.mid(at, frame));
  return kept;
}

QByteArray read_bytes(const fs::path& path) {
  QFile file(QString::fromStdString(path.string()));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Converts the selected sound fast to WAV through the page: the whole sound, to compare with.
QByteArray full_wav(AudioWindow& w, const fs::path& target) {
  SaveDialogAnswers answers({QString::fromStdString(target.string())});
  w.set_method(1);
  w.click("1011");
  if (!QTest::qWaitFor([&] { return w.status() == "提取MP3并转换WAV完成，请选择其它功能"; }, kJobTimeout))
    return {};
  w.set_method(0);
  return read_wav(target).data;
}

int16_t sample_at(const QByteArray& pcm, qsizetype index) {
  return static_cast<int16_t>(uint8_t(pcm[2 * index]) | uint8_t(pcm[2 * index + 1]) << 8);
}

// How many of the stereo frames [from, to) have a non-zero sample on `channel`.
qsizetype sounding(const QByteArray& pcm, qsizetype from, qsizetype to, int channel) {
  qsizetype count = 0;
  for (qsizetype frame = from; frame < to; ++frame) count += sample_at(pcm, 2 * frame + channel) != 0;
  return count;
}

}  // namespace

class AudioPageTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    QVERIFY(fs::exists(demo_movie()));
  }

  void listsTheSoundRecords_data() {
    QTest::addColumn<QString>("movie");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("last");
    QTest::newRow("demo") << QString::fromStdString(demo_movie().string()) << 122
                          << QStringList{"9", "DefineSound", "15369"}
                          << QStringList{"253", "SoundStreamBlock", "422"};
    QTest::newRow("corpus, DefineSound and stream")
        << QString::fromStdString(corpus_file("jpexs__test_sounds.swf").string()) << 46
        << QStringList{"3", "SoundStreamBlock", "420"} << QStringList{"96", "SoundStreamBlock", "4"};
    QTest::newRow("no sounds") << QString::fromStdString(corpus_file("gnash__test.swf").string()) << 0
                               << QStringList{} << QStringList{};
  }

  void listsTheSoundRecords() {
    QFETCH(QString, movie);
    QFETCH(int, rows);
    QFETCH(QStringList, first);
    QFETCH(QStringList, last);
    AudioWindow w(movie.toStdString());
    ReportView* list = w.list();
    QCOMPARE(list->model()->headerData(0, Qt::Horizontal).toString(), "序号");
    QCOMPARE(list->model()->headerData(1, Qt::Horizontal).toString(), "标记名称");
    QCOMPARE(list->model()->headerData(2, Qt::Horizontal).toString(), "长度");
    QCOMPARE(list->row_count(), rows);
    QCOMPARE(w.enabled_buttons(), QStringList{});
    if (rows == 0) return;
    for (int column = 0; column < 3; ++column) {
      QCOMPARE(list->text(0, column), first[column]);
      QCOMPARE(list->text(rows - 1, column), last[column]);
    }
    if (movie.contains("jpexs")) {  // the DefineSound between the stream blocks
      bool found = false;
      for (int row = 0; row < rows; ++row) found |= list->text(row, 1) == "DefineSound";
      QVERIFY(found);
    }
  }

  // A second movie with as many records as the first shows its own sounds.
  void aSecondMovieWithAsManyRecordsShowsItsOwnSounds() {
    TemporaryDirectory dir;
    Bytes sound_body(40, 0x20);
    sound_body[2] = 0x2E;  // MP3, 44100 Hz, 16 bit, mono
    fs::path first = dir.path() / "first.swf", second = dir.path() / "second.swf";
    write_file(first, SwfWriter().tag(14, sound_body).tag(1, {}).end().fws());
    write_file(second, SwfWriter().tag(18, {0x0E, 0x22, 0x00, 0x00}).tag(19, Bytes(30, 0xFF)).end().fws());
    AudioWindow w(first);
    QCOMPARE(w.list()->row_count(), 1);
    QCOMPARE(w.list()->text(0, 1), "DefineSound");
    w.window->open_movie(second);
    w.tabs()->setCurrentIndex(3);
    QCOMPARE(w.list()->row_count(), 1);
    QCOMPARE(w.list()->text(0, 0), "2");
    QCOMPARE(w.list()->text(0, 1), "SoundStreamBlock");
    QCOMPARE(w.list()->text(0, 2), "30");
  }

  void buttonsFollowTheSelectionAndTheJob() {
    TemporaryDirectory dir;
    DiskDevice device(dir.path() / "device.raw", false);
    AudioWindow w(demo_movie());
    QCOMPARE(w.enabled_buttons(), QStringList{});
    w.select(0);
    QCOMPARE(w.status(), "采样率:22050 通道:1 采样值:16");
    const QStringList idle = {"1001", "1011", "1012", "1014"};
    QCOMPARE(w.enabled_buttons(), idle);

    w.click("1001");  // Play: no file is written, so no Cut
    QCOMPARE(w.enabled_buttons(), (QStringList{"1003", "1004"}));
    QTRY_COMPARE_WITH_TIMEOUT(w.status(), "播放MP3完成，请选择其它功能", kJobTimeout);
    QCOMPARE(w.enabled_buttons(), idle);

    // An existing file is replaced without a question.
    write_file(dir.path() / "a.WAV", Bytes(100000, 0x55));
    SaveDialogAnswers answers({QString::fromStdString((dir.path() / "a.WAV").string())});
    w.click("1011");
    QCOMPARE(w.enabled_buttons(), (QStringList{"1003", "1004", "1005"}));
    QTRY_COMPARE_WITH_TIMEOUT(w.status(), "提取MP3并转换WAV完成，请选择其它功能", kJobTimeout);
    QCOMPARE(w.enabled_buttons(), idle);
    QVERIFY(read_wav(dir.path() / "a.WAV").valid);

    // A sound the tool cannot take (G.711, format 7) leaves every command disabled.
    AudioWindow other(corpus_file("ruffle__audio_g711_event_alaw.swf"));
    other.select(0);
    QCOMPARE(other.enabled_buttons(), QStringList{});
  }

  void saveDialogsAskForTheirFileAndCancelChangesNothing_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("name");
    QTest::newRow("WAV") << "1011" << "WAV 文件保存选择" << "WAV File (*.WAV)|*.WAV|All files (*.*)|*.*||"
                         << "a.WAV";
    QTest::newRow("MP3") << "1012" << "MP3 文件保存选择" << "MP3 File (*.MP3)|*.MP3|All files (*.*)|*.*||"
                         << "a.MP3";
    QTest::newRow("EXE") << "1014" << "Lumo音频exe 文件保存选择"
                         << "EXE File (*.EXE)|*.EXE|All files (*.*)|*.*||" << "a.exe";
  }

  void saveDialogsAskForTheirFileAndCancelChangesNothing() {
    QFETCH(QString, button);
    QFETCH(QString, title);
    QFETCH(QString, filter);
    QFETCH(QString, name);
    AudioWindow w(demo_movie());
    w.select(0);
    QString status = w.status();
    SaveDialogAnswers answers({QString()});
    w.click(button.toUtf8().constData());
    QCOMPARE(answers.requests().size(), size_t(1));
    QCOMPARE(answers.requests()[0].title, title);
    QCOMPARE(answers.requests()[0].filter, filter);
    QCOMPARE(answers.requests()[0].default_name, name);
    QVERIFY(!w.page->job().running);
    QCOMPARE(w.status(), status);
    QCOMPARE(w.enabled_buttons(), (QStringList{"1001", "1011", "1012", "1014"}));
  }

  // Play runs the stream to its end: the progress slider reaches the end of the sound's data,
  // the oscilloscope is drawn, and the device receives the tune.
  void playRunsTheStreamToItsEnd() {
    TemporaryDirectory dir;
    DiskDevice device(dir.path() / "device.raw", false);
    AudioWindow w(demo_movie());
    w.select(w.list()->row_count() - 1);
    QSlider* progress = w.slider("1013");
    int furthest = 0;
    connect(progress, &QSlider::valueChanged, progress, [&](int value) { furthest = std::max(furthest, value); });
    w.click("1001");
    // The stream is every block's body without its 4-byte sample count and seek field.
    int stream_bytes = 0;
    for (int row = 1; row < w.list()->row_count(); ++row) stream_bytes += w.list()->text(row, 2).toInt() - 4;
    QCOMPARE(progress->maximum(), stream_bytes);
    QTRY_COMPARE_WITH_TIMEOUT(w.status(), "播放MP3完成，请选择其它功能", kJobTimeout);
    QCOMPARE(furthest, stream_bytes);
    QCOMPARE(progress->value(), 0);
    QVERIFY(w.page->findChild<AudioDisplay*>("1024")->shows_levels());
    // Ten seconds of 44100 Hz stereo reached the device (the ring may hold back less than a buffer).
    QByteArray played = read_bytes(dir.path() / "device.raw");
    QVERIFY2(played.size() > 10 * 44100 * 4 * 9 / 10, qPrintable(QString::number(played.size())));
  }

  // Each codec of the test movie plays: what reaches the device is the sound's WAV conversion.
  void everyCodecPlays() {
    TemporaryDirectory dir;
    fs::path movie = dir.path() / "codecs.swf", capture = dir.path() / "device.raw", wav = dir.path() / "sound.wav";
    write_file(movie, codec_movie(dir.path()));
    DiskDevice device(capture, false);
    AudioWindow w(movie);
    QCOMPARE(w.list()->row_count(), int(std::size(kCodecMovieCodecs)));
    for (int row = 0; row < w.list()->row_count(); ++row) {
      QString codec = kCodecMovieCodecs[row];
      w.select(row);
      QVERIFY2(w.status().startsWith(codec + " 采样率:"), qPrintable(w.status()));
      w.click("1001");
      QTRY_COMPARE_WITH_TIMEOUT(w.status(), "播放" + codec + "完成，请选择其它功能", kJobTimeout);
      QProcess convert;
      convert.start(QString(SORVEX_BIN_DIR) + "/sorvex", {"sound", QString::fromStdString(movie.string()),
                                                          w.list()->text(row, 0), "--wav", QString::fromStdString(wav.string())});
      QVERIFY(convert.waitForFinished(kJobTimeout));
      QCOMPARE(convert.exitCode(), 0);
      Wav converted = read_wav(wav);
      QVERIFY(converted.valid);
      int frame = row == 0 ? 4 : 2;  // the PCM sound is stereo
      // The device plays at the sliders' volume (a sample times the position over 0xFFFF; both
      // sliders stand alike here), with silence wherever the job has not yet queued more, and may
      // close before the disk driver writes its last period (1024 frames).
      int volume = w.slider("1009")->value();
      QByteArray expected = converted.data;
      for (int at = 0; at + 1 < expected.size(); at += 2) {
        int16_t sample = int16_t(uint8_t(expected[at]) | uint8_t(expected[at + 1]) << 8);
        sample = int16_t(sample * volume / 0xFFFF);
        expected[at] = char(sample & 0xFF);
        expected[at + 1] = char(sample >> 8 & 0xFF);
      }
      expected = without_silent_frames(expected, frame);
      QByteArray played = without_silent_frames(read_bytes(capture), frame);
      QVERIFY2(played.size() > 0 && expected.startsWith(played) && expected.size() - played.size() < 1024 * frame,
               qPrintable(codec + " " + QString::number(played.size()) + " of " + QString::number(expected.size())));
    }
  }

  void pauseBlinksAndResumes() {
    AudioWindow w(demo_movie());
    w.select_short_stream();
    w.click("1001");
    w.click("1003");
    QCOMPARE(w.status(), "暂停播放.....");
    QTRY_COMPARE_WITH_TIMEOUT(w.status(), QString(), 2000);
    int held_at = w.slider("1013")->value();
    QTRY_COMPARE_WITH_TIMEOUT(w.status(), "暂停播放.....", 2000);
    QTRY_COMPARE_WITH_TIMEOUT(w.status(), QString(), 2000);
    QCOMPARE(w.slider("1013")->value(), held_at);
    QVERIFY(w.page->job().running);
    w.click("1003");
    QTRY_VERIFY_WITH_TIMEOUT(w.status().startsWith("播放MP3 ["), kJobTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(w.status(), "播放MP3完成，请选择其它功能", kJobTimeout);
  }

  // While Cut is down the sound goes on but nothing is written: a valid, shorter WAV that
  // begins as the whole one does.
  void cutLeavesAPassageOutOfTheWav() {
    TemporaryDirectory dir;
    AudioWindow w(demo_movie());
    w.select_short_stream();
    QByteArray full = full_wav(w, dir.path() / "full.wav");
    QVERIFY(!full.isEmpty());

    SaveDialogAnswers answers({QString::fromStdString((dir.path() / "cut.wav").string())});
    w.click("1011");
    QTRY_VERIFY_WITH_TIMEOUT(w.reached_fraction(0.3), kJobTimeout);
    w.click("1005");
    QCOMPARE(w.status(), "暂停转换.....");
    QTRY_VERIFY_WITH_TIMEOUT(w.reached_fraction(0.7), kJobTimeout);
    w.click("1005");
    QTRY_COMPARE_WITH_TIMEOUT(w.status(), "提取MP3并转换WAV完成，请选择其它功能", kJobTimeout);
    Wav cut = read_wav(dir.path() / "cut.wav");
    QVERIFY(cut.valid);
    QVERIFY2(cut.data.size() < full.size() * 9 / 10, qPrintable(QString("%1 of %2").arg(cut.data.size()).arg(full.size())));
    QVERIFY(cut.data.size() > full.size() * 3 / 10);
    QCOMPARE(cut.data.left(full.size() / 5), full.left(full.size() / 5));
  }

  void stopHalfWayLeavesAValidWavOfTheFirstPart() {
    TemporaryDirectory dir;
    AudioWindow w(demo_movie());
    w.select_short_stream();
    QByteArray full = full_wav(w, dir.path() / "full.wav");
    QVERIFY(!full.isEmpty());

    SaveDialogAnswers answers({QString::fromStdString((dir.path() / "stopped.wav").string())});
    w.click("1011");
    QTRY_VERIFY_WITH_TIMEOUT(w.reached_fraction(0.4), kJobTimeout);
    w.click("1004");
    QTRY_COMPARE_WITH_TIMEOUT(w.status(), "提取MP3并转换WAV完成，请选择其它功能", kJobTimeout);
    Wav stopped = read_wav(dir.path() / "stopped.wav");
    QVERIFY(stopped.valid);
    QVERIFY(stopped.data.size() > 0);
    QVERIFY(stopped.data.size() < full.size() * 9 / 10);
    QCOMPARE(stopped.data, full.left(stopped.data.size()));
  }

  // Switching to another tab, closing the window or selecting another sound stops the job and
  // waits for it: when the call returns the WAV is complete.
  void leavingThePageStopsTheJob_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("tab switch") << "tab";
    QTest::newRow("window closed") << "close";
    QTest::newRow("another sound selected") << "select";
  }

  void leavingThePageStopsTheJob() {
    QFETCH(QString, how);
    TemporaryDirectory dir;
    AudioWindow w(demo_movie());
    w.select(w.list()->row_count() - 1);
    SaveDialogAnswers answers({QString::fromStdString((dir.path() / "left.wav").string())});
    w.click("1011");
    QTRY_VERIFY_WITH_TIMEOUT(w.reached_fraction(0.05), kJobTimeout);
    if (how == "close") w.window->close();
    else if (how == "tab") w.tabs()->setCurrentIndex(0);
    else w.select(0);
    QVERIFY(!w.page->job().running);
    Wav left = read_wav(dir.path() / "left.wav");
    QVERIFY(left.valid);
    QVERIFY(left.data.size() > 0);
    QVERIFY(left.data.size() < 10 * 44100 * 4 / 2);
    if (how == "tab") {
      w.tabs()->setCurrentIndex(3);
      QCOMPARE(w.enabled_buttons(), QStringList{});
    } else if (how == "select") {
      QCOMPARE(w.status(), "采样率:22050 通道:1 采样值:16");
      QCOMPARE(w.enabled_buttons(), (QStringList{"1001", "1011", "1012", "1014"}));
    }
  }

  void exeConversionGivesAFileThePlayerAccepts() {
    TemporaryDirectory dir;
    fs::path target = dir.path() / "tune.exe";
    AudioWindow w(demo_movie());
    w.select(0);
    SaveDialogAnswers answers({QString::fromStdString(target.string())});
    w.set_method(1);
    w.click("1014");
    QTRY_COMPARE_WITH_TIMEOUT(w.status(), "提取MP3并转换EXE完成，请选择其它功能", kJobTimeout);
    QProcess check;
    check.start(QString(SORVEX_BIN_DIR) + "/pelidor", {"--check", QString::fromStdString(target.string())});
    QVERIFY(check.waitForFinished(kJobTimeout));
    QVERIFY2(check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0,
             check.readAllStandardError().constData());
  }

  // Each volume slider, moved while the tune plays, turns down the channel its label names and
  // only that one, in what reaches the device.
  void aVolumeSliderActsOnItsOwnChannel_data() {
    QTest::addColumn<QString>("slider");
    QTest::addColumn<int>("silenced");
    QTest::newRow("左声道") << "1009" << 0;
    QTest::newRow("右声道") << "1010" << 1;
  }

  void aVolumeSliderActsOnItsOwnChannel() {
    QFETCH(QString, slider);
    QFETCH(int, silenced);
    TemporaryDirectory dir;
    fs::path capture = dir.path() / "device.raw";
    DiskDevice device(capture, true);
    AudioWindow w(demo_movie());
    w.select_short_stream();
    w.click("1001");
    QTRY_VERIFY_WITH_TIMEOUT(w.reached_fraction(0.3), kJobTimeout);
    w.slider(slider.toUtf8().constData())->setValue(0);
    QTRY_COMPARE_WITH_TIMEOUT(w.status(), "播放MP3完成，请选择其它功能", kJobTimeout);

    QByteArray played = read_bytes(capture);
    qsizetype frames = played.size() / 4;
    QVERIFY(frames > 44100);
    qsizetype first = 0;  // the device may begin with silence
    while (first < frames && sample_at(played, 2 * first) == 0 && sample_at(played, 2 * first + 1) == 0) ++first;
    qsizetype early_end = first + 4410, late_begin = frames * 3 / 4;
    QVERIFY(early_end < late_begin);
    QVERIFY(sounding(played, first, early_end, silenced) > 2000);
    QVERIFY(sounding(played, first, early_end, 1 - silenced) > 2000);
    QCOMPARE(sounding(played, late_begin, frames, silenced), 0);
    QVERIFY(sounding(played, late_begin, frames, 1 - silenced) > (frames - late_begin) / 4);
  }
};

SORVEX_QT_TEST_MAIN(AudioPageTest)
#include "audio_page_test.moc"
