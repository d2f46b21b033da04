#pragma once
// A push button with an image, a hint shown as its tooltip and, for link buttons, a target
// address opened when it is clicked.
#include <QPushButton>
#include <QStyle>

class ImageButton : public QPushButton {
  Q_OBJECT
 public:
  ImageButton(const QIcon& image, const QString& text, const QString& hint, QWidget* parent);

  // Makes the button a link: a click opens `address`. An empty address hides the button.
  void set_link_target(const QString& address);
  QString link_target() const { return link_target_; }

 private:
  void open_link_target();

  QString link_target_;
};

// The desktop theme's icon `name`, or Qt's standard pixmap when the theme has none.
QIcon theme_icon(const char* name, QStyle::StandardPixmap fallback);
