#pragma once
// What the window tests share: a main that runs a QtTest object on the offscreen platform, and
// recorders that stand in for message boxes, the file dialog and the desktop's URL handler.
#include <QDialog>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "message_recorder.h"
#include "platform/messages.h"
#include "widgets/file_dialog.h"
#include "widgets/open_url.h"

class QObject;

int run_qt_test(QObject& test, int argc, char** argv);

#define SORVEX_QT_TEST_MAIN(TestClass)   \
  int main(int argc, char** argv) {      \
    TestClass test;                      \
    return run_qt_test(test, argc, argv); \
  }

// The texts of the recorded message boxes, for QCOMPARE.
QStringList texts_of(const MessageRecorder& messages);

// Answers the open-file and save-file dialogs with the queued paths (an empty one cancels) and
// records the requests while it lives.
class FileDialogAnswers {
 public:
  explicit FileDialogAnswers(QStringList answers);
  ~FileDialogAnswers();
  const std::vector<OpenFileRequest>& requests() const { return requests_; }
  const std::vector<SaveFileRequest>& save_requests() const { return save_requests_; }

 private:
  QString next_answer();

  QStringList answers_;
  std::vector<OpenFileRequest> requests_;
  std::vector<SaveFileRequest> save_requests_;
  OpenFileChooser previous_;
  SaveFileChooser previous_save_;
};

// Records the addresses that would be opened and answers each with `result` while it lives.
class UrlRecorder {
 public:
  explicit UrlRecorder(int result = kUrlOpened);
  ~UrlRecorder();
  const QStringList& addresses() const { return addresses_; }

 private:
  QStringList addresses_;
  UrlOpener previous_;
};

// Runs `action`, which is expected to open a modal dialog; returns that dialog's object name and
// title (empty when none opened) after closing it.
struct ModalDialogSeen {
  QString object_name;
  QString title;
  QStringList texts;  // the texts of its labels
};
ModalDialogSeen close_next_modal_dialog(const std::function<void()>& action,
                                        const std::function<void(QDialog&)>& inspect = {});

// A fresh directory under the system's temporary directory, removed with the object.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  ~TemporaryDirectory();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::filesystem::path corpus_file(const std::string& name);
