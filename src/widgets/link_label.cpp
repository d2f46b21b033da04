/*
 * Draws a label as an underlined link in the palette's link colour. It opens its target through
 * open_link on a left click or on Return, Enter or Space, and TabFocus lets the keyboard reach it.
 */
#include "widgets/link_label.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "widgets/open_url.h"

LinkLabel::LinkLabel(const QString& text, const QString& target, QWidget* parent)
    : QLabel(text, parent), target_(target) {
  QFont underlined = font();
  underlined.setUnderline(true);
  setFont(underlined);
  setForegroundRole(QPalette::Link);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setToolTip(target);
  setVisible(!target.isEmpty());
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  // Opens only when the left button is released inside the label, so a press dragged off the label
  // opens nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    open_link(target_);
  QLabel::mouseReleaseEvent(event);
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
  // These three keys are consumed here, and all other keys go on to QLabel.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
    open_link(target_);
  else
    QLabel::keyPressEvent(event);
}
