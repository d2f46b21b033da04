/*
 * Swaps in a message sink that appends each shown message box to a mutex-guarded list, and puts
 * back the previous sink on destruction. texts and calls copy the list under the same lock, so
 * messages can be read while other threads are still adding them.
 */
#pragma once
// Records the message boxes shown while it lives, instead of showing them.
#include <mutex>
#include <string>
#include <vector>

#include "platform/messages.h"

class MessageRecorder {
 public:
  MessageRecorder() {
    previous_ = set_message_sink([this](const MessageBoxCall& call) {
      std::lock_guard lock(mutex_);
      calls_.push_back(call);
    });
  }
  ~MessageRecorder() { set_message_sink(previous_); }
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;

  std::vector<std::string> texts() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const MessageBoxCall& call : calls_) out.push_back(call.text);
    return out;
  }
  std::vector<MessageBoxCall> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  MessageSink previous_;
  mutable std::mutex mutex_;
  std::vector<MessageBoxCall> calls_;
};
