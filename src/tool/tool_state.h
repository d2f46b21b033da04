#pragma once
// The tool's process-wide records; one instance lives in the application object for the whole
// run, and the window and its pages work on it.
#include <functional>

#include "swf/compression.h"
#include "swf/reader.h"

struct ToolState {
  CompressionComponent compression;  // bound once at start-up
  SwfMovie movie;                    // the open movie
  bool movie_opened = false;         // a movie with records was opened since start-up

  // Stops the running conversion job, if any, and waits until it has stopped; Exit and closing
  // the window call it. The audio page sets it; it must do nothing when no job runs.
  std::function<void()> stop_running_job;
};
