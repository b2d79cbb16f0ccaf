/*
 * Makes a new preview controller for each request and returns it unpresented, so showing it is up
 * to the caller; the image, or the attachment with its token, goes straight to the constructor.
 */
#include "Talvik/ui/navigation/NavigationPreviewScreens.hpp"

#include "Talvik/ui/navigation/FilePreviewViewController.hpp"
#include "Talvik/ui/navigation/ImagePreviewViewController.hpp"

namespace talvik {

std::shared_ptr<ui::ViewController> NavigationPreviewScreens::makeImagePreview(const ImagePreview& image) {
  return std::make_shared<ImagePreviewViewController>(image);
}

std::shared_ptr<ui::ViewController> NavigationPreviewScreens::makeFilePreview(const Attachment& attachment,
                                                                              const std::string& token) {
  return std::make_shared<FilePreviewViewController>(attachment, token);
}

}  // namespace talvik
