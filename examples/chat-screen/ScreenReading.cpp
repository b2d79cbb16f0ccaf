/*
 * Turns the chat screen's live views into lines of text, and gathers the buttons and fields behind
 * them so that a printed number leads back to its view. ScreenReading::of passes one reading
 * through the title, banners, table rows, alerts, confirmation card and composer, and each step
 * appends to it. Reader does the recursive walk for banners and rows; its numbers are positions in
 * the shared lists, so they run on from one part to the next. shownChatScreen finds the screen to
 * read from the application's key window.
 */
#include "ScreenReading.hpp"

#include <cmath>

#include "Talvik/ui/forms/AICheckBox.hpp"
#include "Talvik/ui/forms/AIDropdown.hpp"
#include "Talvik/ui/forms/AIFileUpload.hpp"
#include "Talvik/ui/kit/ConfirmationWindow.hpp"
#include "Talvik/ui/forms/AIInput.hpp"
#include "Talvik/ui/forms/AIRadioButton.hpp"
#include "Talvik/ui/forms/AISlider.hpp"
#include "platform/ui/screens/AlertController.hpp"
#include "platform/ui/app/Application.hpp"
#include "platform/ui/app/Inspector.hpp"
#include "platform/ui/screens/NavigationController.hpp"
#include "platform/ui/controls/StackView.hpp"
#include "platform/ui/app/Window.hpp"

namespace chatscreen {

namespace {

// The printed screen shows a text's line breaks as escapes, so it stays within its quotes.
std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

// The words on a button: its title, else its attributed title without the
// icon in front, else what it tells accessibility.
std::string titleOf(const ui::Button& button) {
  // An empty title counts as none and falls through to the attributed one.
  if (auto title = button.currentTitle(); title && !title->empty()) return *title;
  if (auto attributed = button.currentAttributedTitle()) {
    static const std::string attachment = "\xEF\xBF\xBC";
    auto text = attributed->string();
    // Removes the marker wherever it occurs, not just in front; each search starts from the
    // beginning because erasing shifts the text.
    for (auto at = text.find(attachment); at != std::string::npos; at = text.find(attachment))
      text.erase(at, attachment.size());
    // Text of spaces alone gives npos here, which erases all of it, and the accessibility label is
    // used instead.
    text.erase(0, text.find_first_not_of(' '));
    if (!text.empty()) return text;
  }
  return button.accessibilityLabel().value_or("");
}

// Looks at the view itself and not its ancestors; visit covers those by not descending into a
// hidden view.
bool isShown(const ui::View& view) { return !view.isHidden() && view.alpha() > 0; }

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : separator) + part;
  return out;
}

// Walks the shown views under one part of the screen, in drawing order.
class Reader {
public:
  explicit Reader(ScreenReading& reading) : reading_(reading) {}

  // The root is neither printed nor tested for being shown, which is left to the caller. Clearing
  // the last text keeps a label in one row from being given to a field in the next.
  void read(const ui::View& root) {
    lastText_.clear();
    for (const auto& view : root.subviews()) visit(view);
  }

  // The texts shown under `root`, buttons included.
  static std::vector<std::string> textsIn(ui::View& root) {
    std::vector<std::string> texts;
    for (const auto& view : ui::Inspector::allViews(root)) {
      // A view directly inside a button is skipped so the button's words are not listed again
      // beside the button's own text.
      if (view.get() == &root || dynamic_cast<const ui::Button*>(view->superviewPointer())) continue;
      if (auto text = ui::Inspector::textOf(*view); text && !text->empty() && isShown(*view)) {
        texts.push_back(inQuotes(*text));
      }
    }
    return texts;
  }

private:
  // The order of the tests matters: a button, a form control or a view with text is reported as a
  // whole and its subviews are not visited. The parts inside a dropdown, for example, get no
  // numbers of their own. Other views are only passed through to their subviews.
  void visit(const std::shared_ptr<ui::View>& view) {
    if (!isShown(*view)) return;
    if (auto button = std::dynamic_pointer_cast<ui::Button>(view)) return addButton(button);
    if (auto field = fieldText(*view)) return addField(view, *field);
    if (auto text = ui::Inspector::textOf(*view); text && !text->empty()) {
      // Kept for addField, which prints it as the label of a field that follows.
      lastText_ = *text;
      return add(inQuotes(*text));
    }
    for (const auto& subview : view->subviews()) visit(subview);
  }

