/*
 * Keeps a button's titles, title colours and images in maps keyed by control state, and copies the
 * values for the current state into a label and an image view that are created on demand. Setters
 * write through store() and getters read through lookup(), which falls back to less specific
 * states. refreshContent() carries the result to the subviews, so it has to run after a change of
 * title, title colour, image or control state.
 */
#include "platform/ui/controls/Button.hpp"

#include <type_traits>

#include "platform/ui/text/TextMetrics.hpp"

namespace ui {

namespace {

unsigned key(ControlState state) { return static_cast<unsigned>(state); }

// Keeps `given` for `state`; nothing lets the state fall back again (see lookup).
template <class T, class Given>
void store(std::map<unsigned, T>& values, ControlState state, Given given) {
  // Tests for a missing value, not an empty one: an empty string inside the optional is still
  // stored. A stored null image would end lookup() early, hence the erase.
  if (!given) {
    values.erase(key(state));
  } else if constexpr (std::is_same_v<Given, T>) {
    values[key(state)] = std::move(given);
  } else {
    values[key(state)] = std::move(*given);
  }
}

}  // namespace

Button::Button(ButtonType type, Rect frame) : Control(frame), type_(type) {}

std::shared_ptr<Button> Button::make(ButtonType type, const std::shared_ptr<Action>& primaryAction) {
  auto button = make(type);
  if (primaryAction) {
    // An empty action title becomes no title at all; stored as an empty string it would count as a
    // title and create the label.
    button->setTitle(primaryAction->title().empty() ? std::nullopt : std::optional(primaryAction->title()));
    button->addAction(primaryAction, ControlEvents::primaryActionTriggered);
  }
  return button;
}

// An exact match wins, then disabled, highlighted and selected in that order, then normal. With
// values for selected and normal only, a highlighted and selected button gets the selected one.
// The result is empty only when normal has no value either.
template <class T>
std::optional<T> Button::lookup(const std::map<unsigned, T>& values, ControlState state) {
  if (auto found = values.find(key(state)); found != values.end()) return found->second;
  // Combined states fall back to their strongest single state, then to normal.
  for (ControlState single : {ControlState::disabled, ControlState::highlighted, ControlState::selected}) {
    if (contains(state, single))
      if (auto found = values.find(key(single)); found != values.end()) return found->second;
  }
  if (auto found = values.find(key(ControlState::normal)); found != values.end()) return found->second;
  return std::nullopt;
}

void Button::setTitle(std::optional<std::string> title, ControlState state) {
  store(titles_, state, std::move(title));
  refreshContent();
  invalidateIntrinsicContentSize();
}

std::optional<std::string> Button::title(ControlState state) const { return lookup(titles_, state); }

void Button::setAttributedTitle(std::optional<AttributedString> title, ControlState state) {
  store(attributedTitles_, state, std::move(title));
  refreshContent();
  invalidateIntrinsicContentSize();
}

std::optional<AttributedString> Button::attributedTitle(ControlState state) const {
  return lookup(attributedTitles_, state);
}

void Button::setTitleColor(std::optional<Color> color, ControlState state) {
  store(titleColors_, state, std::move(color));
  refreshContent();
}

Color Button::titleColor(ControlState state) const {
  if (auto color = lookup(titleColors_, state)) return *color;
  // Every type other than custom takes the tint here, not just system.
  return type_ == ButtonType::custom ? Color::white() : tintColor();
}

void Button::setImage(std::shared_ptr<Image> image, ControlState state) {
  store(images_, state, std::move(image));
  refreshContent();
}

std::shared_ptr<Image> Button::image(ControlState state) const { return lookup(images_, state).value_or(nullptr); }

void Button::setBackgroundImage(std::shared_ptr<Image> image, ControlState state) {
  store(backgroundImages_, state, std::move(image));
}

std::shared_ptr<Image> Button::backgroundImage(ControlState state) const {
  return lookup(backgroundImages_, state).value_or(nullptr);
}

const std::shared_ptr<Label>& Button::titleLabel() {
  if (!titleLabel_) {
    // Assigned before refreshContent() runs, which calls back into this method while the member is
    // null; the other order would recurse without end.
    titleLabel_ = Label::make();
    titleLabel_->setFont(Font::system(type_ == ButtonType::system ? 15 : 18));
    titleLabel_->setLineBreakMode(LineBreakMode::byTruncatingMiddle);
    refreshContent();
  }
  return titleLabel_;
}

const std::shared_ptr<ImageView>& Button::imageView() {
  if (!imageView_) {
    imageView_ = ImageView::make();
    refreshContent();
  }
  return imageView_;
}

// Runs on every content or state change and overwrites the label's text and colour and the view's
// image, so values set directly on those subviews last only until the next call.
void Button::refreshContent() {
  auto title = currentTitle();
  auto attributed = currentAttributedTitle();
  // The title now tells whether there is text of either kind, so an attributed title alone is
  // enough to create and attach the label.
  if (attributed) title = attributed->string();
  if (title && !titleLabel_) titleLabel();
  if (titleLabel_) {
    if (attributed)
      titleLabel_->setAttributedText(attributed);
    else
      titleLabel_->setText(title);
    titleLabel_->setTextColor(currentTitleColor());
    if (title && titleLabel_->superviewPointer() != this) addSubview(titleLabel_);
  }
  auto picture = currentImage();
  if (picture && !imageView_) imageView();
  if (imageView_) {
    imageView_->setImage(picture);
    // Index 0 puts the image before the label in the subview order, whichever of them was created
    // first.
    if (picture && imageView_->superviewPointer() != this) insertSubview(imageView_, 0);
  }
}

void Button::setContentEdgeInsets(EdgeInsets insets) {
  contentEdgeInsets_ = insets;
  invalidateIntrinsicContentSize();
}

void Button::setEnabled(bool enabled) {
  // The base class goes first so that the refresh looks values up for the new state.
  Control::setEnabled(enabled);
  refreshContent();
}

void Button::setHighlighted(bool highlighted) {
  Control::setHighlighted(highlighted);
  refreshContent();
}

void Button::setSelected(bool selected) {
  Control::setSelected(selected);
  refreshContent();
}

// Counts text and content insets, not images: text 40 wide with left and right insets of 8 gives
// 56.
Size Button::intrinsicContentSize() const {
  Size content;
  auto title = currentTitle();
  if (auto attributed = currentAttributedTitle()) title = attributed->string();
  if (title) {
    // This const method can't create the label, so it repeats the font that titleLabel() would
    // choose; keep the two in step.
    Font font = titleLabel_ ? titleLabel_->font() : Font::system(type_ == ButtonType::system ? 15 : 18);
    content = TextMetrics::size(*title, font);
  }
  return {content.width + contentEdgeInsets_.left + contentEdgeInsets_.right,
          content.height + contentEdgeInsets_.top + contentEdgeInsets_.bottom};
}

}  // namespace ui
