/*
 * Offers matches for the text in the address box, half a second after its last change. A change of
 * edURL restarts TimerEdit, whose end fills vstPopup and then sizes and shows PanelPopup, or hides
 * it when the box lost the focus or no row came out. A click or Enter in the list sends the
 * focused row's URL back to the box and navigates. SuggestionTarget, set by the timer, carries the
 * edit box from showing to choosing. The form's edURL must exist before the constructor runs, and
 * the object must outlive the handlers, which hold its pointer.
 */
#include "shell/BrowserSuggestions.h"

#include <memory>

#include "controls/PlixControls.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Messages.h"
#include "shell/BrowserForm.h"
#include "shell/BrowserHistoryRules.h"
#include "shell/WebBrowser.h"
#include "shell/SidePanelRow.h"

namespace {

constexpr Integer PanelTop = 62;

}  // namespace

TBrowserSuggestions::TBrowserSuggestions(TBrowserForm& AForm) : Form(AForm) {
  PanelPopup = new TPanel(&Form);
  PanelPopup->SetName("PanelPopup");
  PanelPopup->SetParent(&Form);
  PanelPopup->SetBounds(80, PanelTop, 585, 100);
  PanelPopup->SetAnchors({akLeft, akTop, akRight});
  PanelPopup->SetBevelOuter(bvNone);
  PanelPopup->SetBorderWidth(1);
  PanelPopup->SetColor(clBlack);
  PanelPopup->SetCaption(WideString());
  PanelPopup->Hide();

  vstPopup = new TVirtualStringTree(&Form);
  vstPopup->SetName("vstPopup");
  vstPopup->SetParent(PanelPopup);
  vstPopup->SetAlign(alClient);
  // The two widths fill the panel inside its border: 150 + 433 = 583, which is 585 less one pixel
  // on either side.
  vstPopup->Header()->Columns()->Add()->SetText(u"Name");
  vstPopup->Header()->Columns()->Items(0)->SetWidth(150);
  vstPopup->Header()->Columns()->Add()->SetText(u"Address");
  vstPopup->Header()->Columns()->Items(1)->SetWidth(433);
  vstPopup->Header()->SetVisible(false);
  vstPopup->OnGetText = [this](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column, TVSTTextType,
                               WideString& Text) {
    const auto* row = vstPopup->GetNodeRecord<TSidePanelRow>(Node);
    if (row != nullptr) Text = Column == 1 ? row->URL : row->Title;
  };
  vstPopup->OnClick = [this](TObject*) { ChooseFocused(); };
  vstPopup->OnKeyUp = [this](TObject*, Word& Key, TShiftState) {
    if (Key == VK_RETURN) {
      ChooseFocused();
    } else if (Key == VK_TAB || Key == VK_ESCAPE) {
      Hide();
      if (SuggestionTarget != nullptr && SuggestionTarget->CanFocus()) SuggestionTarget->SetFocus();
    }
  };

  TimerEdit = new TTimer(&Form);
  TimerEdit->SetName("TimerEdit");
  TimerEdit->SetEnabled(false);
  TimerEdit->SetInterval(500);
  TimerEdit->OnTimer = [this](TObject*) { TimerEditTimer(); };

  TEdit* url = Form.edURL;
  url->OnChange = [this](TObject*) {
    if (Form.SettingURLText || Form.TabChangeLocked) return;
    // Off and on again restarts the 500 ms, so a run of quick keystrokes ends in one query.
    TimerEdit->SetEnabled(false);
    TimerEdit->SetEnabled(true);
  };
  url->OnKeyUp = [this](TObject*, Word& Key, TShiftState) {
    if (Key == VK_DOWN) {
      // Down enters the list only when there is a row to land on; otherwise the key opens the
      // bookmarks drop-down.
      if (PanelPopup->Visible() && vstPopup->CanFocus() && vstPopup->RootNodeCount() > 0)
        vstPopup->SetFocus();
      else if (Form.Web != nullptr)
        Form.Web->DropDownBookmarks();
    } else if (Key == VK_RETURN || Key == VK_ESCAPE) {
      // Enter navigated on its way down already.
      Hide();
    }
  };
}

void TBrowserSuggestions::Hide() {
  // A pending timer is stopped too, else it would bring the panel back up to half a second later.
  TimerEdit->SetEnabled(false);
  PanelPopup->Hide();
}