  void addButton(const std::shared_ptr<ui::Button>& button) {
    // Added before the line is built, so the printed number is the new size: button [3] is
    // buttons[2]. Disabled buttons take a number too.
    reading_.buttons.push_back({titleOf(*button), button});
    add("[" + std::to_string(reading_.buttons.size()) + "] " + reading_.buttons.back().title +
        (button->isEnabled() ? "" : " (disabled)"));
  }

  void addField(const std::shared_ptr<ui::View>& field, const std::string& value) {
    reading_.fields.push_back(field);
    // A field with no text before it in its banner or row shows empty quotes as its label.
    add("field " + std::to_string(reading_.fields.size()) + " " + field->typeName() + " " + inQuotes(lastText_) + ": " +
        value);
  }

  // What a form control holds, or nothing for a view that is not one.
  static std::optional<std::string> fieldText(const ui::View& view) {
    if (auto* input = dynamic_cast<const talvik::AIInput*>(&view)) {
      auto placeholder = input->input() ? input->input()->placeholder : std::nullopt;
      return inQuotes(input->text()) + (placeholder ? " (placeholder " + inQuotes(*placeholder) + ")" : "");
    }
    if (auto* dropdown = dynamic_cast<const talvik::AIDropdown*>(&view)) {
      // With "Yes" chosen this reads: "Yes" of Yes | No | Maybe. Only the current choice is
      // quoted.
      return inQuotes(dropdown->label_title->text().value_or("")) + " of " + joined(dropdown->values, " | ");
    }
    if (auto* radio = dynamic_cast<const talvik::AIRadioButton*>(&view)) {
      // One branch is a temporary, so the whole expression yields a copy, which the reference
      // keeps alive to the end of the block. A control without input lists no options.
      const auto& options = radio->input() ? radio->input()->options : std::vector<std::string>{};
      return inQuotes(radio->selectedOption().value_or("")) + " of " + joined(options, " | ");
    }
    if (auto* boxes = dynamic_cast<const talvik::AICheckBox*>(&view)) {
      const auto& options = boxes->input() ? boxes->input()->options : std::vector<std::string>{};
      return inQuotes(joined(boxes->orderedSelection(), " | ")) + " of " + joined(options, " | ");
    }
    if (auto* upload = dynamic_cast<const talvik::AIFileUpload*>(&view)) {
      // A file name wins over a selected image, which is reported only as a photo.
      if (upload->selectedFileName) return inQuotes(*upload->selectedFileName);
      return upload->selectedImage ? "a photo" : "no file";
    }
    if (auto* slider = dynamic_cast<const talvik::AISlider*>(&view)) {
      const auto& control = *slider->slider;
      // The value is the text the slider displays, while the bounds are rounded to whole numbers:
      // a maximum of 9.6 prints as 10.
      return inQuotes(slider->sliderValue->text().value_or("")) + " from " +
             std::to_string(std::lround(control.minimumValue())) + " to " +
             std::to_string(std::lround(control.maximumValue()));
    }
    return std::nullopt;
  }

  // The indent sets these lines under the banner or row heading that the caller has already added.
  void add(const std::string& line) { reading_.lines.push_back("  " + line); }

  ScreenReading& reading_;
  std::string lastText_;  // a field's label is the text shown above it
};

void readBanners(const talvik::ChatViewController& screen, ScreenReading& reading) {
  Reader reader(reading);
  for (const auto& banner : screen.statusBarManager()->stackView()->arrangedSubviews()) {
    if (!isShown(*banner)) continue;
    reading.lines.push_back("banner " + banner->typeName());
    reader.read(*banner);
  }
}

