#pragma once
// The password dialog (141): the payload's password, typed in at most 8 characters and compared
// case-sensitively. Three wrong entries get a message each; the fourth refuses.
#include <QDialog>
#include <QString>

class QLineEdit;

enum PasswordResult { kPasswordRefused = 1, kPasswordAccepted = 186 };

class PasswordDialog : public QDialog {
  Q_OBJECT
 public:
  PasswordDialog(QString expected_password, QWidget* parent);

  PasswordResult result_code() const { return result_code_; }
  int wrong_entries() const { return wrong_entries_; }

 private:
  void confirm();

  QString expected_;
  QLineEdit* entry_;
  int wrong_entries_ = 0;
  PasswordResult result_code_ = kPasswordRefused;
};
