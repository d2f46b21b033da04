/*
 * A tooltip-carrying image button that, once given a link target, opens it through open_link when
 * clicked.
 */
#include "widgets/image_button.h"

#include <QApplication>

#include "widgets/open_url.h"

ImageButton::ImageButton(const QIcon& image, const QString& text, const QString& hint,
                         QWidget* parent)
    : QPushButton(image, text, parent) {
  setToolTip(hint);
  setIconSize(QSize(20, 20));
  connect(this, &QPushButton::clicked, this, &ImageButton::open_link_target);
}

void ImageButton::set_link_target(const QString& address) {
  link_target_ = address;
  setCursor(Qt::PointingHandCursor);
  // An empty address hides the button, and open_link_target also ignores an empty target, so an
  // empty address is never opened.
  setVisible(!address.isEmpty());
}

void ImageButton::open_link_target() {
  if (!link_target_.isEmpty()) open_link(link_target_);
}

QIcon theme_icon(const char* name, QStyle::StandardPixmap fallback) {
  return QIcon::fromTheme(name, QApplication::style()->standardIcon(fallback));
}
