#pragma once

#include <memory>
#include <string>

#include "Talvik/client/ImagePreview.hpp"
#include "Talvik/model/conversation/Attachment.hpp"
#include "platform/ui/screens/ViewController.hpp"

namespace talvik {

// Makes the full-screen previews the chat opens. The navigation layer
// installs the real screens; until then plain placeholder controllers that
// carry what they would show stand in (headless hosts, tests).
class PreviewScreens {
public:
  virtual ~PreviewScreens() = default;

  virtual std::shared_ptr<ui::ViewController> makeImagePreview(const ImagePreview& image) = 0;
  // The file is loaded with the chat token.
  virtual std::shared_ptr<ui::ViewController> makeFilePreview(const Attachment& attachment,
                                                              const std::string& token) = 0;

  static std::shared_ptr<PreviewScreens> shared();
  // Null puts the placeholders back.
  static void setShared(std::shared_ptr<PreviewScreens> screens);
};

class ImagePreviewPlaceholder : public ui::ViewController {
public:
  explicit ImagePreviewPlaceholder(ImagePreview image) : image_(std::move(image)) {}
  std::string typeName() const override { return "ImagePreviewPlaceholder"; }
  const ImagePreview& image() const { return image_; }

private:
  ImagePreview image_;
};

class FilePreviewPlaceholder : public ui::ViewController {
public:
  FilePreviewPlaceholder(Attachment attachment, std::string token)
      : attachment_(std::move(attachment)), token_(std::move(token)) {}
  std::string typeName() const override { return "FilePreviewPlaceholder"; }
  const Attachment& attachment() const { return attachment_; }
  const std::string& token() const { return token_; }

private:
  Attachment attachment_;
  std::string token_;
};

class PlaceholderPreviewScreens : public PreviewScreens {
public:
  std::shared_ptr<ui::ViewController> makeImagePreview(const ImagePreview& image) override {
    return std::make_shared<ImagePreviewPlaceholder>(image);
  }
  std::shared_ptr<ui::ViewController> makeFilePreview(const Attachment& attachment, const std::string& token) override {
    return std::make_shared<FilePreviewPlaceholder>(attachment, token);
  }
};

}  // namespace talvik
