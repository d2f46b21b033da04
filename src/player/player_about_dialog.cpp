/*
 * Builds the player's about box and the icon it shares with the player window. The icon is painted
 * afresh on each call, and the dialog places that icon scaled to 32 pixels, a version label and a
 * default button that accepts, using dialog units taken from its own font.
 */
#include "player/player_about_dialog.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "widgets/dialog_units.h"

// A round badge in the spectrum's blue with a note in the lyric colour.
QIcon player_icon() {
  QPixmap pixmap(64, 64);
  // The transparent fill keeps the corners outside the circle see-through; the circle's 4-pixel
  // pen spans 1 to 63, inside the 64-pixel square.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(30, 118, 255), 4));
  painter.setBrush(QColor(0, 0, 192));
  painter.drawEllipse(QRectF(3, 3, 58, 58));
  QFont note = hei_font();
  note.setPixelSize(40);
  painter.setFont(note);
  painter.setPen(QColor(255, 255, 0));
  painter.drawText(pixmap.rect(), Qt::AlignCenter, "♪");
  return QIcon(pixmap);
}

PlayerAboutDialog::PlayerAboutDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("100");
  setFont(song_font());
  setWindowTitle("关于 pelidor");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  DialogUnits units(font());
  setFixedSize(units.size(235, 55));
  auto* icon = new QLabel(this);
  icon->setPixmap(player_icon().pixmap(32, 32));
  icon->setGeometry(QRect(QPoint(units.x(11), units.y(17)), QSize(32, 32)));
  auto* version = new QLabel("pelidor 1.0 版", this);
  version->setGeometry(units.rect(40, 10, 130, 10));
  auto* ok = new QPushButton("确定", this);
  ok->setObjectName("1");
  ok->setDefault(true);
  ok->setGeometry(units.rect(178, 7, 50, 14));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}
