#pragma once
// The help window: the help page shown in a text browser. Links to other pages of the help stay in
// the window; web and mail addresses open in the desktop's programs.
#include <QWidget>

#include <filesystem>

class QTextBrowser;

class HelpWindow : public QWidget {
  Q_OBJECT
 public:
  explicit HelpWindow(QWidget* parent);

  void show_page(const std::filesystem::path& file);
  QTextBrowser* browser() const { return browser_; }

 private:
  void follow_link(const QUrl& url);

  QTextBrowser* browser_;
};
