#include "qt_test_support.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Qt wants a private runtime directory; give it one when the environment has none.
void prepare_environment() {
  // Variables the caller has already set win; only missing ones are filled in.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!std::getenv("XDG_RUNTIME_DIR")) {
    // Static, so the directory lives until the program exits and is removed then.
    static TemporaryDirectory runtime;
    // owner_all leaves only the owner with read, write and search access (0700).
    fs::permissions(runtime.path(), fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  }
}

}  // namespace

int run_qt_test(QObject& test, int argc, char** argv) {
  prepare_environment();
  QApplication app(argc, argv);
  return QTest::qExec(&test, argc, argv);
}

QStringList texts_of(const MessageRecorder& messages) {
  QStringList texts;
  for (const std::string& text : messages.texts()) texts << QString::fromStdString(text);
  return texts;
}

FileDialogAnswers::FileDialogAnswers(QStringList answers)
    : answers_(std::move(answers)),
      previous_(set_open_file_chooser([this](QWidget*, const OpenFileRequest& request) {
        requests_.push_back(request);
        return next_answer();
      })),
      previous_save_(set_save_file_chooser([this](QWidget*, const SaveFileRequest& request) {
        save_requests_.push_back(request);
        return next_answer();
      })) {}

FileDialogAnswers::~FileDialogAnswers() {
  set_open_file_chooser(previous_);
  set_save_file_chooser(previous_save_);
}

// Once the queue is exhausted every dialog gets an empty string, which the header documents as a
// cancel.
QString FileDialogAnswers::next_answer() { return answers_.isEmpty() ? QString() : answers_.takeFirst(); }

UrlRecorder::UrlRecorder(int result)
    : previous_(set_url_opener([this, result](const QString& address) {
        addresses_ << address;
        return result;
      })) {}

UrlRecorder::~UrlRecorder() { set_url_opener(previous_); }

ModalDialogSeen close_next_modal_dialog(const std::function<void()>& action,
                                        const std::function<void(QDialog&)>& inspect) {
  ModalDialogSeen seen;
  // A zero-delay timer only fires when the event loop runs, which happens once action() opens the
  // modal dialog and enters its loop.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    seen.object_name = dialog->objectName();
    seen.title = dialog->windowTitle();
    for (QLabel* label : dialog->findChildren<QLabel*>())
      if (!label->text().isEmpty()) seen.texts << label->text();
    if (inspect) inspect(*dialog);
    dialog->reject();
  });
  action();
  return seen;
}

TemporaryDirectory::TemporaryDirectory() {
  std::string pattern = (fs::temp_directory_path() / "sorvex-test-XXXXXX").string();
  // If mkdtemp fails, path_ stays empty, and the destructor then removes nothing.
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ec;
  if (!path_.empty()) fs::remove_all(path_, ec);
}

fs::path corpus_file(const std::string& name) { return fs::path(SORVEX_CORPUS_DIR) / "swf" / name; }
