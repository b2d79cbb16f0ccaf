#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Talvik/api/HTTPClientProtocol.hpp"
#include "Talvik/model/conversation/Attachment.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/ui/screens/ViewController.hpp"
#include "platform/ui/screens/WebView.hpp"

namespace talvik {

// One chat attachment (an image, a PDF or a text file) full screen in a web
// view, fetched from the backend with the chat token. The page may not run
// scripts: the file comes from whoever sent it. A failed fetch closes the
// preview.
class FilePreviewViewController : public ui::ViewController {
public:
  FilePreviewViewController(Attachment attachment, std::string token);
  std::string typeName() const override { return "FilePreviewViewController"; }

  const Attachment& attachment() const { return attachment_; }
  const std::string& token() const { return token_; }
  const std::shared_ptr<ui::WebView>& webView() const { return webView_; }
  // Where relative references of the file resolve: the attachment's own address.
  std::optional<platform::URL> baseURL() const;

  void viewDidLoad() override;
  void loadAttachment();
  void showFile(const Data& data);

private:
  Attachment attachment_;
  std::string token_;
  std::shared_ptr<ui::WebView> webView_;
};

}  // namespace talvik
