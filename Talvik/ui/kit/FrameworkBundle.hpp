#pragma once

#include <memory>
#include <string>

#include "platform/graphics/Bundle.hpp"
#include "platform/graphics/Image.hpp"

namespace talvik {

// The library's own resource bundle: the images under the resources'
// "images" folder (PNG, or SVG drawn at the screen's scale) and the interface
// files the kit builds in code. Made once, on first use, and kept.
const std::shared_ptr<ui::Bundle>& frameworkBundle();

// A named image of the library's resources. A missing image is a programming
// error (the resources are incomplete), reported as such; it answers nothing
// when the error handler returns.
std::shared_ptr<ui::Image> frameworkImage(const std::string& name);

}  // namespace talvik
