#pragma once
// Where the image page (131, tab "图片提取") and the audio page (132, tab "音频提取") plug into the
// main window: each function makes its page as a child of `parent`. A page may keep references to
// `state`, which outlives the window; the audio page also sets state.stop_running_job.
class QWidget;
struct ToolState;

QWidget* create_image_page(ToolState& state, QWidget* parent);
QWidget* create_audio_page(ToolState& state, QWidget* parent);
