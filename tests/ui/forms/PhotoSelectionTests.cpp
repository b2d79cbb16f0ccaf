/*
 * Follows a photo from the permission check through the picker to the callback that receives it.
 * Tests set the camera's availability and the permission status first, start a selection, let
 * pending work settle, and then act on whatever the root controller presents: a picker or an
 * alert. The selection object is shared between tests, so the fixture clears its callback at the
 * end. The last two tests cover a device without a camera and the way in through the file upload
 * control.
 */
#include "FormsTestSupport.hpp"
#include "Talvik/ui/forms/AIFileUpload.hpp"
#include "Talvik/ui/forms/AIPermission.hpp"
#include "Talvik/ui/forms/AIPhotoSelection.hpp"
#include "tests/support/Simulator.hpp"

namespace talvik::testing {
namespace {

using ui::AuthorizationStatus;
using ui::ImagePickerSourceType;

class PhotoSelectionTest : public FormsTest {
protected:
  // The shared selection object outlives the fixture, and callbacks set here capture this, so the
  // callback is cleared before the fixture goes. Settling here runs pending work while picked
  // still exists; the base destructor settles again only after the members are gone.
  ~PhotoSelectionTest() override {
    if (root->presentedViewController()) root->dismiss(false);
    AIPhotoSelection::shared()->image_callback = nullptr;
    settle();
  }
  // Settles before returning, so callers can look at the presented controller and the console at
  // once.
  void select(ImagePickerSourceType source) {
    AIPhotoSelection::selectImage(root, source, [this](std::shared_ptr<ui::Image> image) { picked.push_back(image); });
    settle();
  }
  // Null when nothing is presented or when it is something else, such as the access alert.
  std::shared_ptr<ui::ImagePickerController> presentedPicker() const {
    return std::dynamic_pointer_cast<ui::ImagePickerController>(root->presentedViewController());
  }

  std::vector<std::shared_ptr<ui::Image>> picked;
};

TEST_F(PhotoSelectionTest, AuthorizedCameraOpensThePickerAndHandsBackAnUprightImage) {
  ui::ImagePickerController::setSourceTypeAvailable(ImagePickerSourceType::camera, true);
  ui::PermissionProvider::shared().setCameraStatus(AuthorizationStatus::authorized);
  select(ImagePickerSourceType::camera);
  EXPECT_TRUE(console.contains("Camera access already authorized."));
  // With access already granted the user must not be asked again.
  EXPECT_EQ(ui::PermissionProvider::shared().cameraRequestCount(), 0);
  auto picker = presentedPicker();
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker, AIPhotoSelection::shared()->imagePicker);
  EXPECT_EQ(picker->sourceType(), ImagePickerSourceType::camera);
  EXPECT_EQ(picker->modalPresentationStyle(), ui::ModalPresentationStyle::overCurrentContext);
  EXPECT_FALSE(picker->allowsEditing());

