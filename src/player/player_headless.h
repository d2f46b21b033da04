#pragma once
// The player's headless commands, for scripts and tests:
//   pelidor --check FILE           the header fields of a valid audio EXE, or the loader's
//                                  failure code and its text
//   pelidor --decode FILE OUT.wav  the audio as the playback engine decodes it, as a WAV file
// Exit status: 0 success, 1 usage error, 2 invalid input, 3 output not written.
#include <span>

enum PlayerExit { kPlayerExitOk = 0, kPlayerExitUsage = 1, kPlayerExitBadInput = 2, kPlayerExitWriteFailed = 3 };

int run_check_command(std::span<char*> args);
int run_decode_command(std::span<char*> args);
