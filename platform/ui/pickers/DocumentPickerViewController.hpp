#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/URL.hpp"
#include "platform/graphics/UTType.hpp"
#include "platform/ui/app/WeakDelegate.hpp"
#include "platform/ui/screens/ViewController.hpp"

namespace ui {

class DocumentPickerViewController;

class DocumentPickerDelegate {
public:
  virtual ~DocumentPickerDelegate() = default;
  virtual void didPickDocuments(DocumentPickerViewController&, const std::vector<platform::URL>&) {}
  virtual void wasCancelled(DocumentPickerViewController&) {}
};

// The system file picker. Picked files are real: as copies they land in a
// fresh inbox directory under the temporary directory, as the platform does.
class DocumentPickerViewController : public ViewController, public WeakDelegate<DocumentPickerDelegate> {
public:
  DocumentPickerViewController(std::vector<UTType> contentTypes, bool asCopy)
      : contentTypes_(std::move(contentTypes)), asCopy_(asCopy) {}
  static std::shared_ptr<DocumentPickerViewController> make(std::vector<UTType> contentTypes, bool asCopy) {
    return std::make_shared<DocumentPickerViewController>(std::move(contentTypes), asCopy);
  }
  std::string typeName() const override { return "DocumentPickerViewController"; }

  const std::vector<UTType>& contentTypes() const { return contentTypes_; }
  bool opensAsCopy() const { return asCopy_; }
  bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
  void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }

  // The user picks these files (only the first without multiple selection).
  // Answers the URLs handed to the delegate; files that cannot be copied are
  // left out.
  std::vector<platform::URL> simulatePick(const std::vector<std::filesystem::path>& files);
  void simulateCancel() {
    if (auto listener = delegate()) listener->wasCancelled(*this);
  }

private:
  std::vector<UTType> contentTypes_;
  bool asCopy_;
  bool allowsMultipleSelection_ = false;
};

}  // namespace ui
