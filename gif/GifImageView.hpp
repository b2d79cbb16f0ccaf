#pragma once

#include <cstdint>
#include <memory>

#include "gif/GifImage.hpp"
#include "gif/GifManager.hpp"
#include "gif/GifPlayback.hpp"
#include "platform/foundation/URL.hpp"
#include "platform/net/session/DataTaskSession.hpp"
#include "platform/ui/controls/ImageView.hpp"

// GIF playback in any image view: from a decoded GIF image or from a URL,
// driven by a GifManager's ticks. Main thread only.
namespace gif {

// A plain image view playing the GIF.
std::shared_ptr<ui::ImageView> imageViewWithGifImage(std::shared_ptr<ui::Image> gifImage,
                                                     std::shared_ptr<GifManager> manager, std::int64_t loopCount);
// A plain image view loading the GIF with the shared session, the loader shown.
std::shared_ptr<ui::ImageView> imageViewWithGifURL(const platform::URL& gifURL, std::shared_ptr<GifManager> manager,
                                                   std::int64_t loopCount);

// A GIF image (one with bytes) plays; any other image is shown as it is and
// ends the view's GIF playback. Either way no earlier URL load sets the view
// any more, and their loaders come down.
void setImage(ui::ImageView& view, std::shared_ptr<ui::Image> image, std::shared_ptr<GifManager> manager,
              std::int64_t loopCount);
// Sets up playback from frame 0. A GIF with no display slot shows as a still
// picture of its bytes and ends the view's GIF playback. A view new to the
// manager starts displaying and animating; one registered already keeps its
// display and animation flags. The manager counts the new GIF's estimate in
// place of the old one's, and any other manager lets go of the view. No
// earlier URL load sets the view any more, and their loaders come down.
void setGifImage(ui::ImageView& view, std::shared_ptr<ui::Image> image, std::shared_ptr<GifManager> manager,
                 std::int64_t loopCount);
// Plays the GIF at the URL: at once from the manager's bytes of an earlier
// load (no task), else after a download (the started task). Starting a load
// ends the view's current GIF playback. The loader (the custom view, else an
// activity indicator) covers the view's centre while the download runs. Only
// the view's latest load may set it up, and only while nothing else was set
// on the view since it began (also directly on the view); an earlier one only
// stores its bytes. Failures go to the delegate and leave the view as it was.
// Without a manager the default one plays it.
std::shared_ptr<platform::net::URLSessionTask> setGifFromURL(ui::ImageView& view, const platform::URL& url,
                                                             std::shared_ptr<GifManager> manager,
                                                             std::int64_t loopCount, float levelOfIntegrity,
                                                             std::shared_ptr<platform::net::DataTaskSession> session,
                                                             bool showLoader, std::shared_ptr<ui::View> customLoader);

void startAnimatingGif(ui::ImageView& view);
void stopAnimatingGif(ui::ImageView& view);
bool isAnimatingGif(const ui::ImageView& view);

// The per-tick step: prepares the current slot's frame, advances, counts
// loops and starts or stops displaying as the view enters or leaves the screen.
void updateCurrentImage(ui::ImageView& view);
// Fills or drops the frame cache as the manager allows.
void updateCache(ui::ImageView& view);
// Drops the GIF (and clears its image's GIF info), the prepared frame, the
// cached frames, the manager and the displayed image; a URL load still on its
// way no longer sets the view.
void clear(ui::ImageView& view);

// True when the view is null or has no superview.
bool isDiscarded(const ui::View* view);
// Whether `imageView` is visible, in a window, and its bounds as `view` places
// them meet the main screen.
bool isDisplayedInScreen(const ui::ImageView& imageView, const ui::View* view);

// The frame of slot `index`, decoded; an empty image when there is none.
std::shared_ptr<ui::Image> frameAtIndex(const ui::ImageView& view, std::int64_t index);
std::int64_t currentFrameIndex(const ui::ImageView& view);
void showFrameAtIndex(ui::ImageView& view, std::int64_t index);
// Moves by `delta` slots, wrapping around the loop.
void showFrameForIndexDelta(ui::ImageView& view, std::int64_t delta);

}  // namespace gif
