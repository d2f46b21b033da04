/*
 * Builds the main window on the shared ToolState. The tab pages use the state's movie and
 * compression component, the bottom buttons open links, help or about boxes or exit, and a dropped
 * file opens as a movie. The folder of the last movie opened is read from an INI settings file at
 * construction. It is written back each time the tag list page reports an opened movie. Any
 * running job is stopped through the state's hook before the window closes.
 */
#include "tool/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>

#include <optional>

#include "platform/messages.h"
#include "platform/paths.h"
#include "swf/properties_page.h"
#include "swf/tag_list_page.h"
#include "tool/about_dialog.h"
#include "tool/extraction_pages.h"
#include "tool/help_window.h"
#include "widgets/dialog_units.h"
#include "widgets/image_button.h"
#include "widgets/open_url.h"

MainWindowOptions default_main_window_options() {
  MainWindowOptions options;
  // The help page is looked for beside the program; the settings file lives in a folder of its own
  // under the desktop's generic config location.
  options.help_file = program_directory() / "sorvex-help.html";
  options.settings_file =
      QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).toStdString();
  options.settings_file /= "sorvex/sorvex.conf";
  return options;
}

MainWindow::MainWindow(ToolState& state, MainWindowOptions options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      state_(state),
      options_(std::move(options)) {
  setObjectName("102");
  setWindowTitle("LumoFLASH分离器 V2.50");
  setWindowIcon(tool_icon());
  setFont(song_font(9));
  // The window cannot be resized; its size is given in dialog units, so it scales with the font.
  setFixedSize(DialogUnits(font()).size(320, 269));
  add_menu();
  add_pages();
  add_buttons();
  // This must follow add_pages, because the restored folder is handed to the tag list page.
  restore_movie_folder();
  setAcceptDrops(true);
}

void MainWindow::add_menu() {
  auto* about = new QAction("关于 sorvex(&A)...", this);
  about->setObjectName("16");
  connect(about, &QAction::triggered, this, &MainWindow::show_program_about);
  addAction(about);
  // The right-click menu shows the window's actions, which here is only the program's about entry.
  setContextMenuPolicy(Qt::ActionsContextMenu);
}

// The pages fill the tab control's area below the tab row; only the current one is shown.
void MainWindow::add_pages() {
  DialogUnits units(font());
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("1000");
  tabs_->setGeometry(units.rect(7, 7, 306, 228));
  tabs_->setIconSize(QSize(32, 32));
  tabs_->setUsesScrollButtons(false);

  tag_list_page_ = new TagListPage(state_.movie, state_.compression, tabs_);
  properties_page_ = new PropertiesPage(state_.movie, tabs_);
  tabs_->addTab(tag_list_page_, theme_icon("document-open", QStyle::SP_DirOpenIcon), "选择SWF文件");
  tabs_->addTab(properties_page_, theme_icon("document-properties", QStyle::SP_FileDialogInfoView),
                "SWF文件属性");
  tabs_->addTab(create_image_page(state_, tabs_), theme_icon("image-x-generic", QStyle::SP_FileIcon),
                "图片提取");
  tabs_->addTab(create_audio_page(state_, tabs_), theme_icon("audio-x-generic", QStyle::SP_MediaVolume),
                "音频提取");
  tabs_->setCurrentIndex(0);

  // The flag set here later decides whether exiting opens the product page; the folder is saved on
  // every opened movie.
  connect(tag_list_page_, &TagListPage::movie_opened, this, [this] {
    state_.movie_opened = true;
    remember_movie_folder();
  });
}

void MainWindow::add_buttons() {
  DialogUnits units(font());
  struct ButtonSpec {
    const char* id;
    const char* text;
    const char* hint;
    const char* icon;
    QStyle::StandardPixmap fallback;
    int x;
  };
  // Listed right to left: x falls by 47 dialog units per button, leaving one unit between buttons
  // 46 wide.
  const ButtonSpec specs[] = {
      {"1001", "退出", "退出LumoFLASH分离器应用程序", "application-exit", QStyle::SP_DialogCloseButton, 267},
      {"1003", "联系", "遇到问题或有建议？请写信告诉我们", "mail-send", QStyle::SP_MessageBoxQuestion, 220},
      {"1004", "支持", "了解LumoFLASH分离器及产品升级", "internet-web-browser", QStyle::SP_DriveNetIcon, 173},
      {"1005", "帮助", "LumoFLASH分离器操作帮助", "help-contents", QStyle::SP_DialogHelpButton, 126},
      {"1006", "关于", "关于LumoFLASH分离器", "help-about", QStyle::SP_MessageBoxInformation, 79},
  };
  for (const ButtonSpec& spec : specs) {
    auto* button = new ImageButton(theme_icon(spec.icon, spec.fallback), spec.text, spec.hint, this);
    button->setObjectName(spec.id);
    button->setGeometry(units.rect(spec.x, 240, 46, 22));
  }
  // The buttons are found again by the object names set in the loop above, so an id changed in
  // specs must be changed here too.
  findChild<ImageButton*>("1003")->set_link_target(
      QString::fromStdString(mail_link(options_.maker.mail)));
  findChild<ImageButton*>("1004")->set_link_target(QString::fromStdString(options_.maker.web));
  connect(findChild<ImageButton*>("1001"), &QPushButton::clicked, this, &MainWindow::exit_tool);
  connect(findChild<ImageButton*>("1005"), &QPushButton::clicked, this, &MainWindow::show_help);
  connect(findChild<ImageButton*>("1006"), &QPushButton::clicked, this,
          &MainWindow::show_product_about);
}

void MainWindow::open_movie(const std::filesystem::path& path) {
  tabs_->setCurrentIndex(0);
  tag_list_page_->open_movie(path);
}

void MainWindow::exit_tool() {
  stop_running_job();
  // The product page opens only when a movie was opened in this run and a web address is set.
  if (state_.movie_opened && !options_.maker.web.empty())
    open_url(QString::fromStdString(product_page_address(options_.maker.web)));
  close();
}

void MainWindow::show_help() {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(options_.help_file, ec)) {
    show_message("找不到帮助文件：\n" + options_.help_file.string(), {}, MessageIcon::Warning);
    return;
  }
  // The help window is made on first use and then reused as a child of this window.
  if (!help_window_) help_window_ = new HelpWindow(this);
  help_window_->show_page(options_.help_file);
}

