// The real main window on the offscreen platform: its tabs, pages, buttons, about boxes, help and
// exit, driven the way a user drives them (the file dialog and the URL handler replaced).
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>

#include <fstream>

#include "qt_test_support.h"
#include "swf/properties_page.h"
#include "swf/tag_list_page.h"
#include "swf_writer.h"
#include "tool/application.h"
#include "tool/help_window.h"
#include "widgets/dialog_units.h"
#include "widgets/image_button.h"
#include "widgets/link_label.h"
#include "widgets/report_view.h"

namespace fs = std::filesystem;

namespace {

// Maker addresses used where a test needs the contact, support and about-box links shown; a
// default MakerLinks leaves them empty, which hides those links.
const MakerLinks kMaker = {"https://maker.example/", "help@maker.example"};

// A movie of 550 × 400 pixels at 12 frames per second: SetBackgroundColor, DefineShape (id 5),
// DefineBitsJPEG2 (id 5), a tag with code 69, ShowFrame, End.
Bytes sample_movie() {
  // The seventeen-byte DefineShape body: the tag list shows only its first fifteen bytes in hex,
  // and its first two bytes give the id 5.
  Bytes shape = {0x05, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  // The frame rate is 8.8 fixed point, so 12 << 8 is 12.0 frames per second; the empty frame gives
  // the 550 × 400 pixels the properties page reports, and the last argument is the frame count of
  // 1.
  return SwfWriter(10, {}, 12 << 8, 1)
      .tag(9, {0xFF, 0xFF, 0xFF})
      .tag(2, shape)
      .tag(21, {0x05, 0x00, 0xFF, 0xD8})
      .tag(69, {0x00, 0x00, 0x00, 0x00})
      .tag(1, {})
      .end()
      .fws();
}

// Six records like the sample movie's, with another header.
Bytes other_movie_with_as_many_records() {
  // Frame bounds are in twips, twenty to a pixel: 6400 and 4800 show on the properties page as 320
  // × 240.
  SwfFrame frame;
  frame.xmax = 6400;
  frame.ymax = 4800;
  // (24 << 8) | 0x80 is 24 + 128/256 = 24.5 frames per second, shown as "24.500000"; the two tag
  // 39 records make the DefineSprite count 2.
  return SwfWriter(6, frame, (24 << 8) | 0x80, 7)
      .tag(9, {0, 0, 0})
      .tag(39, {0x01, 0x00, 0x01, 0x00, 0x00, 0x00})
      .tag(39, {0x02, 0x00, 0x01, 0x00, 0x00, 0x00})
      .tag(1, {})
      .tag(1, {})
      .end()
      .fws();
}

// Owns one started main window and the ToolState it was started with, and finds its widgets by the
// object names the window gives them.
class WindowUnderTest {
 public:
  // Defaults to no maker links and the normal help file, so only the tests that need links or a
  // missing help page pass their own.
  explicit WindowUnderTest(MakerLinks maker = {}, fs::path help_file = default_main_window_options().help_file) {
    MainWindowOptions options;
    options.maker = std::move(maker);
    options.help_file = std::move(help_file);
    // May return null when start-up fails, so show() is guarded; state is declared before window,
    // so it is built before start_main_window uses it and destroyed after the window.
    window = start_main_window(state, SORVEX_BIN_DIR, options);
    if (window) window->show();
  }

  // Every lookup here goes by object name; a widget that is missing yields null and the test fails
  // on its first use.
  QTabWidget* tabs() const { return window->findChild<QTabWidget*>("1000"); }
  QWidget* page(const char* id) const { return window->findChild<QWidget*>(id); }
  // Both the tag list page and the properties page name their ReportView "1002", so the page id
  // picks which one.
  ReportView* list(const char* page_id) const { return page(page_id)->findChild<ReportView*>("1002"); }
  QLabel* status_line() const { return page("129")->findChild<QLabel*>("1003"); }
  // Only the window's direct children are searched, because page "129" and the product about box
  // also hold a "1001" button; without this, the exit button could not be told apart from them.
  ImageButton* button(const char* id) const {
    return window->findChild<ImageButton*>(id, Qt::FindDirectChildrenOnly);
  }
  // The properties page names each of its line edits after its numeric id, which is why the id is
  // turned into a string.
  QString field(int id) const { return page("130")->findChild<QLineEdit*>(QString::number(id))->text(); }

  // Opens `path` through the "选择" button, the dialog answering with it.
  void choose(const fs::path& path) {
    // The answers object must stay alive until the click has been handled, so it lives for the
    // whole call; the dialog then returns this path as if the user had chosen it.
    FileDialogAnswers answers({QString::fromStdString(path.string())});
    page("129")->findChild<QPushButton*>("1001")->click();
  }

  // Tab index 1 is the properties page "130" and index 0 the tag list page "129", in the order the
  // title test checks.
  void show_properties() { tabs()->setCurrentIndex(1); }
  void show_tag_list() { tabs()->setCurrentIndex(0); }

  // Reads every column of one row as text, so a comparison covers the whole row at once.
  QStringList row(ReportView* list, int index) const {
    QStringList cells;
    for (int column = 0; column < list->model()->columnCount(); ++column) cells << list->text(index, column);
    return cells;
  }

  // The properties page's row for the tag name.
  QStringList count_row(const QString& name) const {
    // Searches by the tag name in column 2 rather than by row position; an empty list comes back
    // when no row matches, so a comparison against a full row fails.
    ReportView* counts = list("130");
    for (int i = 0; i < counts->row_count(); ++i)
      if (counts->text(i, 2) == name) return row(counts, i);
    return {};
  }

  ToolState state;
  std::unique_ptr<MainWindow> window;
};

fs::path write_movie(const TemporaryDirectory& dir, const std::string& name, const Bytes& bytes) {
  fs::path path = dir.path() / name;
  write_file(path, bytes);
  return path;
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void window_has_its_title_size_tabs_and_buttons();
  void tab_switch_shows_one_page_at_a_time();
  void open_command_asks_for_swf_files_and_lists_the_tags();
  void cancelled_dialog_keeps_the_open_movie();
  void compressed_movie_lists_its_tags();
  void unreadable_file_is_reported_and_the_window_goes_on();
  void open_without_records_is_reported_and_empties_the_pages_data();
  void open_without_records_is_reported_and_empties_the_pages();
  void properties_show_the_header_and_52_counts();
  void properties_follow_a_different_movie_with_as_many_tags();
  void movie_with_one_record_lists_it_and_clears_the_properties();
  void menu_and_about_button_show_two_about_boxes();
  void product_about_box_links_to_the_maker();
  void contact_and_support_open_the_makers_addresses();
  void exit_opens_the_product_page_only_after_a_movie_data();
  void exit_opens_the_product_page_only_after_a_movie();
  void closing_stops_the_running_job();
  void help_opens_the_help_page();
  void missing_help_page_is_reported();
  void failed_binding_ends_start_up();
  void movie_given_at_start_opens_on_the_first_tab();
};

void MainWindowTest::window_has_its_title_size_tabs_and_buttons() {
  // Built with no maker links, so this also checks the default state of the two link buttons.
  WindowUnderTest w;
  QVERIFY(w.window);
  QCOMPARE(w.window->objectName(), QString("102"));
  QCOMPARE(w.window->windowTitle(), QString("LumoFLASH分离器 V2.50"));
  // 320 x 269 dialog units of WenQuanYi Micro Hei at 9 pt (12 px): its 52 Latin letters measure
  // 345 px (Pillow), 7 px a letter, and its ascent and descent (1918 + 483 of 2048 units in the
  // font's hhea table) make 14 px lines; so a unit is 7 / 4 px across and 14 / 8 px down.
  QCOMPARE(w.window->size(), QSize(560, 471));
  // Equal minimum and maximum sizes mean the window has a fixed size.
  QCOMPARE(w.window->minimumSize(), w.window->maximumSize());

  QTabWidget* tabs = w.tabs();
  QStringList texts, pages;
  for (int i = 0; i < tabs->count(); ++i) {
    texts << tabs->tabText(i);
    pages << tabs->widget(i)->objectName();
    QVERIFY(!tabs->tabIcon(i).isNull());
  }
  QCOMPARE(texts, QStringList({"选择SWF文件", "SWF文件属性", "图片提取", "音频提取"}));
  QCOMPARE(pages, QStringList({"129", "130", "131", "132"}));

  struct Expected { const char* id; const char* text; const char* hint; };
  // Exit, help and about are direct children of the window; "1001" here is the exit button, not
  // the file-choice button on page "129".
  for (Expected b : {Expected{"1001", "退出", "退出LumoFLASH分离器应用程序"},
                     Expected{"1005", "帮助", "LumoFLASH分离器操作帮助"},
                     Expected{"1006", "关于", "关于LumoFLASH分离器"}}) {
    ImageButton* button = w.button(b.id);
    QVERIFY2(button, b.id);
    QCOMPARE(button->text(), QString(b.text));
    QCOMPARE(button->toolTip(), QString(b.hint));
    QVERIFY(!button->icon().isNull());
    QVERIFY(button->isVisible());
  }
  // Without the maker's addresses the two link buttons are hidden.
  QVERIFY(!w.button("1003")->isVisible());
  // "1003" and "1004" are the contact and support buttons that the maker-links tests click.
  QVERIFY(!w.button("1004")->isVisible());

  // The status line under the tag list uses the kai font.
  QCOMPARE(w.status_line()->font().family(), kai_font().family());
  QCOMPARE(w.page("129")->findChild<QPushButton*>("1001")->toolTip(), QString("选择SWF文件"));
}

void MainWindowTest::tab_switch_shows_one_page_at_a_time() {
  WindowUnderTest w;
  const char* ids[] = {"129", "130", "131", "132"};
  // Ends on 0 again, so returning to the first page is checked as well as leaving it.
  for (int current : {0, 1, 2, 3, 0}) {
    w.tabs()->setCurrentIndex(current);
    for (int i = 0; i < 4; ++i) QCOMPARE(w.page(ids[i])->isVisible(), i == current);
  }
}

void MainWindowTest::open_command_asks_for_swf_files_and_lists_the_tags() {
  TemporaryDirectory dir;
  fs::path movie = write_movie(dir, "sample.swf", sample_movie());
  WindowUnderTest w;
  // The spy is attached before the click so that it counts the movie_opened signal the open emits.
  QSignalSpy opened(w.page("129"), SIGNAL(movie_opened()));
  FileDialogAnswers answers({QString::fromStdString(movie.string())});
  w.page("129")->findChild<QPushButton*>("1001")->click();

  // Exactly one dialog request, whose title and MFC-style filter string were passed to the dialog.
  QCOMPARE(answers.requests().size(), size_t{1});
  QCOMPARE(answers.requests()[0].title, QString("选择SWF文件"));
  QCOMPARE(answers.requests()[0].filter, QString("SWF File (*.SWF)|*.SWF|All files (*.*)|*.*||"));

  ReportView* list = w.list("129");
  QStringList headers;
  QList<int> widths;
  for (int i = 0; i < list->model()->columnCount(); ++i) {
    headers << list->model()->headerData(i, Qt::Horizontal).toString();
    widths << list->columnWidth(i);
  }
  QCOMPARE(headers, QStringList({"序号", "标记类型", "标记名称", "标记长度", "标记号"}));
  // Column widths are fixed pixel values, so changing a header or a width breaks these two
  // comparisons.
  QCOMPARE(widths, QList<int>({60, 80, 120, 80, 280}));

  QCOMPARE(list->row_count(), 5);  // code 69 is not listed
  QCOMPARE(w.row(list, 0), QStringList({"1", "9", "SetBackgroundColor", "3", "无"}));
  QCOMPARE(w.row(list, 1),
           QStringList({"2", "2", "DefineShape", "17", "05 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d"}));
  // For DefineBitsJPEG2 the last column holds the id read from the body's first two bytes, 0x05
  // 0x00 as little-endian, giving 5.
  QCOMPARE(w.row(list, 2), QStringList({"3", "21", "DefineBitsJPEG2", "4", "5"}));
  QCOMPARE(w.row(list, 3), QStringList({"4", "1", "ShowFrame", "0", "无"}));
  QCOMPARE(w.row(list, 4), QStringList({"5", "0", "End", "0", "无"}));
  // The user role of row 2 carries 3, the same number as its first column.
  QCOMPARE(list->model()->index(2, 0).data(Qt::UserRole).toInt(), 3);

  // Row colours come from the model; the list's base colour comes from its palette.
  QCOMPARE(list->model()->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(0x81, 0x20, 0x81));
  QCOMPARE(list->model()->index(0, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(0xA4, 0xFF, 0xFF));
  QCOMPARE(list->palette().color(QPalette::Base), QColor(0x20, 0x84, 0xA4));
  QVERIFY(list->showGrid());
  QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);

  QCOMPARE(w.status_line()->text(), QString::fromStdString(movie.string()));
  QCOMPARE(opened.count(), 1);
  // Opening records success both in the signal and in the shared ToolState.
  QVERIFY(w.state.movie_opened);
}

void MainWindowTest::cancelled_dialog_keeps_the_open_movie() {
  WindowUnderTest w;
  w.choose(corpus_file("gnash__test.swf"));
  QCOMPARE(w.list("129")->row_count(), 9);
  MessageRecorder messages;
  // An empty answer is how the dialog reports a cancel; the open movie and its nine rows must
  // survive it, with no message box shown.
  FileDialogAnswers cancel({QString()});
  w.page("129")->findChild<QPushButton*>("1001")->click();
  QCOMPARE(cancel.requests().size(), size_t{1});
  QCOMPARE(w.list("129")->row_count(), 9);
  QCOMPARE(w.state.movie.tags.count(), 9u);
  QVERIFY(messages.calls().empty());
}

void MainWindowTest::compressed_movie_lists_its_tags() {
  WindowUnderTest w;
  // A compressed movie is inflated before its records are walked; the car_smash corpus file gives
  // 158 listed rows ending in End.
  w.choose(corpus_file("gnash__car_smash.swf"));
  ReportView* list = w.list("129");
  QCOMPARE(list->row_count(), 158);
  QCOMPARE(w.row(list, 1), QStringList({"2", "45", "SoundStreamHead2", "4", "无"}));
  QCOMPARE(w.row(list, 157)[2], QString("End"));
}

// The system's text for the path goes to a message box; the window stays and shows no movie.
void MainWindowTest::unreadable_file_is_reported_and_the_window_goes_on() {
  TemporaryDirectory dir;
  WindowUnderTest w;
  // A good movie is opened first, so the test can check that the failed open clears it.
  w.choose(corpus_file("gnash__test.swf"));
  MessageRecorder messages;
  fs::path missing = dir.path() / "missing.swf";
  w.choose(missing);
  // The message is the path followed by the system's error text for a missing file, with an error
  // icon.
  QCOMPARE(texts_of(messages), QStringList({QString::fromStdString(missing.string() + ": No such file or directory")}));
  QCOMPARE(messages.calls()[0].icon, MessageIcon::Error);
  QVERIFY(w.window->isVisible());
  QCOMPARE(w.list("129")->row_count(), 0);
  QVERIFY(!w.status_line()->text().contains("gnash__test"));

  // A later good open works again, so the failure left no state behind.
  w.choose(corpus_file("gnash__test.swf"));
  QCOMPARE(w.list("129")->row_count(), 9);
}

void MainWindowTest::open_without_records_is_reported_and_empties_the_pages_data() {
  // Each row writes a file the reader finds no records in, together with the reason shown after
  // the path in the message box.
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("reason");
  const QString no_records = "不是有效的SWF文件，或文件太短，没有找到任何标记。";
  QTest::newRow("not a movie") << "notes.swf" << QByteArray("these are notes, not a movie at all....") << no_records;
  // Cutting six bytes off the end of a compressed movie leaves a body that cannot be inflated.
  Bytes cws = SwfWriter().tag(1, {}).end().cws();
  cws.resize(cws.size() - 6);
  QTest::newRow("body does not inflate")
      << "broken.swf" << QByteArray(reinterpret_cast<const char*>(cws.data()), cws.size())
      << QString("压缩的SWF文件无法解压，文件可能已损坏。");
  // A bare eight-byte file gives the same reason as text that is not a movie at all.
  QTest::newRow("too short") << "short.swf" << QByteArray("FWS\x0a\x14\0\0\0", 8) << no_records;
}

// The pages always show the movie that is open: after an open without records neither the tag
// list nor the properties keep the previous movie's values.
void MainWindowTest::open_without_records_is_reported_and_empties_the_pages() {
  QFETCH(QString, name);
  QFETCH(QByteArray, bytes);
  QFETCH(QString, reason);
  TemporaryDirectory dir;
  fs::path bad = write_movie(dir, name.toStdString(), Bytes(bytes.begin(), bytes.end()));
  WindowUnderTest w;
  // Fields 1010 and 1007 are filled from this good movie first, so the later checks prove they
  // were cleared rather than never set.
  w.choose(corpus_file("gnash__test.swf"));
  w.show_properties();
  QCOMPARE(w.field(1010), QString("9"));
  QCOMPARE(w.field(1007), QString("36809"));  // the length the corpus manifest gives
  w.show_tag_list();

  MessageRecorder messages;
  QSignalSpy opened(w.page("129"), SIGNAL(movie_opened()));
  w.choose(bad);
  // The message is the path, a newline, then the row's reason.
  QCOMPARE(texts_of(messages), QStringList({QString::fromStdString(bad.string()) + "\n" + reason}));
  QCOMPARE(w.list("129")->row_count(), 0);
  QVERIFY(!w.status_line()->text().contains("gnash__test"));
  // A failed open emits no movie_opened signal.
  QCOMPARE(opened.count(), 0);

  w.show_properties();
  QCOMPARE(w.field(1010), QString());
  QCOMPARE(w.list("130")->row_count(), 0);
}

void MainWindowTest::properties_show_the_header_and_52_counts() {
  TemporaryDirectory dir;
  WindowUnderTest w;
  fs::path movie = write_movie(dir, "sample.swf", sample_movie());
  w.choose(movie);
  w.show_properties();
  QCOMPARE(w.field(1004), QString("550"));
  QCOMPARE(w.field(1005), QString("400"));
  QCOMPARE(w.field(1006), QString("10"));
  // Field 1007 is the file's size on disk, so it is read from the file rather than hard-coded.
  QCOMPARE(w.field(1007), QString::number(fs::file_size(movie)));
  QCOMPARE(w.field(1008), QString("1"));
  // The 8.8 frame rate is printed with six decimals.
  QCOMPARE(w.field(1009), QString("12.000000"));
  QCOMPARE(w.field(1010), QString("5"));

  ReportView* counts = w.list("130");
  QCOMPARE(counts->model()->headerData(3, Qt::Horizontal).toString(), QString("标记数量"));
  // The counts table always has 52 rows, one per known tag, whether or not the movie holds that
  // tag.
  QCOMPARE(counts->row_count(), 52);
  QCOMPARE(w.row(counts, 0), QStringList({"1", "0", "End", "1"}));
  QCOMPARE(w.row(counts, 2), QStringList({"3", "2", "DefineShape", "1"}));
  QCOMPARE(w.count_row("DefineSprite"), QStringList({"40", "39", "DefineSprite", "0"}));
  // Row numbers and the first column differ: the last row, index 51, carries serial 64 and code
  // 63.
  QCOMPARE(w.row(counts, 51), QStringList({"64", "63", "MX4", "0"}));
}

// Both movies hold six records; the page still shows the second one's values.
void MainWindowTest::properties_follow_a_different_movie_with_as_many_tags() {
  TemporaryDirectory dir;
  WindowUnderTest w;
  w.choose(write_movie(dir, "a.swf", sample_movie()));
  w.show_properties();
  QCOMPARE(w.field(1009), QString("12.000000"));
  w.show_tag_list();
  w.choose(write_movie(dir, "b.swf", other_movie_with_as_many_records()));
  // Both movies hold six records, so a page that refreshed only when the count changed would go on
  // showing the first movie's values.
  QCOMPARE(w.state.movie.tags.count(), 6u);
  w.show_properties();
  QCOMPARE(w.field(1004), QString("320"));
  QCOMPARE(w.field(1005), QString("240"));
  QCOMPARE(w.field(1006), QString("6"));
  QCOMPARE(w.field(1008), QString("7"));
  QCOMPARE(w.field(1009), QString("24.500000"));
  QCOMPARE(w.field(1010), QString("6"));
  QCOMPARE(w.count_row("DefineSprite"), QStringList({"40", "39", "DefineSprite", "2"}));
}

void MainWindowTest::movie_with_one_record_lists_it_and_clears_the_properties() {
  TemporaryDirectory dir;
  WindowUnderTest w;
  w.choose(write_movie(dir, "a.swf", sample_movie()));
  w.show_properties();
  w.show_tag_list();
  // The zeros after the End tag fill the header's minimum size; they are not walked.
  w.choose(write_movie(dir, "end.swf", SwfWriter().end().raw(Bytes(32, 0)).fws()));
  QCOMPARE(w.list("129")->row_count(), 1);
  QCOMPARE(w.row(w.list("129"), 0), QStringList({"1", "0", "End", "0", "无"}));
  w.show_properties();
  // A movie with only an End record leaves every header field from 1004 to 1010 empty and the
  // counts table without rows.
  for (int id = 1004; id <= 1010; ++id) QCOMPARE(w.field(id), QString());
  QCOMPARE(w.list("130")->row_count(), 0);
}

void MainWindowTest::menu_and_about_button_show_two_about_boxes() {
  WindowUnderTest w;
  // The about action is offered through the window's context menu, as its first action.
  QCOMPARE(w.window->contextMenuPolicy(), Qt::ActionsContextMenu);
  QAction* about = w.window->actions().value(0);
  QVERIFY(about);
  QCOMPARE(about->text(), QString("关于 sorvex(&A)..."));

  // close_next_modal_dialog runs the trigger, closes the modal dialog that opens, and returns its
  // object name, title and texts.
  ModalDialogSeen program = close_next_modal_dialog([&] { about->trigger(); });
  QCOMPARE(program.object_name, QString("100"));
  QCOMPARE(program.title, QString("关于 sorvex"));
  QVERIFY(program.texts.contains("sorvex 1.0 版"));

  // The about button opens a second, different box for the product rather than for the program.
  ModalDialogSeen product = close_next_modal_dialog([&] { w.button("1006")->click(); });
  QCOMPARE(product.object_name, QString("163"));
  QCOMPARE(product.title, QString("关于LumoFLASH分离器"));
  QVERIFY(product.texts.contains("LumoFLASH分离器 V2.50"));
}

void MainWindowTest::product_about_box_links_to_the_maker() {
  {
    WindowUnderTest w;
    bool links_hidden = false;
    // The callback inspects the box while it is open, before it is closed.
    close_next_modal_dialog([&] { w.button("1006")->click(); }, [&](QDialog& box) {
      links_hidden = !box.findChild<LinkLabel*>("1016")->isVisible() &&
                     !box.findChild<LinkLabel*>("1017")->isVisible();
    });
    QVERIFY(links_hidden);
  }
  // With kMaker given, both links in the box are shown.
  WindowUnderTest w(kMaker);
  UrlRecorder urls;
  QString back;
  close_next_modal_dialog([&] { w.button("1006")->click(); }, [&](QDialog& box) {
    back = box.findChild<QPushButton*>("1001")->text();
    for (const char* id : {"1016", "1017"}) {
      auto* link = box.findChild<LinkLabel*>(id);
      // Clicking "1016" and then "1017" records the mailto address first and the web address
      // second.
      QTest::mouseClick(link, Qt::LeftButton);
    }
  });
  QCOMPARE(back, QString("返回"));
  QCOMPARE(urls.addresses(), QStringList({"mailto:help@maker.example", "https://maker.example/"}));
}

void MainWindowTest::contact_and_support_open_the_makers_addresses() {
  WindowUnderTest w(kMaker);
  // Given maker links, the contact and support buttons become visible.
  QVERIFY(w.button("1003")->isVisible());
  QVERIFY(w.button("1004")->isVisible());
  UrlRecorder urls;
  w.button("1003")->click();
  w.button("1004")->click();
  // "1003" opens the mailto address and "1004" the web address.
  QCOMPARE(urls.addresses(), QStringList({"mailto:help@maker.example", "https://maker.example/"}));
}

void MainWindowTest::exit_opens_the_product_page_only_after_a_movie_data() {
  QTest::addColumn<bool>("open_movie");
  QTest::addColumn<QString>("web");
  QTest::addColumn<QStringList>("opened");
  // Each row gives the maker's web address and the URLs exit should open: nothing without an open
  // movie or a web site.
  QTest::newRow("no movie") << false << "https://maker.example/" << QStringList();
  QTest::newRow("movie") << true << "https://maker.example/"
                         << QStringList({"https://maker.example/index.asp?p_id=303&ver=250"});
  // A base without a trailing slash gets one inserted before "index.asp", so "…/lumo" becomes
  // "…/lumo/index.asp?p_id=303&ver=250".
  QTest::newRow("movie, no slash") << true << "https://maker.example/lumo"
                                   << QStringList({"https://maker.example/lumo/index.asp?p_id=303&ver=250"});
  QTest::newRow("movie, no web site") << true << "" << QStringList();
}

void MainWindowTest::exit_opens_the_product_page_only_after_a_movie() {
  QFETCH(bool, open_movie);
  QFETCH(QString, web);
  QFETCH(QStringList, opened);
  WindowUnderTest w({web.toStdString(), "help@maker.example"});
  if (open_movie) w.choose(corpus_file("gnash__test.swf"));
  UrlRecorder urls;
  // Exit hides the window in every row, whether or not a URL was opened.
  w.button("1001")->click();
  QCOMPARE(urls.addresses(), opened);
  QVERIFY(!w.window->isVisible());
}

void MainWindowTest::closing_stops_the_running_job() {
  WindowUnderTest w;
  int stops = 0;
  // Replacing the hook lets the test count stop requests without a real job.
  w.state.stop_running_job = [&] { ++stops; };
  w.button("1001")->click();
  // At least one stop, since exiting may reach the hook more than once.
  QVERIFY(stops >= 1);
  QVERIFY(!w.window->isVisible());

  WindowUnderTest closed_by_frame;
  int frame_stops = 0;
  closed_by_frame.state.stop_running_job = [&] { ++frame_stops; };
  // Closing from the frame goes through the close event and stops the job exactly once.
  closed_by_frame.window->close();
  QCOMPARE(frame_stops, 1);
}

void MainWindowTest::help_opens_the_help_page() {
  WindowUnderTest w;
  MessageRecorder messages;
  w.button("1005")->click();
  // The help window is a child named "help", created only when the help file can be read.
  auto* help = w.window->findChild<HelpWindow*>("help");
  QVERIFY(help);
  QVERIFY(help->isVisible());
  QVERIFY(messages.calls().empty());
  QString text = help->browser()->toPlainText();
  // The help text names each of the four tabs and two of the command-line commands.
  for (const char* words : {"选择SWF文件", "SWF文件属性", "图片提取", "音频提取", "sorvex tags", "sorvex info"})
    QVERIFY2(text.contains(words), words);
}

void MainWindowTest::missing_help_page_is_reported() {
  TemporaryDirectory dir;
  fs::path missing = dir.path() / "sorvex-help.html";
  // Built with no maker links and a help path that does not exist.
  WindowUnderTest w({}, missing);
  MessageRecorder messages;
  w.button("1005")->click();
  // The message is the fixed prefix, a newline, then the missing path, and no help window is
  // created.
  QCOMPARE(texts_of(messages), QStringList({QString::fromStdString("找不到帮助文件：\n" + missing.string())}));
  QVERIFY(!w.window->findChild<HelpWindow*>("help"));
}

void MainWindowTest::failed_binding_ends_start_up() {
  TemporaryDirectory empty;
  MessageRecorder messages;
  ToolState state;
  // An empty directory given as the binary directory makes start-up fail: no window comes back and
  // one message box is shown.
  std::unique_ptr<MainWindow> window = start_main_window(state, empty.path(), default_main_window_options());
  QVERIFY(!window);
  QCOMPARE(texts_of(messages), QStringList({"load raziri.dll error"}));
}

void MainWindowTest::movie_given_at_start_opens_on_the_first_tab() {
  WindowUnderTest w;
  // Starts on the properties tab so the switch back to the first tab can be seen.
  w.show_properties();
  // Opening a movie directly, as at start-up, also selects the first tab and fills the tag list.
  w.window->open_movie(corpus_file("gnash__car_smash.swf"));
  QCOMPARE(w.tabs()->currentIndex(), 0);
  QCOMPARE(w.list("129")->row_count(), 158);
  QVERIFY(w.state.movie_opened);
}

SORVEX_QT_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
