// The shared widgets: dialog units, file filters, link labels and buttons, message boxes.
#include <QApplication>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <thread>

#include "qt_test_support.h"
#include "widgets/dialog_units.h"
#include "widgets/image_button.h"
#include "widgets/link_label.h"
#include "widgets/message_box.h"

class WidgetsTest : public QObject {
  Q_OBJECT
 private slots:
  void dialog_units_scale_with_the_font();
  void classic_filters_become_case_insensitive_name_filters();
  void hyperlink_failure_texts_data();
  void hyperlink_failure_texts();
  void link_label_opens_its_target_or_tells_why_not();
  void links_without_target_are_hidden();
  void link_button_opens_its_target();
  void message_from_a_worker_thread_waits_for_the_box();
};

// These checks pin the scale: 4 horizontal units make one base width and 8 vertical units make one
// base height.
void WidgetsTest::dialog_units_scale_with_the_font() {
  DialogUnits small(song_font(9));
  DialogUnits large(song_font(18));
  QVERIFY(small.base_width() > 0 && small.base_height() > 0);
  QCOMPARE(small.x(4), small.base_width());
  QCOMPARE(small.y(8), small.base_height());
  // rect takes units: (4, 8, 8, 16) maps to one base width, one base height, two base widths and
  // two base heights.
  QCOMPARE(small.rect(4, 8, 8, 16),
           QRect(small.base_width(), small.base_height(), 2 * small.base_width(), 2 * small.base_height()));
  // Doubling the font must widen and heighten the same unit distances.
  QVERIFY(large.x(320) > small.x(320));
  QVERIFY(large.y(269) > small.y(269));
}

void WidgetsTest::classic_filters_become_case_insensitive_name_filters() {
  // The classic form alternates description and pattern, separated by '|' and ended by "||". Each
  // letter of an extension becomes a two-case bracket class, and "*.*" becomes "*".
  QStringList filters = qt_name_filters("SWF File (*.SWF)|*.SWF|All files (*.*)|*.*||");
  QCOMPARE(filters, QStringList({"SWF File (*.SWF) (*.[sS][wW][fF])", "All files (*.*) (*)"}));

  auto matches = [](const QString& pattern, const QString& name) {
    // Matching is case-sensitive on purpose, so only the bracket classes can make the upper- and
    // mixed-case names match.
    return QRegularExpression::fromWildcard(pattern, Qt::CaseSensitive).match(name).hasMatch();
  };
  QVERIFY(matches("*.[sS][wW][fF]", "movie.swf"));
  QVERIFY(matches("*.[sS][wW][fF]", "MOVIE.SWF"));
  QVERIFY(matches("*.[sS][wW][fF]", "Movie.Swf"));
  // A trailing ".bak" fails because the wildcard must match the whole name.
  QVERIFY(!matches("*.[sS][wW][fF]", "movie.swf.bak"));
  QVERIFY(matches("*", "README"));

  // Several ';'-separated patterns become one space-separated list with each part converted on its
  // own.
  QCOMPARE(qt_name_filters("Pictures (*.BMP;*.JPG)|*.BMP;*.JPG||"),
           QStringList({"Pictures (*.BMP;*.JPG) (*.[bB][mM][pP] *.[jJ][pP][gG])"}));
}

// One row per error code, including a code with no named text.
void WidgetsTest::hyperlink_failure_texts_data() {
  QTest::addColumn<int>("code");
  QTest::addColumn<QString>("text");
  QTest::newRow("file") << int(kUrlFileNotFound)
                        << "Unable to open hyperlink:\n\nThe specified file was not found.";
  QTest::newRow("no handler")
      << int(kUrlNoApplication)
      << "Unable to open hyperlink:\n\nThere is no application associated\nwith the given filename extension.";
  // An unknown code is reported with its number, here 7.
  QTest::newRow("other") << 7 << "Unable to open hyperlink:\n\nUnknown Error (7) occurred.";
}

void WidgetsTest::hyperlink_failure_texts() {
  QFETCH(int, code);
  QFETCH(QString, text);
  QCOMPARE(hyperlink_error_text(code), text);
}

void WidgetsTest::link_label_opens_its_target_or_tells_why_not() {
  QWidget window;
  auto* label = new LinkLabel("访问我", "https://example.org/", &window);
  label->resize(80, 20);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);

  {
    MessageRecorder messages;
    UrlRecorder urls(kUrlOpened);
    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(urls.addresses(), QStringList({"https://example.org/"}));
    // A successful open must not raise any message box.
    QVERIFY(messages.calls().empty());
  }
  MessageRecorder messages;
  UrlRecorder urls(kUrlNoApplication);
  QTest::mouseClick(label, Qt::LeftButton);
  // A failing open shows exactly one box, whose text is the one for the returned code.
  QCOMPARE(texts_of(messages), QStringList({hyperlink_error_text(kUrlNoApplication)}));
}

void WidgetsTest::links_without_target_are_hidden() {
  QWidget window;
  // An empty target must leave both the label and the button hidden even after the window is
  // shown.
  auto* label = new LinkLabel("联系我", "", &window);
  auto* button = new ImageButton(QIcon(), "联系", "写信", &window);
  button->set_link_target("");
  window.show();
  QVERIFY(!label->isVisible());
  QVERIFY(!button->isVisible());
}

void WidgetsTest::link_button_opens_its_target() {
  QWidget window;
  auto* button = new ImageButton(QIcon(), "联系", "写信给我们", &window);
  button->set_link_target("mailto:someone@example.org");
  window.show();
  QVERIFY(button->isVisible());
  // The third constructor argument becomes the tooltip.
  QCOMPARE(button->toolTip(), QString("写信给我们"));
  UrlRecorder urls;
  button->click();
  QCOMPARE(urls.addresses(), QStringList({"mailto:someone@example.org"}));
}

// A worker's message is shown by the user-interface thread, and the worker waits until the user
// has closed the box.
void WidgetsTest::message_from_a_worker_thread_waits_for_the_box() {
  // Messages are routed to the user-interface thread for the whole test, and the sink is removed
  // again at the end.
  install_message_box_sink();
  QString shown;
  QTimer closer;
  // The box appears at an unknown moment, so a repeating timer polls for the active modal widget
  // and accepts it.
  connect(&closer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->text();
      box->accept();
    }
  });
  closer.start(10);
  // Atomic because the worker writes it while the main thread reads it.
  std::atomic<bool> returned = false;
  std::thread worker([&] {
    show_message("转换完成", "sorvex", MessageIcon::Information);
    returned = true;
  });
  // qWaitFor keeps processing events, which lets the main thread show the box the worker is
  // blocked on. The worker only returns after the timer accepts it, or the wait gives up after
  // 5000 ms.
  QVERIFY(QTest::qWaitFor([&] { return returned.load(); }, 5000));
  worker.join();
  QCOMPARE(shown, QString("转换完成"));
  set_message_sink(nullptr);
}

SORVEX_QT_TEST_MAIN(WidgetsTest)
#include "widgets_test.moc"
