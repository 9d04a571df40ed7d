/*
 * Builds a form with a menu bar, a toolbar, controls and a status bar, saves it as a PNG and then
 * checks a few pixels of a second grab. After that it presses the File title and saves the open
 * menu from inside the modal answer. The pictures go to the folder from ShotFolder and are not
 * compared with stored ones, so only the pixel, size and hot item checks can fail on looks. The
 * controls are made and set up before the form is shown, and the later checks find their places
 * through ItemRect and ClientToScreen.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "ToolbarFixture.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ImgList.h"

namespace {

// VX_SCREENSHOTS names the folder, and without it a folder under the system's temporary directory
// is used. It is created here, parents included, so callers can write to it straight away.
std::filesystem::path ShotFolder() {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const std::filesystem::path out = dir != nullptr ? std::filesystem::path(dir)
                                                   : std::filesystem::temp_directory_path() / "toolbar-screenshots";
  std::filesystem::create_directories(out);
  return out;
}

// Small pictures for the buttons: a coloured square with a dark edge.
void AddIcon(TImageList* List, TColor Fill) {
  TBitmap icon;
  icon.SetSize(16, 16);
  TCanvas* c = icon.Canvas();
  // Fuchsia is also the mask colour given to AddMasked, so the 2 pixels left around the square
  // become transparent.
  c->Brush()->SetColor(clFuchsia);
  c->FillRect({0, 0, 16, 16});
  c->Brush()->SetColor(clBlack);
  c->FillRect({2, 2, 14, 14});
  c->Brush()->SetColor(Fill);
  // FillRect leaves out the right and bottom edges, so this 10 by 10 fill inside the 12 by 12
  // black square leaves an edge one pixel wide.
  c->FillRect({3, 3, 13, 13});
  List->AddMasked(&icon, clFuchsia);
}

using ScreenshotTest = ToolbarTest;

// A window of the pack in the default theme: a menu bar and a toolbar on a
// dock, the pack's controls, a status bar; then its pop-up menu.
TEST_F(ScreenshotTest, ADockedToolbarMenuControlsAndStatusBarInTheDefaultTheme) {
  // The current theme is shared by the whole test program, so it is set here and not taken as
  // found.
  TBXSetTheme("Default");
  Form->SetClientWidth(480);
  Form->SetClientHeight(260);
  auto* images = new TImageList(Form.get());
  // The order fixes the image indexes: red 0, green 1, blue 2, yellow 3, teal 4. The pixel check
  // on the disabled button counts on 3 being yellow.
  for (TColor c : {clRed, clGreen, clBlue, clYellow, clTeal}) AddIcon(images, c);

  auto* dock = new TSpTBXDock(Form.get());
  dock->SetParent(Form.get());
  TTBXBoundLines lines;
  // Only the bottom line is asked for, and the pixel check further down looks for it in the dock's
  // last row.
  lines.Include(blBottom);
  dock->SetBoundLines(lines);
  auto* menu = new TSpTBXToolbar(Form.get());
  menu->SetParent(dock);
  menu->SetMenuBar(true);
  menu->SetImages(images);
  auto* file = new TSpTBXSubmenuItem(Form.get());
  file->SetCaption(u"&File");
  menu->Items()->Add(file);
  auto* open = new TSpTBXItem(Form.get());
  open->SetCaption(u"&Open...");
  open->SetImageIndex(0);
  open->SetShortCut(scCtrl | 'O');
  file->Add(open);
  auto* saveAs = new TSpTBXItem(Form.get());
  saveAs->SetCaption(u"Save &As...");
  saveAs->SetEnabled(false);
  file->Add(saveAs);
  auto* wrap = new TSpTBXItem(Form.get());
  wrap->SetCaption(u"&Word Wrap");
  wrap->SetChecked(true);
  file->Add(wrap);
  file->Add(new TSpTBXSeparatorItem(Form.get()));
  auto* recent = new TSpTBXSubmenuItem(Form.get());
  recent->SetCaption(u"&Recent Files");
  // The submenu gets one item without a caption, so that it is not empty.
  recent->Add(new TSpTBXItem(Form.get()));
  file->Add(recent);
  for (const char16_t* title : {u"&Edit", u"&View", u"&Help"}) {
    auto* t = new TSpTBXSubmenuItem(Form.get());
    t->SetCaption(title);
    menu->Items()->Add(t);
  }

  auto* bar = new TSpTBXToolbar(Form.get());
  bar->SetParent(dock);
  // Row 1 puts this toolbar below the menu bar, which stays in the first row.
  bar->SetDockRow(1);
  bar->SetImages(images);
  auto* newNote = new TSpTBXItem(Form.get());
  newNote->SetCaption(u"New");
  newNote->SetImageIndex(1);
  newNote->SetDisplayMode(nbdmImageAndText);
  bar->Items()->Add(newNote);
  auto* bold = new TSpTBXItem(Form.get());
  bold->SetImageIndex(2);
  bold->SetChecked(true);
  bar->Items()->Add(bold);
  auto* off = new TSpTBXItem(Form.get());
  off->SetImageIndex(3);
  // Disabled with the yellow picture, so a pixel at its centre tells whether the picture was drawn
  // greyed.
  off->SetEnabled(false);
  bar->Items()->Add(off);
  bar->Items()->Add(new TSpTBXSeparatorItem(Form.get()));
  auto* split = new TSpTBXSubmenuItem(Form.get());
  split->SetCaption(u"Send");
  split->SetImageIndex(4);
  split->SetDisplayMode(nbdmImageAndText);
  split->SetDropdownCombo(true);
  bar->Items()->Add(split);
  auto* drop = new TSpTBXSubmenuItem(Form.get());
  drop->SetCaption(u"Sort");
  bar->Items()->Add(drop);
  bar->Items()->Add(new TSpTBXSeparatorItem(Form.get()));
  auto* find = new TSpTBXEditItem(Form.get());
  find->SetEditCaption(u"Find:");
  find->SetEditWidth(90);
  find->SetText(u"meeting");
  bar->Items()->Add(find);
  auto* zoom = new TTBXSpinEditItem(Form.get());
  zoom->SetMinValue(10);
  zoom->SetMaxValue(400);
  // The value is set after both limits, so 100 already lies within 10 to 400.
  zoom->SetValue(100);
  zoom->SetEditWidth(56);
  bar->Items()->Add(zoom);

  auto* group = new TSpTBXGroupBox(Form.get());
  group->SetParent(Form.get());
  group->SetCaption(u"Reminder");
  group->SetBounds(8, 70, 220, 130);
  auto* check = new TSpTBXCheckBox(Form.get());
  check->SetParent(group);
  check->SetBounds(10, 22, 180, 18);
  check->SetCaption(u"Remind me");
  check->SetChecked(true);
  auto* r1 = new TSpTBXRadioButton(Form.get());
  r1->SetParent(group);
  r1->SetBounds(10, 46, 180, 18);
  r1->SetCaption(u"Once");
  // Both radio buttons have the group box as parent, and only this one is checked.
  r1->SetChecked(true);
  auto* r2 = new TSpTBXRadioButton(Form.get());
  r2->SetParent(group);
  r2->SetBounds(10, 68, 180, 18);
  r2->SetCaption(u"Every day");
  auto* progress = new TSpTBXProgressBar(Form.get());
  progress->SetParent(group);
  progress->SetBounds(10, 96, 196, 17);
  progress->SetPosition(60);
  auto* panel = new TSpTBXPanel(Form.get());
  panel->SetParent(Form.get());
  panel->SetBounds(240, 70, 230, 130);
  auto* label = new TSpTBXLabel(Form.get());
  label->SetParent(panel);
  label->SetLeft(10);
  label->SetTop(12);
  label->SetCaption(u"Notes due this week: 3");
  auto* ok = new TSpTBXButton(Form.get());
  ok->SetParent(panel);
  ok->SetBounds(10, 90, 75, 25);
  ok->SetCaption(u"OK");
  ok->SetDefault(true);
  auto* more = new TSpTBXButton(Form.get());
  more->SetParent(panel);
  more->SetBounds(95, 90, 90, 25);
  more->SetCaption(u"More");
  more->SetDropDownArrow(true);

  auto* status = new TSpTBXStatusBar(Form.get());
  status->SetParent(Form.get());
  auto* ready = new TSpTBXLabelItem(Form.get());
  ready->SetCaption(u"Ready");
  status->Items()->Add(ready);
  status->Items()->Add(new TSpTBXSeparatorItem(Form.get()));
  auto* count = new TSpTBXLabelItem(Form.get());
  count->SetCaption(u"12 notes");
  status->Items()->Add(count);

  ShowForm();
  const std::filesystem::path out = ShotFolder();
  const std::filesystem::path window = out / "default_theme_window.png";
  // A failed grab ends the test here, since file_size throws when the file is missing.
  ASSERT_TRUE(VclTest::GrabPng(Form.get(), window.string()));
  EXPECT_GT(std::filesystem::file_size(window), 1000u);

  // What the picture must hold: the dock's bottom line, the disabled
  // button's picture not in its own colour, the checked button framed.
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(Form.get(), shot));
  const TRect offRect = bar->ItemRect(off);
  // Turns a point of a control into one of the form's client area by way of the screen, so it
  // works however deeply the control is nested. The grabbed bitmap is read with the result.
  auto onForm = [&](TControl* C, TPoint P) {
    const TPoint s = C->ClientToScreen(P), o = Form->ClientToScreen({0, 0});
    return TPoint{s.X - o.X, s.Y - o.Y};
  };
  const TPoint offCentre = onForm(bar, Centre(offRect));
  // The palette colour is resolved with ColorToRGB first, because Pixel returns the plain RGB
  // value.
  EXPECT_NE(shot.Canvas()->Pixel(offCentre.X, offCentre.Y), ColorToRGB(clYellow));
  // The last row of pixels is at Height() - 1, and the middle of the width keeps clear of the
  // corners.
  const TPoint dockLine = onForm(dock, {dock->Width() / 2, dock->Height() - 1});
  EXPECT_NE(shot.Canvas()->Pixel(dockLine.X, dockLine.Y), ColorToRGB(clBtnFace));
  // The default theme leaves push buttons the plain look: a framed face.
  const TPoint okCorner = onForm(ok, {0, 0});
  EXPECT_EQ(shot.Canvas()->Pixel(okCorner.X, okCorner.Y), ColorToRGB(clWindowFrame));

  // The File menu as it drops down, with the mouse on its first item.
  bool grabbed = false;
  const TPoint title = Centre(menu->ItemRect(file));
  // The answer must be in place before the mouse press below, because that press opens the menu
  // and does not return until the menu has closed.
  VclTest::AnswerModal([&](TCustomForm* F) {
    auto* p = dynamic_cast<TTBPopupWindow*>(F);
    ASSERT_NE(p, nullptr);
    // The press on the title ends before the mouse moves into the menu.
    VclTest::MouseUp(menu, title.X, title.Y);
    const TPoint c = Centre(p->ItemRect(open));
    VclTest::MouseMove(p, c.X, c.Y);
    EXPECT_EQ(p->View().HotItem, open);
    const std::filesystem::path popup = out / "default_theme_menu.png";
    grabbed = VclTest::GrabPng(p, popup.string());
    // Closes the menu without choosing an item, which lets the MouseDown that opened it return.
    F->SetModalResult(mrCancel);
  });
  VclTest::MouseDown(menu, title.X, title.Y);
  // A failed ASSERT in the lambda leaves only the lambda, so this flag also catches an answer that
  // stopped early or never ran.
  EXPECT_TRUE(grabbed);
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

}  // namespace
