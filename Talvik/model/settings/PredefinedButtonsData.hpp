#pragma once

#include "Talvik/model/settings/FeedbackForm.hpp"
#include "Talvik/model/settings/SentimentKey.hpp"

#include <map>
#include <string>
#include <vector>

namespace talvik {

struct ButtonData {
  std::string id;
  std::string text;

  friend bool operator==(const ButtonData&, const ButtonData&) = default;
};

struct SentimentData {
  std::string title;
  std::vector<ButtonData> buttons;

  friend bool operator==(const SentimentData&, const SentimentData&) = default;
};

// The predefined buttons of a form while the feedback overlay shows it.
struct PredefinedButtonsData {
  std::map<SentimentKey, SentimentData> sentiments;

  // Every sentiment's title and its buttons' ids and texts, in order.
  static PredefinedButtonsData from(const PredefinedButtons& buttons);

  friend bool operator==(const PredefinedButtonsData&, const PredefinedButtonsData&) = default;
};

}  // namespace talvik
