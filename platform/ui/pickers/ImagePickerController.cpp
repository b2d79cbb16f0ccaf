/*
 * Keeps process-wide overrides for which image sources exist; a source without an entry falls back
 * to its default.
 */
#include "platform/ui/pickers/ImagePickerController.hpp"

#include <map>
#include <mutex>

namespace ui {

namespace {

// Guards availability, which the static methods below share.
std::mutex mutex;
std::map<ImagePickerSourceType, bool> availability;

bool defaultAvailability(ImagePickerSourceType type) { return type != ImagePickerSourceType::camera; }

}  // namespace

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType type) {
  std::lock_guard lock(mutex);
  auto found = availability.find(type);
  return found == availability.end() ? defaultAvailability(type) : found->second;
}

void ImagePickerController::setSourceTypeAvailable(ImagePickerSourceType type, bool available) {
  std::lock_guard lock(mutex);
  availability[type] = available;
}

void ImagePickerController::resetAvailability() {
  std::lock_guard lock(mutex);
  // With no entries left, each lookup falls back to defaultAvailability() again.
  availability.clear();
}

}  // namespace ui
