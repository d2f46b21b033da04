// The image page and its save dialog on the offscreen platform, inside the real main window:
// the rows, the picture a click shows, the save buttons' states, the dialog's titles, sliders and
// checks, and the files each button writes, read back by independent readers.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include <zlib.h>

#include "image/bitmap_selection.h"
#include "image/image_export.h"
#include "image/image_page.h"
#include "image/image_save_dialog.h"
#include "picture_readers.h"
#include "qt_test_support.h"
#include "swf_writer.h"
#include "tool/application.h"
#include "widgets/dialog_units.h"
#include "widgets/image_button.h"
#include "widgets/report_view.h"

namespace fs = std::filesystem;

namespace {

// The demo movie sits in the build directory and, per the data rows, holds records of all five
// bitmap kinds.
const fs::path kDemoMovie = fs::path(SORVEX_BIN_DIR) / "demo.swf";
// kBitmapNames picks the bitmap rows out of the tag list and drives the per-kind data rows; names
// containing "Lossless" are expected to show as BMP pictures.
const QStringList kBitmapNames = {"DefineBitsJPEG", "DefineBitsJPEG2", "DefineBitsJPEG3",
                                  "DefineBitsLossless", "DefineBitsLossless2"};
// kSaveButtonIds lists the five save buttons in the order their text and hints are checked; the
// enabled and disabled checks walk all five.
const char* const kSaveButtonIds[] = {"1001", "1005", "1003", "1004", "1010"};

// A DefineBitsLossless body (format 5) of a picture whose every pixel is 0xRRGGBB `colour`;
// `damaged` puts bytes no inflater accepts where the pixels belong.
Bytes lossless_body(uint16_t id, uint16_t width, uint16_t height, uint32_t colour, bool damaged = false) {
  // Four bytes per pixel, 0xFF first then red, green, blue: colour 0x00FF00 gives FF 00 FF 00 for
  // every pixel; a zero width or height runs no iterations and leaves pixels empty.
  Bytes pixels;
  for (int i = 0; i < width * height; ++i)
    pixels.insert(pixels.end(), {0xFF, uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)});
  // compressBound gives the worst-case length; compress overwrites size with the real length,
  // which the resize then keeps.
  uLongf size = compressBound(pixels.size());
  Bytes deflated(size);
  compress(deflated.data(), &size, pixels.data(), pixels.size());
  deflated.resize(size);
  // Damage keeps the compressed length and overwrites every byte, so only the pixel data differs
  // from a good record.
  if (damaged) deflated.assign(deflated.size(), 0xEE);
  Bytes body;
  // Body layout: 16-bit id, format byte 5, 16-bit width and height, then the zlib stream; a 3 × 2
  // red picture deflates 24 bytes of pixels.
  append_u16(body, id);
  body.push_back(5);
  append_u16(body, width);
  append_u16(body, height);
  append_bytes(body, deflated);
  return body;
}

// Tags are written in the given order as (code, body) pairs, so each record's number in the tag
// list follows its place in the vector.
Bytes movie_with_tags(const std::vector<std::pair<int, Bytes>>& tags) {
  SwfWriter writer;
  for (const auto& [code, body] : tags) writer.tag(code, body);
  return writer.end().fws();
}

// A 400 × 300 picture with a different colour in every pixel's neighbourhood.
DecodedImage gradient_picture(int32_t width = 400, int32_t height = 300) {
  // Red scales x so 400 maps to 255, green scales y over 300, blue is the low byte of x + y: at
  // (200, 150) this gives 127, 127 and 350 & 0xFF = 94.
  return make_picture(width, height, [](int32_t x, int32_t y) {
    return static_cast<uint32_t>((x * 255 / 400) << 16 | (y * 255 / 300) << 8 | ((x + y) & 0xFF));
  });
}

// QImage::pixel returns ARGB; masking off the alpha byte leaves 0xRRGGBB for comparison.
uint32_t shown_pixel(const QImage& shown, int x, int y) { return shown.pixel(x, y) & 0xFFFFFF; }

// How the picture's pixel looks drawn over the view's white: its colour where it is opaque.
uint32_t on_white(const DecodedImage& picture, int x, int y) {
  // Each channel is premultiplied by alpha unless the picture already is, then white's share 255 −
  // a is added and capped: c = 200, a = 128 gives (25600 + 127) / 255 = 100, plus 127 makes 227.
  uint32_t colour = pixel_at(picture, x, y);
  int a = alpha_at(picture, x, y);
  uint32_t mixed = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    int c = (colour >> shift) & 0xFF;
    int premultiplied = picture.premultiplied ? c : (c * a + 127) / 255;
    mixed |= static_cast<uint32_t>(std::min(255, premultiplied + 255 - a)) << shift;
  }
  return mixed;
}

