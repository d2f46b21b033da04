/*
 * Installs a message sink that shows each message as a modal Qt message box with an OK button.
 * Without an application object the text goes to standard error instead. Calls from other threads
 * are run on the GUI thread.
 */
#include "widgets/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include <cstdio>

#include "platform/messages.h"

namespace {

QMessageBox::Icon box_icon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

void show_box(const MessageBoxCall& call) {
  // An empty caption falls back to the application's name.
  QString caption = call.caption.empty() ? QApplication::applicationName()
                                         : QString::fromStdString(call.caption);
  QMessageBox box(box_icon(call.icon), caption, QString::fromStdString(call.text), QMessageBox::Ok,
                  QApplication::activeWindow());
  box.exec();
}

void show_box_on_ui_thread(const MessageBoxCall& call) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    std::fprintf(stderr, "%s\n", call.text.c_str());
    return;
  }
  if (QThread::currentThread() == app->thread())
    show_box(call);
  else
    QMetaObject::invokeMethod(app, [&call] { show_box(call); }, Qt::BlockingQueuedConnection);
}

}  // namespace

void install_message_box_sink() { set_message_sink(show_box_on_ui_thread); }
