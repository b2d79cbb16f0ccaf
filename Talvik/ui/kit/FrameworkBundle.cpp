/*
 * Builds one resource bundle for the library and looks images up in it by name. The first call to
 * frameworkBundle() adds the images folder, renders the SVG files found there and registers the
 * confirmation window's interface file; later calls return the same bundle. frameworkImage() goes
 * through that accessor, so it needs no setup beforehand.
 */
#include "Talvik/ui/kit/FrameworkBundle.hpp"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "Talvik/core/ResourceBundle.hpp"
#include "Talvik/ui/kit/ConfirmationWindow.hpp"
#include "platform/ui/app/ProgrammingError.hpp"
#include "platform/graphics/Screen.hpp"
#include "platform/ui/app/SvgRenderer.hpp"

namespace talvik {

namespace {

// The bundle cannot decode SVG itself, so each drawing is rendered once and
// registered under its name.
void registerSvgImages(ui::Bundle& bundle, const std::filesystem::path& directory) {
  std::error_code error;
  // With an error code passed, a folder that cannot be opened gives an end iterator, so the loop
  // is skipped and no drawing is registered.
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    const auto& file = entry.path();
    if (file.extension() != ".svg") continue;
    const auto name = file.stem().string();
    auto bytes = bundle.data(name, "svg");
    if (!bytes) continue;
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    auto image = ui::SvgRenderer::render(text, std::nullopt, ui::Screen::main().scale(),
                                         {ui::Image::Provenance::Kind::namedAsset, name});
    if (image) bundle.registerImage(name, std::move(image));
  }
}

std::shared_ptr<ui::Bundle> makeFrameworkBundle() {
  auto bundle = std::make_shared<ui::Bundle>("TalvikSDK");
  const auto images = ResourceBundle::directory() / "images";
  // The folder goes in first because registerSvgImages() reads each file's bytes back through the
  // bundle.
  bundle->addDirectory(images);
  registerSvgImages(*bundle, images);
  bundle->registerNib(ConfirmationWindow::xibName, ConfirmationWindow::makeInterfaceFile);
  return bundle;
}

}  // namespace

const std::shared_ptr<ui::Bundle>& frameworkBundle() {
  static const std::shared_ptr<ui::Bundle> bundle = makeFrameworkBundle();
  return bundle;
}

std::shared_ptr<ui::Image> frameworkImage(const std::string& name) {
  if (auto image = ui::Image::named(name, frameworkBundle())) return image;
  ui::ProgrammingError::report("Image \"" + name + "\" is missing from the library's resources");
  return nullptr;
}

}  // namespace talvik
