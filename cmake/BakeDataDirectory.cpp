// Writes a data directory into a static library:
//
//   talvik-bake-data-directory <archive> <directory> [<installed archive>]
//
// The library keeps the directory after TALVIK_DATA_DIRECTORY_MARKER, in a
// zero-padded block of TALVIK_DATA_DIRECTORY_CAPACITY bytes (marker included).
// Only the sections a program loads are searched: with debug information a
// compiler may also record the block's initial text, or the marker's macro,
// and those copies must stay as they are. The marker must occur exactly once
// there; the block keeps its size, so the archive stays valid. The patched
// archive goes to <installed archive> (else over <archive>): it is written
// beside it and renamed over it only once complete, so an install stopped
// half-way leaves what was installed before (or nothing) as it was. The copy
// such a stop leaves is removed by the next run. The install step
// (talvik_bake_data_directory) installs the library with it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view marker = TALVIK_DATA_DIRECTORY_MARKER;
constexpr std::size_t capacity = TALVIK_DATA_DIRECTORY_CAPACITY;

int fail(const std::string& message) {
  std::cerr << "talvik-bake-data-directory: " << message << "\n";
  return 1;
}

// A range of the archive's bytes.
struct Span {
  std::size_t offset = 0;
  std::size_t size = 0;
};

// Reads the fixed-size fields of an ELF object, in its own byte order and
// width, refusing reads past its end.
class ElfObject {
public:
  explicit ElfObject(std::string_view bytes) : bytes_(bytes) {}

  bool valid() const {
    constexpr std::string_view magic = "\177ELF";
    return bytes_.size() >= 64 && bytes_.substr(0, magic.size()) == magic && (bytes_[4] == 1 || bytes_[4] == 2) &&
           (bytes_[5] == 1 || bytes_[5] == 2);
  }

  // The sections a program loads that hold bytes in the file, relative to the object's start.
  std::optional<std::vector<Span>> loadedSections() const {
    const auto tableOffset = field(wide() ? 0x28 : 0x20, wide() ? 8 : 4);
    const auto entrySize = field(wide() ? 0x3A : 0x2E, 2);
    auto count = field(wide() ? 0x3C : 0x30, 2);
    if (!tableOffset || !entrySize || !count) return std::nullopt;
    if (*tableOffset == 0) return std::vector<Span>{};
    if (*entrySize < (wide() ? 64u : 40u)) return std::nullopt;
    auto section = [&](std::uint64_t index) { return *tableOffset + index * *entrySize; };
    // Objects with very many sections keep the count in the first entry's size.
    if (*count == 0) count = field(section(0) + (wide() ? 0x20 : 20), wide() ? 8 : 4);
    if (!count || *count > bytes_.size()) return std::nullopt;
    std::vector<Span> loaded;
    for (std::uint64_t index = 0; index < *count; ++index) {
      const auto type = field(section(index) + 4, 4);
      const auto flags = field(section(index) + 8, wide() ? 8 : 4);
      const auto offset = field(section(index) + (wide() ? 0x18 : 16), wide() ? 8 : 4);
      const auto size = field(section(index) + (wide() ? 0x20 : 20), wide() ? 8 : 4);
      if (!type || !flags || !offset || !size) return std::nullopt;
      constexpr std::uint64_t allocated = 0x2, noBits = 8;
      if (!(*flags & allocated) || *type == noBits || *size == 0) continue;
      if (*offset > bytes_.size() || *size > bytes_.size() - *offset) return std::nullopt;
      loaded.push_back({static_cast<std::size_t>(*offset), static_cast<std::size_t>(*size)});
    }
    return loaded;
  }

private:
  bool wide() const { return bytes_[4] == 2; }
  bool bigEndian() const { return bytes_[5] == 2; }

  std::optional<std::uint64_t> field(std::uint64_t offset, std::size_t width) const {
    if (offset > bytes_.size() || width > bytes_.size() - offset) return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      const auto byte = static_cast<unsigned char>(bytes_[offset + (bigEndian() ? i : width - 1 - i)]);
      value = (value << 8) | byte;
    }
    return value;
  }

  std::string_view bytes_;
};

// The members of a (GNU or BSD style, not thin) archive, or the reason it cannot be read.
struct Members {
  std::vector<Span> spans;
  std::string error;
};

Members archiveMembers(std::string_view bytes) {
  constexpr std::string_view magic = "!<arch>\n";
  constexpr std::size_t headerSize = 60;
  if (bytes.substr(0, 8) == "!<thin>\n") return {{}, "is a thin archive, which holds no objects of its own"};
  if (bytes.substr(0, magic.size()) != magic) return {{}, "is not a static library (ar archive)"};
  Members members;
  for (std::size_t at = magic.size(); at < bytes.size();) {
    if (bytes.size() - at < headerSize || bytes.substr(at + 58, 2) != "`\n") {
      return {{}, "has a damaged member header at byte " + std::to_string(at)};
    }
    const auto sizeField = bytes.substr(at + 48, 10);
    std::size_t size = 0;
    for (char c : sizeField.substr(0, sizeField.find(' '))) {
      if (c < '0' || c > '9') return {{}, "has a damaged member size at byte " + std::to_string(at)};
      size = size * 10 + static_cast<std::size_t>(c - '0');
    }
    const auto data = at + headerSize;
    if (size > bytes.size() - data) return {{}, "ends inside the member at byte " + std::to_string(at)};
    Span member{data, size};
    // BSD archives keep a long name at the start of the member's data.
    if (bytes.substr(at, 3) == "#1/") {
      std::size_t nameLength = 0;
      for (char c : bytes.substr(at + 3, 13)) {
        if (c < '0' || c > '9') break;
        nameLength = nameLength * 10 + static_cast<std::size_t>(c - '0');
      }
      if (nameLength > size) return {{}, "has a damaged member name at byte " + std::to_string(at)};
      member = {data + nameLength, size - nameLength};
    }
    members.spans.push_back(member);
    at = data + size + (size % 2);
  }
  return members;
}

