#pragma once
// The player's about box (dialog 100) and its icon.
#include <QDialog>
#include <QIcon>

QIcon player_icon();

class PlayerAboutDialog : public QDialog {
  Q_OBJECT
 public:
  explicit PlayerAboutDialog(QWidget* parent);
};