  // The bitmap is 2 by 1 because on a square one the size check below could not tell a quarter
  // turn from none. The result must be upright and still have the size the turned image reports,
  // so dropping the orientation alone is not enough.
  auto turned = ui::Image::fromBitmap(ui::Bitmap::make(2, 1), 1, ui::ImageOrientation::right);
  ui::ImagePickerInfo info;
  info.originalImage = turned;
  picker->simulatePick(info);
  settle();
  ASSERT_EQ(picked.size(), 1U);
  EXPECT_EQ(picked[0]->orientation(), ui::ImageOrientation::up);
  EXPECT_EQ(picked[0]->size(), turned->size());
  EXPECT_TRUE(console.contains("Image picked from camera"));
  EXPECT_FALSE(root->presentedViewController());
}

TEST_F(PhotoSelectionTest, RefusalsShowTheAccessAlert) {
  // One way to be refused: arrange sets the permissions, printed is the console line expected on
  // the way, and title is that of the alert.
  struct Case {
    ImagePickerSourceType source;
    std::function<void()> arrange;
    const char* printed;
    const char* title;
  };
  auto& permissions = ui::PermissionProvider::shared();
  // The first row sets just the answer to the request and leaves the status as reset, so the
  // request itself is made and refused. The limited photo library prints the same line as full
  // access but is still expected to end in the alert.
  const std::vector<Case> cases{
      {ImagePickerSourceType::camera, [&] { permissions.setCameraRequestAnswer(false); }, "Requesting camera access.",
       "Camera Access Needed"},
      {ImagePickerSourceType::camera, [&] { permissions.setCameraStatus(AuthorizationStatus::restricted); },
       "Camera access restricted.", "Camera Access Needed"},
      {ImagePickerSourceType::photoLibrary, [&] { permissions.setPhotoLibraryStatus(AuthorizationStatus::limited); },
       "Photo library access already authorized.", "Photo Library Access Needed"},
      {ImagePickerSourceType::photoLibrary, [&] { permissions.setPhotoLibraryStatus(AuthorizationStatus::denied); },
       "Photo library access previously denied.", "Photo Library Access Needed"},
  };
  // Set once for the whole loop, as permissions.reset() concerns another object. Without a camera
  // the first two rows would show no alert at all.
  ui::ImagePickerController::setSourceTypeAvailable(ImagePickerSourceType::camera, true);
  for (const auto& test : cases) {
    // Each row starts from reset permissions and an empty console, so neither a status nor a
    // printed line from the row before can make it pass.
    permissions.reset();
    console.clear();
    test.arrange();
    select(test.source);
    EXPECT_TRUE(console.contains(test.printed)) << test.printed;
    auto alert = shownAlert();
    // Stops the test here, because the alert is dereferenced next.
    ASSERT_TRUE(alert) << test.title;
    EXPECT_EQ(alert->title(), test.title);
    EXPECT_TRUE(alert->action("Cancel") && alert->action("Settings"));
    ui::Simulator::tapAlertAction("Settings");
    settle();
    EXPECT_TRUE(picked.empty());
  }
  // Calling back() on an empty list is undefined, so this has to stop the test first.
  ASSERT_FALSE(ui::Application::shared().openedURLs().empty());
  EXPECT_EQ(ui::Application::shared().openedURLs().back().absoluteString(), ui::Application::openSettingsURLString);
}

TEST_F(PhotoSelectionTest, PhotoPickerResultsArriveUprightOnTheMainThread) {
  auto picker = ui::PhotoPickerViewController::make({ui::PhotoPickerFilter::images, 0});
  // Delegate and callback are set by hand, without selectImage, so this covers just the handling
  // of results and no permission step.
  picker->setDelegate(AIPhotoSelection::shared());
  root->present(picker, false);
  AIPhotoSelection::shared()->image_callback = [this](std::shared_ptr<ui::Image> image) { picked.push_back(image); };
  auto turned = ui::Image::fromBitmap(ui::Bitmap::make(3, 1), 1, ui::ImageOrientation::left);
  // Three results give two images: the provider without an image is passed over and does not reach
  // the callback as null.
  picker->simulatePick({{ui::ItemProvider::withImage(turned), std::nullopt},
                        {ui::ItemProvider::withoutImage(), std::nullopt},
                        {ui::ItemProvider::withImage(ui::Image::placeholder({4, 4})), std::nullopt}});
  settle();
  ASSERT_EQ(picked.size(), 2U);  // in the order their loads finish
  for (const auto& image : picked) EXPECT_EQ(image->orientation(), ui::ImageOrientation::up);
  // The loads may finish in either order, so the turned image is looked for in both places.
  EXPECT_TRUE(picked[0]->size() == turned->size() || picked[1]->size() == turned->size());
  EXPECT_FALSE(root->presentedViewController());
}

TEST_F(PhotoSelectionTest, MissingCameraDoesNothing) {
  // Permission is granted, so the absent camera is the one thing that can stop the picker. The
  // fixture's base has reset availability, and the test leaves it so.
  ui::PermissionProvider::shared().setCameraStatus(AuthorizationStatus::authorized);
  select(ImagePickerSourceType::camera);
  EXPECT_FALSE(root->presentedViewController());
  EXPECT_TRUE(console.lines().empty());
}

TEST_F(PhotoSelectionTest, CameraRoadOfTheFileField) {
  ui::ImagePickerController::setSourceTypeAvailable(ImagePickerSourceType::camera, true);
  ui::PermissionProvider::shared().setCameraStatus(AuthorizationStatus::notDetermined);
  // The status is still undecided, so the picker appears only after a request that is answered
  // with yes, unlike in the first camera test.
  ui::PermissionProvider::shared().setCameraRequestAnswer(true);
  auto upload = std::make_shared<AIFileUpload>();
  std::vector<std::shared_ptr<ui::Image>> shown;
  upload->imageSelectedCallback = [&shown](const std::shared_ptr<ui::Image>& image) { shown.push_back(image); };
  upload->openCamera(root);
  settle();
  auto picker = presentedPicker();
  ASSERT_TRUE(picker);
  ui::ImagePickerInfo info;
  info.originalImage = ui::Image::placeholder({8, 8});
  picker->simulatePick(info);
  settle();
  EXPECT_TRUE(console.contains("Camera image selected"));
  ASSERT_EQ(shown.size(), 1U);
  // Compares pointers: the control keeps the very image object it handed to the callback, not an
  // equal copy.
  EXPECT_EQ(upload->selectedImage, shown[0]);
}

}  // namespace
}  // namespace talvik::testing
