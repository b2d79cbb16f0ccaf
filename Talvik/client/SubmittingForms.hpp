#pragma once

#include <memory>
#include <set>

#include "Talvik/model/settings/FormDTO.hpp"
#include "platform/reactive/PassthroughSubject.hpp"
#include "platform/reactive/Publisher.hpp"

namespace talvik {

// The forms whose submission is on its way. One per session, so a form sent
// from a chat screen that was closed meanwhile is on its way on the next one
// too: no screen offers to send it again before its outcome. Main queue.
class SubmittingForms {
public:
  bool contains(const std::shared_ptr<FormDTO>& form) const { return forms_.contains(form); }
  // False when the form is on its way already.
  bool start(const std::shared_ptr<FormDTO>& form) { return forms_.insert(form).second; }
  // The form's submission has its outcome; `ended` tells every screen.
  void end(const std::shared_ptr<FormDTO>& form) {
    if (forms_.erase(form) > 0) ended_.send(form);
  }
  platform::reactive::Publisher<std::shared_ptr<FormDTO>> ended() const { return ended_.publisher(); }

private:
  std::set<std::shared_ptr<FormDTO>> forms_;
  platform::reactive::PassthroughSubject<std::shared_ptr<FormDTO>> ended_;
};

}  // namespace talvik