// True when each channel differs by at most 2 (the blending's rounding).
bool near_colour(uint32_t a, uint32_t b) {
  // Any channel off by more than 2 fails at once; the alpha byte is not compared.
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) return false;
  return true;
}

class WindowUnderTest {
 public:
  // options.maker is cleared before the window starts; start_main_window may return null, so the
  // window is shown only when it exists.
  WindowUnderTest() {
    MainWindowOptions options;
    options.maker = {};
    window = start_main_window(state, SORVEX_BIN_DIR, options);
    if (window) window->show();
  }

  QTabWidget* tabs() const { return window->findChild<QTabWidget*>("1000"); }
  // Both the image page and the tag page hold a list named "1002", so each lookup is scoped to its
  // own page to get the right one.
  ImagePage* page() const { return window->findChild<ImagePage*>("131"); }
  ReportView* list() const { return page()->findChild<ReportView*>("1002"); }
  ReportView* tag_list() const { return window->findChild<QWidget*>("129")->findChild<ReportView*>("1002"); }
  QLabel* caption() const { return page()->findChild<QLabel*>("1008"); }
  QScrollArea* view() const { return page()->findChild<QScrollArea*>("2000"); }
  ImageButton* save_button(const char* id) const { return page()->findChild<ImageButton*>(id); }

  // Opens the movie on the first tab, then shows the image page.
  void open(const fs::path& movie) {
    // The movie is opened first, then tab 2, where the image page sits, is shown so it is filled
    // for this movie.
    window->open_movie(movie);
    tabs()->setCurrentIndex(2);
  }

  // Reads every column the model has, so a column added to the list shows up in the comparisons.
  QStringList row(ReportView* list, int index) const {
    QStringList cells;
    for (int column = 0; column < list->model()->columnCount(); ++column) cells << list->text(index, column);
    return cells;
  }

  QList<QStringList> rows(ReportView* list) const {
    QList<QStringList> all;
    for (int i = 0; i < list->row_count(); ++i) all << row(list, i);
    return all;
  }

  // The rows of the tag list whose name is a bitmap kind: number, name, length.
  QList<QStringList> bitmap_rows_of_the_tag_list() const {
    QList<QStringList> bitmaps;
    for (const QStringList& cells : rows(tag_list()))
      if (kBitmapNames.contains(cells[2])) bitmaps << QStringList{cells[0], cells[2], cells[3]};
    return bitmaps;
  }

  // Matches the name in column 1 and returns the first match, or -1, which the tests check before
  // clicking.
  int row_named(const QString& name) const {
    for (int i = 0; i < list()->row_count(); ++i)
      if (list()->text(i, 1) == name) return i;
    return -1;
  }

  void click_row(int row) {
    // Clicks the centre of the name cell; for a row that does not exist the index is invalid,
    // visualRect is empty, and the click lands in the viewport's corner on no row.
    QRect cell = list()->visualRect(list()->model()->index(row, 1));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, cell.center());
  }

  // Enabled and disabled are both needed because a mix of states makes each of them false.
  bool save_buttons_enabled() const {
    for (const char* id : kSaveButtonIds)
      if (!save_button(id)->isEnabled()) return false;
    return true;
  }

  bool save_buttons_disabled() const {
    for (const char* id : kSaveButtonIds)
      if (save_button(id)->isEnabled()) return false;
    return true;
  }

  // The picture the view draws, as it draws it.
  QImage shown_picture() const { return view()->widget()->grab().toImage(); }

  // Clicks save button `id`, and in its dialog chooses `path` and saves.
  void save_through_dialog(const char* id, const fs::path& path) {
    // The first function opens the modal dialog; the second runs while it is open: the answers
    // object is made before the chooser button is clicked, then the save button writes the file.
    close_next_modal_dialog([&] { save_button(id)->click(); },
                            [&](QDialog& dialog) {
                              FileDialogAnswers answers({QString::fromStdString(path.string())});
                              dialog.findChild<QPushButton*>("1001")->click();
                              dialog.findChild<QPushButton*>("1003")->click();
                            });
  }

  ToolState state;
  std::unique_ptr<MainWindow> window;
};

struct DialogUnderTest {
  // The dialog gets no parent, so dialog tests build it straight from a picture and a mode without
  // any main window.
  DialogUnderTest(const DecodedImage& picture, int mode) : dialog(picture, mode, nullptr) {}

