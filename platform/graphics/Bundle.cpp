/*
 * Answers lookups by name from what was registered in memory, then from files in the added
 * directories. Image lookup builds on data lookup, which builds on path lookup, as the URL form
 * does. One mutex guards the directories and the maps; it is not recursive, so each method
 * releases it before calling another that locks.
 */
#include "platform/graphics/Bundle.hpp"

#include "platform/foundation/FileLocations.hpp"
#include "platform/graphics/Image.hpp"
#include "platform/foundation/Immortal.hpp"
#include "platform/foundation/Slot.hpp"

namespace ui {

const std::shared_ptr<Bundle>& Bundle::main() {
  static const platform::Immortal<std::shared_ptr<Bundle>> bundle(std::make_shared<Bundle>("main"));
  return *bundle;
}

std::shared_ptr<Bundle> Bundle::withIdentifier(const std::string& identifier) {
  static platform::Slot<std::map<std::string, std::shared_ptr<Bundle>>> bundles;
  // Handled before the map, so asking for "main" gives the same object as main() and not a second
  // bundle.
  if (identifier == "main") return main();
  return bundles.with([&identifier](std::map<std::string, std::shared_ptr<Bundle>>& known) {
    // Indexing inserts a null pointer for an unknown identifier, which the next line fills.
    auto& bundle = known[identifier];
    if (!bundle) bundle = std::make_shared<Bundle>(identifier);
    return bundle;
  });
}

std::string Bundle::debugDescription() const {
  std::lock_guard lock(mutex_);
  std::string text = "Bundle " + identifier_;
  // Listed in the order in which path() searches them.
  for (auto it = directories_.rbegin(); it != directories_.rend(); ++it) text += " " + it->string();
  return text;
}

std::string Bundle::fileName(const std::string& name, const std::string& extension) {
  return extension.empty() ? name : name + "." + extension;
}

void Bundle::addDirectory(std::filesystem::path directory) {
  std::lock_guard lock(mutex_);
  directories_.push_back(std::move(directory));
}

void Bundle::registerData(const std::string& name, const std::string& extension, Bytes bytes) {
  std::lock_guard lock(mutex_);
  // Registering the same file name again replaces the earlier bytes. The key is the joined name,
  // so ("loader", "gif") and ("loader.gif", "") share one entry.
  data_[fileName(name, extension)] = std::move(bytes);
}

void Bundle::registerImage(const std::string& name, std::shared_ptr<Image> image) {
  std::lock_guard lock(mutex_);
  images_[name] = std::move(image);
}

void Bundle::registerNib(const std::string& name, NibFactory factory) {
  std::lock_guard lock(mutex_);
  nibs_[name] = std::move(factory);
}

void Bundle::removeAll() {
  std::lock_guard lock(mutex_);
  directories_.clear();
  data_.clear();
  images_.clear();
  nibs_.clear();
}

std::optional<std::filesystem::path> Bundle::path(const std::string& name, const std::string& extension) const {
  // The checks below run on the joined name, so they cover the extension too: an empty name with
  // extension "." becomes ".." and is refused.
  const std::string file = fileName(name, extension);
  // Resource names never leave their directory.
  if (file.empty() || file.find('/') != std::string::npos || file == "." || file == "..") return std::nullopt;
  std::lock_guard lock(mutex_);
  for (auto it = directories_.rbegin(); it != directories_.rend(); ++it) {
    std::error_code error;
    auto candidate = *it / file;
    // With the error argument, a missing or unreadable candidate does not throw; the search moves
    // on to the next directory.
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return std::nullopt;
}

std::optional<platform::URL> Bundle::url(const std::string& name, const std::string& extension) const {
  auto file = path(name, extension);
  return file ? fileURL(*file) : std::nullopt;
}

std::optional<Bundle::Bytes> Bundle::data(const std::string& name, const std::string& extension) const {
  {
    // The lock ends with this block because path() takes the same mutex.
    std::lock_guard lock(mutex_);
    auto found = data_.find(fileName(name, extension));
    if (found != data_.end()) return found->second;
  }
  auto file = path(name, extension);
  if (!file) return std::nullopt;
  auto text = platform::readWholeFile(*file);
  if (!text) return std::nullopt;
  return Bytes(text->begin(), text->end());
}

std::shared_ptr<Image> Bundle::image(const std::string& name) const {
  {
    std::lock_guard lock(mutex_);
    auto found = images_.find(name);
    if (found != images_.end()) return found->second;
  }
  // The empty extension comes last and takes the name as given, so "icon.png" is found after
  // "icon.png.png" and the others fail. Bytes that do not decode let the search go on. The result
  // is not kept in images_, so a later call decodes again.
  for (const char* extension : {"png", "jpg", "jpeg", "gif", ""}) {
    if (auto bytes = data(name, extension)) {
      if (auto image = Image::fromData(*bytes)) {
        // Rebuilt around the decoded bitmap so that the image records the asset name it came from.
        return Image::fromBitmap(*image->bitmap(), image->scale(), image->orientation(), image->typeIdentifier(),
                                 {Image::Provenance::Kind::namedAsset, name});
      }
    }
  }
  return nullptr;
}

std::vector<std::shared_ptr<Object>> Bundle::loadNib(const std::string& name) const {
  NibFactory factory;
  {
    std::lock_guard lock(mutex_);
    auto found = nibs_.find(name);
    if (found == nibs_.end()) return {};
    // Copied so that the factory runs without the lock: it may use this bundle itself, and a
    // concurrent removeAll() cannot destroy it while it runs.
    factory = found->second;
  }
  return factory();
}

std::optional<platform::URL> fileURL(const std::filesystem::path& path) {
  auto url = platform::URL::parse("file:///");
  if (!url || !path.is_absolute()) return std::nullopt;
  for (const auto& part : path.relative_path()) url = url->appendingPathComponent(part.string());
  return url;
}

}  // namespace ui
