// "Customize Toolbar" over a sections toolbar of the program's data module:
// loading the rows from the toolbar, the editing buttons, rebuilding the
// toolbar through the data module and the layout written for every section
// window, and the whole round through Tdm::CustomizeSectionToolbar.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "controls/plixRegistry.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/ToolbarLayouts.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/CheckLst.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/CustomizeTBForm.h"
#include "shell/SectionIcons.h"
#include "shell/ShellCommandWindows.h"
#include "tests/support/CaptionFit.h"

namespace {

// A section window as far as its toolbar layout goes: a named form with a
// sections toolbar that has a context menu.
struct TToolbarWindow {
  // The form owns the toolbar and the menu, so the two raw pointers stay valid for as long as Form
  // does. The constructor reads dm->ImageListSectionsMedium, so a window can be made only after
  // SetUp has built the data module and its image lists. The form's name and "tbSections" matter
  // beyond the screen: Stored looks a layout up under the window's name, in values that start with
  // the toolbar's name.
  explicit TToolbarWindow(const char* Name) {
    Form = std::make_unique<TForm>(nullptr);
    Form->SetName(Name);
    Toolbar = new TSpTBXToolbar(Form.get());
    Toolbar->SetName("tbSections");
    Toolbar->SetCaption(u"Sections Toolbar");
    Toolbar->SetParent(Form.get());
    Toolbar->SetImages(dm->ImageListSectionsMedium);
    Menu = new TSpTBXPopupMenu(Form.get());
    Toolbar->SetPopupMenu(Menu);
  }
  // Turns the toolbar into a list that can be compared in one go: "-" for a separator, the
  // action's name for a command and "?" for an item without an action. The separator test comes
  // first, because a separator without an action would otherwise show up as "?".
  std::vector<std::string> Items() const {
    std::vector<std::string> out;
    for (Integer i = 0; i < Toolbar->Items()->Count(); ++i) {
      const TTBCustomItem* item = Toolbar->Items()->Items(i);
      out.push_back(item->ItemKind() == ikSeparator ? "-"
                    : item->Action() != nullptr     ? std::string(item->Action()->Name())
                                                    : "?");
    }
    return out;
  }
  std::unique_ptr<TForm> Form;
  TSpTBXToolbar* Toolbar = nullptr;
  TSpTBXPopupMenu* Menu = nullptr;
};

class CustomizeTBFormTest : public ShellTest {
protected:
  // The order counts: the image lists are built into dm, so the data module has to exist first,
  // and TToolbarWindow and the form tests then take their images from it. The assertion stops a
  // test here rather than letting it run on with a null list.
  void SetUp() override {
    ShellTest::SetUp();
    MakeProgramDataModule(Folder);
    MakeSectionImageLists(*dm);
    ASSERT_NE(dm->ImageListSectionsMedium, nullptr);
    // Owned by dm, so it goes when TearDown deletes the data module and needs no delete of its
    // own.
    Foreign = new TAction(dm);
    Foreign->SetName("actSomethingElse");
    Foreign->SetCaption(u"Something Else");
  }
  // The windows and forms of a test are locals of its body and are gone by now, so none of them
  // still points at the image lists or actions when dm is deleted. Clearing the pointer keeps the
  // base class from seeing a deleted data module.
  void TearDown() override {
    delete dm;
    dm = nullptr;
    unsetenv("XDG_CONFIG_HOME");
    ShellTest::TearDown();
  }
  // Home (captions on the right), a command nobody offers, a separator,
  // Tasks.
  void FillToolbar(TToolbarWindow& Window) {
    // The last argument is the caption mode, which LoadToolbar later reads back from the items as
    // CaptionMode() 1.
    dm->AddToolbarItem(Window.Toolbar, u"actGoToHome", nullptr, 1);
    // Built by hand, with the action assigned directly, because this command is not one of those
    // the dialog offers.
    auto* foreign = new TSpTBXItem(nullptr);
    foreign->SetAction(Foreign);
    Window.Toolbar->Items()->Add(foreign);
    dm->AddToolbarItem(Window.Toolbar, u"Separator", nullptr, 1);
    dm->AddToolbarItem(Window.Toolbar, u"actGoToTasks", nullptr, 1);
  }
  // One string for each row, the check mark first: a checked Home is "+Home", an unchecked
  // Calendar "-Calendar". Comparing whole lists thus checks the order, the captions and the checks
  // together.
  std::vector<std::string> Rows(const TCustomizeTBForm& Form) {
    std::vector<std::string> out;
    for (Integer r = 0; r < Form.RowCount(); ++r)
      out.push_back((Form.RowChecked(r) ? "+" : "-") + UTF8Encode(Form.Row(r).Caption));
    return out;
  }
  // Opens the settings file anew at each call, so it sees what has been written up to then. A
  // missing key and a missing value both give "(none)", which keeps them apart from a value stored
  // as an empty string.
  AnsiString Stored(const AnsiString& Window, const AnsiString& Key) {
    TplixRegistry store(dm->Folders().SettingsFileName());
    if (!store.OpenKey(Window + "\\ToolbarOptions", false) || !store.ValueExists(Key)) return "(none)";
    return store.ReadString(Key);
  }
  TTestFolder Folder{"customizetb"};
  TAction* Foreign = nullptr;
};

TEST_F(CustomizeTBFormTest, LoadingShowsTheItemsThenTheCommandsNotOnTheToolbar) {
  TToolbarWindow window("ContactsForm");
  FillToolbar(window);
  TCustomizeTBForm form(dm);
  form.SetCommands(SectionToolbarCommands());
  form.LoadToolbar(window.Toolbar);
  // Four rows come from the toolbar, then the 12 of the 14 commands that are not on it, in the
  // order of SectionToolbarCommands, which makes 16. The captions differ from the action names in
  // places: actGoToNotes reads "Documents", actGoToMail "Messages" and actGoToPasswords "Vault".
  EXPECT_EQ(Rows(form), (std::vector<std::string>{
                            "+Home", "+Separator", "+Separator", "+Tasks", "-Calendar", "-Contacts", "-Journal",
                            "-Noteboard", "-Documents", "-Planner", "-Reports", "-Messages", "-Bookmarks",
                            "-Vault", "-Resources", "-Finance"}));
  EXPECT_EQ(form.Row(1).Command, -1) << "an action not on offer is a separator row";
  // Command is the zero-based place in the offered commands, not the row: actGoToHome is 0, so
  // actGoToTasks is 7.
  EXPECT_EQ(form.Row(3).Command, 7);
  EXPECT_EQ(form.CaptionMode(), 1);
  EXPECT_TRUE(form.rbMediumIcons->Checked());
  EXPECT_EQ(form.IconSize(), 24);
  EXPECT_EQ(form.vstCommands->ItemHeight(), 26) << "rows the icon size + 2 high";
  EXPECT_EQ(form.RowImages(), dm->ImageListSectionsMedium);

  // The caption mode of the last command item decides; none gives "Under".
  window.Toolbar->Items()->Clear();
  dm->AddToolbarItem(window.Toolbar, u"Separator", nullptr, 0);
  form.LoadToolbar(window.Toolbar);
  EXPECT_EQ(form.CaptionMode(), 0);
  // One separator row and all 14 commands, now that none of them is on the toolbar.
  EXPECT_EQ(form.RowCount(), 15);
  dm->AddToolbarItem(window.Toolbar, u"actGoToMail", nullptr, 2);
  form.LoadToolbar(window.Toolbar);
  EXPECT_EQ(form.CaptionMode(), 2);
}

TEST_F(CustomizeTBFormTest, TheButtonsMoveRowsAddSeparatorsAndSizeTheRows) {
  TToolbarWindow window("ContactsForm");
  FillToolbar(window);
  TCustomizeTBForm form(dm);
  form.SetCommands(SectionToolbarCommands());
  form.LoadToolbar(window.Toolbar);
  form.Show();
  // Showing may leave work in the message queue, so it is run before the focus and the buttons are
  // looked at.
  VclTest::RunPostedMessages();
  EXPECT_EQ(form.FocusedRow(), 0) << "the first row is focused on showing";
  EXPECT_FALSE(form.btnMoveUp->Enabled());
  EXPECT_TRUE(form.btnMoveDown->Enabled());
  // Home goes from row 0 to row 2 and the focus goes with it, which is why the second click moves
  // the same row on.
  form.btnMoveDown->Click();
  form.btnMoveDown->Click();
  EXPECT_EQ(form.FocusedRow(), 2);
  EXPECT_EQ(UTF8Encode(form.Row(2).Caption), "Home");
  EXPECT_TRUE(form.RowChecked(2)) << "the check moves with the row";
  EXPECT_TRUE(form.btnMoveUp->Enabled());
  form.SetFocusedRow(form.RowCount() - 1);
  EXPECT_FALSE(form.btnMoveDown->Enabled());
  // Finance, the last row, changes places with Resources, so the unchecked row before the end is
  // now Finance.
  form.btnMoveUp->Click();
  EXPECT_EQ(UTF8Encode(form.Row(form.RowCount() - 1).Caption), "Resources");
  EXPECT_FALSE(form.RowChecked(form.RowCount() - 2));

  const Integer before = form.RowCount();
  // The focus is on row 14 here, yet the new row gets index 16, the old row count: a separator is
  // added at the end of the list and not beside the focused row.
  form.btnInsertSeparator->Click();
  ASSERT_EQ(form.RowCount(), before + 1);
  EXPECT_EQ(UTF8Encode(form.Row(before).Caption), "Separator");
  EXPECT_TRUE(form.RowChecked(before));
  EXPECT_EQ(form.FocusedRow(), before);

  // Alt+Up and Alt+Down move the focused row wherever the focus is; Up
  // alone only moves the list's focus.
  form.SetFocusedRow(3);
  // The key goes to a button and not to the list, which shows that the form itself handles Alt
  // with the arrows. Tasks goes from row 3 to row 2, and the two Alt+Down below take it to row 4.
  VclTest::Key(form.btnInsertSeparator, VK_UP, TShiftState{ssAlt});
  EXPECT_EQ(form.FocusedRow(), 2);
  EXPECT_EQ(UTF8Encode(form.Row(2).Caption), "Tasks");
  VclTest::Key(form.vstCommands, VK_DOWN, TShiftState{ssAlt});
  VclTest::Key(form.vstCommands, VK_DOWN, TShiftState{ssAlt});
  EXPECT_EQ(form.FocusedRow(), 4);
  EXPECT_EQ(UTF8Encode(form.Row(4).Caption), "Tasks");
  EXPECT_TRUE(form.RowChecked(4));
  VclTest::Key(form.vstCommands, VK_UP);
  EXPECT_EQ(UTF8Encode(form.Row(4).Caption), "Tasks");
  // The last row moved up stays in view.
  form.vstCommands->SetTopIndex(0);
  form.SetFocusedRow(form.RowCount() - 1);
  VclTest::Key(form.vstCommands, VK_UP, TShiftState{ssAlt});
  // Whole rows that fit into the list. The moved row has to lie from TopIndex up to, but not
  // including, TopIndex + shown.
  const Integer shown = form.vstCommands->ClientHeight() / form.vstCommands->ItemHeight();
  EXPECT_GE(form.RowCount() - 2, form.vstCommands->TopIndex());
  EXPECT_LT(form.RowCount() - 2, form.vstCommands->TopIndex() + shown);

  // Dragging: onto a row's upper part places the row before it, onto its
  // lower quarter after it; checks go with their rows.
  std::vector<std::string> order = Rows(form);
  form.DropRow(0, 5, false);
  // The expected list is changed the same way with plain vector steps. Row 0 is copied in front of
  // row 5 and the original is then removed, so everything before the copy slides up by one and the
  // row ends at index 4, where the focus is expected.
  order.insert(order.begin() + 5, order[0]);
  order.erase(order.begin());
  EXPECT_EQ(Rows(form), order);
  EXPECT_EQ(form.FocusedRow(), 4);
  form.DropRow(6, 1, true);
  // Here the row moves up, so the copy goes in at index 2, after row 1, and pushes the original
  // from 6 to 7. That is why 7 is erased and the focus stays at 2.
  order.insert(order.begin() + 2, order[6]);
  order.erase(order.begin() + 7);
  EXPECT_EQ(Rows(form), order);
  EXPECT_EQ(form.FocusedRow(), 2);
  // Both rows have to be in view before their rectangles are used as mouse positions.
  form.vstCommands->SetTopIndex(0);
  VclTest::RunPostedMessages();
  const TRect first = form.vstCommands->ItemRect(0);
  const TRect third = form.vstCommands->ItemRect(2);
  // A medium row is 26 pixels high, so two pixels above its bottom edge is well inside the lower
  // quarter, and the row is placed after the third one. Once the original at the top is gone, it
  // stands at index 2.
  VclTest::Drag(form.vstCommands, TPoint{first.Right - 20, first.Top + 3}, form.vstCommands,
                TPoint{third.Right - 20, third.Bottom - 2});
  order.insert(order.begin() + 3, order[0]);
  order.erase(order.begin());
  EXPECT_EQ(Rows(form), order) << "dropped on the lower part of the third row";
  EXPECT_EQ(form.FocusedRow(), 2);

  // Rows with their icons; unchecked captions dimmed.
  form.rbMediumIcons->SetChecked(true);
  // Without a focused row no highlight colour gets into the pixels measured below.
  form.SetFocusedRow(-1);
  VclTest::RunPostedMessages();
  TBitmap shot;
  ASSERT_TRUE(VclTest::Grab(form.vstCommands, shot));
  struct TRowLook {
    Integer Coloured = 0;  // pixels of a saturated colour: an icon
    Integer Darkest = 255;
  };
  // Measures one row in the picture. It holds shot by reference, so after a second Grab into the
  // same bitmap it reads the new picture.
  auto look = [&](Integer Index) {
    TRowLook out;
    const TRect r = form.vstCommands->ItemRect(Index);
    for (Integer y = r.Top; y < r.Bottom; ++y)
      for (Integer x = r.Left; x < r.Right; ++x) {
        const TColor c = shot.Canvas()->Pixel(x, y);
        const Integer red = GetRValue(c), green = GetGValue(c), blue = GetBValue(c);
        const Integer high = std::max({red, green, blue}), low = std::min({red, green, blue});
        // The spread between the strongest and the weakest channel tells colour from grey: (128,
        // 128, 128) has a spread of 0, (32, 128, 192) one of 160. Black, white and grey text
        // therefore does not count as an icon.
        if (high - low > 60) ++out.Coloured;
        out.Darkest = std::min(out.Darkest, (red + green + blue) / 3);
      }
    return out;
  };
  Integer onWithIcon = -1, offWithIcon = -1, separator = -1;
  // Looks for the first row of each kind near the top, where the list was scrolled to, so that the
  // rows lie in the grabbed picture. After the moves above these are Home at 0, Journal at 1 and a
  // separator at 2.
  for (Integer r = 0; r < 8 && r < form.RowCount(); ++r) {
    if (form.Row(r).Command < 0 && separator < 0) separator = r;
    if (form.Row(r).Command >= 0 && form.RowChecked(r) && onWithIcon < 0) onWithIcon = r;
    if (form.Row(r).Command >= 0 && !form.RowChecked(r) && offWithIcon < 0) offWithIcon = r;
  }
  ASSERT_GE(onWithIcon, 0);
  ASSERT_GE(offWithIcon, 0);
  ASSERT_GE(separator, 0);
  const TRowLook on = look(onWithIcon), off = look(offWithIcon), sep = look(separator);
  EXPECT_GT(on.Coloured, 20) << "a command row shows its icon";
  EXPECT_GT(off.Coloured, 20);
  EXPECT_LT(sep.Coloured, 5) << "a separator row has no icon";
  const TColor dim = ColorToRGB(clGrayText);
  // The margin of 30 allows for the smoothing of the text. If the dimmed colour had a level of
  // 128, a checked caption would need a pixel darker than 98 and an unchecked one must have none.
  const Integer dimLevel = (GetRValue(dim) + GetGValue(dim) + GetBValue(dim)) / 3;
  EXPECT_LT(on.Darkest, dimLevel - 30) << "a checked caption in the window text colour";
  EXPECT_LT(sep.Darkest, dimLevel - 30);
  // The separator row is used for the dimming because it has no icon, whose dark pixels would
  // count in Darkest as well.
  form.SetRowChecked(separator, false);
  // The list has to be painted again before the second Grab, or the picture would still show the
  // checked caption.
  form.vstCommands->Invalidate();
  VclTest::RunPostedMessages();
  ASSERT_TRUE(VclTest::Grab(form.vstCommands, shot));
  EXPECT_GE(look(separator).Darkest, dimLevel - 30) << "an unchecked caption dimmed";
  form.SetRowChecked(separator, true);
  form.SetFocusedRow(0);

  form.rbLargeIcons->SetChecked(true);
  EXPECT_EQ(form.vstCommands->ItemHeight(), 36) << "after a size change the icon size + 4";
  EXPECT_EQ(form.RowImages(), dm->ImageListSectionsLarge);
  // 16 + 4, just as the large icons give 32 + 4. Only loading uses the icon size + 2.
  form.rbSmallIcons->SetChecked(true);
  EXPECT_EQ(form.vstCommands->ItemHeight(), 20);
  form.rbMediumIcons->SetChecked(true);
  VclTest::RunPostedMessages();
  EXPECT_EQ(caption_fit::Clipped(&form), std::vector<std::string>());
  EXPECT_EQ(caption_fit::Overlaps(&form), std::vector<std::string>());
  EXPECT_TRUE(VclTest::GrabPng(&form, ShotFile("CustomizeTBForm.png")));
  form.Hide();
}

TEST_F(CustomizeTBFormTest, ApplyingRebuildsTheToolbarAndWritesTheLayoutForEverySection) {
  TToolbarWindow window("ContactsForm");
  FillToolbar(window);
  TCustomizeTBForm form(dm);
  form.SetCommands(SectionToolbarCommands());
  form.LoadToolbar(window.Toolbar);
  // Home off (it stays on offer), the foreign item's separator off (dropped),
  // Finance on, captions hidden, large icons, for all sections.
  form.SetRowChecked(0, false);
  // Row 1 stands for the foreign action. As it is unchecked, applying removes that item from the
  // toolbar, and being no offered command it does not come back as an unchecked row.
  form.SetRowChecked(1, false);
  form.SetRowChecked(form.RowCount() - 1, true);
  form.rbCaptionsHide->SetChecked(true);
  form.rbLargeIcons->SetChecked(true);
  form.rbApplyToAll->SetChecked(true);
  form.ApplyToToolbar(window.Toolbar);
  EXPECT_EQ(window.Items(), (std::vector<std::string>{"-", "actGoToTasks", "actGoToFinance"}));
  EXPECT_EQ(window.Toolbar->Images(), dm->ImageListSectionsLarge);
  // Starts at 1 because item 0 is the separator. With the captions hidden, the command items have
  // neither options nor a display mode of their own.
  for (Integer i = 1; i < window.Toolbar->Items()->Count(); ++i) {
    EXPECT_TRUE(window.Toolbar->Items()->Items(i)->Options().Empty());
    EXPECT_EQ(window.Toolbar->Items()->Items(i)->DisplayMode(), nbdmDefault);
  }
  ASSERT_EQ(SectionToolbarWindowNames().size(), 14u);
  for (const char* name : SectionToolbarWindowNames()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Stored(name, "tbSections_ImageSize"), "32");
    EXPECT_EQ(Stored(name, "tbSections_Items.Captions"), "2") << "the command items' mode behind a separator";
    EXPECT_EQ(Stored(name, "tbSections_Items.Count"), "3");
    EXPECT_EQ(Stored(name, "tbSections_Items.0.Action"), "Separator");
    EXPECT_EQ(Stored(name, "tbSections_Items.1.Action"), "actGoToTasks");
    EXPECT_EQ(Stored(name, "tbSections_Items.2.Action"), "actGoToFinance");
  }
  // A window opened later reads the layout.
  TToolbarWindow later("NotesAndJournalsForm_1");
  // The name ends in "_1" and the layout is still found. It comes from the settings, as nothing
  // links this window to the toolbar that was changed.
  dm->LoadToolbarLayout(later.Form.get(), "ToolbarOptions", nullptr, nullptr, nullptr);
  EXPECT_EQ(later.Items(), window.Items());
  EXPECT_EQ(later.Toolbar->Images(), dm->ImageListSectionsLarge);

