/*
 * Keeps both directions of the sublayer tree in step and maintains the keyed animations.
 */
#include "platform/ui/app/Layer.hpp"

#include <algorithm>

namespace ui {

void Layer::addSublayer(const std::shared_ptr<Layer>& layer) {
  if (!layer || layer.get() == this) return;
  // Detaching first keeps the layer under one parent; adding it again to the same parent moves it
  // to the end.
  layer->removeFromSuperlayer();
  sublayers_.push_back(layer);
  layer->superlayer_ = this;
}

void Layer::removeFromSuperlayer() {
  Layer* parent = superlayer_.get();
  // Cleared before the erase, because the parent's list may hold the last reference and erasing it
  // would destroy this layer.
  superlayer_ = nullptr;
  if (!parent) return;
  std::erase_if(parent->sublayers_, [this](const auto& layer) { return layer.get() == this; });
}

void Layer::addAnimation(LayerAnimation animation, std::string key) {
  // Keeps each key unique and marks the replaced animation's transaction as interrupted.
  removeAnimation(key);
  animations_.emplace_back(std::move(key), std::move(animation));
}

void Layer::removeAnimation(const std::string& key) {
  std::erase_if(animations_, [&](auto& entry) {
    if (entry.first != key) return false;
    if (entry.second.transaction) entry.second.transaction->interrupted = true;
    return true;
  });
}

void Layer::removeAllAnimations() {
  for (auto& entry : animations_)
    if (entry.second.transaction) entry.second.transaction->interrupted = true;
  animations_.clear();
}

const LayerAnimation* Layer::animation(const std::string& key) const {
  for (const auto& entry : animations_)
    if (entry.first == key) return &entry.second;
  return nullptr;
}

std::vector<std::string> Layer::animationKeys() const {
  std::vector<std::string> keys;
  for (const auto& entry : animations_) keys.push_back(entry.first);
  return keys;
}

}  // namespace ui