void readRows(const talvik::ChatViewController& screen, ScreenReading& reading) {
  auto& table = *screen.tableView();
  Reader reader(reading);
  // Counts on across sections: after a section of two rows, the next section starts at row 3. A
  // row without a cell still takes its number.
  int number = 0;
  for (long section = 0; section < table.numberOfSections(); ++section) {
    for (long row = 0; row < table.numberOfRows(section); ++row) {
      auto cell = table.cellForRow({section, row});
      reading.lines.push_back("row " + std::to_string(++number) + " " + (cell ? cell->typeName() : "(no cell)"));
      if (cell) reader.read(*cell);
    }
  }
}

void readAlerts(ScreenReading& reading) {
  for (const auto& alert : ui::Inspector::alertsOnScreen()) {
    std::vector<std::string> parts{inQuotes(alert->title().value_or("")), inQuotes(alert->message().value_or(""))};
    // Alert actions are shown by title only; they get no number and are not added to the reading's
    // buttons.
    for (const auto& action : alert->actions()) parts.push_back("[" + action->title() + "]");
    reading.lines.push_back("alert: " + joined(parts, " "));
  }
}

// The card is shown over the whole application, not in the chat screen's views.
void readCard(ScreenReading& reading) {
  auto card = talvik::ConfirmationWindow::current();
  // A card that is in no view is not on screen, so it gives no line.
  if (!card || !card->superview()) return;
  std::vector<std::string> parts{inQuotes(card->label_title->text().value_or("")),
                                 inQuotes(card->label_description->text().value_or(""))};
  for (const auto& button : {card->button_confirm, card->button_cancel}) {
    if (!button || !isShown(*button)) continue;
    // Kept apart from the numbered buttons, so a card does not shift their numbers. Confirm comes
    // before cancel, and a hidden one is left out of both the list and the line.
    reading.cardButtons.push_back({titleOf(*button), button});
    parts.push_back("[" + reading.cardButtons.back().title + "]");
  }
  reading.lines.push_back("card: " + joined(parts, " "));
}

void readComposer(talvik::ChatViewController& screen, ScreenReading& reading) {
  const auto& composer = *screen.composer();
  // Send is reported as enabled only when the button is both enabled and shown. The placeholder is
  // given only while the composer is empty, when it stands in for the text.
  const auto& send = *screen.submitButton();
  reading.lines.push_back(
      "composer: " + inQuotes(composer.text()) +
      (composer.text().empty() ? " (placeholder " + inQuotes(composer.placeholderText()) + ")" : "") + ", send " +
      (send.isEnabled() && isShown(send) ? "enabled" : "disabled"));
}

}  // namespace

ScreenReading ScreenReading::of(talvik::ChatViewController& screen) {
  // Banners are read before rows, so the numbers of buttons and fields start in the banners.
  ScreenReading reading;
  const auto& titleView = screen.navigationItem()->titleView();
  // A title view takes precedence: the texts shown in it are printed, and the screen's own title
  // only when there is no such view.
  reading.lines.push_back(
      "title: " + (titleView ? joined(Reader::textsIn(*titleView), " ") : inQuotes(screen.title().value_or(""))));
  if (screen.loadingView() && screen.loadingView()->superview() && isShown(*screen.loadingView())) {
    reading.lines.push_back("loading");
  }
  readBanners(screen, reading);
  readRows(screen, reading);
  readAlerts(reading);
  readCard(reading);
  readComposer(screen, reading);
  return reading;
}

// Returns the first match along the presentation chain, or null without a key window or a match.
// The chat must be the bottom controller of a navigation stack, so it is still found when other
// screens have been pushed on top of it.
std::shared_ptr<talvik::ChatViewController> shownChatScreen() {
  auto window = ui::Application::shared().keyWindow();
  if (!window) return nullptr;
  for (const auto& controller : ui::Inspector::presentationChain(window->rootViewController())) {
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(controller);
    if (!navigation || navigation->viewControllers().empty()) continue;
    if (auto chat = std::dynamic_pointer_cast<talvik::ChatViewController>(navigation->viewControllers().front())) {
      return chat;
    }
  }
  return nullptr;
}

}  // namespace chatscreen