  // Only this section: the toolbar changes, the layouts stay.
  form.rbApplyOnlyThis->SetChecked(true);
  // The form keeps its rows after applying, so Home is still row 0 and can be checked again.
  form.SetRowChecked(0, true);
  form.ApplyToToolbar(window.Toolbar);
  EXPECT_EQ(window.Items(), (std::vector<std::string>{"actGoToHome", "-", "actGoToTasks", "actGoToFinance"}));
  // The toolbar now has four items while the stored count is still three, so this second apply
  // wrote nothing for the section windows.
  EXPECT_EQ(Stored("HomeForm", "tbSections_Items.Count"), "3");
}

TEST_F(CustomizeTBFormTest, TheDataModuleCommandRunsTheDialogAndReloadsTheOpenSections) {
  TShellCommandWindows windows;
  // dm lives until TearDown but windows only until the end of this test, so the pointer is taken
  // back in the last line.
  dm->CommandWindows = &windows;
  TToolbarWindow contacts("ContactsForm");
  FillToolbar(contacts);
  TToolbarWindow tasks("TasksForm");
  // One item in caption mode 0, unlike the contacts toolbar, so that both the items and the
  // caption mode can show that this window was reloaded.
  dm->AddToolbarItem(tasks.Toolbar, u"actGoToHome", nullptr, 0);
  TToolbarWindow stranger("SomeOtherForm");
  dm->AddToolbarItem(stranger.Toolbar, u"actGoToHome", nullptr, 0);
  std::vector<std::string> offered;
  // The answer has to be set before CustomizeSectionToolbar, which returns only once the dialog is
  // closed. A failed ASSERT inside leaves just this function and not the test.
  VclTest::AnswerModal([&](TCustomForm* Form) {
    auto* form = dynamic_cast<TCustomizeTBForm*>(Form);
    ASSERT_NE(form, nullptr);
    for (const char* name : form->Commands()) offered.push_back(name);
    EXPECT_EQ(form->Caption(), u"Customize Toolbar");
    // Takes away the foreign item and the separator, which leaves Home and Tasks.
    form->SetRowChecked(1, false);
    form->SetRowChecked(2, false);
    form->rbApplyToAll->SetChecked(true);
    form->ButtonOK->Click();
  });
  dm->CustomizeSectionToolbar(contacts.Toolbar);
  EXPECT_EQ(offered, (std::vector<std::string>{"actGoToHome", "actGoToCalendar", "actGoToContacts", "actGoToJournal",
                                               "actGoToNoteboard", "actGoToNotes", "actGoToPlanner", "actGoToTasks",
                                               "actGoToReports", "actGoToMail", "actGoToBookmarks",
                                               "actGoToPasswords", "actGoToResources", "actGoToFinance"}));
  const std::vector<std::string> layout{"actGoToHome", "actGoToTasks"};
  EXPECT_EQ(contacts.Items(), layout);
  EXPECT_EQ(tasks.Items(), layout) << "an open section window reloads its toolbar";
  EXPECT_EQ(stranger.Items(), std::vector<std::string>{"actGoToHome"}) << "no section window";
  // Mode 1, taken over from the contacts toolbar. This window began with mode 0.
  EXPECT_EQ(tasks.Toolbar->Items()->Items(0)->DisplayMode(), nbdmImageAndText);
  // The dialog keeps its choice for the next time.
  VclTest::AnswerModal([&](TCustomForm* Form) {
    auto* form = dynamic_cast<TCustomizeTBForm*>(Form);
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->ApplyToAll());
    // Two rows from the reloaded toolbar and the 12 commands that are not on it.
    EXPECT_EQ(form->RowCount(), 14);
    form->ButtonCancel->Click();
  });
  dm->CustomizeSectionToolbar(tasks.Toolbar);
  EXPECT_EQ(tasks.Items(), layout);
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
  dm->CommandWindows = nullptr;
}

}  // namespace