// Each marker in `range`, with the rest of the range from the marker on.
std::vector<Span> markersIn(std::string_view bytes, Span range) {
  std::vector<Span> found;
  const std::boyer_moore_horspool_searcher searcher(marker.begin(), marker.end());
  const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(range.offset);
  const auto end = begin + static_cast<std::ptrdiff_t>(range.size);
  for (auto at = begin;;) {
    at = std::search(at, end, searcher);
    if (at == end) return found;
    const auto offset = static_cast<std::size_t>(at - bytes.begin());
    found.push_back({offset, range.offset + range.size - offset});
    at += static_cast<std::ptrdiff_t>(marker.size());
  }
}

// Where the marker lies in the loaded sections of the archive's objects.
struct Found {
  std::vector<Span> blocks;
  std::string error;
};

Found markersInLoadedSections(std::string_view bytes) {
  auto members = archiveMembers(bytes);
  if (!members.error.empty()) return {{}, members.error};
  Found found;
  for (const auto& member : members.spans) {
    const ElfObject object(bytes.substr(member.offset, member.size));
    if (!object.valid()) continue;  // the symbol index, the long-name table
    const auto sections = object.loadedSections();
    if (!sections) return {{}, "has a damaged object at byte " + std::to_string(member.offset)};
    for (auto section : *sections) {
      section.offset += member.offset;
      auto blocks = markersIn(bytes, section);
      found.blocks.insert(found.blocks.end(), blocks.begin(), blocks.end());
    }
  }
  return found;
}

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

bool writeAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written == 0) errno = EIO;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The copies a stopped run left beside `target`: ".<name>.XXXXXX".
void removeUnfinishedCopies(const std::filesystem::path& target) {
  const auto prefix = "." + target.filename().string() + ".";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), error)) {
    const auto name = entry.path().filename().string();
    if (name.size() == prefix.size() + 6 && name.starts_with(prefix) && entry.is_regular_file(error)) {
      std::filesystem::remove(entry.path(), error);
    }
  }
}

// Writes `bytes` to the file at `path` (a link's target), which keeps its
// permissions, else gets `mode`: writes a copy in the same directory, so that
// the rename stays on one file system, and renames it over the file only once
// it is complete. Returns what went wrong, or nothing.
std::string replaceFile(const std::string& path, std::string_view bytes, mode_t mode) {
  std::error_code resolveError;
  auto target = std::filesystem::weakly_canonical(path, resolveError);
  if (resolveError) return "cannot resolve it: " + resolveError.message();
  if (struct stat existing {}; ::stat(target.c_str(), &existing) == 0) {
    mode = existing.st_mode;
  } else if (errno != ENOENT) {
    return systemError("cannot read its permissions");
  }
  removeUnfinishedCopies(target);
  auto copy = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int descriptor = ::mkstemp(copy.data());
  if (descriptor < 0) return systemError("cannot create a copy beside it");
  std::string error;
  if (::fchmod(descriptor, mode & 07777) != 0) error = systemError("cannot set the copy's permissions");
  if (error.empty() && !writeAll(descriptor, bytes)) error = systemError("cannot write the copy " + copy);
  if (error.empty() && ::fsync(descriptor) != 0) error = systemError("cannot flush the copy " + copy);
  if (::close(descriptor) != 0 && error.empty()) error = systemError("cannot close the copy " + copy);
  if (error.empty() && ::rename(copy.c_str(), target.c_str()) != 0) error = systemError("cannot rename the copy");
  if (!error.empty()) ::unlink(copy.c_str());
  return error;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4)
    return fail("usage: talvik-bake-data-directory <archive> <directory> [<installed archive>]");
  const std::string archive = argv[1];
  const std::string directory = argv[2];
  const std::string destination = argc == 4 ? argv[3] : archive;
  // The library reads the name from wherever the host runs.
  if (directory.empty() || directory.front() != '/')
    return fail("the directory must be absolute: \"" + directory + "\"");
  if (marker.size() + directory.size() >= capacity) {
    return fail("the directory's name has " + std::to_string(directory.size()) + " bytes; at most " +
                std::to_string(capacity - marker.size() - 1) + " fit");
  }

  std::string bytes;
  struct stat source {};
  if (::stat(archive.c_str(), &source) != 0) return fail(systemError("cannot read " + archive));
  {
    std::ifstream in(archive, std::ios::binary | std::ios::ate);
    const auto size = in.tellg();
    if (!in || size < 0) return fail("cannot read " + archive);
    bytes.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(bytes.data(), size)) return fail("cannot read " + archive);
  }
  const auto found = markersInLoadedSections(bytes);
  if (!found.error.empty()) return fail(archive + " " + found.error);
  if (found.blocks.size() != 1) {
    return fail(archive + " holds the data directory's marker " + std::to_string(found.blocks.size()) +
                " times in its loaded data, not once");
  }
  const auto [at, room] = found.blocks.front();
  if (room < capacity)
    return fail(archive + " holds a data directory block shorter than " + std::to_string(capacity) + " bytes");
  const auto start = at + marker.size();
  const auto length = capacity - marker.size();

  std::string block = directory;
  block.resize(length, '\0');
  bytes.replace(start, length, block);
  const auto error = replaceFile(destination, bytes, source.st_mode);
  if (!error.empty()) return fail(destination + ": " + error);
  return 0;
}
