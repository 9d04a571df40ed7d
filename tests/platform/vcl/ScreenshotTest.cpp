/*
 * Builds a sample dialog in code, shows it, saves a picture of it as a PNG file and then checks a
 * few pixels of a second grab. The constructor sets up the whole control tree, and the test runs
 * the posted messages before it grabs anything. The pixel positions depend on the sizes set in the
 * constructor, so the two must change together.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "VclFixture.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// A dialog of aligned panels, labels, edits, a list box and buttons, as the
// program's windows are built; written as a PNG for a person to look at.
class TSampleForm : public TForm {
  VX_CLASS(TSampleForm, TForm)
  explicit TSampleForm(TComponent* AOwner) : TForm(AOwner) {
    SetCaption(u"Sample");
    SetClientWidth(420);
    SetClientHeight(300);
    Font()->SetName(u"Segoe UI");
    Font()->SetSize(9);
    auto* header = new TPanel(this);
    header->SetParent(this);
    header->SetAlign(alTop);
    header->SetHeight(32);
    header->SetCaption(u"Contact details");
    header->SetColor(RGB(220, 230, 245));
    header->SetParentColor(false);
    auto* footer = new TPanel(this);
    footer->SetParent(this);
    footer->SetAlign(alBottom);
    footer->SetHeight(40);
    footer->SetBevelOuter(bvNone);
    auto* ok = new TButton(this);
    ok->SetParent(footer);
    ok->SetBounds(250, 8, 75, 25);
    ok->SetCaption(u"&OK");
    ok->SetDefault(true);
    auto* cancel = new TButton(this);
    cancel->SetParent(footer);
    cancel->SetBounds(335, 8, 75, 25);
    cancel->SetCaption(u"Cancel");
    auto* list = new TListBox(this);
    list->SetParent(this);
    list->SetAlign(alLeft);
    list->SetWidth(130);
    for (const char16_t* s : {u"Home", u"Work", u"Mobile", u"Fax", u"E-mail"}) list->Items()->Add(s);
    list->SetItemIndex(1);
    auto* splitter = new TSplitter(this);
    splitter->SetParent(this);
    // The list is 130 wide, so a left of 140 orders the splitter after it among the left-aligned
    // controls.
    splitter->SetLeft(140);
    auto* body = new TPanel(this);
    body->SetParent(this);
    body->SetAlign(alClient);
    body->SetBevelOuter(bvLowered);
    const char16_t* labels[] = {u"&Name:", u"&Company:", u"&Phone:"};
    const char16_t* texts[] = {u"Ada Lovelace", u"Analytical Engines", u"+44 20 7946 0000"};
    for (int i = 0; i < 3; ++i) {
      auto* l = new TLabel(this);
      l->SetParent(body);
      // Rows are 34 apart: the edits start at 12, 46 and 80, and the last ends at 103, clear of
      // the check box at 120.
      l->SetBounds(12, 16 + i * 34, 70, 16);
      l->SetCaption(labels[i]);
      auto* e = new TEdit(this);
      e->SetParent(body);
      e->SetBounds(90, 12 + i * 34, 160, 23);
      e->SetText(texts[i]);
      // The label's access key, such as N in "&Name:", moves the focus to this edit.
      l->SetFocusControl(e);
    }
    auto* remember = new TCheckBox(this);
    remember->SetParent(body);
    remember->SetBounds(90, 120, 160, 20);
    remember->SetCaption(u"Show on the home page");
    remember->SetChecked(true);
    Loaded();
  }
};

using ScreenshotTest = VclTest_;

TEST_F(ScreenshotTest, AFormOfAlignedPanelsLabelsEditsAListAndButtons) {
  TSampleForm f(nullptr);
  f.Show();
  VclTest::RunPostedMessages();
  const char* dir = std::getenv("VX_SCREENSHOTS");
  // VX_SCREENSHOTS names the output folder; without it the picture goes to a folder under the
  // system's temporary directory.
  const std::filesystem::path out =
      std::filesystem::path(dir != nullptr ? dir : (std::filesystem::temp_directory_path() / "vcl-screenshots").string());
  std::filesystem::create_directories(out);
  const std::filesystem::path file = out / "sample_form.png";
  ASSERT_TRUE(VclTest::GrabPng(&f, file.string()));
  EXPECT_GT(std::filesystem::file_size(file), 1000u);
  // The picture holds what the layout says: the header's colour on top, the
  // list's window colour on the left, the button face at the bottom.
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(&f, shot));
  EXPECT_EQ(shot.Width(), 420);
  // Each point avoids text and buttons: y 5 lies in the 32 high header, far right of its caption;
  // x 60 lies in the 130 wide list; y 290 lies in the footer, which starts at 300 - 40 = 260, left
  // of the OK button at 250.
  EXPECT_EQ(shot.Canvas()->Pixel(400, 5), RGB(220, 230, 245));
  EXPECT_EQ(shot.Canvas()->Pixel(60, 200), ColorToRGB(clWindow));
  EXPECT_EQ(shot.Canvas()->Pixel(10, 290), ColorToRGB(clBtnFace));
}

}  // namespace
