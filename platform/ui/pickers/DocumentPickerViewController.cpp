/*
 * Acts out a user's pick: each file is filtered by content type, copied into a temporary inbox if
 * asked, and turned into a URL. The delegate gets all URLs in one call, even when there are none,
 * and the inbox is removed right after.
 */
#include "platform/ui/pickers/DocumentPickerViewController.hpp"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "platform/graphics/Bundle.hpp"

namespace ui {

namespace {

std::optional<std::filesystem::path> makeInbox() {
  std::error_code error;
  auto base = std::filesystem::temp_directory_path(error);
  if (error) return std::nullopt;
  std::string pattern = (base / "talvik-Inbox-XXXXXX").string();
  // mkdtemp fills in the six X's in place, so pattern then holds the real directory name.
  if (!::mkdtemp(pattern.data())) return std::nullopt;
  return std::filesystem::path(pattern);
}

}  // namespace

bool DocumentPickerViewController::offers(const std::filesystem::path& file) const {
  auto extension = file.extension().string();
  // extension() keeps the dot, so ".pdf" becomes "pdf" for the type lookup.
  if (!extension.empty()) extension.erase(0, 1);
  const auto type = UTType::forFileExtension(extension);
  return std::any_of(contentTypes_.begin(), contentTypes_.end(),
                     [&type](const UTType& offered) { return type.conformsTo(offered); });
}

std::vector<platform::URL> DocumentPickerViewController::simulatePick(const std::vector<std::filesystem::path>& files) {
  std::vector<platform::URL> urls;
  std::optional<std::filesystem::path> inbox;
  for (const auto& file : files) {
    if (!offers(file)) continue;
    std::filesystem::path picked = std::filesystem::absolute(file);
    if (asCopy_) {
      if (!inbox) inbox = makeInbox();
      // Without an inbox nothing can be copied, so the delegate hears of an empty list.
      if (!inbox) break;
      std::error_code error;
      auto copy = *inbox / file.filename();
      std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing, error);
      if (error) continue;
      picked = copy;
    }
    if (auto url = fileURL(picked)) urls.push_back(*url);
    // Skipped files never get here, so in single mode a refused first file gives way to the next.
    if (!allowsMultipleSelection_) break;
  }
  if (auto listener = delegate()) listener->didPickDocuments(*this, urls);
  if (inbox) {
    std::error_code error;
    std::filesystem::remove_all(*inbox, error);
  }
  return urls;
}

}  // namespace ui