  QSlider* slider(const char* id) { return dialog.findChild<QSlider*>(id); }
  QString field(const char* id) { return dialog.findChild<QLineEdit*>(id)->text(); }
  QCheckBox* check_box(const char* id) { return dialog.findChild<QCheckBox*>(id); }
  void click(const char* id) { dialog.findChild<QPushButton*>(id)->click(); }

  void choose(const fs::path& path) {
    // As in the window helper, the answers must exist before the chooser button is clicked.
    FileDialogAnswers answers({QString::fromStdString(path.string())});
    click("1001");
  }

  ImageSaveDialog dialog;
};

}  // namespace

class ImagePageTest : public QObject {
  Q_OBJECT
 private slots:
  void lists_the_bitmap_records_under_their_tag_list_numbers_data();
  void lists_the_bitmap_records_under_their_tag_list_numbers();
  void clicking_a_row_shows_its_picture_unscaled_data();
  void clicking_a_row_shows_its_picture_unscaled();
  void save_buttons_wait_for_a_click_after_every_tab_switch();
  void failed_decode_changes_nothing_on_the_page();
  void another_movie_with_as_many_records_shows_its_own_bitmaps();
  void movie_without_bitmaps_lists_nothing();
  void picture_without_pixels_shows_its_size_but_offers_no_save();
  void each_save_button_writes_a_file_that_reads_back();
  void dialog_title_sliders_and_chooser_follow_the_mode_data();
  void dialog_title_sliders_and_chooser_follow_the_mode();
  void keeping_the_proportions_scales_the_other_side();
  void keeping_the_size_resets_and_disables_the_sliders();
  void resized_save_has_the_sliders_size();
  void save_without_a_path_asks_for_one_and_stays_open();
  void lower_jpg_quality_gives_a_smaller_file();
  void file_that_cannot_be_written_is_reported_data();
  void file_that_cannot_be_written_is_reported();
  void path_longer_than_255_characters_is_taken_whole();
};

void ImagePageTest::lists_the_bitmap_records_under_their_tag_list_numbers_data() {
  QTest::addColumn<QString>("movie");
  // Shows the movie really has that many different bitmap kinds, so each row covers what it
  // claims.
  QTest::addColumn<int>("kinds");  // distinct bitmap kinds the movie holds
  QTest::newRow("demo") << QString::fromStdString(kDemoMovie.string()) << 5;
  QTest::newRow("jpexs test_images") << QString::fromStdString(corpus_file("jpexs__test_images.swf").string()) << 2;
  QTest::newRow("shumway images0") << QString::fromStdString(corpus_file("shumway__images0.swf").string()) << 2;
  QTest::newRow("swfdec definebits-palette") << QString::fromStdString(corpus_file("swfdec__definebits-palette-5.swf").string()) << 2;
  QTest::newRow("shumway acid-platformer") << QString::fromStdString(corpus_file("shumway__acid-platformer.swf").string()) << 1;
}

void ImagePageTest::lists_the_bitmap_records_under_their_tag_list_numbers() {
  QFETCH(QString, movie);
  QFETCH(int, kinds);
  WindowUnderTest w;
  w.open(movie.toStdString());

  // The expected rows come from the tag list itself, so the image list must reuse the tag list's
  // numbers, names and lengths rather than counting on its own.
  QList<QStringList> expected = w.bitmap_rows_of_the_tag_list();
  QSet<QString> names;
  for (const QStringList& row : expected) names << row[1];
  QCOMPARE(names.size(), kinds);
  QCOMPARE(w.rows(w.list()), expected);

  QStringList headers;
  QList<int> widths;
  // Only the first three columns carry a header and width to check.
  for (int column = 0; column < 3; ++column) {
    headers << w.list()->model()->headerData(column, Qt::Horizontal).toString();
    widths << w.list()->columnWidth(column);
  }
  QCOMPARE(headers, QStringList({"序号", "标记名称", "长度"}));
  QCOMPARE(widths, QList<int>({40, 130, 50}));
  QCOMPARE(w.list()->palette().color(QPalette::Base), kTagListColours.background);
  QCOMPARE(w.list()->model()->index(0, 0).data(Qt::ForegroundRole).value<QColor>(), kTagListColours.text);
  // Before any row is clicked, no save button is offered.
  QVERIFY(w.save_buttons_disabled());
}

void ImagePageTest::clicking_a_row_shows_its_picture_unscaled_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("kind");
  // Lossless kinds are captioned as BMP pictures, the JPEG kinds as JPG pictures.
  for (const QString& name : kBitmapNames)
    QTest::newRow(qPrintable(name)) << name << (name.contains("Lossless") ? "BMP图片" : "JPG图片");
}

