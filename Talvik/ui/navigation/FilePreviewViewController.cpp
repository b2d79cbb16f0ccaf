/*
 * Fetches one attachment and displays its bytes in a web view with scripts turned off. Loading the
 * view sets up the bar, the web view and the close button, then starts the fetch; its outcome is
 * moved to the main thread, where success goes to showFile() and failure dismisses the preview.
 * The callbacks hold the screen weakly.
 */
#include "Talvik/ui/navigation/FilePreviewViewController.hpp"

#include "Talvik/api/ChatAPI.hpp"
#include "Talvik/core/QueueExecutor.hpp"
#include "Talvik/ui/navigation/PreviewCloseButton.hpp"
#include "Talvik/ui/navigation/ScreenParts.hpp"
#include "platform/ui/screens/NavigationController.hpp"

namespace talvik {

namespace {

// Used while the web view is being constructed, so scripts are off before a file is loaded.
std::shared_ptr<ui::WebViewConfiguration> withoutScripts() {
  auto configuration = ui::WebViewConfiguration::make();
  configuration->preferences.javaScriptEnabled = false;
  configuration->preferences.javaScriptCanOpenWindowsAutomatically = false;
  return configuration;
}

}  // namespace

FilePreviewViewController::FilePreviewViewController(Attachment attachment, std::string token)
    : attachment_(std::move(attachment)), token_(std::move(token)), webView_(ui::WebView::make({}, withoutScripts())) {}

void FilePreviewViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  setTitle(attachment_.name);
  const auto& root = view();
  root->setBackgroundColor(ui::Color::white());
  if (auto navigation = navigationController()) {
    const auto& bar = navigation->navigationBar();
    bar->setTintColor(ui::Color::black());
    bar->standardAppearance()->setTitleForegroundColor(ui::Color::black());
    bar->standardAppearance()->setBackgroundColor(ui::Color::white());
  }
  addDocumentWebView(*root, webView_);
  addPreviewCloseButton(*this);
  loadAttachment();
}

void FilePreviewViewController::loadAttachment() {
  // A preview closed before the fetch settles is simply gone.
  const ui::Weak<FilePreviewViewController> weakSelf(this);
  ChatAPI::fetchAttachment(attachment_.storagePath, token_)
      .whenFulfilled([weakSelf](const Data& data) {
        // Captures the bytes by value: the reference belongs to the callback and may be gone when
        // the task runs.
        runOnMain([weakSelf, data] {
          if (auto self = weakSelf.lock()) self->showFile(data);
        });
      })
      .whenRejected([weakSelf](const Error&) {
        runOnMain([weakSelf] {
          if (auto self = weakSelf.lock()) self->dismiss(true);
        });
      });
}

void FilePreviewViewController::showFile(const Data& data) {
  // The string is built from the whole range, so zero bytes in an image or PDF do not cut it
  // short.
  webView_->load(std::string(data.begin(), data.end()), std::string(mimeType(attachment_.format)), "utf-8", baseURL());
}

std::optional<platform::URL> FilePreviewViewController::baseURL() const {
  auto base = ChatAPI::baseURL();
  if (!base) return std::nullopt;
  // A storagePath of a/b.png gives attachment/a/b.png under the API's base URL.
  return base->appendingPathComponent("attachment/" + attachment_.storagePath);
}

}  // namespace talvik
