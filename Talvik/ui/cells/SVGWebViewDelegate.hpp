#pragma once

#include <memory>
#include <string>

#include "Talvik/api/ImageDecoding.hpp"

namespace talvik {

// Draws the SVG documents that image fetches answer with. They are drawn by
// the toolkit's SVG renderer, never loaded into a web view: a document can
// carry scripts, and text that is not SVG must not be shown as a web page.
class SVGWebViewDelegate final : public SVGRenderer {
public:
  // Draws the document at its own size, off the main thread, and answers
  // exactly once on the main thread: the image, or invalid data for text
  // that is no SVG document.
  void renderSVG(const std::string& svg, Completion completion) override;
  // Makes image fetches draw SVG answers with this renderer; every start of
  // the library does it.
  static void install();
};

}  // namespace talvik