void ImagePageTest::clicking_a_row_shows_its_picture_unscaled() {
  QFETCH(QString, name);
  QFETCH(QString, kind);
  WindowUnderTest w;
  w.open(kDemoMovie);
  // Before a click, the view holds a 100 × 100 placeholder under the prompt caption.
  QCOMPARE(w.caption()->text(), QString("请选择功能"));
  QCOMPARE(w.view()->widget()->size(), QSize(100, 100));
  int row = w.row_named(name);
  QVERIFY(row >= 0);
  // The recorder starts before the click, so any message the decode raises would be caught.
  MessageRecorder messages;
  w.click_row(row);
  QCOMPARE(texts_of(messages), QStringList());

  DecodedImage expected;
  // An independent decode of the record named in column 0, using the window's own movie and
  // compression state, gives the expected picture and its size.
  uint32_t record = w.list()->text(row, 0).toUInt();
  QCOMPARE(decode_bitmap_record(w.state.movie, record, w.state.compression, jpeg_temp_file_path(), expected),
           int(kBitmapDecoded));
  QCOMPARE(w.caption()->text(), QString("%1 宽:%2 高:%3").arg(kind).arg(expected.width).arg(expected.height));
  // A view widget of the picture's own size shows it is drawn unscaled.
  QCOMPARE(w.view()->widget()->size(), QSize(expected.width, expected.height));
  QVERIFY(w.save_buttons_enabled());

  QImage shown = w.shown_picture();
  QCOMPARE(shown.size(), QSize(expected.width, expected.height));
  int right = expected.width - 1, bottom = expected.height - 1;
  // Four corners, the centre and one off-centre point are compared against the picture blended
  // onto white; a failure prints the shown pixel in hexadecimal.
  for (QPoint p : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom),
                   QPoint(right / 2, bottom / 2), QPoint(right / 3, bottom * 2 / 3)})
    QVERIFY2(near_colour(shown_pixel(shown, p.x(), p.y()), on_white(expected, p.x(), p.y())),
             qPrintable(QString::number(shown_pixel(shown, p.x(), p.y()), 16)));
}

void ImagePageTest::save_buttons_wait_for_a_click_after_every_tab_switch() {
  WindowUnderTest w;
  w.open(kDemoMovie);
  QVERIFY(w.save_buttons_disabled());
  w.click_row(0);
  QVERIFY(w.save_buttons_enabled());
  QString caption = w.caption()->text();

  // Leaving the image page and coming back disables the buttons again, even though the caption and
  // picture stay.
  w.tabs()->setCurrentIndex(1);
  w.tabs()->setCurrentIndex(2);
  QVERIFY(w.save_buttons_disabled());
  QCOMPARE(w.caption()->text(), caption);  // the same movie keeps its picture
  w.click_row(0);
  QVERIFY(w.save_buttons_enabled());

  struct Expected { const char* id; const char* text; const char* hint; };
  // Each button must have its text, its hint and a non-null icon.
  for (Expected b : {Expected{"1001", "BMP文件", "保存为24位色真彩BMP文件"},
                     Expected{"1005", "8位BMP", "保存为8位256色BMP文件"},
                     Expected{"1003", "JPG文件", "保存为JPG文件"},
                     Expected{"1004", "GIF文件", "保存为GIF文件"},
                     Expected{"1010", "PNG文件", "保存为PNG文件，保留透明度"}}) {
    QCOMPARE(w.save_button(b.id)->text(), QString(b.text));
    QCOMPARE(w.save_button(b.id)->toolTip(), QString(b.hint));
    QVERIFY(!w.save_button(b.id)->icon().isNull());
  }
  QCOMPARE(w.caption()->font().family(), kai_font().family());
}

void ImagePageTest::failed_decode_changes_nothing_on_the_page() {
  TemporaryDirectory dir;
  fs::path movie = dir.path() / "damaged.swf";
  // Two lossless records, the second with pixel data that cannot be inflated.
  write_file(movie, movie_with_tags({{20, lossless_body(1, 3, 2, 0xFF0000)},
                                     {20, lossless_body(2, 5, 4, 0x00FF00, true)}}));
  WindowUnderTest w;
  w.open(movie);
  QCOMPARE(w.list()->row_count(), 2);
  w.click_row(0);
  QCOMPARE(w.caption()->text(), QString("BMP图片 宽:3 高:2"));

  MessageRecorder messages;
  // Clicking the damaged record raises one message and must leave row 0's caption, size, picture
  // and buttons exactly as they were.
  w.click_row(1);
  QCOMPARE(texts_of(messages), QStringList({"位图数据无法解压"}));
  QCOMPARE(w.caption()->text(), QString("BMP图片 宽:3 高:2"));
  QCOMPARE(w.view()->widget()->size(), QSize(3, 2));
  // (2, 1) is the bottom-right pixel of the 3 × 2 red picture.
  QCOMPARE(shown_pixel(w.shown_picture(), 2, 1), 0xFF0000u);
  QVERIFY(w.save_buttons_enabled());
  QCOMPARE(w.page()->picture().width, 3);
}

