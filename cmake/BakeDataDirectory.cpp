// Writes a data directory into an installed static library, in place:
//
//   talvik-bake-data-directory <archive> <directory>
//
// The library keeps the directory after TALVIK_DATA_DIRECTORY_MARKER, in a
// zero-padded block of TALVIK_DATA_DIRECTORY_CAPACITY bytes (marker included).
// The marker must occur exactly once; the block keeps its size, so the archive
// stays valid. Run by the install step (talvik_bake_data_directory).
#include <algorithm>
#include <cstddef>
#include <fstream>
#include <functional>
#include <iostream>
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

std::vector<std::size_t> markerOffsets(const std::string& bytes) {
  std::vector<std::size_t> offsets;
  const std::boyer_moore_horspool_searcher searcher(marker.begin(), marker.end());
  for (auto at = bytes.begin();;) {
    at = std::search(at, bytes.end(), searcher);
    if (at == bytes.end()) return offsets;
    offsets.push_back(static_cast<std::size_t>(at - bytes.begin()));
    at += static_cast<std::ptrdiff_t>(marker.size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage: talvik-bake-data-directory <archive> <directory>");
  const std::string archive = argv[1];
  const std::string directory = argv[2];
  if (directory.empty() || directory.find('\0') != std::string::npos) return fail("no directory given");
  if (marker.size() + directory.size() >= capacity) {
    return fail("the directory's name has " + std::to_string(directory.size()) + " bytes; at most " +
                std::to_string(capacity - marker.size() - 1) + " fit");
  }

  std::string bytes;
  {
    std::ifstream in(archive, std::ios::binary | std::ios::ate);
    const auto size = in.tellg();
    if (!in || size < 0) return fail("cannot read " + archive);
    bytes.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(bytes.data(), size)) return fail("cannot read " + archive);
  }
  const auto offsets = markerOffsets(bytes);
  if (offsets.size() != 1) {
    return fail(archive + " holds the data directory's marker " + std::to_string(offsets.size()) + " times, not once");
  }
  const auto start = offsets.front() + marker.size();
  const auto length = capacity - marker.size();
  if (start + length > bytes.size()) return fail(archive + " ends inside the data directory's block");

  std::string block = directory;
  block.resize(length, '\0');
  std::fstream out(archive, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(start));
  out.write(block.data(), static_cast<std::streamsize>(block.size()));
  out.close();
  if (!out) return fail("cannot write " + archive);
  return 0;
}
