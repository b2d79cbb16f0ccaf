/*
 * Models a photo picker whose choices come from code. The configuration is fixed at construction,
 * and simulatePick passes a list of results, together with the picker itself, to the delegate. The
 * picker neither stores the results nor closes itself.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/app/WeakDelegate.hpp"
#include "platform/ui/pickers/ItemProvider.hpp"
#include "platform/ui/screens/ViewController.hpp"

namespace ui {

class PhotoPickerViewController;

enum class PhotoPickerFilter { images, videos, livePhotos };

struct PhotoPickerConfiguration {
  std::optional<PhotoPickerFilter> filter;
  int selectionLimit = 1;  // 0 means no limit
  // Compares both the filter and the limit, so two default-made configurations are equal.
  bool operator==(const PhotoPickerConfiguration&) const = default;
};

struct PhotoPickerResult {
  std::shared_ptr<ItemProvider> itemProvider;
  std::optional<std::string> assetIdentifier;
};

class PhotoPickerViewControllerDelegate {
public:
  virtual ~PhotoPickerViewControllerDelegate() = default;
  // No results means the user cancelled.
  virtual void didFinishPicking(PhotoPickerViewController&, const std::vector<PhotoPickerResult>&) = 0;
};

// The photo-library picker; the user's picks are scripted.
class PhotoPickerViewController : public ViewController, public WeakDelegate<PhotoPickerViewControllerDelegate> {
public:
  // The picker keeps its own copy, so later changes to the caller's configuration do not reach it.
  explicit PhotoPickerViewController(PhotoPickerConfiguration configuration) : configuration_(configuration) {}
  static std::shared_ptr<PhotoPickerViewController> make(PhotoPickerConfiguration configuration) {
    return std::make_shared<PhotoPickerViewController>(configuration);
  }
  std::string typeName() const override { return "PhotoPickerViewController"; }

  const PhotoPickerConfiguration& configuration() const { return configuration_; }

  // The user picks; the delegate decides about dismissing.
  void simulatePick(const std::vector<PhotoPickerResult>& results) {
    // The delegate is fetched once and held in listener, so the object tested is the one called.
    // With no delegate set, the pick is dropped.
    if (auto listener = delegate()) listener->didFinishPicking(*this, results);
  }

private:
  PhotoPickerConfiguration configuration_;
};

}  // namespace ui
