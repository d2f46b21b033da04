/*
 * Shows a help page in its own top-level window. Link clicks are handled here rather than by the
 * browser: local targets load in place and other addresses go to open_link.
 */
#include "tool/help_window.h"

#include <QFile>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "tool/about_dialog.h"
#include "widgets/dialog_units.h"
#include "widgets/open_url.h"

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("help");
  setWindowTitle("LumoFLASH分离器 帮助");
  setWindowIcon(tool_icon());
  setFont(song_font(10));
  browser_ = new QTextBrowser(this);
  // With this off, every click reaches follow_link instead of being followed by the browser.
  browser_->setOpenLinks(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  resize(640, 560);
  connect(browser_, &QTextBrowser::anchorClicked, this, &HelpWindow::follow_link);
}

void HelpWindow::show_page(const std::filesystem::path& file) {
  browser_->setSource(QUrl::fromLocalFile(QFile::decodeName(file.c_str())));
  show();
  raise();
  activateWindow();
}

void HelpWindow::follow_link(const QUrl& url) {
  // Relative links resolve against the current page, so "faq.html" opens beside the help file.
  QUrl target = browser_->source().resolved(url);
  if (target.isLocalFile()) browser_->setSource(target);
  else open_link(target.toString());
}
