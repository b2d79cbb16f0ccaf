#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Talvik/ui/forms/FeedbackPage.hpp"

namespace talvik {

struct FeedbackExitViewInputData {
  std::string title;
};

// The thank-you screen shown once the last feedback step is answered.
class FeedbackExitView : public TitledFeedbackPage<FeedbackExitViewInputData> {
public:
  explicit FeedbackExitView(FeedbackExitViewInputData data);
  std::string typeName() const override { return "FeedbackExitView"; }
};

}  // namespace talvik