// The list follows the movie that is open, not its record count.
void ImagePageTest::another_movie_with_as_many_records_shows_its_own_bitmaps() {
  TemporaryDirectory dir;
  fs::path first = dir.path() / "first.swf", second = dir.path() / "second.swf";
  // Both movies hold three records; the first has one bitmap in second place, so its number is 2,
  // while the second has two bitmaps with numbers 1 and 3.
  write_file(first, movie_with_tags({{9, {0, 0, 0}}, {20, lossless_body(1, 3, 2, 0xFF0000)}, {1, {}}}));
  write_file(second, movie_with_tags({{20, lossless_body(1, 7, 5, 0x0000FF)}, {9, {0, 0, 0}},
                                      {36, lossless_body(2, 2, 2, 0x00FF00)}}));
  WindowUnderTest w;
  w.open(first);
  QCOMPARE(w.rows(w.list()), w.bitmap_rows_of_the_tag_list());
  QCOMPARE(w.list()->text(0, 0), QString("2"));
  // The click leaves a picture on the page, which opening the second movie has to clear.
  w.click_row(0);

  w.open(second);
  QCOMPARE(w.rows(w.list()), w.bitmap_rows_of_the_tag_list());
  QCOMPARE(w.list()->row_count(), 2);
  QCOMPARE(w.list()->text(0, 0), QString("1"));
  QCOMPARE(w.list()->text(1, 1), QString("DefineBitsLossless2"));
  // The first movie's picture went with it.
  QCOMPARE(w.caption()->text(), QString("请选择功能"));
  // The placeholder size returns along with the prompt caption.
  QCOMPARE(w.view()->widget()->size(), QSize(100, 100));
  w.click_row(0);
  QCOMPARE(w.caption()->text(), QString("BMP图片 宽:7 高:5"));
  // (6, 4) is the bottom-right pixel of the 7 × 5 blue picture.
  QCOMPARE(shown_pixel(w.shown_picture(), 6, 4), 0x0000FFu);
}

void ImagePageTest::movie_without_bitmaps_lists_nothing() {
  WindowUnderTest w;
  w.open(corpus_file("gnash__sound1.swf"));
  // The tag list is filled, so an empty image list means no bitmap kind was found, not that
  // nothing was opened.
  QVERIFY(w.tag_list()->row_count() > 0);
  QCOMPARE(w.list()->row_count(), 0);
  w.click_row(0);  // empty list space
  QVERIFY(w.save_buttons_disabled());
  QCOMPARE(w.caption()->text(), QString("请选择功能"));
}

void ImagePageTest::picture_without_pixels_shows_its_size_but_offers_no_save() {
  TemporaryDirectory dir;
  fs::path movie = dir.path() / "empty-picture.swf";
  // A zero-width record adds no pixel bytes, yet it decodes to a picture whose size the caption
  // shows.
  write_file(movie, movie_with_tags({{20, lossless_body(1, 0, 4, 0)}}));
  WindowUnderTest w;
  w.open(movie);
  w.click_row(0);
  QCOMPARE(w.caption()->text(), QString("BMP图片 宽:0 高:4"));
  QVERIFY(w.save_buttons_disabled());
}

