#include "Talvik/ui/cells/SVGWebViewDelegate.hpp"

#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/client/TalvikRuntime.hpp"
#include "Talvik/core/QueueExecutor.hpp"
#include "Talvik/core/TalvikSDKError.hpp"
#include "platform/graphics/Screen.hpp"
#include "platform/ui/app/SvgRenderer.hpp"

namespace talvik {

void SVGWebViewDelegate::renderSVG(const std::string& svg, Completion completion) {
  const double scale = ui::Screen::main().scale();
  auto drawn = std::make_shared<std::shared_ptr<ui::Image>>();
  runInBackground([svg, scale, drawn] { *drawn = ui::SvgRenderer::render(svg, std::nullopt, scale); },
                  [drawn, completion = std::move(completion)] {
                    if (*drawn) {
                      completion(*drawn, std::nullopt);
                    } else {
                      completion(nullptr, Error(TalvikSDKError::invalidData()));
                    }
                  });
}

void SVGWebViewDelegate::install() { ChatAPI::setSVGRenderer(std::make_shared<SVGWebViewDelegate>()); }

}  // namespace talvik

// Linking the cells makes every start install the renderer, before any
// rating picture, thumbnail or preview asks for an image: the linker is told
// to keep this symbol, and with it the registration beside it.
extern "C" void talvik_svg_renderer() {}

namespace {
[[maybe_unused]] const bool registered =
    (talvik::TalvikRuntime::setStartHook(&talvik::SVGWebViewDelegate::install), true);
}  // namespace
