#pragma once

#include <functional>
#include <memory>

#include "platform/ui/app/View.hpp"
#include "platform/ui/screens/ViewController.hpp"

namespace talvik {

// The action sheet that offers the sources of an attachment: "Camera" and the
// photo library as the client's options allow (both when there is no client),
// files when asked, then cancel. Ends editing at once and presents from
// `from` on a later turn of the main loop, anchored at `sourceView` when one
// is given.
void showAttachmentOptions(const std::shared_ptr<ui::ViewController>& from, const std::shared_ptr<ui::View>& sourceView,
                           bool allowFiles, std::function<void()> onCamera, std::function<void()> onPhotoLibrary,
                           std::function<void()> onFiles);

}  // namespace talvik
