#pragma once
// The headless sub-commands of sorvex: the same code as the pages, without a display.
// Exit status: 0 success, 1 usage error, 2 unreadable or invalid input, 3 output not written.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "swf/reader.h"

enum HeadlessExit { kExitOk = 0, kExitUsage = 1, kExitBadInput = 2, kExitWriteFailed = 3 };

struct HeadlessCommand {
  std::string_view name;
  std::string_view usage;  // the arguments after the name
  int (*run)(std::span<char*> args);  // args after the name
};

// The command named by argv[1], or nullptr.
const HeadlessCommand* find_headless_command(std::string_view name);
int run_headless_help();

// Binds the compression component from the program's directory and opens `path` into `movie`.
// On failure prints why on stderr and returns the exit status; kExitOk when the movie holds
// records.
int open_movie_for_command(const std::string& path, SwfMovie& movie);

// For the commands that take one movie and nothing else: the usage line when `args` is not
// exactly one path, otherwise open_movie_for_command.
int open_movie_argument(std::span<char*> args, std::string_view command, SwfMovie& movie);

int run_tags_command(std::span<char*> args);
int run_info_command(std::span<char*> args);
int run_sounds_command(std::span<char*> args);
int run_sound_command(std::span<char*> args);
int run_images_command(std::span<char*> args);
int run_image_command(std::span<char*> args);
int run_extract_command(std::span<char*> args);

// The export mode a format name gives ("bmp", "bmp8", "jpg", ...), as `sorvex image` reads it.
std::optional<int> image_export_mode(std::string name);
