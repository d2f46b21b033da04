#include <cstdio>
#include <span>

#include "tool/headless.h"

int main(int argc, char** argv) {
  if (argc >= 2) {
    if (const HeadlessCommand* command = find_headless_command(argv[1]))
      return command->run(std::span<char*>(argv + 2, argc - 2));
  }
  std::fprintf(stderr, "sorvex: the window is not available in this build; see sorvex --help\n");
  return kExitUsage;
}
