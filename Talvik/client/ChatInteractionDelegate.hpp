#pragma once

#include "Talvik/client/AttachmentCellState.hpp"
#include "Talvik/client/ImagePreview.hpp"
#include "Talvik/model/conversation/ChatButton.hpp"
#include "Talvik/model/conversation/ChatMessage.hpp"
#include "platform/foundation/URL.hpp"

namespace talvik {

// How message cells report taps. Cells hold it weakly and call it on the
// main thread.
class ChatInteractionDelegate {
public:
  virtual ~ChatInteractionDelegate() = default;

  // A button of `message` was pressed.
  virtual void didTapButton(const ChatButton& button, const ChatMessage& message) = 0;
  // An image asks to be shown full screen.
  virtual void didTapImage(const ImagePreview& image) = 0;
  virtual void didTapLink(const platform::URL& url) = 0;
  // An attachment row, in the state it shows.
  virtual void didTapAttachment(const AttachmentCellState& state) = 0;
};

}  // namespace talvik
