/*
 * Shows a fixed-size password dialog and checks each confirm click against the expected text. On
 * an exact match confirm() records kPasswordAccepted and accepts. Otherwise it counts the miss and
 * either warns and clears the entry for another try, or rejects once the count passes
 * kMaxWrongEntries, leaving result_code() at kPasswordRefused. The give-up button rejects straight
 * away, with the same result code.
 */
#include "player/password_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/messages.h"
#include "widgets/dialog_units.h"

namespace {

constexpr int kMaxWrongEntries = 3;
constexpr int kPasswordCharacters = 8;

QPushButton* add_button(QDialog& dialog, const QString& text, const QString& id, const QString& hint, QRect place) {
  auto* button = new QPushButton(text, &dialog);
  button->setObjectName(id);
  button->setToolTip(hint);
  button->setGeometry(place);
  return button;
}

}  // namespace

PasswordDialog::PasswordDialog(QString expected_password, QWidget* parent)
    : QDialog(parent), expected_(std::move(expected_password)) {
  setObjectName("141");
  setFont(song_font());
  setWindowTitle("Lumo用户密码");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  DialogUnits units(font());
  // Sizes and positions go through DialogUnits built from the dialog's font, so the layout scales
  // with that font.
  setFixedSize(units.size(187, 100));

  auto* prompt = new QLabel("密码输入", this);
  prompt->setGeometry(units.rect(20, 22, 40, 10));
  entry_ = new QLineEdit(this);
  entry_->setObjectName("1015");
  entry_->setEchoMode(QLineEdit::Password);
  entry_->setMaxLength(kPasswordCharacters);
  entry_->setGeometry(units.rect(62, 20, 100, 14));
  auto* rule = new QLabel("密码长度8个字节，最多输入3次", this);
  rule->setObjectName("1010");
  rule->setStyleSheet("color: rgb(255, 0, 0);");
  rule->setGeometry(units.rect(20, 44, 150, 10));
  QPushButton* confirm = add_button(*this, "确认", "1002", "确认密码输入正确", units.rect(30, 70, 50, 16));
  QPushButton* give_up = add_button(*this, "放弃", "1003", "退出音频播放程序", units.rect(107, 70, 50, 16));
  confirm->setDefault(true);
  connect(confirm, &QPushButton::clicked, this, &PasswordDialog::confirm);
  connect(give_up, &QPushButton::clicked, this, &QDialog::reject);
}

void PasswordDialog::confirm() {
  if (entry_->text() == expected_) {
    result_code_ = kPasswordAccepted;
    accept();
    return;
  }
  // The count is raised before it is compared, so misses one to three each get the warning and the
  // fourth rejects, after which wrong_entries() reads 4.
  if (++wrong_entries_ > kMaxWrongEntries) {
    reject();
    return;
  }
  show_message("密码输入错误，请重新输入（注意大小写）", "Lumo音频播放", MessageIcon::Warning);
  entry_->clear();
  entry_->setFocus();
}
