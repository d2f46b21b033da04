#pragma once
// File dialogs. Filters are written the classic way, "SWF File (*.SWF)|*.SWF|All files (*.*)|*.*||":
// pairs of a label and its patterns, ended by an empty label. They match names whatever their
// case, so movie.swf shows under *.SWF.
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

struct OpenFileRequest {
  QString title;
  QString filter;  // the classic form above
  QString directory;  // where the dialog starts; empty leaves it to the dialog
};

// Returns the chosen path, or an empty string when the user cancels.
using OpenFileChooser = std::function<QString(QWidget* parent, const OpenFileRequest& request)>;

QString choose_open_file(QWidget* parent, const OpenFileRequest& request);

// Replaces the dialog (tests answer for the user) and returns the previous chooser; an empty
// chooser restores the real dialog.
OpenFileChooser set_open_file_chooser(OpenFileChooser chooser);

struct SaveFileRequest {
  QString title;
  QString filter;        // the classic form above
  QString default_name;    // the name the dialog starts with
  QString default_suffix;  // added to a name typed without one, e.g. "WAV"
};

// Returns the chosen path, or an empty string when the user cancels. An existing file is
// chosen without asking whether to replace it.
using SaveFileChooser = std::function<QString(QWidget* parent, const SaveFileRequest& request)>;

QString choose_save_file(QWidget* parent, const SaveFileRequest& request);

// Replaces the save dialog as set_open_file_chooser replaces the open dialog.
SaveFileChooser set_save_file_chooser(SaveFileChooser chooser);

// The classic filter as Qt name filters: each label followed by its patterns, made
// case-insensitive ("*.SWF" becomes "*.[sS][wW][fF]"; "*.*" becomes "*").
QStringList qt_name_filters(const QString& classic_filter);
