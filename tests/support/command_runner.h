#pragma once
// Runs a shell command as a user runs it and keeps what it printed on each stream.
#include <string>

struct CommandResult {
  int status = -1;  // the exit status; -1 when a signal ended the command
  std::string out;
  std::string err;
};

CommandResult run_command(const std::string& command);
