#pragma once

#include <memory>
#include <string>

#include "platform/graphics/Object.hpp"
#include "platform/ui/app/View.hpp"

namespace talvik {

// Loads views kept in interface files.
class NibUtils {
public:
  // The first top-level view of the interface file whose accessibility
  // identifier matches. The file comes from the library's bundle when an
  // owner (a view of the library) is given, else from the main bundle. A file
  // that is missing, holds anything but views at its top level or lacks the
  // identifier is a programming error; nothing is answered when it returns.
  static std::shared_ptr<ui::View> loadView(const std::string& nibName, const std::string& identifier,
                                            const ui::Object* owner = nullptr);

  NibUtils() = delete;
};

}  // namespace talvik
