/*
 * Builds the program's icon and both about boxes in code, with no resource files. Each dialog goes
 * through set_up_dialog first, which fixes the font, title, window flags and size. It returns the
 * DialogUnits that every later coordinate is converted with, so it must run before any child is
 * added. The helpers then place the icon, word-wrapped labels and a default button that accepts
 * the dialog. All children are parented to the dialog and are deleted with it.
 */
#include "tool/about_dialog.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "widgets/dialog_units.h"
#include "widgets/link_label.h"

namespace {

// A dialog of the given size in dialog units, in the dialog font, not resizable.
DialogUnits set_up_dialog(QDialog& dialog, const QString& title, int width, int height) {
  // The font is set before DialogUnits is built from it, because the units scale with the font;
  // setting it later would measure the fixed size and every child's geometry against another font.
  dialog.setFont(song_font());
  dialog.setWindowTitle(title);
  // Only a title bar and a close button, so there is no minimise or maximise control; with the
  // fixed size below the dialog cannot be resized.
  dialog.setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  DialogUnits units(dialog.font());
  dialog.setFixedSize(units.size(width, height));
  return units;
}

void add_icon(QDialog& dialog, const DialogUnits& units, int x, int y) {
  auto* icon = new QLabel(&dialog);
  icon->setObjectName("128");
  // The 64-pixel icon is scaled to 32×32, matching the label's size, which is given in pixels and
  // not in dialog units.
  icon->setPixmap(tool_icon().pixmap(32, 32));
  icon->setGeometry(QRect(QPoint(units.x(x), units.y(y)), QSize(32, 32)));
}

QLabel* add_text(QDialog& dialog, const QString& text, QRect place) {
  auto* label = new QLabel(text, &dialog);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setGeometry(place);
  return label;
}

QPushButton* add_close_button(QDialog& dialog, const QString& text, const QString& id, QRect place) {
  auto* button = new QPushButton(text, &dialog);
  button->setObjectName(id);
  // As the default button it is pressed by Enter, so Enter closes the dialog through accept.
  button->setDefault(true);
  button->setGeometry(place);
  QObject::connect(button, &QPushButton::clicked, &dialog, &QDialog::accept);
  return button;
}

}  // namespace

// A rounded square in the lists' colours with a large "F" for Flash.
QIcon tool_icon() {
  QPixmap pixmap(64, 64);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0x81, 0x20, 0x81), 4));
  painter.setBrush(QColor(0x20, 0x84, 0xA4));
  // The 3-pixel inset on each side (3 + 58 + 3 = 64) keeps the outer half of the 4-pixel pen
  // inside the pixmap.
  painter.drawRoundedRect(QRectF(3, 3, 58, 58), 12, 12);
  QFont letter = hei_font();
  letter.setPixelSize(44);
  letter.setBold(true);
  painter.setFont(letter);
  painter.setPen(QColor(0xA4, 0xFF, 0xFF));
  painter.drawText(pixmap.rect(), Qt::AlignCenter, "F");
  return QIcon(pixmap);
}

ProgramAboutDialog::ProgramAboutDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("100");
  // All later positions and sizes are in the same dialog units as this 235 by 55.
  DialogUnits units = set_up_dialog(*this, "关于 sorvex", 235, 55);
  add_icon(*this, units, 11, 17);
  add_text(*this, "sorvex 1.0 版", units.rect(40, 10, 130, 10));
  add_text(*this, "Flash 影片图片与声音提取工具", units.rect(40, 25, 130, 20));
  add_close_button(*this, "确定", "1", units.rect(178, 7, 50, 14));
}

ProductAboutDialog::ProductAboutDialog(const MakerLinks& maker, QWidget* parent) : QDialog(parent) {
  setObjectName("163");
  DialogUnits units = set_up_dialog(*this, "关于LumoFLASH分离器", 220, 99);
  add_icon(*this, units, 10, 10);
  add_text(*this, "LumoFLASH分离器 V2.50", units.rect(40, 10, 170, 10));
  add_text(*this, "从 Flash 影片中取出图片和声音，另存为图片、MP3、WAV 或音频 EXE。",
           units.rect(40, 24, 170, 20));
  add_text(*this, "LumoFLASH分离器开发组 出品，欢迎提出问题和建议。",
           units.rect(40, 46, 170, 20));
  // The mail address goes through mail_link before the label gets it, while the web address is
  // used as it is.
  auto* contact = new LinkLabel("联系我", QString::fromStdString(mail_link(maker.mail)), this);
  contact->setObjectName("1016");
  contact->setGeometry(units.rect(40, 78, 40, 10));
  auto* visit = new LinkLabel("访问我", QString::fromStdString(maker.web), this);
  visit->setObjectName("1017");
  visit->setGeometry(units.rect(90, 78, 40, 10));
  add_close_button(*this, "返回", "1001", units.rect(160, 76, 50, 14));
}
