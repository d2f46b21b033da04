#pragma once
// Keeps the wait cursor up while it lives: around work the user waits for (opening a large
// movie, decoding or saving a large picture).
#include <QGuiApplication>

struct WaitCursor {
  WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};
