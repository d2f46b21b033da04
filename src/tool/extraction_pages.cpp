#include "tool/extraction_pages.h"

#include <QPointer>
#include <QWidget>

#include "audio/audio_page.h"

#include "tool/tool_state.h"

// The image page is still empty: replace its body with the page's own constructor.

QWidget* create_image_page(ToolState&, QWidget* parent) {
  auto* page = new QWidget(parent);
  page->setObjectName("131");
  return page;
}

QWidget* create_audio_page(ToolState& state, QWidget* parent) {
  auto* page = new AudioPage(state.movie, parent);
  state.stop_running_job = [page = QPointer<AudioPage>(page)] {
    if (page) page->stop_job();
  };
  return page;
}
