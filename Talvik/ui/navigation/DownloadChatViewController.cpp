/*
 * Builds the transcript screen and carries out what the presenter asks of it. Loading the view
 * makes the presenter, lays the spinner over the web view, prepares the share button and then
 * starts the download; the results come back through the DownloadChatView methods. A tap on the
 * share button goes to the presenter, which answers with share().
 */
#include "Talvik/ui/navigation/DownloadChatViewController.hpp"

#include "Talvik/api/appearance/LocalizationKey.hpp"
#include "Talvik/ui/navigation/ScreenParts.hpp"
#include "platform/ui/screens/ActivityViewController.hpp"
#include "platform/ui/screens/AlertController.hpp"
#include "platform/ui/app/LayoutConstraint.hpp"
#include "platform/ui/screens/NavigationItem.hpp"

namespace talvik {

DownloadChatViewController::DownloadChatViewController(DownloadFormat format) : format_(format) {}

void DownloadChatViewController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  // The presenter keeps the screen as a weak pointer, so the two do not hold each other alive.
  presenter_ = std::make_shared<DownloadChatPresenter>(
      std::static_pointer_cast<DownloadChatView>(sharedAs<DownloadChatViewController>()), format_);
  setTitle(localizedText(LocalizationKey::downloadButton));
  const auto& root = view();
  root->setBackgroundColor(ui::Color::white());
  addDocumentWebView(*root, webView_);
  addConstrainedSubviews(*root, {activityIndicatorView_});
  ui::LayoutConstraint::activate({
      activityIndicatorView_->centerXAnchor().equalTo(webView_->centerXAnchor()),
      activityIndicatorView_->centerYAnchor().equalTo(webView_->centerYAnchor()),
  });
  // Must come before downloadChat(): showShareButton() puts shareButton_ in the bar, and it is
  // null until built here.
  buildShareButton();
  presenter_->downloadChat();
}

void DownloadChatViewController::buildShareButton() {
  auto action = ui::Action::make([weakSelf = ui::Weak<DownloadChatViewController>(this)](ui::Action&) {
    auto self = weakSelf.lock();
    if (self && self->presenter_) self->presenter_->shareFile();
  });
  shareButton_ = ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::action, action);
}

void DownloadChatViewController::setLoading(bool loading) {
  if (loading) {
    activityIndicatorView_->startAnimating();
  } else {
    activityIndicatorView_->stopAnimating();
  }
}

// The second argument is the extent of read access; passing the directory instead would open its
// other files to the page.
void DownloadChatViewController::showFile(const platform::URL& fileURL) { webView_->loadFileURL(fileURL, fileURL); }

void DownloadChatViewController::showShareButton() { navigationItem()->setRightBarButtonItem(shareButton_); }

void DownloadChatViewController::showDownloadFailedAlert() {
  auto alert = ui::AlertController::make(failureTitle, failureMessage, ui::AlertControllerStyle::alert);
  alert->addAction(ui::AlertAction::make("OK", ui::AlertActionStyle::cancel));
  present(alert, true);
}

void DownloadChatViewController::share(const std::vector<platform::URL>& items) {
  std::vector<ui::ActivityItem> activityItems(items.begin(), items.end());
  auto sheet = ui::ActivityViewController::make(std::move(activityItems));
  // A sheet shown as a popover needs an anchor, here the button that was tapped.
  if (auto popover = sheet->popoverPresentationController()) popover->setBarButtonItem(shareButton_);
  present(sheet, true);
}

}  // namespace talvik
