#pragma once

namespace talvik {

// The data directory written into this copy of the library: the source tree's
// resources in a build tree, the installed data directory once installed.
// A zero-terminated text that lives as long as the program.
const char* bakedDataDirectory();

}  // namespace talvik