void MainWindow::show_program_about() {
  ProgramAboutDialog dialog(this);
  dialog.exec();
}

void MainWindow::show_product_about() {
  ProductAboutDialog dialog(options_.maker, this);
  dialog.exec();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  stop_running_job();
  QWidget::closeEvent(event);
}

// Called twice on Exit (by Exit, then by the close); the hook does nothing when no job runs.
void MainWindow::stop_running_job() {
  if (state_.stop_running_job) state_.stop_running_job();
}

namespace {

constexpr const char* kMovieFolderKey = "movies/last_folder";

// The first local file among the dragged items.
std::optional<std::filesystem::path> dropped_file(const QMimeData* data) {
  if (!data || !data->hasUrls()) return std::nullopt;
  // Only the first local file is taken and other URLs are skipped; a drag with no local file is
  // refused in dragEnterEvent.
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return QFile::encodeName(url.toLocalFile()).toStdString();
  return std::nullopt;
}

}  // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (dropped_file(event->mimeData())) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  std::optional<std::filesystem::path> movie = dropped_file(event->mimeData());
  if (!movie) return;
  event->acceptProposedAction();
  open_movie(*movie);
}

void MainWindow::restore_movie_folder() {
  // An empty settings path keeps nothing between runs, so no settings are read or written.
  if (options_.settings_file.empty()) return;
  QSettings settings(QFile::decodeName(options_.settings_file.c_str()), QSettings::IniFormat);
  QString folder = settings.value(kMovieFolderKey).toString();
  // An empty or missing key leaves the page's dialog folder unchanged.
  if (!folder.isEmpty()) tag_list_page_->set_dialog_folder(QFile::encodeName(folder).toStdString());
}

void MainWindow::remember_movie_folder() {
  if (options_.settings_file.empty()) return;
  QSettings settings(QFile::decodeName(options_.settings_file.c_str()), QSettings::IniFormat);
  // Saves whatever folder the tag list page reports at this moment.
  settings.setValue(kMovieFolderKey, QFile::decodeName(tag_list_page_->dialog_folder().c_str()));
}
