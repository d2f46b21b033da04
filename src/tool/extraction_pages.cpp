#include "tool/extraction_pages.h"

#include <QWidget>

#include "tool/tool_state.h"

// Both pages are still empty: replace each body with the page's own constructor.

QWidget* create_image_page(ToolState&, QWidget* parent) {
  auto* page = new QWidget(parent);
  page->setObjectName("131");
  return page;
}

QWidget* create_audio_page(ToolState&, QWidget* parent) {
  auto* page = new QWidget(parent);
  page->setObjectName("132");
  return page;
}
