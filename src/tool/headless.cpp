/*
 * Holds the table of headless commands, which the dispatcher searches by name and the help text
 * lists, and the shared steps for opening a movie argument. Each command's run function gets the
 * arguments after its name and returns a HeadlessExit status. open_movie_for_command binds a
 * compression component of its own on every call, separate from any the caller holds.
 */
#include "tool/headless.h"

#include <array>
#include <cstdio>

#include "platform/paths.h"
#include "swf/compression.h"
#include "swf/open_messages.h"

namespace {

// Adapts run_headless_help to the table's function type; its arguments are ignored.
int run_help_command(std::span<char*>) { return run_headless_help(); }

// Help lists the commands in this order. --help is in the table so it can be found by name, but it
// is left out of its own listing.
constexpr std::array kCommands = {
    HeadlessCommand{"tags", "FILE", run_tags_command},
    HeadlessCommand{"info", "FILE", run_info_command},
    HeadlessCommand{"sounds", "FILE", run_sounds_command},
    HeadlessCommand{"sound", "FILE N (--wav|--mp3|--exe) OUT [--play]", run_sound_command},
    HeadlessCommand{"images", "FILE", run_images_command},
    HeadlessCommand{"image", "FILE N OUT [--format bmp|bmp8|jpg|gif|png] [--size WxH] [--quality Q]",
                    run_image_command},
    HeadlessCommand{"extract",
                    "MOVIE_OR_DIR... --out DIR [--sounds wav|mp3|none] [--images bmp|bmp8|jpg|gif|png|none] "
                    "[--jobs N] [--force]",
                    run_extract_command},
    HeadlessCommand{"--help", "", run_help_command},
};

}  // namespace

const HeadlessCommand* find_headless_command(std::string_view name) {
  // A linear scan with an exact, case-sensitive comparison; an unknown name gives nullptr.
  for (const HeadlessCommand& command : kCommands)
    if (command.name == name) return &command;
  return nullptr;
}

int run_headless_help() {
  std::printf("usage:\n  sorvex                 the window\n  sorvex FILE.swf        the window with FILE opened\n");
  // The explicit-length %.*s is used because a string_view's data need not be null-terminated.
  for (const HeadlessCommand& command : kCommands)
    if (command.name != "--help")
      std::printf("  sorvex %.*s %.*s\n", static_cast<int>(command.name.size()), command.name.data(),
                  static_cast<int>(command.usage.size()), command.usage.data());
  std::printf("exit status: 0 success, 1 usage error, 2 unreadable or invalid input, 3 output not written\n");
  return kExitOk;
}

int open_movie_for_command(const std::string& path, SwfMovie& movie) {
  CompressionComponent compression;
  // A failed binding returns status 2 without printing anything here.
  if (bind_compression_component(compression, program_directory()) != 0) return kExitBadInput;
  std::string error_text;
  int result = open_swf_movie(path, movie, compression, error_text);
  if (result == kSwfUnreadable) {
    std::fprintf(stderr, "%s\n", error_text.c_str());
    return kExitBadInput;
  }
  // A movie that reads but holds no records is refused too, with empty_open_text explaining the
  // open result.
  if (movie.tags.count() == 0) {
    std::fprintf(stderr, "%s\n", empty_open_text(path, result).c_str());
    return kExitBadInput;
  }
  return kExitOk;
}

int open_movie_argument(std::span<char*> args, std::string_view command, SwfMovie& movie) {
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: sorvex %.*s FILE\n", static_cast<int>(command.size()), command.data());
    return kExitUsage;
  }
  return open_movie_for_command(args[0], movie);
}
