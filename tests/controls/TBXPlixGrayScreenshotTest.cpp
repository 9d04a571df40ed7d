/*
 * Builds a window with a docked menu bar, a toolbar and a status bar in the grey theme, drops down
 * its File menu, and saves a picture of each, once per base colour. A few pixels of the window and
 * the pop-up are also compared with the palette. Each round selects the theme first, then builds
 * the form, and frees it at the end. The pop-up is examined in a callback that runs while the
 * simulated mouse press is still being handled.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "ThemeFixture.h"
#include "controls/TBXPlixGrayTheme.h"
#include "platform/toolbar/TBXViews.h"
#include "platform/toolbar/SpTBXControls.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ImgList.h"

namespace {

// FillRect leaves out the right and bottom edges, so black covers 2 to 13 and Fill covers 3 to 12,
// leaving a one-pixel black outline. The fuchsia margin is the mask colour and becomes
// transparent, so Fill must be another colour.
void AddIcon(TImageList* List, TColor Fill) {
  TBitmap icon;
  FillBitmap(icon, 16, 16, clFuchsia);
  icon.Canvas()->Brush()->SetColor(clBlack);
  icon.Canvas()->FillRect({2, 2, 14, 14});
  icon.Canvas()->Brush()->SetColor(Fill);
  icon.Canvas()->FillRect({3, 3, 13, 13});
  List->AddMasked(&icon, clFuchsia);
}

class GrayThemeScreenshotTest : public ThemeTest {
protected:
  // This also runs when an ASSERT leaves the loop early with the form still alive. The form goes
  // first, so none of its toolbars exist when the theme and the hooks are replaced. Both are
  // shared beyond the fixture and would otherwise carry over into later tests.
  void TearDown() override {
    Form.reset();
    TBXSetTheme("Default");
    SpTBXHooks() = {};
    ThemeTest::TearDown();
  }
  // Owns the controls and items of a round, which are all created with it as owner; the raw
  // pointers to them dangle after a reset.
  std::unique_ptr<TForm> Form;
};

// A window in the grey theme as the program starts it, at the grey base and
// at a coloured one: menu bar and toolbar on a dock, a status bar, and the
// File menu dropped down.
TEST_F(GrayThemeScreenshotTest, DockedToolbarMenuAndStatusBar) {
  for (const auto& [base, name] : {std::pair<TColor, const char*>{clBtnFace, "gray"},
                                   std::pair<TColor, const char*>{RGB(196, 214, 236), "blue"}}) {
    // Comes before ThemeBtnFace is read for the form and dock, so that they are coloured from the
    // palette of this round.
    SelectStartupToolbarTheme(base);
    Form = std::make_unique<TForm>(nullptr, 0);
    Form->SetBounds(100, 100, 420, 160);
    Form->SetColor(ThemeBtnFace);
    auto* images = new TImageList(Form.get());
    // The order fixes the image indexes used below: 0 is red for Open, 1 green for New, 2 blue for
    // the checked button, 3 yellow for the disabled one and 4 teal for Send.
    for (TColor c : {clRed, clGreen, clBlue, clYellow, clTeal}) AddIcon(images, c);

    auto* dock = new TSpTBXDock(Form.get());
    dock->SetParent(Form.get());
    dock->SetColor(ThemeBtnFace);  // as the program's windows colour their docks
    // Only the bottom edge is asked for; it is the dock's last pixel row, which is read back
    // below.
    TTBXBoundLines lines;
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
    file->Add(open);
    auto* saveAs = new TSpTBXItem(Form.get());
    saveAs->SetCaption(u"Save &As...");
    // Disabled, checked, separator and submenu entries follow one another so that one menu picture
    // covers these states.
    saveAs->SetEnabled(false);
    file->Add(saveAs);
    auto* wrap = new TSpTBXItem(Form.get());
    wrap->SetCaption(u"&Word Wrap");
    wrap->SetChecked(true);
    file->Add(wrap);
    file->Add(new TSpTBXSeparatorItem(Form.get()));
    auto* recent = new TSpTBXSubmenuItem(Form.get());
    recent->SetCaption(u"&Recent Files");
    recent->Add(new TSpTBXItem(Form.get()));
    file->Add(recent);
    for (const char16_t* title : {u"&Edit", u"&View", u"&Help"}) {
      auto* t = new TSpTBXSubmenuItem(Form.get());
      t->SetCaption(title);
      menu->Items()->Add(t);
    }

    auto* bar = new TSpTBXToolbar(Form.get());
    bar->SetParent(dock);
    // Rows count from 0, so this places the toolbar beneath the menu bar.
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
    off->SetEnabled(false);
    bar->Items()->Add(off);
    bar->Items()->Add(new TSpTBXSeparatorItem(Form.get()));
    auto* split = new TSpTBXSubmenuItem(Form.get());
    split->SetCaption(u"Send");
    split->SetImageIndex(4);
    split->SetDisplayMode(nbdmImageAndText);
    // Makes the arrow a part of its own beside the Send button, instead of one button that only
    // opens the menu.
    split->SetDropdownCombo(true);
    bar->Items()->Add(split);
    auto* find = new TSpTBXEditItem(Form.get());
    find->SetEditCaption(u"Find:");
    find->SetEditWidth(90);
    find->SetText(u"meeting");
    bar->Items()->Add(find);

    auto* status = new TSpTBXStatusBar(Form.get());
    status->SetParent(Form.get());
    auto* ready = new TSpTBXLabelItem(Form.get());
    ready->SetCaption(u"Ready");
    status->Items()->Add(ready);
    status->Items()->Add(new TSpTBXSeparatorItem(Form.get()));
    auto* count = new TSpTBXLabelItem(Form.get());
    count->SetCaption(u"12 notes");
    status->Items()->Add(count);

    Form->Show();
    VclTest::RunPostedMessages();
    const std::filesystem::path out = ShotFolder();
    const std::filesystem::path window = out / (std::string("plixgray_window_") + name + ".png");
    ASSERT_TRUE(VclTest::GrabPng(Form.get(), window.string()));

    TBitmap shot;
    ASSERT_TRUE(VclTest::Grab(Form.get(), shot));
    // Controls sit at different depths, so points go through screen coordinates: a point at screen
    // x 130 on a form whose client area starts at 100 becomes 30 in the capture.
    auto onForm = [&](TControl* C, TPoint P) {
      const TPoint s = C->ClientToScreen(P), o = Form->ClientToScreen({0, 0});
      return TPoint{s.X - o.X, s.Y - o.Y};
    };
    // The dock's bottom line in lime; the checked button framed in the
    // shadow colour; the status bar in the base colour.
    const TPoint dockLine = onForm(dock, {dock->Width() / 2, dock->Height() - 1});
    EXPECT_EQ(shot.Canvas()->Pixel(dockLine.X, dockLine.Y), ColorToRGB(clLime)) << name;
    const TRect boldRect = bar->ItemRect(bold);
    // The middle of the top edge lies on the button's frame, away from its corners and its icon.
    const TPoint boldTop = onForm(bar, {(boldRect.Left + boldRect.Right) / 2, boldRect.Top});
    EXPECT_EQ(shot.Canvas()->Pixel(boldTop.X, boldTop.Y), ColorToRGB(ThemeBtnShadow)) << name;
    // Sixty pixels in from the right is well clear of the labels, which start at the left.
    const TPoint statusInside = onForm(status, {status->Width() - 60, 3});
    EXPECT_EQ(shot.Canvas()->Pixel(statusInside.X, statusInside.Y), ColorToRGB(ThemeBtnFace)) << name;

    // Set only inside the callback, so it also proves that the pop-up appeared. The callback is
    // registered before the press, because MouseDown doesn't return until the menu has closed.
    bool grabbed = false;
    const TRect titleRect = menu->ItemRect(file);
    const TPoint title{(titleRect.Left + titleRect.Right) / 2, (titleRect.Top + titleRect.Bottom) / 2};
    // A structured binding is captured by name (clang 14 captures none implicitly).
    VclTest::AnswerModal([&, name = name](TCustomForm* F) {
      auto* p = dynamic_cast<TTBPopupWindow*>(F);
      ASSERT_NE(p, nullptr);
      // Releases the button on the title it was pressed on, which leaves the menu open. The move
      // that follows puts the pointer on Open, so the picture has a highlighted entry.
      VclTest::MouseUp(menu, title.X, title.Y);
      const TRect o = p->ItemRect(open);
      VclTest::MouseMove(p, (o.Left + o.Right) / 2, (o.Top + o.Bottom) / 2);
      const std::filesystem::path popup = out / (std::string("plixgray_menu_") + name + ".png");
      grabbed = VclTest::GrabPng(p, popup.string());
      TBitmap menuShot;
      if (VclTest::Grab(p, menuShot)) {
        // The pop-up's outer frame.
        EXPECT_EQ(menuShot.Canvas()->Pixel(0, menuShot.Height() / 2),
                  ColorToRGB(Blend(ThemeBtnShadow, clBlack, 127)))
            << name;
      }
      // Ends the menu's modal state without choosing an entry, which lets the MouseDown below
      // return.
      F->SetModalResult(mrCancel);
    });
    VclTest::MouseDown(menu, title.X, title.Y);
    EXPECT_TRUE(grabbed);
    EXPECT_EQ(VclTest::UnansweredModals(), 0);
    // Frees this round's window before the next pass selects another theme.
    Form.reset();
  }
}

}  // namespace
