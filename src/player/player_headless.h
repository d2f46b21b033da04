#pragma once
// The player's headless commands, for scripts and tests:
//   pelidor --check FILE           the header fields of a valid audio EXE, or the loader's
//                                  failure code and its text
//   pelidor --decode FILE OUT.wav  the audio as the playback engine decodes it, as a WAV file
//   pelidor --play FILE [--tempo F] [--balance B] [--volume V] [--start S]
//                                  plays the payload on the sound device through the playback
//                                  engine, the progress on a terminal; Ctrl-C stops it
//   pelidor --render FILE OUT.wav [--tempo F] [--balance B] [--volume V]
//                                  the same engine into a WAV file instead of the device, as
//                                  fast as it runs
// F is a tempo factor (the speed slider goes to trunc(rate x (1 + log2 F)) within its range),
// B and V are the balance and volume slider positions.
// Exit status: 0 success, 1 usage error, 2 invalid input, 3 output not written.
#include <span>

enum PlayerExit { kPlayerExitOk = 0, kPlayerExitUsage = 1, kPlayerExitBadInput = 2, kPlayerExitWriteFailed = 3 };

int run_check_command(std::span<char*> args);
int run_decode_command(std::span<char*> args);
int run_play_command(std::span<char*> args);
int run_render_command(std::span<char*> args);
