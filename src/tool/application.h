#pragma once
// The tool's application: the process-wide records, message boxes and the main window.
#include <filesystem>
#include <memory>

#include "tool/main_window.h"
#include "tool/tool_state.h"

// Binds the compression component from `component_directory` into `state`, then makes the main
// window. When the binding fails its message has been shown and the result is null: the program
// ends.
std::unique_ptr<MainWindow> start_main_window(ToolState& state,
                                              const std::filesystem::path& component_directory,
                                              MainWindowOptions options);

// Runs the window until it closes: `sorvex` alone, or `sorvex FILE.swf` with FILE opened on the
// first tab. Returns the exit status.
int run_tool_application(int argc, char** argv);