void ImagePageTest::each_save_button_writes_a_file_that_reads_back() {
  TemporaryDirectory dir;
  WindowUnderTest w;
  w.open(kDemoMovie);
  // The DefineBitsJPEG3 record is chosen because it has alpha, which the PNG check below needs.
  w.click_row(w.row_named("DefineBitsJPEG3"));
  const DecodedImage& picture = w.page()->picture();
  QVERIFY(picture.width > 0);
  MessageRecorder messages;

  w.save_through_dialog("1001", dir.path() / "a.bmp");
  // The 24-bit BMP must match the picture exactly.
  QCOMPARE(QString::fromStdString(first_difference(read_bmp(dir.path() / "a.bmp"), picture)), QString());

  w.save_through_dialog("1005", dir.path() / "b.bmp");
  RgbImage eight_bit = read_bmp(dir.path() / "b.bmp");
  QCOMPARE(eight_bit.width, picture.width);
  QCOMPARE(eight_bit.height, picture.height);
  // The 256-colour BMP can only come near the picture, so a PSNR above 25 is required instead of
  // equality.
  QVERIFY2(psnr(eight_bit, picture) > 25, "the 256-colour picture looks like the picture");

  w.save_through_dialog("1003", dir.path() / "c.jpg");
  RgbImage jpeg = read_with_imagemagick(dir.path() / "c.jpg");
  QCOMPARE(jpeg.width, picture.width);
  QCOMPARE(jpeg.height, picture.height);
  // Saved at the dialog's default quality, the JPG must keep a PSNR above 28.
  QVERIFY2(psnr(jpeg, picture) > 28, "the JPG at quality 80 looks like the picture");

  w.save_through_dialog("1004", dir.path() / "d.gif");
  GifPicture gif = read_gif(dir.path() / "d.gif");
  QVERIFY(gif.ok);
  QCOMPARE(gif.width, picture.width);
  QCOMPARE(gif.height, picture.height);
  // The GIF's palette indices are expanded to colours; they must equal the 8-bit BMP exactly, so
  // both formats reduce to the same 256 colours.
  RgbImage gif_colours = make_picture(gif.width, gif.height, [&](int32_t x, int32_t y) {
    RgbQuad c = gif.palette.at(gif.indices.at(static_cast<size_t>(y) * gif.width + x));
    return static_cast<uint32_t>(c.red << 16 | c.green << 8 | c.blue);
  });
  QCOMPARE(QString::fromStdString(first_difference(gif_colours, eight_bit)), QString());

  QVERIFY(picture.has_alpha());
  w.save_through_dialog("1010", dir.path() / "e.png");
  RgbImage png = read_with_pillow(dir.path() / "e.png");
  // The PNG must keep both colour and alpha exactly.
  QCOMPARE(QString::fromStdString(first_difference(png, picture)), QString());
  QCOMPARE(QString::fromStdString(first_alpha_difference(png, picture)), QString());
  // None of the five saves raised a message.
  QCOMPARE(texts_of(messages), QStringList());
}

void ImagePageTest::dialog_title_sliders_and_chooser_follow_the_mode_data() {
  QTest::addColumn<int>("mode");
  QTest::addColumn<QString>("title");
  QTest::addColumn<bool>("quality");
  QTest::addColumn<QString>("chooser_title");
  QTest::addColumn<QString>("default_name");
  // The default name is "a." plus the kind; the JPG row alone expects the quality slider enabled.
  QTest::newRow("24-bit BMP") << int(kExportBmp24) << "保存为BMP文件" << false << "BMP 文件保存选择" << "a.BMP";
  QTest::newRow("8-bit BMP") << int(kExportBmp8) << "保存为BMP文件" << false << "BMP 文件保存选择" << "a.BMP";
  QTest::newRow("JPG") << int(kExportJpeg) << "保存为JPG文件" << true << "JPG 文件保存选择" << "a.JPG";
  QTest::newRow("GIF") << int(kExportGif) << "保存为GIF文件" << false << "GIF 文件保存选择" << "a.GIF";
  QTest::newRow("PNG") << int(kExportPng) << "保存为PNG文件" << false << "PNG 文件保存选择" << "a.PNG";
}

void ImagePageTest::dialog_title_sliders_and_chooser_follow_the_mode() {
  QFETCH(int, mode);
  QFETCH(QString, title);
  QFETCH(bool, quality);
  QFETCH(QString, chooser_title);
  QFETCH(QString, default_name);
  DecodedImage picture = gradient_picture();
  DialogUnderTest d(picture, mode);
  QCOMPARE(d.dialog.objectName(), QString("133"));
  QCOMPARE(d.dialog.windowTitle(), title);
  // Width and height range from 1 to four times the picture, 1600 and 1200 for 400 × 300; quality
  // runs 1 to 100 and starts at 80.
  QCOMPARE(d.slider("1009")->minimum(), 1);
  QCOMPARE(d.slider("1009")->maximum(), 1600);
  QCOMPARE(d.slider("1009")->value(), 400);
  QCOMPARE(d.slider("1010")->minimum(), 1);
  QCOMPARE(d.slider("1010")->maximum(), 1200);
  QCOMPARE(d.slider("1010")->value(), 300);
  QCOMPARE(d.slider("1011")->minimum(), 1);
  QCOMPARE(d.slider("1011")->maximum(), 100);
  QCOMPARE(d.slider("1011")->value(), 80);
  QCOMPARE(d.slider("1011")->isEnabled(), quality);
  QCOMPARE(d.field("1005"), QString("400"));
  QCOMPARE(d.field("1006"), QString("300"));
  QCOMPARE(d.field("1008"), QString("80"));
  QCOMPARE(d.field("1004"), QString());
  QVERIFY(!d.check_box("1014")->isChecked());
  QVERIFY(!d.check_box("1015")->isChecked());
  // The slider clamps 5000 to its maximum, and the field follows the clamped value.
  d.slider("1009")->setValue(5000);
  QCOMPARE(d.field("1005"), QString("1600"));  // four times the picture at most

  // An empty answer stands for cancelling: one save request is recorded and the path field stays
  // empty.
  FileDialogAnswers cancel({QString()});
  d.click("1001");
  QCOMPARE(cancel.save_requests().size(), size_t{1});
  const SaveFileRequest& request = cancel.save_requests()[0];
  QCOMPARE(request.title, chooser_title);
  // Dropping "a." leaves the kind, for example "BMP", which gives the filter "BMP File
  // (*.BMP)|*.BMP|All files (*.*)|*.*||".
  QString kind = default_name.mid(2);
  QCOMPARE(request.filter, QString("%1 File (*.%1)|*.%1|All files (*.*)|*.*||").arg(kind));
  QCOMPARE(request.default_name, default_name);
  QCOMPARE(request.default_suffix, kind);
  QCOMPARE(d.field("1004"), QString());
}

