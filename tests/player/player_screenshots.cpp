// Saves pictures of the player for the README: player_screenshots LYRICS_EXE PASSWORD_EXE OUT_DIR.
// LYRICS_EXE plays (its spectrum and waveform in each colour scheme, then its lyric lines);
// PASSWORD_EXE asks for its password. Run it under a real display (docs/take-screenshots.sh
// uses Xvfb).
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>

#include "player/lyric_view.h"
#include "player/password_dialog.h"
#include "player/player_window.h"

namespace {

bool save(QWidget& widget, const QString& path) {
  if (widget.grab().save(path)) return true;
  std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  return false;
}

bool take_playing_pictures(const char* exe, const QString& out) {
  PlayerWindow window({exe, {}});
  if (window.start_up() != kPlayerStarted) return false;
  window.show();
  QTest::qWait(2500);  // a few seconds into the tune: the displays are under way
  for (int scheme = 1; scheme <= 4; ++scheme) {
    if (scheme > 1) window.findChild<QPushButton*>("1015")->click();
    QTest::qWait(400);
    if (!save(window, out + QString("/pelidor-scheme%1.png").arg(scheme))) return false;
  }
  window.findChild<QPushButton*>("1015")->click();  // back to the first scheme
  window.findChild<QCheckBox*>("1020")->setChecked(true);
  window.findChild<QPushButton*>("1019")->click();  // style 1: the raised frame
  auto* lyrics = window.findChild<LyricView*>("1001");
  if (!QTest::qWaitFor([&] { return lyrics->content() == LyricView::Content::Lyrics; }, 5000)) return false;
  QTest::qWait(200);
  return save(window, out + "/pelidor-lyrics.png");
}

bool take_password_picture(const char* exe, const QString& out) {
  bool saved = false;
  QTimer::singleShot(500, [&] {
    auto* dialog = qobject_cast<PasswordDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    saved = save(*dialog, out + "/pelidor-password.png");
    dialog->reject();
  });
  PlayerWindow window({exe, {}});
  window.start_up();
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: player_screenshots LYRICS_EXE PASSWORD_EXE OUT_DIR\n");
    return 1;
  }
  QString out = QFile::decodeName(argv[3]);
  if (!take_playing_pictures(argv[1], out)) return 2;
  if (!take_password_picture(argv[2], out)) return 3;
  return 0;
}
