/*
 * Routes every message to one replaceable sink, a function-local static guarded by sink_mutex; the
 * default prints "caption: text" to stderr.
 */
#include "messages.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace {

void print_to_stderr(const MessageBoxCall& call) {
  if (!call.caption.empty()) std::fprintf(stderr, "%s: ", call.caption.c_str());
  std::fprintf(stderr, "%s\n", call.text.c_str());
}

std::mutex sink_mutex;
MessageSink& current_sink() {
  static MessageSink sink = print_to_stderr;
  return sink;
}

}  // namespace

void show_message(const std::string& text, const std::string& caption, MessageIcon icon) {
  MessageSink sink;
  {
    std::lock_guard lock(sink_mutex);
    // The sink is copied under the lock and called after it is released, so a sink may itself call
    // show_message or set_message_sink without deadlock.
    sink = current_sink();
  }
  sink(MessageBoxCall{text, caption, icon});
}

MessageSink set_message_sink(MessageSink sink) {
  std::lock_guard lock(sink_mutex);
  // An empty sink restores the stderr printer, so current_sink never holds an empty function.
  return std::exchange(current_sink(), sink ? std::move(sink) : MessageSink(print_to_stderr));
}