void ImagePageTest::keeping_the_proportions_scales_the_other_side() {
  DecodedImage picture = gradient_picture();
  DialogUnderTest d(picture, kExportBmp24);
  d.slider("1009")->setValue(640);
  QCOMPARE(d.field("1006"), QString("300"));  // without the flag each side moves alone
  // Once checked, the height follows the width at 300/400: 640 gives 480 and 200 gives 150.
  d.check_box("1015")->click();
  QCOMPARE(d.slider("1010")->value(), 480);
  d.slider("1009")->setValue(200);
  QCOMPARE(d.slider("1010")->value(), 150);
  QCOMPARE(d.field("1006"), QString("150"));
  // Going the other way, height 100 gives width 100 × 400 / 300 = 133.33, shown as 133.
  d.slider("1010")->setValue(100);
  QCOMPARE(d.slider("1009")->value(), 133);
  QCOMPARE(d.field("1005"), QString("133"));
  d.slider("1009")->setValue(1);
  QCOMPARE(d.field("1006"), QString("1"));  // 0.75 pixels is saved as 1, and shown so
}

void ImagePageTest::keeping_the_size_resets_and_disables_the_sliders() {
  TemporaryDirectory dir;
  DecodedImage picture = gradient_picture();
  DialogUnderTest d(picture, kExportBmp24);
  d.slider("1009")->setValue(37);
  d.slider("1010")->setValue(50);
  // Checking the box brings both sliders back to the picture's size from 37 and 50 and locks them
  // there.
  d.check_box("1014")->click();
  QCOMPARE(d.slider("1009")->value(), 400);
  QCOMPARE(d.slider("1010")->value(), 300);
  QVERIFY(!d.slider("1009")->isEnabled());
  QVERIFY(!d.slider("1010")->isEnabled());
  QCOMPARE(d.field("1005"), QString("400"));
  QCOMPARE(d.field("1006"), QString("300"));
  d.choose(dir.path() / "kept.bmp");
  d.click("1003");
  // After the save the dialog's result is Accepted, and the file is an exact copy of the picture.
  QCOMPARE(d.dialog.result(), int(QDialog::Accepted));
  QCOMPARE(QString::fromStdString(first_difference(read_bmp(dir.path() / "kept.bmp"), picture)), QString());

  // Unchecking enables the sliders again.
  d.check_box("1014")->click();
  QVERIFY(d.slider("1009")->isEnabled());
  QVERIFY(d.slider("1010")->isEnabled());
}

void ImagePageTest::resized_save_has_the_sliders_size() {
  TemporaryDirectory dir;
  DecodedImage picture = gradient_picture();
  DialogUnderTest d(picture, kExportGif);
  // The proportions box is unchecked, so 800 × 150 is saved as given even though it stretches the
  // picture.
  d.slider("1009")->setValue(800);
  d.slider("1010")->setValue(150);
  d.choose(dir.path() / "resized.gif");
  d.click("1003");
  GifPicture gif = read_gif(dir.path() / "resized.gif");
  QVERIFY(gif.ok);
  QCOMPARE(gif.width, 800);
  QCOMPARE(gif.height, 150);
}

