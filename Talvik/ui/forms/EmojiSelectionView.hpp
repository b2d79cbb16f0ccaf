#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Talvik/ui/forms/FeedbackPage.hpp"
#include "Talvik/ui/kit/FlowLayoutView.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/ui/controls/Button.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/app/View.hpp"
#include "platform/ui/screens/WebView.hpp"

namespace talvik {

// One rating choice: a picture, and the text that is both its caption and
// the rating reported.
struct EmojiItem {
  platform::URL imageURL;
  std::string text;
  std::string sentiment;
  bool showRating = false;

  friend bool operator==(const EmojiItem&, const EmojiItem&) = default;
};

struct EmojiSelectionData {
  std::string title;
  std::vector<EmojiItem> items;
};

struct EmojiSelection {
  std::string text;
  std::string sentiment;

  friend bool operator==(const EmojiSelection&, const EmojiSelection&) = default;
};

// The rating page of the feedback overlay: a heading over a centred,
// wrapping row of pictures, one of which can be chosen. Unchosen pictures
// are dimmed and shrunk.
class EmojiSelectionView : public TitledFeedbackPage<EmojiSelectionData>, public ui::WebViewNavigationDelegate {
public:
  static constexpr double imageSide = 35;
  static constexpr double dimmedAlpha = 0.5;
  static constexpr double dimmedScale = 0.8;

  explicit EmojiSelectionView(EmojiSelectionData data);
  std::string typeName() const override { return "EmojiSelectionView"; }

  std::optional<int> selectedIndex() const { return selectedIndex_; }
  // The choice buttons, in the order of the items; each carries its index as tag.
  const std::vector<std::shared_ptr<ui::Button>>& emojiButtons() const { return buttons_; }

  void emojiButtonTapped(ui::Control& sender);

  // Centres a page shown in a web view once it has loaded.
  void didFinish(ui::WebView& webView, const ui::Navigation& navigation) override;

  std::function<void(const EmojiSelection&)> onSelection;

  const std::shared_ptr<CenteredFlowLayoutView> flowLayoutView = std::make_shared<CenteredFlowLayoutView>();

private:
  void addItemView(const EmojiItem& item, int index);
  void applySelectionLook();

  std::optional<int> selectedIndex_;
  std::vector<std::shared_ptr<ui::Button>> buttons_;
};

}  // namespace talvik
