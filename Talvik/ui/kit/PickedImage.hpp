#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/pickers/PhotoPickerViewController.hpp"

namespace talvik {

// The provider of the first picked item when it can load an image; otherwise
// the picker is dismissed and the answer is null. Each step is logged through
// `log`, starting with `who`.
std::shared_ptr<ui::ItemProvider> pickedImageProvider(ui::PhotoPickerViewController& picker,
                                                      const std::vector<ui::PhotoPickerResult>& results,
                                                      const std::string& who,
                                                      const std::function<void(const std::string&)>& log);

}  // namespace talvik
