/*
 * Sends open and save requests through replaceable chooser functions and turns the classic
 * pipe-separated filter into Qt name filters for both. Each chooser is a function-local static
 * that starts as the real Qt dialog and is created on first use. The set_ functions swap in a
 * replacement and return the previous chooser. An empty replacement puts the real dialog back.
 */
#include "widgets/file_dialog.h"

#include <QFileDialog>

#include <utility>

namespace {

// Letters that have two distinct cases become a bracket pair, so "*.SWF" gives "*.[sS][wW][fF]".
// Digits, dots, wildcards and caseless letters are copied unchanged.
QString case_insensitive_pattern(const QString& pattern) {
  if (pattern == "*.*") return "*";
  QString result;
  for (QChar c : pattern) {
    if (c.isLetter() && c.toLower() != c.toUpper())
      result += QString("[%1%2]").arg(c.toLower()).arg(c.toUpper());
    else
      result += c;
  }
  return result;
}

QString show_open_dialog(QWidget* parent, const OpenFileRequest& request) {
  return QFileDialog::getOpenFileName(parent, request.title, request.directory,
                                      qt_name_filters(request.filter).join(";;"), nullptr,
                                      QFileDialog::HideNameFilterDetails);
}

OpenFileChooser& current_chooser() {
  static OpenFileChooser chooser = show_open_dialog;
  return chooser;
}

QString show_save_dialog(QWidget* parent, const SaveFileRequest& request) {
  QFileDialog dialog(parent, request.title);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // DontConfirmOverwrite returns an existing file without the dialog asking whether to replace it.
  dialog.setOptions(QFileDialog::HideNameFilterDetails | QFileDialog::DontConfirmOverwrite);
  dialog.setNameFilters(qt_name_filters(request.filter));
  dialog.setDefaultSuffix(request.default_suffix);
  dialog.selectFile(request.default_name);
  // A cancelled dialog, or one accepted with no file, yields an empty string.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

SaveFileChooser& current_save_chooser() {
  static SaveFileChooser chooser = show_save_dialog;
  return chooser;
}

}  // namespace

QString choose_open_file(QWidget* parent, const OpenFileRequest& request) {
  return current_chooser()(parent, request);
}

OpenFileChooser set_open_file_chooser(OpenFileChooser chooser) {
  // An empty function is replaced by show_open_dialog, because calling an empty std::function
  // would throw bad_function_call.
  return std::exchange(current_chooser(),
                       chooser ? std::move(chooser) : OpenFileChooser(show_open_dialog));
}

QString choose_save_file(QWidget* parent, const SaveFileRequest& request) {
  return current_save_chooser()(parent, request);
}

SaveFileChooser set_save_file_chooser(SaveFileChooser chooser) {
  return std::exchange(current_save_chooser(),
                       chooser ? std::move(chooser) : SaveFileChooser(show_save_dialog));
}

// The label keeps its own text; the patterns in the last parentheses are what Qt matches (and
// what HideNameFilterDetails keeps out of sight).
QStringList qt_name_filters(const QString& classic_filter) {
  QStringList parts = classic_filter.split('|');
  QStringList filters;
  // Walks label/pattern pairs two at a time and stops at the first empty label, so the trailing
  // "||" ends the list. "SWF File (*.SWF)|*.SWF|All files (*.*)|*.*||" yields two filters, and a
  // final label with no pattern part after it is dropped.
  for (qsizetype i = 0; i + 1 < parts.size() && !parts[i].isEmpty(); i += 2) {
    QStringList patterns;
    // Patterns are split on ';' and trimmed, so "*.JPG; *.JPEG" gives two patterns joined by a
    // space.
    for (const QString& pattern : parts[i + 1].split(';', Qt::SkipEmptyParts))
      patterns << case_insensitive_pattern(pattern.trimmed());
    filters << QString("%1 (%2)").arg(parts[i], patterns.join(' '));
  }
  return filters;
}
