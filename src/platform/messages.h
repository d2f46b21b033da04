#pragma once
// Message boxes. Every user-visible message of both programs goes through show_message; the
// windows install a sink that shows a real box, headless runs and tests install their own.
#include <functional>
#include <string>

enum class MessageIcon { None, Information, Warning, Error, Question };

struct MessageBoxCall {
  std::string text;
  std::string caption;
  MessageIcon icon = MessageIcon::None;
};

using MessageSink = std::function<void(const MessageBoxCall&)>;

void show_message(const std::string& text, const std::string& caption = {},
                  MessageIcon icon = MessageIcon::None);

// Replaces the sink and returns the previous one. The default sink prints to stderr.
MessageSink set_message_sink(MessageSink sink);
