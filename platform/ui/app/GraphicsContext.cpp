/*
 * Turns pending paths into recorded strokes and fills, and tracks the current context separately
 * for each thread.
 */
#include "platform/ui/app/GraphicsContext.hpp"

namespace ui {

namespace {
thread_local GraphicsContext* currentContext = nullptr;
}

GraphicsContext* GraphicsContext::current() { return currentContext; }

void GraphicsContext::strokePath() {
  for (auto& path : paths_) strokes_.push_back({std::move(path), strokeColor_, lineWidth_, dashPattern_, dashPhase_});
  paths_.clear();
}

void GraphicsContext::fillPath() {
  for (auto& path : paths_) fills_.push_back({std::move(path), fillColor_});
  paths_.clear();
}

// Remembers the context it replaces, so nested scopes must end in reverse order to restore it.
GraphicsContext::Scope::Scope(GraphicsContext& context) : previous_(currentContext) { currentContext = &context; }

GraphicsContext::Scope::~Scope() { currentContext = previous_; }

}  // namespace ui