void TBrowserSuggestions::TimerEditTimer() {
  // One run per pause in typing: the timer stays off until the next change of the text.
  TimerEdit->SetEnabled(false);
  SuggestionTarget = Form.edURL->Focused() ? Form.edURL : nullptr;
  if (SuggestionTarget == nullptr) {
    PanelPopup->Hide();
    return;
  }
  FillSuggestions();
  const Integer rows = static_cast<Integer>(vstPopup->RootNodeCount());
  if (rows == 0) {
    PanelPopup->Hide();
    return;
  }
  const Integer h = static_cast<Integer>(vstPopup->DefaultNodeHeight()) + 2;
  PanelPopup->SetTop(PanelTop);
  PanelPopup->SetHeight(SuggestionPanelHeight(rows, h));
  PanelPopup->BringToFront();
  PanelPopup->Show();
}

void TBrowserSuggestions::FillSuggestions() {
  // Without them nothing is offered, and nothing left from before either.
  if (dm == nullptr || !dm->DatabaseOpen() || !dm->SignInState().HasRight(RightAccessBookmarks)) {
    vstPopup->Clear();
    return;
  }
  TimerEdit->SetEnabled(false);
  const WideString text = Form.edURL->Focused() ? Trim(Form.edURL->Text()) : WideString();
  vstPopup->BeginUpdate();
  vstPopup->Clear();
  auto add = [this](const WideString& Title, const WideString& URL) {
    TVirtualNode* node = vstPopup->AddChild(nullptr);
    auto row = std::make_unique<TSidePanelRow>();
    row->Title = Title;
    row->URL = URL;
    vstPopup->SetNodeRecord(node, std::move(row));
    return node;
  };
  // The search row keeps the quoted text as its URL, so choosing it hands the text, quotes
  // included, to Navigate.
  if (!text.empty()) {
    add(u"Search " + dm->Settings.DefaultSearchEngine_Name + u" for", u"\"" + text + u"\"");
    if (text.find(u"://") != WideString::npos) add(u"Go to address", text);
    TPlixDBQuery query(&dm->VxOrg());
    query.SetDatabaseName(dm->VxOrg().DatabaseName());
    // The text is a parameter, found as it is (no wildcards), in any case.
    query.GetSQL().SetText(
        u"SELECT Title, URL FROM Bookmarks WHERE POS(:text IN LOWER(URL)) > 0 OR POS(:text IN LOWER(Title)) > 0 "
        u"ORDER BY LastVisit DESC;");
    // Lowered here because the query compares it with LOWER(URL) and LOWER(Title).
    query.ParamByName("text")->SetAsWideString(WideLowerCase(text));
    query.Open();
    for (; !query.GetEof(); query.Next()) {
      const WideString url = query.GetWideString("URL");
      if (Trim(url).empty()) continue;
      TVirtualNode* node = add(query.GetWideString("Title"), url);
      // Clear left no focused node, so the first bookmark added takes the focus: the one visited
      // last, by the query's order. The search and address rows above it are passed over.
      if (vstPopup->FocusedNode() == nullptr) {
        vstPopup->SetFocusedNode(node);
        vstPopup->SetSelected(node, true);
      }
    }
  }
  vstPopup->SetColor(ThemeWindow);
  vstPopup->Font()->SetColor(ThemeWindowText);
  vstPopup->EndUpdate();
  // The height ends as it was; only the two size changes matter, which make the tree lay itself
  // out again.
  vstPopup->SetHeight(vstPopup->Height() + 1);
  vstPopup->SetHeight(vstPopup->Height() - 1);
  vstPopup->Invalidate();
}

void TBrowserSuggestions::ChooseFocused() {
  const auto* row = vstPopup->FocusedNode() != nullptr ? vstPopup->GetNodeRecord<TSidePanelRow>(vstPopup->FocusedNode())
                                                       : nullptr;
  if (row == nullptr) return;
  // A copy, so that what follows does not hang on a row that belongs to the tree.
  const WideString url = row->URL;
  // While this is set the box's OnChange returns at once, so SetText does not start the timer and
  // reopen the list.
  Form.SettingURLText = true;
  if (SuggestionTarget != nullptr) {
    SuggestionTarget->SetText(url);
    if (SuggestionTarget->CanFocus()) SuggestionTarget->SetFocus();
    Form.Navigate(url);
  }
  PanelPopup->Hide();
  Form.SettingURLText = false;
}
