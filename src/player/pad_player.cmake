# cmake -DFILE=... -DSIZE=... -P pad_player.cmake
# Pads the stripped player file with zero bytes to exactly SIZE bytes; fails when it is larger.
file(SIZE "${FILE}" actual)
if(actual GREATER SIZE)
  message(FATAL_ERROR "pelidor is ${actual} bytes after stripping, more than the ${SIZE} bytes "
                      "behind which audio EXE payloads start: make the player smaller")
endif()
execute_process(COMMAND truncate --size=${SIZE} "${FILE}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not pad ${FILE} to ${SIZE} bytes")
endif()
