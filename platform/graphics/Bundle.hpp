#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/URL.hpp"
#include "platform/graphics/Object.hpp"

namespace ui {

class Image;

// A registry of named resources: files of directories added to it, bytes
// and images registered in memory, and factories for interface files (which
// give their top-level objects). A name with an extension may be asked for
// with the extension apart ("loader", "gif") or as a whole ("loader.gif", "").
class Bundle : public Object {
public:
  using Bytes = std::vector<std::uint8_t>;
  using NibFactory = std::function<std::vector<std::shared_ptr<Object>>()>;

  explicit Bundle(std::string identifier) : identifier_(std::move(identifier)) {}
  // The application's bundle.
  static const std::shared_ptr<Bundle>& main();
  // One bundle per identifier, made on first use (the library's resources, say).
  static std::shared_ptr<Bundle> withIdentifier(const std::string& identifier);

  const std::string& identifier() const { return identifier_; }
  std::string debugDescription() const;

  // Files are looked up in the directories, later ones first.
  void addDirectory(std::filesystem::path directory);
  void registerData(const std::string& name, const std::string& extension, Bytes bytes);
  void registerImage(const std::string& name, std::shared_ptr<Image> image);
  void registerNib(const std::string& name, NibFactory factory);
  // Forgets everything registered and every directory.
  void removeAll();

  // A file URL, for resources that are files.
  std::optional<platform::URL> url(const std::string& name, const std::string& extension) const;
  std::optional<std::filesystem::path> path(const std::string& name, const std::string& extension) const;
  // Registered bytes, else the file's.
  std::optional<Bytes> data(const std::string& name, const std::string& extension) const;
  // A registered image, else one decoded from "name" with an image extension.
  std::shared_ptr<Image> image(const std::string& name) const;
  // The top-level objects of an interface file; empty when there is none.
  std::vector<std::shared_ptr<Object>> loadNib(const std::string& name) const;

private:
  static std::string fileName(const std::string& name, const std::string& extension);

  std::string identifier_;
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> directories_;
  std::map<std::string, Bytes> data_;
  std::map<std::string, std::shared_ptr<Image>> images_;
  std::map<std::string, NibFactory> nibs_;
};

// Turns a file path into a "file://" URL.
std::optional<platform::URL> fileURL(const std::filesystem::path& path);

}  // namespace ui
