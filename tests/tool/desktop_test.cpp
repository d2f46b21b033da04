// The window on a desktop: a movie dropped on it opens on the first tab, and the open dialog
// starts in the folder of the last movie opened, also in the next run.
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QUrl>

#include "qt_test_support.h"
#include "swf/tag_list_page.h"
#include "swf_writer.h"
#include "tool/application.h"
#include "widgets/report_view.h"

namespace fs = std::filesystem;

namespace {

struct Window {
  explicit Window(const fs::path& settings_file = {}) {
    MainWindowOptions options;
    options.settings_file = settings_file;
    // state is declared before window, so it is built first and destroyed after the window that
    // start_main_window was handed it for; an empty settings_file is passed on unchanged, which is
    // what the argument-free windows depend on to keep nothing between runs.
    window = start_main_window(state, SORVEX_BIN_DIR, options);
    window->show();
  }
  // Each accessor searches the window's children by object name on every call, so it always sees
  // the widgets as they are now, not as they were at construction.
  QTabWidget* tabs() const { return window->findChild<QTabWidget*>("1000"); }
  QWidget* tag_page() const { return window->findChild<QWidget*>("129"); }
  int rows() const { return tag_page()->findChild<ReportView*>("1002")->row_count(); }
  QString status() const { return tag_page()->findChild<QLabel*>("1003")->text(); }

  // Opens `path` through the "选择" button; returns the folder the dialog was asked to start in.
  QString choose(const fs::path& path) {
    // The answers object must exist before the click so the dialog the button opens is answered
    // with `path`; its recorded requests are read after the click and are gone when the method
    // returns.
    FileDialogAnswers answers({QString::fromStdString(path.string())});
    tag_page()->findChild<QPushButton*>("1001")->click();
    // When the button opened no dialog, a marker string comes back that never equals a folder, so
    // the comparison fails visibly instead of reading an empty list.
    return answers.requests().empty() ? "<no dialog>" : answers.requests().front().directory;
  }

  // Drags `urls` onto the window and drops them; returns whether the window took the drag.
  bool drop(const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QPoint centre = window->rect().center();
    // The enter event goes first; a window that does not accept it never gets the drop, so a
    // refused drag returns false before any drop event is sent.
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &drop);
    return drop.isAccepted();
  }

  ToolState state;
  std::unique_ptr<MainWindow> window;
};

// Converts a folder the same way choose converts its path, so compared strings use the same
// separators.
QString folder_text(const fs::path& folder) { return QString::fromStdString(folder.string()); }

}  // namespace

class DesktopTest : public QObject {
  Q_OBJECT
 private slots:
  void dropped_movie_opens_on_the_first_tab();
  void drops_without_a_local_file_are_refused();
  void dropped_file_that_is_no_movie_is_reported();
  void open_dialog_starts_in_the_last_movies_folder_in_the_next_run_too();
  void without_a_settings_file_nothing_is_kept();
};

void DesktopTest::dropped_movie_opens_on_the_first_tab() {
  Window w;
  // Leaving the first tab beforehand shows that the drop itself brings the first tab back.
  w.tabs()->setCurrentIndex(2);
  fs::path movie = corpus_file("gnash__car_smash.swf");
  // The list puts a non-local URL before the local file; the drop is still accepted, so the remote
  // entry is passed over and the local movie is the one opened.
  QVERIFY(w.drop({QUrl("https://example.org/x.swf"), QUrl::fromLocalFile(QString::fromStdString(movie.string()))}));
  QCOMPARE(w.tabs()->currentIndex(), 0);
  QCOMPARE(w.rows(), 158);
  QCOMPARE(w.status(), QString::fromStdString(movie.string()));
  QVERIFY(w.state.movie_opened);
}

void DesktopTest::drops_without_a_local_file_are_refused() {
  Window w;
  // drop returns false both for a list holding only a remote URL and for an empty list.
  QVERIFY(!w.drop({QUrl("https://example.org/movie.swf")}));
  QVERIFY(!w.drop({}));
  QCOMPARE(w.rows(), 0);
  QVERIFY(!w.state.movie_opened);
}

void DesktopTest::dropped_file_that_is_no_movie_is_reported() {
  TemporaryDirectory dir;
  fs::path text = dir.path() / "notes.txt";
  // A hundred 'x' bytes are a local file that is not a movie.
  write_file(text, Bytes(100, 'x'));
  Window w;
  // The recorder is made after the window, so only messages caused by the drop are counted.
  MessageRecorder messages;
  // The drop is still accepted; the failure shows as exactly one message and an empty tag list,
  // not as a refused drop.
  QVERIFY(w.drop({QUrl::fromLocalFile(QString::fromStdString(text.string()))}));
  QCOMPARE(messages.calls().size(), size_t{1});
  QCOMPARE(w.rows(), 0);
}

void DesktopTest::open_dialog_starts_in_the_last_movies_folder_in_the_next_run_too() {
  TemporaryDirectory dir;
  // The config folder is never created by the test, so the final exists check shows the window
  // made the settings file and its folder.
  fs::path settings = dir.path() / "config" / "sorvex.conf";
  fs::create_directories(dir.path() / "movies");
  fs::path movie = dir.path() / "movies" / "m.swf";
  // The copy gives the movie a folder of its own, distinct from the corpus folder, so the two
  // folders can be told apart.
  fs::copy_file(corpus_file("shumway__melons.swf"), movie);
  {
    // The block destroys this window before the next one is made; with a new settings file there
    // is no last folder yet, so the first dialog starts in an empty directory.
    Window first(settings);
    QCOMPARE(first.choose(movie), QString());
    // The second dialog starts in the folder of the movie chosen first, then this choice moves the
    // folder to the corpus.
    QCOMPARE(first.choose(corpus_file("gnash__car_smash.swf")), folder_text(dir.path() / "movies"));
    // A drop moves the folder as well.
    QVERIFY(first.drop({QUrl::fromLocalFile(QString::fromStdString(movie.string()))}));
  }
  // The drop moved the folder back to "movies", and the new run starts there.
  Window next(settings);
  QCOMPARE(next.choose(corpus_file("gnash__car_smash.swf")), folder_text(dir.path() / "movies"));
  // next is still open here, yet the corpus folder it chose a moment ago is already what a newly
  // started window begins in.
  Window after_that(settings);
  QCOMPARE(after_that.choose(movie), folder_text(corpus_file("gnash__car_smash.swf").parent_path()));
  QVERIFY(fs::exists(settings));
}

void DesktopTest::without_a_settings_file_nothing_is_kept() {
  {
    Window first;
    // With no settings file, this choice is the only thing that could carry over.
    first.choose(corpus_file("shumway__melons.swf"));
  }
  Window next;
  // A fresh window again starts in an empty directory, so nothing was kept.
  QCOMPARE(next.choose(corpus_file("shumway__melons.swf")), QString());
}

SORVEX_QT_TEST_MAIN(DesktopTest)
#include "desktop_test.moc"
