/*
 * Converts predefined buttons into their data form, sentiment by sentiment under the same key,
 * keeping each title and the id and text of its buttons in order.
 */
#include "Talvik/model/settings/PredefinedButtonsData.hpp"

namespace talvik {

PredefinedButtonsData PredefinedButtonsData::from(const PredefinedButtons& buttons) {
  PredefinedButtonsData data;
  for (const auto& [key, sentiment] : buttons.sentiments) {
    SentimentData copy{.title = sentiment.title, .buttons = {}};
    copy.buttons.reserve(sentiment.buttons.size());
    for (const auto& button : sentiment.buttons) copy.buttons.push_back({.id = button.id, .text = button.text});
    data.sentiments.emplace(key, std::move(copy));
  }
  return data;
}

}  // namespace talvik
