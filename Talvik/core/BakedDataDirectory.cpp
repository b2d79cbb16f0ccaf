// This unit holds nothing but the block, so the install step's patcher can be
// tested on it alone, compiled the way a host's build might compile it.
#include "Talvik/core/BakedDataDirectory.hpp"

namespace talvik {

namespace {

// The data directory after a marker, padded with zeros to a fixed size. The
// install step finds the marker in the installed archive's loaded data and
// writes the installed directory over the build tree's
// (cmake/BakeDataDirectory.cpp), so an installed copy finds its files wherever
// it was installed.
[[gnu::used]] const char block[TALVIK_DATA_DIRECTORY_CAPACITY] =
    TALVIK_DATA_DIRECTORY_MARKER TALVIK_BUILD_DATA_DIRECTORY;
static_assert(sizeof(TALVIK_DATA_DIRECTORY_MARKER TALVIK_BUILD_DATA_DIRECTORY) <= TALVIK_DATA_DIRECTORY_CAPACITY);
// Read through a volatile pointer: the bytes change after compilation, so the
// compiler must not fold the text it sees here.
const char* volatile blockBytes = block;

}  // namespace

const char* bakedDataDirectory() { return blockBytes + sizeof(TALVIK_DATA_DIRECTORY_MARKER) - 1; }

}  // namespace talvik
