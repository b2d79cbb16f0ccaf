#pragma once

#include <memory>
#include <string>

#include "Talvik/ui/kit/PreviewScreens.hpp"

namespace talvik {

// The real full-screen previews the chat opens: ImagePreviewViewController
// and FilePreviewViewController.
class NavigationPreviewScreens : public PreviewScreens {
public:
  std::shared_ptr<ui::ViewController> makeImagePreview(const ImagePreview& image) override;
  std::shared_ptr<ui::ViewController> makeFilePreview(const Attachment& attachment, const std::string& token) override;
};

}  // namespace talvik
