#pragma once
// Opening web and mail addresses with the desktop's handler, and the texts for a failed open.
#include <QString>

#include <functional>

// Results of open_url, numbered like the shell's: above 32 means opened.
enum OpenUrlResult {
  kUrlFileNotFound = 2,       // a local file address whose file does not exist
  kUrlNoApplication = 31,     // the desktop has no handler for the address, or refused it
  kUrlOpened = 33,
};

using UrlOpener = std::function<int(const QString& address)>;

// Opens `address` through the current opener (QDesktopServices unless replaced).
int open_url(const QString& address);

// Replaces the opener (tests record the addresses instead) and returns the previous one; an
// empty opener restores the desktop's.
UrlOpener set_url_opener(UrlOpener opener);

// "Unable to open hyperlink:\n\n" and the reason for `code`.
QString hyperlink_error_text(int code);

// Opens `address`; when that fails shows hyperlink_error_text in a message box. True if opened.
bool open_link(const QString& address);
