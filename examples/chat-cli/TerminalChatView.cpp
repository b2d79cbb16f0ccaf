/*
 * Turns the presenter's calls on the chat screen into notices on the terminal output. Flags
 * remember what was last shown, so a typing, offline or hand-over state reported twice prints
 * once. A typing line prints at once, or, after awaitOwnLine(), only when ownLineShown() reports
 * that the user's line is out. Screens to be shown go to the view controller behind the chat, and
 * describe() words them for whoever watches that controller's window.
 */
#include "TerminalChatView.hpp"

#include <utility>

#include "Talvik/client/Session.hpp"
#include "Talvik/client/TalvikChatClient.hpp"
#include "Talvik/ui/kit/PreviewScreens.hpp"
#include "platform/ui/screens/AlertController.hpp"
#include "platform/ui/screens/NavigationController.hpp"
#include "platform/ui/screens/SafariViewController.hpp"

namespace chatcli {

namespace {

// The text in the chat's language, else in English, else in any language.
std::optional<std::string> localized(const std::optional<talvik::PerLanguageText>& text) {
  if (!text || text->empty()) return std::nullopt;
  // With the session in "de" and texts in "en" and "fr", the English one is returned; with "fr"
  // alone, neither code is found and the first entry is taken.
  for (const auto& code : {talvik::Session::languageCode().value_or("en"), std::string("en")}) {
    if (auto found = text->find(code); found != text->end()) return found->second;
  }
  return text->begin()->second;
}

std::string describeImage(const talvik::ImagePreview& image) {
  if (const auto* chatImage = image.chatImageIfAny()) return chatImage->imageURL.absoluteString();
  return std::to_string(image.dataIfAny()->size()) + " bytes";
}

}  // namespace

TerminalChatView::TerminalChatView(TerminalOutput& output, std::shared_ptr<ui::ViewController> screen)
    : ToolkitChatView(talvik::Session::shared()),
      output_(output),
      screen_(std::move(screen)),
      input_(ui::TextView::make()) {}

void TerminalChatView::showTypingIndicator(bool) {
  // The flag stays set until hideTypingIndicator() clears it, even when printTyping() finds no
  // connection and prints nothing.
  if (typingShown_) return;
  typingShown_ = true;
  if (awaitingOwnLine_) {
    // hideTypingIndicator() leaves this mark alone, so a line held back here still prints if
    // typing stops before the user's line is out.
    typingHeldBack_ = true;
  } else {
    printTyping();
  }
}

void TerminalChatView::ownLineShown() {
  awaitingOwnLine_ = false;
  // Reading and clearing the mark in one step makes a held-back line print once, however often
  // this is called.
  if (std::exchange(typingHeldBack_, false)) printTyping();
}

void TerminalChatView::printTyping() {
  using talvik::ChatConnectionState;
  // Checked when printing rather than when typing began, so a held-back line is dropped if the
  // connection has gone by then.
  const auto state = talvik::TalvikChatClient::connectionState();
  if (state != ChatConnectionState::connecting && state != ChatConnectionState::connected) return;
  std::string typist;
  if (handover_ == talvik::HandoverState::started) {
    typist = agentName_.value_or("the agent");
  } else if (auto bot = talvik::Session::bot().value(); bot && !bot->name.empty()) {
    typist = bot->name;
  } else {
    typist = "the bot";
  }
  output_.notice(typist + " is typing…");
}

void TerminalChatView::openLink(const platform::URL& url) { output_.notice("open " + url.absoluteString()); }

void TerminalChatView::didPressAttachmentButton() { output_.notice("files cannot be picked in the terminal"); }

void TerminalChatView::setMaintenanceModeVisible(bool visible, std::shared_ptr<const talvik::MaintenanceAlert> model) {
  // A repeated show prints again, perhaps with a new text, while a close prints only after a show.
  if (visible) {
    std::string line = "maintenance";
    if (model) {
      if (auto text = localized(model->textContent)) line += ": " + *text;
      // A link without a text of its own is introduced by "more". A model without a link address
      // prints no brackets.
      if (auto link = localized(model->linkLocation))
        line += " (" + localized(model->linkText).value_or("more") + " " + *link + ")";
    }
    output_.notice(line);
  } else if (maintenanceShown_) {
    output_.notice("maintenance notice closed");
  }
  maintenanceShown_ = visible;
}

void TerminalChatView::setNoInternetViewVisible(bool visible) {
  // The flag starts as false, so a first report of being online prints nothing.
  if (visible == offlineShown_) return;
  offlineShown_ = visible;
  output_.notice(visible ? "offline: this device has no network connection" : "online again");
}

void TerminalChatView::updateHandoverState(talvik::HandoverState state, std::optional<std::string> agentName) {
  using talvik::HandoverState;
  // Kept before the check for an unchanged state: when another agent takes over during a started
  // hand-over, no notice prints, but the next typing line has the new name.
  if (state == HandoverState::started) agentName_ = agentName;
  if (state == handover_) return;
  handover_ = state;
  switch (state) {
    case HandoverState::none: return;
    case HandoverState::requested: return output_.notice("hand-over: waiting for an agent");
    case HandoverState::started: return output_.notice("hand-over: talking to " + agentName.value_or("an agent"));
    case HandoverState::ended: return output_.notice("hand-over: ended");
  }
}

void TerminalChatView::presentViewController(const std::shared_ptr<ui::ViewController>& controller, bool animated) {
  // Presenting adds the controller's view to the chat's window, and the window prints the
  // describe() line then, so nothing is printed here.
  screen_->present(controller, animated);
}

std::string TerminalChatView::describe(ui::ViewController& controller) {
  // A navigation controller is described by the screen on top of it. An empty one falls through to
  // its type name at the end.
  if (auto* navigation = dynamic_cast<ui::NavigationController*>(&controller)) {
    if (auto top = navigation->topViewController()) return describe(*top);
  }
  if (auto* alert = dynamic_cast<ui::AlertController*>(&controller)) {
    std::string line = "alert: " + alert->title().value_or("");
    // Title "Error" and message "No space" give "alert: Error: No space"; without a title the line
    // is "alert: No space".
    if (alert->message()) line += (alert->title() ? ": " : "") + *alert->message();
    return line;
  }
  if (auto* browser = dynamic_cast<ui::SafariViewController*>(&controller))
    return "open " + browser->url().absoluteString();
  if (auto* image = dynamic_cast<talvik::ImagePreviewPlaceholder*>(&controller)) {
    return "image preview: " + describeImage(image->image());
  }
  if (auto* file = dynamic_cast<talvik::FilePreviewPlaceholder*>(&controller)) {
    return "file preview: " + file->attachment().name;
  }
  return "showing " + controller.typeName();
}

}  // namespace chatcli
