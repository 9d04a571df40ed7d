/*
 * Checks the image viewer in two layers: the arithmetic of its fit and zoom rules as plain
 * functions, then a real form driven by toolbar clicks, wheel and mouse. Each form test runs
 * between VclTest::Begin and End with a folder of its own for the settings and the images.
 * MakeForm gives the view the same 420 x 320 that the arithmetic test uses, so the scales of both
 * can be compared. The images come from the convert command, and the zoom test also needs
 * VX_SCREENSHOTS.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "controls/plixRegistry.h"
#include "datamodule/DataModuleDialogs.h"
#include "platform/gr32/Bitmap32.h"
#include "platform/gr32/ImgView32.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/TestSupport.h"
#include "tests/support/CaptionFit.h"
#include "tests/support/TestFolder.h"
#include "tools/dialogs/uImageViewForm.h"

namespace fs = std::filesystem;

namespace {

// Binary, so the bytes can be compared exactly; a file that cannot be opened gives an empty
// string.
std::string ReadAll(const fs::path& File) {
  std::ifstream in(File, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// GoogleTest makes a new fixture for each test, so no settings pass from one test to another. The
// forms are locals of the test bodies and are gone before TearDown ends VclTest.
class ImageViewFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    VclTest::Begin();
    Folders = TAppFolders::InFolder(Folder.Path());
    fs::create_directories(Folders.SettingsFolder);
  }
  void TearDown() override { VclTest::End(); }

  // An image made by ImageMagick: a gradient with a red square, W x H.
  std::string MakeImage(const std::string& Name, Integer W, Integer H) {
    const std::string file = Folder / Name;
    const std::string size = std::to_string(W) + "x" + std::to_string(H);
    // The extension in Name selects the format. W / 3 and H / 3 are integer divisions: a 100 x 50
    // image gets a square from 2,2 to 33,16. Error output is discarded, so a failure reports the
    // command instead.
    const std::string command = "convert -size " + size + " gradient:blue-yellow -fill red -draw 'rectangle 2,2 " +
                                std::to_string(W / 3) + "," + std::to_string(H / 3) + "' '" + file + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return file;
  }
  std::unique_ptr<TImageViewForm> MakeForm() {
    auto form = std::make_unique<TImageViewForm>(nullptr, Folders);
    form->Show();
    // The view 420 x 320, as the fit rule's example.
    form->SetClientWidth(420);
    // The view begins below the toolbar, at Top(), so that offset is added to leave the view
    // itself 320 high.
    form->SetClientHeight(320 + form->ivlarge->Top());
    return form;
  }
  // The assertion leaves this helper and not the calling test, which goes on but is marked as
  // failed.
  static void Screenshot(TForm& Form, const std::string& Name) {
    const char* dir = std::getenv("VX_SCREENSHOTS");
    ASSERT_NE(dir, nullptr);
    fs::create_directories(dir);
    EXPECT_EQ(caption_fit::Clipped(&Form), std::vector<std::string>());
    EXPECT_EQ(caption_fit::Overlaps(&Form), std::vector<std::string>());
    EXPECT_TRUE(VclTest::GrabPng(&Form, std::string(dir) + "/" + Name));
  }

  TTestFolder Folder{"imageview-form"};
  TAppFolders Folders;
};

}  // namespace

TEST(ImageViewRules, FitZoomAndWheelSteps) {
  // The expected values match a view less 20 each way, 400 x 300 here, and the smaller of the two
  // ratios: 400 / 100 is 4 and 300 / 50 is 6, so 4.
  EXPECT_DOUBLE_EQ(ImageFitScale(100, 50, 420, 320), 4.0);
  // An image without width or height has no ratio; the scale is then 1.
  EXPECT_DOUBLE_EQ(ImageFitScale(0, 50, 420, 320), 1.0);
  EXPECT_DOUBLE_EQ(ImageFitScale(100, 0, 420, 320), 1.0);
  // A large image shrinks: a = 0.1, b = 0.15, so round(2000 * 0.15)... the
  // height rule: min(300, round(3000 * 0.1)) / 3000.
  EXPECT_DOUBLE_EQ(ImageFitScale(4000, 3000, 420, 320), 300.0 / 3000);
  EXPECT_DOUBLE_EQ(ImageFitScale(4000, 1000, 420, 320), std::min(400.0, std::round(4000 * 0.3)) / 4000);
  EXPECT_DOUBLE_EQ(ZoomInScale(1), 1.1);
  // The limit is tested before the step: 1999.95 may still pass 2000, but from 2000 on nothing is
  // added.
  EXPECT_DOUBLE_EQ(ZoomInScale(1999.95), 2000.05);
  EXPECT_DOUBLE_EQ(ZoomInScale(2000), 2000);
  // A step of 0.1 is taken only from above 0.1, so 0.15 falls to 0.05 and stays there. The
  // tolerance allows for binary rounding of the subtraction.
  EXPECT_NEAR(ZoomOutScale(0.15), 0.05, 1e-12);
  EXPECT_NEAR(ZoomOutScale(ZoomOutScale(0.15)), 0.05, 1e-12);
  EXPECT_DOUBLE_EQ(ZoomOutScale(0.1), 0.1);
  // A step from just above 0.1 would leave almost nothing: it stays.
  EXPECT_DOUBLE_EQ(ZoomOutScale(0.1 + 1e-9), 0.1 + 1e-9);
  Double s = 1;
  // Nine steps bring 1 close to 0.1, with rounding leaving it a hair to one side; the remaining
  // steps must not push it to zero or below.
  for (int i = 0; i < 100; ++i) s = ZoomOutScale(s);
  EXPECT_GE(s, 0.01);
  // A step that would leave the range is dropped whole, not shortened: 0.015 less 0.01 would be
  // 0.005, so 0.015 stays, while 0.02 may go down to exactly 0.01.
  EXPECT_DOUBLE_EQ(ScaleStep(0.015, -0.01), 0.015);
  EXPECT_DOUBLE_EQ(ScaleStep(0.02, -0.01), 0.01);
  EXPECT_DOUBLE_EQ(ScaleStep(99.995, 0.01), 99.995);
  EXPECT_DOUBLE_EQ(ScaleStep(1, 0.5), 1.5);
}

TEST_F(ImageViewFormTest, LoadsEveryFormatAndZoomsThroughItsCommands) {
  auto form = MakeForm();
  EXPECT_EQ(UTF8Encode(form->Caption()), "Image Viewer");
  EXPECT_FALSE(form->tbiCopy->Enabled());
  ASSERT_EQ(form->tbiZoom->Count(), 6);
  for (const char* ext : {"png", "jpg", "gif", "bmp", "ico"}) {
    const std::string file = MakeImage(std::string("picture.") + ext, 100, 50);
    // All five pictures have the same size, so without clearing, a load that did nothing would
    // pass on the previous picture.
    form->ClearImage();
    form->LoadImageFile(UTF8Decode(file));
    EXPECT_EQ(UTF8Encode(form->FileName()), file) << ext;
    EXPECT_EQ(form->ivlarge->Bitmap()->Width(), 100) << ext;
    EXPECT_EQ(form->ivlarge->Bitmap()->Height(), 50) << ext;
    EXPECT_DOUBLE_EQ(form->ivlarge->Scale(), 1) << ext;
  }
  // "Best Fit" turns the flag on and enlarges the small image.
  form->tbiBestFit->Click();
  EXPECT_TRUE(form->AlwaysFit());
  EXPECT_EQ(form->ivlarge->ClientWidth(), 420);
  EXPECT_EQ(form->ivlarge->ClientHeight(), 320);
  EXPECT_DOUBLE_EQ(form->ivlarge->Scale(), 4.0);
  Screenshot(*form, "ImageViewerBestFit.png");
  // A later load fits at once.
  form->LoadImageFile(UTF8Decode(MakeImage("wide.png", 200, 50)));
  // 400 / 200 is 2 and 300 / 50 is 6; the smaller ratio wins.
  EXPECT_DOUBLE_EQ(form->ivlarge->Scale(), 2.0);
  for (Integer i = 0; i < form->tbiZoom->Count(); ++i) {
    TTBCustomItem* step = form->tbiZoom->Items(i);
    step->Click();
    // The tag of a zoom item is its percentage, so 400 gives a scale of 4.
    EXPECT_DOUBLE_EQ(form->ivlarge->Scale(), step->Tag() / 100.0) << UTF8Encode(step->Caption());
  }
  EXPECT_EQ(UTF8Encode(form->tbiZoom->Items(5)->Caption()), "400%");
  // Choosing a fixed zoom leaves the fit flag on; "Actual Size" below turns it off.
  EXPECT_TRUE(form->AlwaysFit());
  Screenshot(*form, "ImageViewer400.png");
  form->tbiActualSize->Click();
  EXPECT_FALSE(form->AlwaysFit());
  EXPECT_DOUBLE_EQ(form->ivlarge->Scale(), 1);
  form->tbiZoomIn->Click();
  EXPECT_DOUBLE_EQ(form->ivlarge->Scale(), 1.1);
  form->tbiZoomOut->Click();
  form->tbiZoomOut->Click();
  // Two steps out from 1.1: 1.0, then 0.9.
  EXPECT_NEAR(form->ivlarge->Scale(), 0.9, 1e-12);

  // The wheel steps by 0.01; the right button zooms by the move up / 100;
  // the left button pans.
  VclTest::Wheel(form->ivlarge, 100, 100, 120);
  EXPECT_NEAR(form->ivlarge->Scale(), 0.91, 1e-12);
  VclTest::Wheel(form->ivlarge, 100, 100, -120);
  VclTest::Wheel(form->ivlarge, 100, 100, -120);
  EXPECT_NEAR(form->ivlarge->Scale(), 0.89, 1e-12);
  VclTest::MouseDown(form->ivlarge, 100, 200, mbRight);
  // From y 200 to 89 is 111 pixels up, so 1.11 is added to 0.89.
  VclTest::MouseMove(form->ivlarge, 100, 89, TShiftState{ssRight});
  VclTest::MouseUp(form->ivlarge, 100, 89, mbRight);
  EXPECT_NEAR(form->ivlarge->Scale(), 2.0, 1e-12);
  form->tbiZoom->Items(5)->Click();  // 800 x 200 in a 420 x 320 view
  const Integer x0 = form->ivlarge->ScrollX();
  VclTest::MouseDown(form->ivlarge, 200, 100, mbLeft);
  // The picture follows the pointer: 50 pixels to the left raise the scroll position by 50. At 800
  // pixels it is wider than the view, so there is room to scroll.
  VclTest::MouseMove(form->ivlarge, 150, 100, TShiftState{ssLeft});
  VclTest::MouseUp(form->ivlarge, 150, 100, mbLeft);
  EXPECT_EQ(form->ivlarge->ScrollX(), x0 + 50);
}

TEST_F(ImageViewFormTest, MissingAndDamagedFilesAndSavingACopy) {
  auto form = MakeForm();
  const std::string good = MakeImage("good.png", 64, 48);
  form->LoadImageFile(UTF8Decode(good));
  // A missing file changes nothing.
  form->LoadImageFile(UTF8Decode(Folder / "missing.png"));
  EXPECT_EQ(UTF8Encode(form->FileName()), good);
  EXPECT_EQ(form->ivlarge->Bitmap()->Width(), 64);
  // A damaged one: a black, empty view and no path.
  const std::string bytes = ReadAll(good);
  const std::string damaged = Folder / "damaged.png";
  // The first third of a real PNG: it begins correctly and breaks off.
  std::ofstream(damaged, std::ios::binary) << bytes.substr(0, bytes.size() / 3);
  form->LoadImageFile(UTF8Decode(damaged));
  EXPECT_EQ(form->FileName(), u"");
  EXPECT_TRUE(form->ivlarge->Bitmap()->Empty());
  // Nothing happens over an empty image.
  const Double scale = form->ivlarge->Scale();
  VclTest::Wheel(form->ivlarge, 50, 50, 120);
  EXPECT_DOUBLE_EQ(form->ivlarge->Scale(), scale);

  // "Save Image As..." copies byte for byte, asks with the file's own name
  // and the one filter, and does nothing onto the file itself.
  form->LoadImageFile(UTF8Decode(good));
  std::vector<TSaveFileDialog> asked;
  WideString answer = UTF8Decode(Folder / "copy.png");
  // The handler holds answer by reference, so assigning a new value redirects the next click. Its
  // check of the proposed name runs for every dialog in this test.
  form->AskSaveFile = [&](TSaveFileDialog& Dialog, WideString& FileName) {
    asked.push_back(Dialog);
    EXPECT_EQ(FileName, u"good.png");
    FileName = answer;
    return true;
  };
  std::vector<WideString> errors;
  form->ShowError = [&](const WideString& Message) { errors.push_back(Message); };
  // The target exists already, so the copy has to replace its content completely.
  std::ofstream(Folder / "copy.png", std::ios::binary) << "older and longer content than nothing";
  form->tbiSaveAs->Click();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].Filter, u"All files (*.*)|*.*");
  EXPECT_EQ(asked[0].DefaultExtension, u"");
  const std::string cmp = "cmp -s '" + good + "' '" + (Folder / "copy.png") + "'";
  EXPECT_EQ(std::system(cmp.c_str()), 0);
  answer = UTF8Decode(good);
  form->tbiSaveAs->Click();
  // Opening the file for writing onto itself would have emptied it; bytes was read before any
  // saving.
  EXPECT_EQ(ReadAll(good), bytes);
  // The next dialog starts in the last target's folder.
  EXPECT_EQ(UTF8Encode(asked.back().InitialFolder), Folder.Path());
  // A copy that fails is told and leaves nothing behind.
  answer = UTF8Decode(Folder / "no-such-folder/copy.png");
  form->tbiSaveAs->Click();
  // Exactly one message also shows that the two earlier saves reported no error.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(UTF8Encode(errors[0]).find("No such file or directory"), std::string::npos) << UTF8Encode(errors[0]);
  EXPECT_FALSE(fs::exists(Folder / "no-such-folder"));
  for (const auto& entry : fs::directory_iterator(Folder.Path()))
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
}

TEST_F(ImageViewFormTest, SettingsKeepTheWindowAndTheFitFlag) {
  {
    auto form = MakeForm();
    form->SetBounds(30, 40, 500, 400);
    form->tbiBestFit->Click();
    TCloseAction action = caHide;
    // Calling the event directly just sets action; nothing is freed, and the unique_ptr remains
    // the owner.
    form->OnClose(form.get(), action);
    EXPECT_EQ(action, caFree);
  }
  {
    TplixRegistry settings(Folders.SettingsFileName());
    ASSERT_TRUE(settings.OpenKey("ImageViewer", false));
    EXPECT_FALSE(settings.ReadBool("Maximized"));
    EXPECT_EQ(settings.ReadInteger("Left"), 30);
    EXPECT_EQ(settings.ReadInteger("Top"), 40);
    EXPECT_EQ(settings.ReadInteger("Width"), 500);
    EXPECT_EQ(settings.ReadInteger("Height"), 400);
    EXPECT_TRUE(settings.ReadBool("AlwaysFitToWindow"));
    settings.CloseKey();
    EXPECT_TRUE(settings.OpenKey("ImageViewer\\Toolbar_ImgViewToolbar", false));
  }
  // Made without MakeForm, whose resizing would overwrite the restored size.
  auto again = std::make_unique<TImageViewForm>(nullptr, Folders);
  EXPECT_TRUE(again->AlwaysFit());
  EXPECT_EQ(again->Left(), 30);
  EXPECT_EQ(again->Width(), 500);
  // The window opened as "View Attachment" opens it frees itself on close.
  TImageViewForm* shown = ShowImageView(Folders, UTF8Decode(MakeImage("attachment.png", 10, 10)));
  EXPECT_EQ(shown->ivlarge->Bitmap()->Width(), 10);
  EXPECT_TRUE(shown->AlwaysFit());
  shown->Close();
  // The window is not owned by the test, so its release has to happen here, before TearDown; shown
  // must not be used after Close.
  VclTest::RunPostedMessages();
}
