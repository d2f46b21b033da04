#pragma once
// A hyperlink label: underlined text with the hand cursor that opens its target when clicked.
// A label without a target is hidden.
#include <QLabel>

class LinkLabel : public QLabel {
  Q_OBJECT
 public:
  LinkLabel(const QString& text, const QString& target, QWidget* parent);

  QString target() const { return target_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString target_;
};
