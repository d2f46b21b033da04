/*
 * Opens addresses through a replaceable opener that defaults to QDesktopServices and reports
 * shell-style codes. open_link turns any code of 32 or below into a warning message.
 */
#include "widgets/open_url.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <utility>

#include "platform/messages.h"

namespace {

int open_with_desktop(const QString& address) {
  // fromUserInput accepts bare addresses and local paths. A local file that does not exist is
  // reported before the desktop is asked to open it.
  QUrl url = QUrl::fromUserInput(address);
  if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) return kUrlFileNotFound;
  return QDesktopServices::openUrl(url) ? kUrlOpened : kUrlNoApplication;
}

UrlOpener& current_opener() {
  static UrlOpener opener = open_with_desktop;
  return opener;
}

}  // namespace

int open_url(const QString& address) { return current_opener()(address); }

UrlOpener set_url_opener(UrlOpener opener) {
  // An empty opener restores open_with_desktop, so open_url never calls an empty function.
  return std::exchange(current_opener(), opener ? std::move(opener) : UrlOpener(open_with_desktop));
}

QString hyperlink_error_text(int code) {
  QString reason;
  switch (code) {
    case kUrlFileNotFound: reason = "The specified file was not found."; break;
    case kUrlNoApplication:
      reason = "There is no application associated\nwith the given filename extension.";
      break;
    // Any other code shows its number; 5 gives "Unknown Error (5) occurred.".
    default: reason = QString("Unknown Error (%1) occurred.").arg(code); break;
  }
  return "Unable to open hyperlink:\n\n" + reason;
}

bool open_link(const QString& address) {
  int result = open_url(address);
  // kUrlOpened (33) passes this test, while kUrlFileNotFound (2) and kUrlNoApplication (31) lead
  // to the warning.
  if (result > 32) return true;
  show_message(hyperlink_error_text(result).toStdString(), {}, MessageIcon::Warning);
  return false;
}
