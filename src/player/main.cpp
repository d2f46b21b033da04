// pelidor, the player: an audio EXE is this program with a payload appended to its file.
#include <span>
#include <string_view>

#include "player/player_headless.h"
#include "player/player_window.h"

int main(int argc, char** argv) {
  std::span<char*> args(argv + 1, argc - 1);
  if (!args.empty() && std::string_view(args[0]) == "--check") return run_check_command(args.subspan(1));
  if (!args.empty() && std::string_view(args[0]) == "--decode") return run_decode_command(args.subspan(1));
  if (!args.empty() && std::string_view(args[0]) == "--play") return run_play_command(args.subspan(1));
  if (!args.empty() && std::string_view(args[0]) == "--render") return run_render_command(args.subspan(1));
  return run_player_window(argc, argv);
}
