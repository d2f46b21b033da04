#pragma once
// The two about boxes: the program's (dialog 100, from the window's menu) and the product's
// (dialog 163, from the About button, with links to the maker).
#include <QDialog>
#include <QIcon>

#include "tool/maker_links.h"

// The program's icon (the window's and the about boxes').
QIcon tool_icon();

class ProgramAboutDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ProgramAboutDialog(QWidget* parent);
};

class ProductAboutDialog : public QDialog {
  Q_OBJECT
 public:
  ProductAboutDialog(const MakerLinks& maker, QWidget* parent);
};
