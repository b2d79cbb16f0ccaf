/*
 * Declares the screen that downloads a transcript in one format and displays it. The screen owns
 * its presenter and is seen by it as a DownloadChatView, so control runs from viewDidLoad() into
 * the presenter and back through the overridden methods. The web view and the spinner exist from
 * construction, while the presenter and the share button are made when the view loads.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Talvik/model/conversation/DownloadFormat.hpp"
#include "Talvik/ui/navigation/DownloadChatPresenter.hpp"
#include "Talvik/ui/navigation/DownloadChatView.hpp"
#include "platform/ui/controls/ActivityIndicatorView.hpp"
#include "platform/ui/controls/BarButtonItem.hpp"
#include "platform/ui/screens/ViewController.hpp"
#include "platform/ui/screens/WebView.hpp"

namespace talvik {

// The transcript screen: downloads the conversation in one format, shows the
// file and, once it is there, offers it to the share sheet.
class DownloadChatViewController : public ui::ViewController, public DownloadChatView {
public:
  static constexpr const char* failureTitle = "Something went wrong";
  static constexpr const char* failureMessage = "Failed to download the conversation history.";

  explicit DownloadChatViewController(DownloadFormat format);
  std::string typeName() const override { return "DownloadChatViewController"; }

  DownloadFormat format() const { return format_; }
  const std::shared_ptr<ui::WebView>& webView() const { return webView_; }
  const std::shared_ptr<ui::BarButtonItem>& shareButton() const { return shareButton_; }
  const std::shared_ptr<ui::ActivityIndicatorView>& activityIndicatorView() const { return activityIndicatorView_; }
  const std::shared_ptr<DownloadChatPresenter>& presenter() const { return presenter_; }

  void viewDidLoad() override;

  void setLoading(bool loading) override;
  void showFile(const platform::URL& fileURL) override;
  void showShareButton() override;
  void showDownloadFailedAlert() override;
  void share(const std::vector<platform::URL>& items) override;

private:
  void buildShareButton();

  std::shared_ptr<ui::WebView> webView_ = ui::WebView::make();
  // Null until viewDidLoad(); built there but put in the bar by showShareButton() once a download
  // succeeds.
  std::shared_ptr<ui::BarButtonItem> shareButton_;
  std::shared_ptr<ui::ActivityIndicatorView> activityIndicatorView_ =
      ui::ActivityIndicatorView::make(ui::ActivityIndicatorStyle::large);
  // Null until viewDidLoad(), so presenter() returns null on a screen whose view has not loaded.
  std::shared_ptr<DownloadChatPresenter> presenter_;
  // Kept from construction until the presenter is made, which picks the file extension by it.
  DownloadFormat format_;
};

}  // namespace talvik
