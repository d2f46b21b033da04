#include <span>

#include "tool/application.h"
#include "tool/headless.h"

// A sub-command runs headless, without starting Qt; anything else starts the window.
int main(int argc, char** argv) {
  if (argc >= 2) {
    if (const HeadlessCommand* command = find_headless_command(argv[1]))
      return command->run(std::span<char*>(argv + 2, argc - 2));
  }
  return run_tool_application(argc, argv);
}
