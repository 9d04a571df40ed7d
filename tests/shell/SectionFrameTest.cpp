// The commands of the frame every section window shares: the generic edit
// commands on the focused control, the current item's URL, import and
// export, the printer set-up, and the context menu of its bars and header.
#include <gtest/gtest.h>

#include "BrowserTestSupport.h"
#include "datamodule/ToolbarLayouts.h"
#include "shell/CustomizeTBForm.h"
#include "shell/ShellCommandWindows.h"
#include "controls/uluDynaMess.h"
#include "datamodule/DatabaseState.h"
#include "datamodule/PlixDBInterface.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Printers.h"
#include "platform/vcl/StdCtrls.h"

namespace {

class SectionFrameTest : public BrowserFormTest {
protected:
  TBaseSubForm* Home() {
    dm->SwitchToSection(0);
    auto* home = dynamic_cast<TBaseSubForm*>(dm->SectionForms[0]);
    OnlyWindow()->Show();
    VclTest::RunPostedMessages();
    return home;
  }
  // Enabled and visible after the update, as the menus see them.
  static std::pair<bool, bool> State(TAction* Action) {
    Action->Update();
    return {Action->Enabled(), Action->Visible()};
  }
};

TEST_F(SectionFrameTest, TheEditCommandsFollowTheFocusedBoxSelectionAndClipboard) {
  TBaseSubForm* home = Home();
  auto* edit = new TEdit(home);
  edit->SetParent(home->PanelBodyBack);
  edit->SetBounds(10, 10, 200, 24);
  edit->SetText(u"some words");
  auto* other = new TPanel(home);
  other->SetParent(home->PanelBodyBack);
  edit->SetFocus();
  VclTest::RunPostedMessages();
  ASSERT_EQ(Screen->ActiveControl(), edit);
  Clipboard()->Clear();
  using TState = std::pair<bool, bool>;
  // No selection: nothing to copy, cut or delete; Delete and Undo hidden.
  edit->SetSelLength(0);
  EXPECT_EQ(State(home->actGenCopy), TState(false, true));
  EXPECT_EQ(State(home->actGenCut), TState(false, true));
  EXPECT_EQ(State(home->actGenDelete), TState(false, false));
  EXPECT_EQ(State(home->actGenUndo), TState(false, false));
  EXPECT_EQ(State(home->actGenPaste), TState(false, true)) << "the clipboard holds no text";
  // A selection: copy puts it on the clipboard, which enables Paste.
  edit->SetSelStart(0);
  edit->SetSelLength(4);
  EXPECT_EQ(State(home->actGenCopy), TState(true, true));
  EXPECT_EQ(State(home->actGenCut), TState(true, true));
  EXPECT_EQ(State(home->actGenDelete), TState(true, true));
  home->actGenCopy->Execute();
  EXPECT_EQ(Clipboard()->AsText(), u"some");
  EXPECT_EQ(State(home->actGenPaste), TState(true, true));
  // Cut takes the words away, then Undo can bring them back.
  home->actGenCut->Execute();
  EXPECT_EQ(edit->Text(), u" words");
  EXPECT_EQ(State(home->actGenUndo), TState(true, true));
  home->actGenUndo->Execute();
  EXPECT_EQ(edit->Text(), u"some words");
  edit->SetSelStart(4);
  edit->SetSelLength(6);
  home->actGenDelete->Execute();
  EXPECT_EQ(edit->Text(), u"some");
  edit->SetSelStart(4);
  home->actGenPaste->Execute();
  EXPECT_EQ(edit->Text(), u"somesome");
  // The Edit menu holds them in the window's own order.
  std::vector<WideString> captions;
  for (Integer i = 0; i < home->smEdit->Count(); ++i)
    if (!home->smEdit->Items(i)->Caption().empty()) captions.push_back(home->smEdit->Items(i)->Caption());
  EXPECT_EQ(captions, (std::vector<WideString>{u"Undo", u"Cut", u"Copy", u"Paste", u"Delete",
                                               u"Copy Item's Internal URL", u"Copy Item's Internal URL with Name",
                                               u"Create Desktop Shortcut to Item"}));
}

TEST_F(SectionFrameTest, ItemURLImportAndPrinterCommandsFollowSignInItemAndRights) {
  TBaseSubForm* home = Home();
  TPlixDBTable& bookmarks = dm->Table("Bookmarks");
  bookmarks.Append();
  bookmarks.SetWideString("Title", u"Example");
  bookmarks.SetWideString("URL", u"https://example.org/");
  bookmarks.SetInteger("FolderId", 3);
  bookmarks.Post();
  const Integer id = bookmarks.GetInteger("id");
  using TState = std::pair<bool, bool>;
  // Home never has an item; the bookmarks with a current bookmark do.
  dm->DatabaseState.CurrentBookmarkID = id;
  EXPECT_EQ(State(home->actCopyItemAsURL), TState(false, false));
  dm->CurrentSection = 10;
  for (TAction* a : {home->actCopyItemAsURL, home->actCopyItemAsNamedURL, home->actCreateDTShortCut})
    EXPECT_EQ(State(a), TState(true, true));
  home->actCopyItemAsURL->Execute();
  AnsiString url;
  dm->GetItemURL(false, url);
  ASSERT_FALSE(url.empty());
  EXPECT_EQ(Clipboard()->AsText(), UTF8Decode(url));
  home->actCopyItemAsNamedURL->Execute();
  EXPECT_NE(Clipboard()->AsText().find(u"Example"), WideString::npos);
  dm->DatabaseState.CurrentBookmarkID = 0;
  EXPECT_EQ(State(home->actCopyItemAsURL), TState(false, false)) << "no current bookmark";
  dm->DatabaseState.CurrentBookmarkID = id;
  dm->CurrentSection = 11;
  EXPECT_EQ(State(home->actCopyItemAsURL), TState(false, false)) << "the vault has no item URLs";
  dm->CurrentSection = 10;
  // Import or export by rights 13 and 14; the printer by right 19.
  TSignInState& user = dm->SignInState();
  EXPECT_EQ(State(home->actImportExport), TState(true, true));
  user.UserRights[13 + 3] = 0;
  EXPECT_EQ(State(home->actImportExport), TState(true, true));
  user.UserRights[14 + 3] = 0;
  EXPECT_EQ(State(home->actImportExport), TState(false, false));
  EXPECT_EQ(State(home->actPrintSettings), TState(true, true));
  if (!PrinterAvailable()) {
    WideString message;
    VclTest::AnswerModal([&](TCustomForm* Form) {
      if (auto* box = dynamic_cast<TluDynaMess*>(Form)) message = box->MessageLabel->Caption();
      Form->SetModalResult(mrOk);
    });
    home->actPrintSettings->Execute();
    EXPECT_EQ(message, u"A default printer must be defined first. Please consult the Windows help on setting up "
                       u"a default printer.");
  }
  user.UserRights[19 + 3] = 0;
  EXPECT_EQ(State(home->actPrintSettings), TState(false, false));
  // Signed out: no item URL, no import or export.
  user.UserRights[13 + 3] = 1;
  user.SignedIn = false;
  EXPECT_EQ(State(home->actCopyItemAsURL), TState(false, false));
  EXPECT_EQ(State(home->actImportExport), TState(false, false));
}

TEST_F(SectionFrameTest, TheBarsMenuOffersWhatFitsTheBarItOpensOn) {
  TBaseSubForm* home = Home();
  auto shown = [&] {
    std::vector<WideString> items;
    for (Integer i = 0; i < home->pmToolbars->Items()->Count(); ++i) {
      TTBCustomItem* item = home->pmToolbars->Items()->Items(i);
      if (item->Visible() && item->Enabled() && !item->Caption().empty()) items.push_back(item->Caption());
    }
    return items;
  };
  // The status bar: only hiding it, the View menu, the lock and Cancel.
  home->pmToolbarsPopup(home->tbStatusBar);
  EXPECT_EQ(shown(), (std::vector<WideString>{u"Hide This Toolbar", u"View", u"Lock All Toolbars", u"Cancel"}));
  home->pmtHideToolbar->Click();
  EXPECT_FALSE(home->tbStatusBar->Visible());
  // The header and another toolbar alike.
  home->pmToolbarsPopup(home->pbSectionHeader);
  EXPECT_EQ(shown().size(), 4u);
  home->pmtHideToolbar->Click();
  EXPECT_FALSE(home->PanelSectionHeader->Visible());
  home->pmToolbarsPopup(home->tbLogo);
  EXPECT_EQ(shown().size(), 4u);
  // The sections toolbar: the three other docks, sizes checked by its list.
  home->pmToolbarsPopup(home->tbSections);
  EXPECT_EQ(shown(), (std::vector<WideString>{u"Hide This Toolbar", u"Customize Toolbar...", u"Dock To Top", u"Dock To Left",
                                              u"Dock To Right", u"Large Icons", u"Medium Icons", u"Small Icons",
                                              u"Show Captions Under Icon", u"Show Captions On Right",
                                              u"No Captions", u"View", u"Lock All Toolbars", u"Cancel"}));
  EXPECT_TRUE(home->pmtMediumIcons->Checked());
  // "Customize Toolbar..." opens the dialog on this toolbar.
  TShellCommandWindows windows;
  TCommandWindows* before = dm->CommandWindows;
  dm->CommandWindows = &windows;
  Integer rows = 0;
  VclTest::AnswerModal([&](TCustomForm* Form) {
    auto* form = dynamic_cast<TCustomizeTBForm*>(Form);
    ASSERT_NE(form, nullptr);
    rows = form->RowCount();
    form->ButtonCancel->Click();
  });
  home->pmtCustomizeSections->Click();
  dm->CommandWindows = before;
  EXPECT_GE(rows, static_cast<Integer>(SectionToolbarCommands().size()));
  home->pmtSmallIcons->Click();
  EXPECT_EQ(home->tbSections->Images(), dm->ImageListSectionsSmall);
  home->pmtNoCaptions->Click();
  EXPECT_EQ(home->tbSections->Items()->Items(0)->DisplayMode(), nbdmDefault);
  home->pmtCaptionsUnder->Click();
  EXPECT_TRUE(home->tbSections->Items()->Items(0)->Options().Contains(tboImageAboveCaption));
  home->pmtDock[2]->Click();
  EXPECT_EQ(home->tbSections->CurrentDock(), home->DockLeft);
  home->pmToolbarsPopup(home->tbSections);
  EXPECT_FALSE(home->pmtDock[2]->Visible());
  EXPECT_TRUE(home->pmtDock[1]->Visible());
  // The lock toggles the setting and the docks.
  const bool locked = dm->Settings.LockedAllToolbars;
  home->pmtLockAll->Click();
  EXPECT_EQ(dm->Settings.LockedAllToolbars, !locked);
  EXPECT_EQ(home->DockTop->AllowDrag(), locked);
  home->pmToolbarsPopup(home->tbMain);
  EXPECT_EQ(home->pmtLockAll->Checked(), !locked);
  EXPECT_TRUE(home->pmtDock[1]->Visible());
  EXPECT_FALSE(home->pmtDock[0]->Visible());
}

}  // namespace
