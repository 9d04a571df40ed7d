/*
 * Tests the folder item properties dialog at two levels. The form tests work without a folder
 * record: TFolderPropertiesWindow::Fill puts a TFolderProperties into the controls, the test
 * changes them and Read takes the values back, while Execute is tested as the whole modal round.
 * The database test goes through dm->ShowFolderProperties on a tree node, restarts the program and
 * reads the folder's row, so it covers the way into the table and back into a new dialog. An
 * answer to a modal dialog, popup or colour dialog has to be set before the call that opens it,
 * because that call does not return until the answer has been given.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ShellDatabaseSupport.h"
#include "ShellTestSupport.h"
#include "controls/PlixControls.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/PlixDBInterface.h"
#include "engine/foundations/WideStringList.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/Menus.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "shell/FolderPropertiesForm.h"
#include "shell/ShellCommandWindows.h"
#include "tests/support/CaptionFit.h"
#include "tests/support/SolidIcon.h"

namespace {

// Plays the user in the icon library. With Color at 0 nothing is chosen: the result is false and
// the icon is left alone. Another value fills the icon with a 24 by 24 picture. Shown counts both
// cases, so a test can tell a library that was never opened from one that was cancelled.
class TScriptedIconLibrary : public TIconLibrary {
public:
  bool ShowIconLibrary(TIcon& Icon) override {
    ++Shown;
    if (Color == 0) return false;
    LoadSolidIcon(Icon, 24, 24, Color);
    return true;
  }
  unsigned Color = 0;
  int Shown = 0;
};

class FolderPropertiesFormTest : public ShellTest {
protected:
  // A journal entry's dialog as the data module fills it.
  static TFolderProperties Journal() {
    TFolderProperties p;
    p.ItemName = u"Monday notes";
    p.CreatedBy = u"Ann";
    p.CreatedOn = u"01/06/2022 09:00";
    p.JournalDate = true;
    // A TDateTime counts days, so 0.375 is 9/24 of a day, nine in the morning. The time part lets
    // the test see whether the date editor keeps it.
    p.TransDate = EncodeDate(2022, 6, 1) + 0.375;
    p.ItemType = u"Journal Document";
    p.Comments = u"Kept for the record.";
    p.FlagTag = 3;
    p.FlagCaption = u"Urgent";
    p.UseCustomFont = true;
    p.FontName = u"Serif";
    // A TColor holds blue, green and red from the high byte to the low one, so this is a dark red
    // and the background below is a light blue.
    p.FontColor = 0x0000C0;
    p.FontSize = 11;
    p.Bold = true;
    p.StrikeOut = true;
    p.DividerColor = 0x808080;
    p.DividerHeight = 2;
    p.BottomDivider = true;
    p.BackgroundColor = 0xF0E0D0;
    p.Background = fbHorizontalGradient;
    // Makes the scope choices for sub-items available; their captions come from the caller along
    // with it.
    p.SubScopesEnabled = true;
    p.AllSubSameTypesCaption = u"This Journal Entry and Sub-Journal Entries under this Journal Entry";
    p.AllSubTypesCaption = u"This Journal Entry and all sub-items under this Journal Entry";
    p.OnlySelectedCaption = u"Only the selected 3 items";
    p.Scope = fpsAllSubSameTypes;
    p.ButtonImageIndex = 7;
    return p;
  }
};

TEST_F(FolderPropertiesFormTest, TheControlsShowTheValuesAndGiveThemBack) {
  TFolderPropertiesForm form(nullptr);
  EXPECT_EQ(UTF8Encode(form.Caption()), "Folder Item Properties");
  // The dialog's own defaults.
  EXPECT_TRUE(form.rbTrans->Checked());
  EXPECT_TRUE(form.rbOnlySelectedItems->Checked());
  EXPECT_TRUE(form.LuRadioButton3->Checked());
  EXPECT_EQ(UTF8Encode(form.spFontSize->Text()), "8");
  EXPECT_FALSE(form.edTransDate->Visible());

  TFolderProperties p = Journal();
  auto icon = std::make_shared<TIcon>();
  LoadSolidIcon(*icon, 16, 16, 0xFF2080C0);
  p.Icon = icon;
  p.UseCustomIcon = true;
  TFolderPropertiesWindow::Fill(form, p);
  // Called by hand because the form is filled here without Execute, which would run the enabling
  // as part of opening the dialog.
  form.LuCheckBox5Click(nullptr);
  EXPECT_EQ(UTF8Encode(form.LuEdit1->Text()), "Monday notes");
  EXPECT_EQ(UTF8Encode(form.Label3->Caption()), "Journal Date");
  EXPECT_FALSE(form.LuEdit3->Visible());
  EXPECT_TRUE(form.edTransDate->Visible());
  EXPECT_EQ(UTF8Encode(form.LuEdit4->Text()), "Journal Document");
  // The flag picker keeps the id of the chosen marker in its Tag and the marker's name in its
  // caption. Read gives the Tag back as FlagTag.
  EXPECT_EQ(form.TBXSubmenuItem31->Tag(), 3);
  EXPECT_EQ(UTF8Encode(form.TBXSubmenuItem31->Caption()), "Urgent");
  EXPECT_TRUE(form.LuRadioButton4->Checked());
  ASSERT_NE(form.Icon(), nullptr);
  EXPECT_TRUE(form.rbHorz->Checked());
  EXPECT_TRUE(form.rbAllSubSameTypes->Checked());
  EXPECT_TRUE(form.rbAllSubTypes->Enabled());
  EXPECT_EQ(UTF8Encode(form.rbOnlySelectedItems->Caption()), "Only the selected 3 items");

  // The user's changes come back.
  form.LuEdit1->SetText(u"Tuesday notes");
  form.edTransDate->SetDateTime(EncodeDate(2022, 6, 7) + 0.375);
  form.spFontSize->SetText(u"2000");
  form.cbDivider->SetChecked(true);
  form.rbSolid->SetChecked(true);
  form.rbAllSubTypes->SetChecked(true);
  form.cbMakeAsDefault->SetChecked(true);
  // Goes back to the standard icon although the form still holds one. UseCustomIcon has to follow
  // the radio button and not the presence of an icon.
  form.LuRadioButton3->SetChecked(true);
  // Read writes into an existing record. It starts with the values the form was filled from, so
  // what the user did not touch, such as the creator or ButtonImageIndex, must come out unchanged.
  TFolderProperties back = Journal();
  TFolderPropertiesWindow::Read(form, back);
  EXPECT_EQ(UTF8Encode(back.ItemName), "Tuesday notes");
  // Day and time both come back, so the editor did not cut the value down to the date.
  EXPECT_DOUBLE_EQ(back.TransDate, EncodeDate(2022, 6, 7) + 0.375);
  EXPECT_EQ(UTF8Encode(back.CreatedBy), "Ann");
  EXPECT_EQ(UTF8Encode(back.Comments), "Kept for the record.");
  EXPECT_EQ(back.FlagTag, 3);
  EXPECT_EQ(UTF8Encode(back.FontName), "Serif");
  EXPECT_EQ(back.FontSize, 2000) << "the data module decides what a size out of range does";
  EXPECT_EQ(back.FontColor, 0x0000C0);
  EXPECT_TRUE(back.Bold && back.StrikeOut && !back.Italic && !back.Underline);
  // The top line was checked in the form, the bottom one came from Journal().
  EXPECT_TRUE(back.TopDivider && back.BottomDivider);
  EXPECT_EQ(back.DividerHeight, 2);
  EXPECT_EQ(back.DividerColor, 0x808080);
  EXPECT_EQ(back.Background, fbSolid);
  EXPECT_EQ(back.BackgroundColor, 0xF0E0D0);
  EXPECT_EQ(back.Scope, fpsAllSubTypes);
  EXPECT_TRUE(back.MakeAsDefault);
  EXPECT_FALSE(back.UseCustomIcon);
  EXPECT_EQ(back.ButtonImageIndex, 7);
}

TEST_F(FolderPropertiesFormTest, TheEnablingFollowsTheCheckBoxesAndTheBackground) {
  TFolderPropertiesForm form(nullptr);
  // The three flags and the background are what is set, the last three columns what must follow.
  // The font controls follow the custom font box, the line controls need a top or a bottom line,
  // and the background colour is on for anything but rbTrans. The pointer to member lets a row
  // name its radio button before a form is involved.
  const struct {
    bool CustomFont, Top, Bottom;
    TRadioButton* TFolderPropertiesForm::*Background;
    bool FontControls, LineControls, BackgroundColor;
  } cases[] = {
      {false, false, false, &TFolderPropertiesForm::rbTrans, false, false, false},
      {true, false, false, &TFolderPropertiesForm::rbTrans, true, false, false},
      {false, true, false, &TFolderPropertiesForm::rbSolid, false, true, true},
      {true, false, true, &TFolderPropertiesForm::rbVert, true, true, true},
      {false, true, true, &TFolderPropertiesForm::rbHorz, false, true, true},
  };
  // The cases run one after the other on the same form, so they also check that controls are
  // disabled again. The second case turns the font controls on and the third must turn them off.
  for (const auto& c : cases) {
    // Each control runs the handler itself.
    form.LuCheckBox5->SetChecked(c.CustomFont);
    form.cbDivider->SetChecked(c.Top);
    form.cbDividerBottom->SetChecked(c.Bottom);
    (form.*c.Background)->SetChecked(true);
    // The casts give the list a single element type, without which the loop over the braces would
    // not compile.
    for (TControl* control : {static_cast<TControl*>(form.lstFonts), static_cast<TControl*>(form.spFontSize),
                              static_cast<TControl*>(form.ColorPickerButton1),
                              static_cast<TControl*>(form.LuCheckBox1), static_cast<TControl*>(form.LuCheckBox4)})
      EXPECT_EQ(control->Enabled(), c.FontControls);
    EXPECT_EQ(form.cpDividerColor->Enabled(), c.LineControls);
    EXPECT_EQ(form.spDividerHeight->Enabled(), c.LineControls);
    EXPECT_EQ(form.cpBackgroundColor->Enabled(), c.BackgroundColor);
  }
}

TEST_F(FolderPropertiesFormTest, ChoosingAnIconChecksTheCustomIcon) {
  // Declared before the form, which keeps a plain pointer to it, so the form is destroyed first.
  TScriptedIconLibrary library;
  TFolderPropertiesForm form(nullptr);
  form.LuButton3Click(nullptr);
  EXPECT_EQ(library.Shown, 0) << "no library, nothing to choose from";
  form.IconLibrary = &library;
  // The library is opened but gives nothing, as Color is still 0. The form must then keep the
  // standard icon and hold no icon of its own.
  form.LuButton3Click(nullptr);
  EXPECT_EQ(library.Shown, 1);
  EXPECT_TRUE(form.LuRadioButton3->Checked()) << "nothing chosen";
  EXPECT_EQ(form.Icon(), nullptr);
  library.Color = 0xFF00A000;
  // Goes through the button this time and not straight to the handler, so the link between the two
  // is tested as well.
  form.LuButton3->Click();
  EXPECT_TRUE(form.LuRadioButton4->Checked());
  ASSERT_NE(form.Icon(), nullptr);
  EXPECT_EQ(form.Icon()->Width(), 24);
  TFolderProperties back;
  // Starts from an empty record, so both the flag and the icon can only have come from the form.
  TFolderPropertiesWindow::Read(form, back);
  EXPECT_TRUE(back.UseCustomIcon);
  ASSERT_NE(back.Icon, nullptr);
  EXPECT_EQ(back.Icon->Height(), 24);
}

TEST_F(FolderPropertiesFormTest, SaveGivesTheValuesAndCancelKeepsThem) {
  TScriptedIconLibrary library;
  TFolderPropertiesWindow window;
  window.IconLibrary = &library;
  TFolderProperties p = Journal();
  p.JournalDate = false;
  // The kind of item for which the dialog turns most of its settings off, as the first answer
  // below checks.
  p.PhraseFolder = true;
  VclTest::AnswerModal([](TCustomForm* Form) {
    auto* form = dynamic_cast<TFolderPropertiesForm*>(Form);
    ASSERT_NE(form, nullptr);
    // A phrase folder has no lines, background, scope or defaults to set.
    EXPECT_FALSE(form->cbDivider->Enabled());
    EXPECT_FALSE(form->rbSolid->Enabled());
    EXPECT_FALSE(form->ScopeBox->Enabled());
    EXPECT_FALSE(form->cbMakeAsDefault->Enabled());
    EXPECT_TRUE(form->lstFonts->Enabled()) << "the enabling handler ran";
    // Changed and then cancelled, so that the check after Execute shows the edit was thrown away
    // and not merely never made.
    form->LuEdit2->SetText(u"Bea");
    form->SetModalResult(mrCancel);
  });
  // A cancelled dialog gives false and leaves the record as it was, so the same p can go into the
  // second round.
  EXPECT_FALSE(window.Execute(p));
  EXPECT_EQ(UTF8Encode(p.CreatedBy), "Ann");
  VclTest::AnswerModal([](TCustomForm* Form) {
    auto* form = dynamic_cast<TFolderPropertiesForm*>(Form);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->IconLibrary != nullptr, true);
    form->LuEdit2->SetText(u"Bea");
    // Closes the dialog by its own button, where the first round set the modal result directly.
    // Execute must take this as a save and read the controls back into p.
    form->ButtonSave->Click();
  });
  EXPECT_TRUE(window.Execute(p));
  EXPECT_EQ(UTF8Encode(p.CreatedBy), "Bea");
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

TEST_F(FolderPropertiesFormTest, TheSampleShowsTheNameInTheChosenStyleOrTheDefault) {
  TFolderPropertiesForm form(nullptr);
  TFolderProperties p = Journal();
  TFolderPropertiesWindow::Fill(form, p);
  // Fetched once and read after each change below, so the sample has to keep the same font object
  // and change it in place.
  const TFont* font = form.PanelSample->Font();
  EXPECT_EQ(UTF8Encode(form.PanelSample->Caption()), "Monday notes");
  EXPECT_EQ(UTF8Encode(font->Name()), "Serif");
  EXPECT_EQ(font->Size(), 11);
  EXPECT_EQ(font->Color(), static_cast<TColor>(0x0000C0));
  EXPECT_TRUE(font->Style() == (TFontStyles{fsBold, fsStrikeOut}));
  // Every style control redraws the sample.
  form.LuCheckBox2->SetChecked(true);
  EXPECT_TRUE(font->Style().Contains(fsItalic));
  form.spFontSize->SetText(u"14");
  EXPECT_EQ(font->Size(), 14);
  // The sample stays at the last size that could be drawn, 14, although Read would hand on the
  // 2000 as typed.
  form.spFontSize->SetText(u"2000");
  EXPECT_EQ(font->Size(), 14) << "a size out of range is not drawn";
  form.LuEdit1->SetText(u"Renamed");
  EXPECT_EQ(UTF8Encode(form.PanelSample->Caption()), "Renamed");
  // Without the custom font: "Tahoma" 8 points in the window text colour,
  // whatever the font controls hold.
  form.LuCheckBox5->SetChecked(false);
  EXPECT_EQ(UTF8Encode(font->Name()), "Tahoma");
  EXPECT_EQ(font->Size(), 8);
  EXPECT_EQ(font->Color(), ThemeWindowText);
  EXPECT_TRUE(font->Style().Empty());
  // Turning the custom font off changes the sample and not the choices, so turning it on again can
  // bring the style back.
  EXPECT_TRUE(form.LuCheckBox1->Checked()) << "the controls keep their values";
}

TEST_F(FolderPropertiesFormTest, TheJournalDateButtonsClearAndSetTheDate) {
  TFolderPropertiesForm form(nullptr);
  TFolderPropertiesWindow::Fill(form, Journal());
  for (TButton* button : {form.btnDateClear, form.btnDateNow, form.btnDateToday}) EXPECT_TRUE(button->Visible());
  form.btnDateClear->Click();
  // A cleared journal date reads as 0.
  EXPECT_EQ(form.edTransDate->DateTime(), 0);
  const TDateTime before = ::Now();
  form.btnDateNow->Click();
  // 1.0 / 86400 is one second in days. The margin on both sides allows for an editor that keeps
  // whole seconds while Now has fractions.
  EXPECT_GE(form.edTransDate->DateTime(), before - 1.0 / 86400);
  EXPECT_LE(form.edTransDate->DateTime(), ::Now() + 1.0 / 86400);
  form.btnDateToday->Click();
  EXPECT_EQ(form.edTransDate->DateTime(), ::Date());
  TFolderPropertiesForm plain(nullptr);
  TFolderProperties p = Journal();
  p.JournalDate = false;
  TFolderPropertiesWindow::Fill(plain, p);
  EXPECT_FALSE(plain.btnDateToday->Visible()) << "only a journal entry has the date editor";
}

TEST_F(FolderPropertiesFormTest, Screenshot) {
  TFolderPropertiesForm form(nullptr);
  TFolderProperties p = Journal();
  auto icon = std::make_shared<TIcon>();
  LoadSolidIcon(*icon, 24, 24, 0xFF3070B0);
  p.Icon = icon;
  p.UseCustomIcon = true;
  TFolderPropertiesWindow::Fill(form, p);
  form.LuCheckBox5Click(nullptr);
  form.Show();
  EXPECT_EQ(form.ActiveTab(), 0);
  EXPECT_TRUE(form.PageDetails->Visible());
  EXPECT_FALSE(form.PageDisplay->Visible());
  VclTest::RunPostedMessages();
  // The font list is left out of the check for cut captions. Comparing with an empty list instead
  // of a yes or no makes a failure print what was found.
  EXPECT_EQ(caption_fit::Clipped(&form, {form.lstFonts}), std::vector<std::string>());
  EXPECT_EQ(caption_fit::Overlaps(&form), std::vector<std::string>());
  EXPECT_TRUE(VclTest::GrabPng(&form, ShotFile("FolderPropertiesForm.png")));
  // The fit checks and the picture are done again on the second tab, because its page is hidden
  // while the first one is open.
  form.TabSet->SetTabIndex(1);
  EXPECT_EQ(form.ActiveTab(), 1);
  EXPECT_FALSE(form.PageDetails->Visible());
  VclTest::RunPostedMessages();
  EXPECT_EQ(caption_fit::Clipped(&form, {form.lstFonts}), std::vector<std::string>());
  EXPECT_EQ(caption_fit::Overlaps(&form), std::vector<std::string>());
  EXPECT_TRUE(VclTest::GrabPng(&form, ShotFile("FolderPropertiesForm-style.png")));
  form.Hide();
}

// The flag marker editor as the data module opens it: it renames a marker.
class TRenamingCommandWindows : public TShellCommandWindows {
public:
  // Records the call first and then runs the hook, so Shown is right whatever Rename does. The
  // test for an empty hook is needed because calling an empty std::function throws.
  void ShowManager(TManagerKind Kind) override {
    Shown.push_back(Kind);
    if (Rename) Rename();
  }
  std::vector<TManagerKind> Shown;
  std::function<void()> Rename;
};

// The dialog in the program on a database of the schema.
class FolderPropertiesDatabaseTest : public ShellDatabaseTest {
protected:
  void SetUp() override {
    ShellDatabaseTest::SetUp();
    Prepare();
  }
  // The host form and its tree have to go before the data module they were filled from is
  // restarted. Tree points into Host, so it must not be used again until NodeFor has built a new
  // one.
  void BeforeRestart() override { Host.reset(); }
  // These are settings on dm, so they have to be made again after each restart. The help file lies
  // in the test folder, where the test can read what the help button wrote.
  void Prepare() {
    dm->FolderPropertiesDialog = &Window;
    dm->HelpParamsFile = Folder / "help.ini";
    dm->HelpSocketPath = Folder / "no-help-socket";
    dm->HelpReaderFolder = Folder.Path();
  }
  void Restart() {
    RestartProgram();
    Prepare();
  }
  // A documents tree showing the folder under the documents top.
  TVirtualNode* NodeFor(Integer Id, const WideString& Name) {
    // Replacing Host destroys an earlier tree with its nodes, so a node from a previous call is no
    // longer valid after this one.
    Host = std::make_unique<TForm>(nullptr);
    Tree = new TVirtualStringTree(Host.get());
    Tree->SetParent(Host.get());
    // Builds the top node that GetFirst returns in the next line, so it has to come first.
    dm->ResetFolderTreeRoot(Tree, 200);
    return dm->AddTreeNode(Tree, Tree->GetFirst(), Name, Id, 201);
  }
  // A new folder under the documents top, and its node.
  TVirtualNode* FolderNode(const WideString& Name) {
    // The folder is stored before its node is made, because the node carries the id of the new
    // record.
    const Integer topId = dm->GetTopFolderId(200);
    FolderId = dm->AddFolderRecord(topId, 201, Name, dm->GetFolderTypeImageIndex(201), ::Now(), 1, WideString(), false);
    // EXPECT and not ASSERT, as an ASSERT can only be used in a function that returns nothing.
    EXPECT_GT(FolderId, 0);
    return NodeFor(FolderId, Name);
  }
  // Gives back the id of the new row, which the test later finds in the picker's Tag and in the
  // folder's flag. Position sets the marker's place in the menu.
  Integer AddMarker(const WideString& Name, Integer Position) {
    return AddRow("FlagMarkers", [&](TPlixDBTable& Row) {
      Row.SetWideString("Name", Name);
      Row.SetInteger("Position", Position);
    });
  }
  // One object for the whole test. Prepare hands the same one to dm after a restart, which lets
  // the second dialog open on the tab the first one closed on.
  TFolderPropertiesWindow Window;
  std::unique_ptr<TForm> Host;
  TVirtualStringTree* Tree = nullptr;
  Integer FolderId = -1;
};

TEST_F(FolderPropertiesDatabaseTest, ARenamedBoldRedFolderKeepsBothAfterReopening) {
  TVirtualNode* node = FolderNode(u"Old Name");
  VclTest::AnswerModal([](TCustomForm* Form) {
    auto* form = dynamic_cast<TFolderPropertiesForm*>(Form);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(UTF8Encode(form->LuEdit1->Text()), "Old Name");
    form->LuEdit1->SetText(u"Red Folder");
    // The font controls are on the second page, which has to be visible for the mouse click on the
    // colour picker.
    form->TabSet->SetTabIndex(1);
    form->LuCheckBox5->SetChecked(true);
    form->LuCheckBox1->SetChecked(true);
    // "More..." of the font colour picker, then the colour dialog.
    VclTest::AnswerPopups([](TPopupMenu* Menu) { return Menu->Items()->Items(1); });
    VclTest::AnswerColorDialog([](VclTest::TColorDialogView& Dialog) {
      Dialog.ChooseColor(static_cast<TColor>(0x0000FF));
      Dialog.Accept();
    });
    // One click runs the whole chain: the picker opens its menu, the popup answer takes the second
    // entry, and that opens the colour dialog, which chooses red. Both answers therefore had to be
    // set before it.
    VclTest::Click(form->ColorPickerButton1, 5, 5);
    // Takes the popup answer away again, so that it does not pick an entry from a menu opened
    // later.
    VclTest::AnswerPopups(nullptr);
    EXPECT_EQ(form->ColorPickerButton1->SelectedColor(), 0x0000FF);
    EXPECT_EQ(form->PanelSample->Font()->Color(), static_cast<TColor>(0x0000FF));
    EXPECT_TRUE(form->PanelSample->Font()->Style().Contains(fsBold));
    form->ButtonSave->Click();
  });
  dm->ShowFolderProperties(Tree, node);
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
  const Integer id = FolderId;
  Restart();
  // Fetched after the restart, so the values are those of the reopened database and not of the
  // data module that saved them.
  TPlixDBTable& folders = dm->Table("Folders");
  ASSERT_TRUE(folders.Locate("id", Variant(id), {}));
  EXPECT_EQ(UTF8Encode(folders.GetWideString("Name")), "Red Folder");
  EXPECT_TRUE(folders.GetBoolean("fldrusecustomfont"));
  EXPECT_TRUE(folders.GetBoolean("fldrfontbold"));
  EXPECT_EQ(folders.GetInteger("fldrfontcolor"), 0x0000FF);

  // Opened again: on the tab it closed on, with the stored style; the flag
  // picker built from the markers at each opening; "&Help" keeps it open.
  const Integer lab = AddMarker(u"R&D", 1);
  AddMarker(u"Home", 2);
  // The markers were written straight to the table, so the cached list has to be read again before
  // the dialog uses it.
  dm->CacheFlagMarkers();
  TRenamingCommandWindows windows;
  // Stands for the user renaming the marker in the editor. It works on the table directly and
  // leaves it to the dialog to notice the change.
  windows.Rename = [&] {
    TPlixDBTable& markers = dm->Table("FlagMarkers");
    ASSERT_TRUE(markers.Locate("id", Variant(lab), {}));
    markers.Edit();
    markers.SetWideString("Name", u"Lab & Co");
    markers.Post();
  };
  // windows is a local of this test, so the pointer is cleared after the last dialog.
  dm->CommandWindows = &windows;
  VclTest::AnswerModal([&](TCustomForm* Form) {
    auto* form = dynamic_cast<TFolderPropertiesForm*>(Form);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->ActiveTab(), 1) << "LastTab";
    EXPECT_EQ(UTF8Encode(form->LuEdit1->Text()), "Red Folder");
    EXPECT_TRUE(form->LuCheckBox5->Checked());
    EXPECT_TRUE(form->LuCheckBox1->Checked());
    EXPECT_EQ(form->ColorPickerButton1->SelectedColor(), 0x0000FF);
    form->ButtonHelp->Click();
    EXPECT_EQ(form->ModalResult(), mrNone) << "help leaves the dialog open";
    // Pressing the help button stores its parameters in this file, so the topic can be checked
    // without a help reader.
    TplixRegistry help(dm->HelpParamsFile);
    ASSERT_TRUE(help.OpenKey("Software\\Harlaxon\\Folioscope\\", false));
    EXPECT_EQ(help.ReadString("LastParams"), "-goto \"Customizing Visual Appearance of Folders\"");

    // Opening the picker builds its entries, so the items can be read only after this.
    form->TBXSubmenuItem31->DoPopup();
    std::vector<std::string> captions;
    TTBCustomItem* menu = form->TBXSubmenuItem31;
    for (Integer i = 0; i < menu->Count(); ++i)
      captions.push_back(menu->Items(i)->ItemKind() == ikSeparator ? "-" : UTF8Encode(menu->Items(i)->Caption()));
    // The indexes used below come from this list: 2 is "Not Flagged" and 3 the first marker.
    // Positions 1 and 2 put "R&&D" before "Home".
    EXPECT_EQ(captions, (std::vector<std::string>{"Flag Markers", "-", "Not Flagged", "R&&D", "Home", "-", "Cancel"}));
    EXPECT_TRUE(menu->Items(2)->Options().Contains(tboDefault)) << "the current marker: none";
    menu->Items(3)->Click();
    EXPECT_EQ(form->TBXSubmenuItem31->Tag(), lab);
    EXPECT_EQ(UTF8Encode(form->TBXSubmenuItem31->Caption()), "R&&D");
    // The click calls ShowManager, which renames the marker before it returns. The form must then
    // read the name of its current marker again, while the id in the Tag stays the same.
    form->btnEditFlags->Click();
    EXPECT_EQ(windows.Shown, std::vector<TManagerKind>{mkFlagMarkers});
    EXPECT_EQ(UTF8Encode(form->TBXSubmenuItem31->Caption()), "Lab && Co") << "refreshed after the editor";
    // Opened again, the menu is built anew: the same entry has the new name and is now the default
    // one, in place of "Not Flagged".
    form->TBXSubmenuItem31->DoPopup();
    EXPECT_TRUE(menu->Items(3)->Options().Contains(tboDefault));
    EXPECT_EQ(UTF8Encode(menu->Items(3)->Caption()), "Lab && Co");
    form->ButtonSave->Click();
  });
  // The restart dropped the old tree, so the folder needs a new node, made with the stored id and
  // the new name.
  TVirtualNode* reopened = NodeFor(id, u"Red Folder");
  dm->ShowFolderProperties(Tree, reopened);
  dm->CommandWindows = nullptr;
  // Looked up again, so that the flag is read from this folder's row wherever the table was left
  // in the meantime.
  ASSERT_TRUE(folders.Locate("id", Variant(id), {}));
  EXPECT_EQ(folders.GetInteger("flag1"), lab);
  EXPECT_EQ(VclTest::UnansweredModals(), 0);
}

}  // namespace