void ImagePageTest::save_without_a_path_asks_for_one_and_stays_open() {
  DecodedImage picture = gradient_picture();
  DialogUnderTest d(picture, kExportJpeg);
  // The dialog is shown so that staying visible after a refused save can be checked.
  d.dialog.show();
  MessageRecorder messages;
  d.click("1003");
  // One message asking for a file name; the dialog stays open.
  QCOMPARE(messages.calls().size(), size_t{1});
  QCOMPARE(messages.calls()[0].text, std::string("请选择保存的文件名称"));
  QCOMPARE(messages.calls()[0].caption, std::string("文件保存"));
  QVERIFY(d.dialog.isVisible());

  FileDialogAnswers cancel({QString()});
  d.click("1001");  // a cancelled chooser leaves the path empty
  d.click("1003");
  QCOMPARE(messages.calls().size(), size_t{2});
  QVERIFY(d.dialog.isVisible());
}

void ImagePageTest::lower_jpg_quality_gives_a_smaller_file() {
  TemporaryDirectory dir;
  DecodedImage picture = gradient_picture();
  // Each quality gets its own dialog; both files share the picture, so only the quality changes
  // between them.
  for (auto [quality, name] : {std::pair{30, "q30.jpg"}, std::pair{90, "q90.jpg"}}) {
    DialogUnderTest d(picture, kExportJpeg);
    d.slider("1011")->setValue(quality);
    QCOMPARE(d.field("1008"), QString::number(quality));
    d.choose(dir.path() / name);
    d.click("1003");
  }
  RgbImage low = read_with_imagemagick(dir.path() / "q30.jpg");
  QCOMPARE(low.width, 400);
  // The lower quality gives both a smaller file and a lower PSNR.
  QVERIFY(fs::file_size(dir.path() / "q30.jpg") < fs::file_size(dir.path() / "q90.jpg"));
  QVERIFY(psnr(low, picture) < psnr(read_with_imagemagick(dir.path() / "q90.jpg"), picture));
}

void ImagePageTest::file_that_cannot_be_written_is_reported_data() {
  QTest::addColumn<int>("mode");
  // JPG failures use their own message text with an empty caption; the other formats share one
  // text and caption.
  QTest::addColumn<QString>("text");  // %1 is the path
  QTest::addColumn<QString>("caption");
  QTest::newRow("24-bit BMP") << int(kExportBmp24) << "%1: No such file or directory" << "文件保存";
  QTest::newRow("8-bit BMP") << int(kExportBmp8) << "%1: No such file or directory" << "文件保存";
  QTest::newRow("JPG") << int(kExportJpeg) << "JpegFile :\nCan't open %1\n" << "";
  QTest::newRow("GIF") << int(kExportGif) << "%1: No such file or directory" << "文件保存";
}

// As headless: the reason is shown, and the dialog closes, since another try needs another path.
void ImagePageTest::file_that_cannot_be_written_is_reported() {
  QFETCH(int, mode);
  QFETCH(QString, text);
  QFETCH(QString, caption);
  TemporaryDirectory dir;
  // The missing folder is never created, so opening the file has to fail.
  fs::path target = dir.path() / "no-such-folder" / "a.file";
  // A small 8 × 6 picture keeps the failing save quick.
  DecodedImage picture = gradient_picture(8, 6);
  DialogUnderTest d(picture, mode);
  d.choose(target);
  MessageRecorder messages;
  d.click("1003");
  QCOMPARE(texts_of(messages), QStringList({text.arg(QString::fromStdString(target.string()))}));
  QCOMPARE(QString::fromStdString(messages.calls()[0].caption), caption);
  QCOMPARE(d.dialog.result(), int(QDialog::Accepted));
  // Nothing is left at the target after the failure.
  QVERIFY(!fs::exists(target));
}

// Linux paths may be far longer than the 255 characters the classic dialog held.
void ImagePageTest::path_longer_than_255_characters_is_taken_whole() {
  TemporaryDirectory dir;
  fs::path folder = dir.path();
  // Three folders of 100 letters and a 64-character file name push the path beyond 300 characters.
  for (int i = 0; i < 3; ++i) folder /= std::string(100, char('a' + i));
  fs::create_directories(folder);
  fs::path target = folder / (std::string(60, 'p') + ".bmp");
  QVERIFY(target.string().size() > 300);
  DecodedImage picture = gradient_picture(8, 6);
  DialogUnderTest d(picture, kExportBmp24);
  d.choose(target);
  // The path field holds the whole path, and the save writes an exact copy there without any
  // message.
  QCOMPARE(d.field("1004"), QString::fromStdString(target.string()));
  MessageRecorder messages;
  d.click("1003");
  QCOMPARE(texts_of(messages), QStringList());
  QCOMPARE(QString::fromStdString(first_difference(read_bmp(target), picture)), QString());
}

SORVEX_QT_TEST_MAIN(ImagePageTest)
#include "image_page_test.moc"
