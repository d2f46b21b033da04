/*
 * Makes the two extraction pages and lets the shared state stop the audio page's running job.
 */
#include "tool/extraction_pages.h"

#include <QPointer>
#include <QWidget>

#include "audio/audio_page.h"
#include "image/image_page.h"
#include "tool/tool_state.h"

QWidget* create_image_page(ToolState& state, QWidget* parent) {
  return new ImagePage(state.movie, state.compression, parent);
}

QWidget* create_audio_page(ToolState& state, QWidget* parent) {
  auto* page = new AudioPage(state.movie, parent);
  // The QPointer becomes null when the page is deleted, so a later stop_running_job call does
  // nothing.
  state.stop_running_job = [page = QPointer<AudioPage>(page)] {
    if (page) page->stop_job();
  };
  return page;
}
