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
// fresh inbox directory under the temporary directory, as the platform does,
// which lasts while the delegate is told of them: a delegate that keeps a
// file reads or moves it then. Only files of the content types are offered.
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
  // Answers the URLs handed to the delegate (copies are gone by then); files
  // the picker does not offer and files that cannot be copied are left out.
  std::vector<platform::URL> simulatePick(const std::vector<std::filesystem::path>& files);
  // Whether the picker offers the file: its type, by its extension, is one
  // of the content types.
  bool offers(const std::filesystem::path& file) const;
  void simulateCancel() {
    if (auto listener = delegate()) listener->wasCancelled(*this);
  }

private:
  std::vector<UTType> contentTypes_;
  bool asCopy_;
  bool allowsMultipleSelection_ = false;
};

}  // namespace ui
