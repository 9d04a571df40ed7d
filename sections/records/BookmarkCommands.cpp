// The bookmarks window's own commands, its URL drops and its three layouts.
#include <algorithm>

#include "controls/PlixSplitter.h"
#include "controls/ToolbarPlaces.h"
#include "controls/plixContactGrid.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "engine/foundations/WideStringList.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/DropTarget.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/WinApi.h"
#include "platform/win/Guids.h"
#include "sections/records/uBookmarksForm.h"
#include "shell/BrowserForm.h"

namespace {

// Shared by the two exits of the paste command: a clipboard without text, and text that led to no
// new record.
constexpr char16_t BookmarkNoClipboardText[] = u"There is no usable text on the clipboard.";
// Used both to switch the open-all command on and to refuse a larger selection when it runs. The
// refusal message there spells out 100 as text, so the two have to change together.
constexpr Integer BookmarkMaxTabs = 100;

// Does nothing when there is no data module or it has no dialogs, so callers need no checks of
// their own before reporting something.
void BookmarkSay(TDataModuleMessage Kind, const WideString& Text) {
  if (dm != nullptr && dm->Dialogs != nullptr) dm->Dialogs->ShowMessage(Kind, Text);
}

WideString BookmarkNum(Integer Value) { return UTF8Decode(IntToStr(Value)); }

// Characters below 33 go at both ends, as the paste trims its lines.
WideString BookmarkTrimLine(const WideString& Line) {
  // A line of nothing but blanks lets first run up to last; the second loop then stops at once and
  // the result is empty. Every blank and control character counts, as 32 is the space.
  std::size_t first = 0, last = Line.size();
  while (first < last && Line[first] < 33) ++first;
  while (last > first && Line[last - 1] < 33) --last;
  return Line.substr(first, last - first);
}

// Probes go only to web addresses; anything else counts as unreachable.
Integer BookmarkProbe(const WideString& URL) {
  // The result goes into the record's Status field, so 0 stands for each case in which no request
  // was made.
  if (dm == nullptr) return 0;
  WideString address = URL;
  if (address.find(u"://") == WideString::npos) address = u"http://" + address;
  const AnsiString url = UTF8Encode(address);
  // The lowered copy serves only the scheme test. The request uses the address as it was written,
  // because the path of a URL may depend on case.
  const AnsiString lower = LowerCase(url);
  if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) return 0;
  return dm->FetchURL(url);
}

}  // namespace

// The suffix is part of the section names under which a layout's settings are stored, so changing
// one loses what users have saved. Layout 0 has none and uses "Bookmarks" itself; layout 2 uses
// "Bookmarks_WebResearch".
AnsiString BookmarkLayoutSuffix(Integer Layout) {
  switch (Layout) {
    case 1: return "_JustBrowsing";
    case 2: return "_WebResearch";
    default: return "";
  }
}

// Gives the rows in the order of the list's nodes, not in the order they were selected. A selected
// node without a row is passed over, so the result can be shorter than SelectedCount().
std::vector<TRecordListRow*> TBookmarksForm::SelectedRows() const {
  std::vector<TRecordListRow*> rows;
  for (TVirtualNode* n = vstList->GetFirst(); n != nullptr; n = vstList->GetNext(n))
    if (vstList->Selected(n))
      if (TRecordListRow* row = Row(n)) rows.push_back(row);
  return rows;
}

// Makes the window's actions first, then the menu entries that point to them, then the popups and
// the drop target. The order matters: an entry is given its action when it is created, so the
// action has to exist by then.
void TBookmarksForm::BuildBookmarkCommands() {
  // Update handler shared by the commands that work on any selection of one or more rows.
  auto selected = [this](TAction& A) { A.SetEnabled(vstList->SelectedCount() > 0); };
  actCopyPlainURLs = NewAction("actCopyPlainURLs", u"Copy Plain URLs", [this] { actCopyPlainURLsExecute(); }, selected);
  actCopyPlainURLs->SetHint(u"Copy Plain URLs to clipboard");
  // Pasting needs a folder to put the records in, not a selection, hence its own condition.
  actPastePlainURLs = NewAction("actPastePlainURLs", u"Paste Plain URLs as New Records",
                                [this] { actPastePlainURLsExecute(); },
                                [this](TAction& A) { A.SetEnabled(FocusedFolder() != nullptr); });
  actPastePlainURLs->SetHint(u"Paste Plain URLs from clipboard");
  actCheckStatus = NewAction("actCheckStatus", u"Check Status of Bookmark", [this] { actCheckStatusExecute(); }, selected);
  actCheckStatus->SetHint(u"Check Online Status of Bookmark URL");
  actOpenAllInBrowser =
      NewAction("actOpenAllInBrowser", u"Open All Selected in Browser", [this] { actOpenAllInBrowserExecute(); },
                [this](TAction& A) {
                  // On from 2 to 100 selected rows, and only while addresses open in the built-in
                  // browser. Otherwise the command is hidden as well as disabled, so its entry
                  // disappears from the list's popup.
                  const Cardinal count = vstList->SelectedCount();
                  const bool on = dm != nullptr && dm->Settings.Browser_LaunchURLsInvxBrowser && count >= 2 &&
                                  count <= static_cast<Cardinal>(BookmarkMaxTabs);
                  A.SetEnabled(on);
                  A.SetVisible(on);
                });
  actOpenAllInBrowser->SetHint(u"Open All Selected in vxBrowser");
  // Makes one action per layout. Number is captured by value, since the handlers run long after
  // this call has returned; the check mark follows CurrentLayout, whichever way the layout was
  // changed.
  auto layout = [this](const char* Name, const char16_t* Caption, Integer Number) {
    return NewAction(Name, Caption, [this, Number] { ApplyLayout(Number, true); },
                     [this, Number](TAction& A) { A.SetChecked(CurrentLayout == Number); });
  };
  actLayoutNormal = layout("actLayoutNormal", u"Normal Organizer Layout", 0);
  actLayoutBrowser = layout("actLayoutBrowser", u"Just Browsing", 1);
  actLayoutResearch = layout("actLayoutResearch", u"Web Browser Layout", 2);
  // Toggles between layouts 0 and 2. From layout 1 it goes to 2, so a second call leads to 0 and
  // not back to 1.
  actLayout = NewAction("actLayout", u"Change Layout", [this] { ApplyLayout(CurrentLayout == 2 ? 0 : 2, true); });
  // The function keys have consecutive codes, so VK_F1 + 10 is F11 and the shortcut is Ctrl+F11.
  actLayout->SetShortCut(ShortCut(VK_F1 + 10, scCtrl));
  // Kept as a command of the window; nothing on this platform imports from
  // that program, and no menu shows it.
  actImportFromOutlook = NewAction("actImportFromOutlook", u"Import From Outlook...", [] {
    if (dm != nullptr) (void)dm->VxOrg().GetConnected();
  });
  actImportFromOutlook->SetHint(u"Import Bookmarks From Outlook into Current folder");

  // Each call makes a new item, because an item sits in one menu only; the action is what the
  // entries share, and with it their caption, state and handler.
  auto add = [this](TTBCustomItem* Parent, TAction* Action) {
    auto* i = new TSpTBXItem(this);
    i->SetAction(Action);
    Parent->Add(i);
    return i;
  };
  add(smEdit, actCopyPlainURLs);
  add(smEdit, actPastePlainURLs);
  // Called once for the View menu and once for the status bar. As a drop-down combo the entry does
  // two things: a click on it runs actLayout, its arrow opens the three layouts.
  auto layoutMenu = [this, &add](const char* Name) {
    auto* menu = new TSpTBXSubmenuItem(this);
    menu->SetName(Name);
    menu->SetAction(actLayout);
    menu->SetDropdownCombo(true);
    for (TAction* a : {actLayoutResearch, actLayoutBrowser, actLayoutNormal}) add(menu, a);
    return menu;
  };
  smChangeLayout = layoutMenu("smChangeLayout");
  smView->Add(smChangeLayout);
  smStatusChangeLayout = layoutMenu("smStatusChangeLayout");
  tbStatusBar->Items()->Add(smStatusChangeLayout);
  add(smRecords, actCheckStatus);
  add(tbList->Items(), actCheckStatus);
  // Has to come after the actions above, as the popup takes up several of them.
  BuildListPopups();

  // One target serves both the list and the card view. Data without a URL is turned down while it
  // is still being dragged, so OnDrop normally has an address to pass on.
  DropTarget = new TDropComboTarget(this);
  DropTarget->OnAcceptFormat = [](TDropComboTarget& Sender, TWinControl*, bool& Accept) {
    Accept = !Sender.URL().empty();
  };
  DropTarget->OnDrop = [this](TDropComboTarget& Sender, TWinControl*, TPoint) {
    // URLDropped only stores the values and posts a message; the record is added after the drop
    // has ended.
    URLDropped(Sender.URL(), Sender.URLTitle());
  };
  DropTarget->Register(vstList);
  DropTarget->Register(Grid);
}

// ---- the list's popups -------------------------------------------------------------

void TBookmarksForm::BuildListPopups() {
  // Without a popup of this class the method leaves everything as it is, the header's click
  // handler included.
  auto* popup = dynamic_cast<TSpTBXPopupMenu*>(vstList->PopupMenu());
  if (popup == nullptr) return;
  popup->SetName("pmBookmarksList");
  // The frame's entries make way for the bookmarks' own list, in its order.
  TTBCustomItem* items = popup->Items();
  items->Clear();
  // Returns the new item so that a caller can go on to set a shortcut on it.
  auto add = [this, items](TAction* Action) {
    auto* i = new TSpTBXItem(this);
    i->SetAction(Action);
    items->Add(i);
    return i;
  };
  auto line = [this, items] { items->Add(new TSpTBXSeparatorItem(this)); };
  add(actCardView);
  add(actListView);
  smiCVLayoutPopup = new TSpTBXSubmenuItem(this);
  smiCVLayoutPopup->SetName("smiCVLayoutPopup");
  smiCVLayoutPopup->SetCaption(u"Card View Spacing and Layout");
  // Filled anew at each opening, so the entries show the values of that moment and not those at
  // the time the popup was built.
  smiCVLayoutPopup->OnPopup = [this](TObject*) { FillCardLayoutPopup(); };
  items->Add(smiCVLayoutPopup);
  line();
  for (TAction* a : {actAddRecord, actEditRecord, actDeleteRecord}) add(a);
  line();
  add(actMoveRecords);
  add(actCreateLinkTo);
  smRatingPopup = new TSpTBXSubmenuItem(this);
  smRatingPopup->SetName("smRatingPopup");
  smRatingPopup->SetAction(actRating);
  // The rating entries are likewise made at opening, by the same routine that any other holder of
  // this menu can call with its own item.
  smRatingPopup->OnPopup = [this](TObject*) { FillRatingMenu(smRatingPopup); };
  items->Add(smRatingPopup);
  line();
  add(actChangeColor);
  line();
  add(actLaunchURL);
  add(actOpenAllInBrowser);
  // The shortcut is set on this entry and not on the action, so the entry in the Edit menu, which
  // shares the action, does not get it from here. The same goes for Ctrl+S below.
  add(actCopyPlainURLs)->SetShortCut(ShortCut('C', scCtrl));
  line();
  add(actCheckStatus)->SetShortCut(ShortCut('S', scCtrl));
  line();
  // Has no handler: choosing it just closes the popup.
  auto* cancel = new TSpTBXItem(this);
  cancel->SetCaption(u"Cancel");
  items->Add(cancel);

  // The header's popup on a right click.
  pmBookmarksListHdr = new TSpTBXPopupMenu(this);
  pmBookmarksListHdr->SetName("pmBookmarksListHdr");
  auto* customize = new TSpTBXItem(this);
  customize->SetName("mnuCustomizeListView");
  customize->SetCaption(u"Customize List View...");
  pmBookmarksListHdr->Items()->Add(customize);
  auto* hdrCancel = new TSpTBXItem(this);
  hdrCancel->SetCaption(u"Cancel");
  pmBookmarksListHdr->Items()->Add(hdrCancel);
  // The handler found here is kept and called for every button but the right one. Replacing it
  // without this copy would cut off what the frame does on a header click.
  TVTHeaderClickEvent frameClick = vstList->OnHeaderClick;
  vstList->OnHeaderClick = [this, frameClick](TVTHeader* Sender, const TVTHeaderHitInfo& Hit) {
    if (Hit.Button == mbRight) {
      // Popup takes screen coordinates, while the hit is given relative to the list.
      const TPoint at = vstList->ClientToScreen(TPoint{Hit.X, Hit.Y});
      pmBookmarksListHdr->Popup(at.X, at.Y);
      return;
    }
    if (frameClick) frameClick(Sender, Hit);
  };
}

void TBookmarksForm::FillCardLayoutPopup() {
  // The same seven values as the View menu's submenu: each entry shows the
  // View menu's value and sets it there, which applies it.
  smiCVLayoutPopup->Clear();
  // Runs on each opening, after the old entries are cleared. An empty place in CardSpinEdits is
  // skipped, so the submenu may show fewer entries than the array has places.
  for (TTBXSpinEditItem* source : CardSpinEdits) {
    if (source == nullptr) continue;
    auto* spin = new TTBXSpinEditItem(this);
    spin->SetCaption(source->Caption());
    spin->SetMinValue(source->MinValue());
    spin->SetMaxValue(source->MaxValue());
    spin->SetValue(source->Value());
    // Assigned only after SetValue above, so filling in the starting value does not write it back
    // to the View menu. The handler holds a plain pointer to the View menu's item, which therefore
    // has to outlive this entry.
    spin->OnValueChange = [source](TObject*, double Value) { source->SetValue(Value); };
    smiCVLayoutPopup->Add(spin);
  }
}

// ---- the clipboard ---------------------------------------------------------------

void TBookmarksForm::actCopyPlainURLsExecute() {
  if (vstList->SelectedCount() == 0) return;
  WideString text;
  // Tells whether a line break is due, so breaks stand only between addresses: with three rows of
  // which the second has no URL, the text is two lines and has no break at its end.
  bool any = false;
  for (const TRecordListRow* row : SelectedRows()) {
    if (row->URL.empty()) continue;
    if (any) text += u"\r\n";
    text += row->URL;
    any = true;
  }
  // When no selected row has a URL the clipboard keeps what it held, instead of being emptied.
  if (any) Clipboard()->SetAsText(text);
}

std::vector<WideString> PlainURLLines(const WideString& Clipboard) {
  WideString text = Clipboard;
  // Runs of two or more spaces split the text as line breaks do.
  while (text.find(u"  ") != WideString::npos) text = StringReplace(text, u"  ", u"\r\n", rfReplaceAll);
  std::vector<WideString> urls;
  WideString line;
  // Goes one step past the end, so that the last line is handled too when no line break follows
  // it.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool end = i == text.size();
    if (end || text[i] == u'\r' || text[i] == u'\n') {
      const WideString url = BookmarkTrimLine(line);
      if (url.find(u"://") != WideString::npos) urls.push_back(url);
      line.clear();
      // A carriage return and the line feed after it count as one break. Not at the very end,
      // where there is no character to look at.
      if (!end && text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      line += text[i];
    }
  }
  return urls;
}

// Adds one record per address to the focused folder, all within one transaction: either every
// address gets its record or none does. Afterwards the last one added is the current bookmark and
// is selected in the list.
void TBookmarksForm::actPastePlainURLsExecute() {
  const TFolderNodeData* folder = FocusedFolder();
  if (dm == nullptr || folder == nullptr) return;
  const WideString text = Clipboard()->AsText();
  if (Trim(text).empty()) {
    BookmarkSay(TDataModuleMessage::Error, BookmarkNoClipboardText);
    return;
  }
  TPlixDBTable& t = dm->Table("Bookmarks");
  Integer added = 0, lastId = -1;
  // Paired with EndUpdate after the catch block; there is no return in between, as the list would
  // otherwise stay frozen.
  vstList->BeginUpdate();
  try {
    dm->StartTransaction();
    for (const WideString& url : PlainURLLines(text)) {
      // Taken once per record, so that its submit, creation and modification dates and the time
      // passed to the change hook are equal.
      const TDateTime now = Now();
      t.Append();
      t.SetInteger("FolderId", folder->id);
      t.SetWideString("EntryID", UTF8Decode(CreateGUIDText()));
      // Plain addresses come without a title, so the site's name worked out from the URL takes its
      // place.
      t.SetWideString("Title", UTF8Decode(URLToSiteName(UTF8Encode(url))));
      t.SetWideString("URL", url);
      t.SetDateTime("SubmitDate", now);
      for (const char* flag : {"flag1", "flag3", "flag4", "flag5", "Status", "Imageformat"}) t.SetInteger(flag, 0);
      t.SetInteger("flag2", 1);
      t.SetDateTime("CreationDate", now);
      t.SetDateTime("LastModificationTime", now);
      t.SetDateTime("LastIndexTime", 0);
      t.Post();
      // The id is not among the fields set above; it is read after Post, once the record has been
      // stored.
      lastId = t.GetInteger("id");
      if (dm->Hooks.MarkTableChanged) dm->Hooks.MarkTableChanged("Bookmarks", now);
      if (dm->Settings.IndexBuildMode == 1 && dm->Hooks.IndexRecordText)
        dm->Hooks.IndexRecordText("Bookmarks", lastId, false);
      ++added;
    }
    dm->CommitTransaction();
  } catch (const std::exception&) {
    // Cancel first drops a record still being edited, then the rollback takes back those already
    // posted. The count returns to 0 to match, which also keeps the code below from selecting an
    // id that no longer exists.
    t.Cancel();
    dm->RollbackTransaction();
    added = 0;
  }
  vstList->EndUpdate();
  if (added == 0) {
    BookmarkSay(TDataModuleMessage::Error, BookmarkNoClipboardText);
    return;
  }
  // From here on at least one record exists, so lastId is a real id. The selection comes last,
  // after the tree and the grid have been brought up to date, so that neither can undo it.
  dm->DatabaseState.CurrentBookmarkID = lastId;
  if (vstTree->FocusedNode() != nullptr) dm->RefreshNavigationTree(vstTree, vstTree->FocusedNode());
  Grid->ArrangeCells(true);
  Grid->UpdateView();
  dm->SelectBookmarkNode(vstList, lastId);
}

// ---- opening many, the status check -------------------------------------------------

void TBookmarksForm::actOpenAllInBrowserExecute() {
  // Checks for itself what the action's update handler has checked, so it does not depend on how
  // it was called.
  if (dm == nullptr || FocusedFolder() == nullptr || vstList->SelectedCount() == 0) return;
  const Integer count = static_cast<Integer>(vstList->SelectedCount());
  if (count > BookmarkMaxTabs) {
    BookmarkSay(TDataModuleMessage::Information,
                u"The maximum number of browser tabs you can open is set at 100 but you chosen to open " +
                    BookmarkNum(count));
    return;
  }
  // Without dialogs the question cannot be put, and this counts as a refusal: the tabs open only
  // on an explicit yes.
  if (dm->Dialogs == nullptr ||
      dm->Dialogs->Ask(TDataModuleMessage::Warning,
                       u"Are you sure you want to open these URLs in " + BookmarkNum(count) + u" browser tabs",
                       {u"&Yes, Open All " + BookmarkNum(count), u"&Cancel"}) != mrFirstButton)
    return;
  for (TRecordListRow* row : SelectedRows()) {
    // Rows without a stored record or without an address are passed over and keep their visit
    // data.
    if (row->Id <= 0 || row->URL.empty()) continue;
    // Changes the row in memory, so that the list and the details pane show the visit without
    // being read again.
    row->LastVisit = Now();
    ++row->Flag3;
    vstList->Invalidate();
    LaunchRecordURL(row->URL);
  }
  RefreshDetailsPane();
}

// Probes the address of each selected record in turn and stores the result with the time of the
// check. The probe runs outside the transaction, so the database is not held while the network is
// slow.
void TBookmarksForm::actCheckStatusExecute() {
  if (dm == nullptr || !dm->VxOrg().GetConnected() || FocusedFolder() == nullptr) return;
  Repaint();
  TPlixDBTable& t = dm->Table("Bookmarks");
  const std::vector<TRecordListRow*> rows = SelectedRows();
  const Integer total = static_cast<Integer>(rows.size());
  // Every probe may wait seconds for its connection: with more than one the
  // progress window shows how far the check is and the status bar counts.
  TEngineProgressWindow* progress = total > 1 && dm->Dialogs != nullptr ? &dm->Dialogs->EngineProgress() : nullptr;
  if (progress != nullptr) progress->Show(0);
  Integer done = 0;
  for (TRecordListRow* row : rows) {
    // Shows the rows finished so far, and so comes before the count goes up: with 4 rows, the
    // third starts at 2 * 100 / 4 = 50. Rows that are skipped count as well, so the bar keeps in
    // step with total.
    if (progress != nullptr && done > 0) progress->SetPosition(done * 100 / total);
    ++done;
    if (row->Id <= 0) continue;
    if (total > 1 && StatusBarCaptionItem != nullptr) {
      StatusBarCaptionItem->SetCaption(u"Checking " + BookmarkNum(done) + u" of " + BookmarkNum(total));
      // Lets the new caption be painted; the probe that follows blocks this thread until it
      // returns.
      Application->ProcessMessages();
    }
    if (dm->Dialogs != nullptr) dm->Dialogs->SetBusyCursor(true);
    const Integer status = BookmarkProbe(row->URL);
    if (dm->Dialogs != nullptr) dm->Dialogs->SetBusyCursor(false);
    // Looked up after the probe, as the table has to stand on this record for Edit. If the record
    // is not found, its row keeps the old status.
    if (!t.Locate("id", Variant(row->Id), {})) continue;
    try {
      // One transaction per record: a failure costs only that record's result, and the results
      // before it stay stored.
      dm->StartTransaction();
      const TDateTime now = Now();
      t.Edit();
      t.SetInteger("Status", status);
      t.SetDateTime("LastCheck", now);
      t.Post();
      row->Status = status;
      row->LastCheck = now;
      dm->CommitTransaction();
    } catch (const std::exception&) {
      t.Cancel();
      dm->RollbackTransaction();
    }
  }
  if (progress != nullptr) progress->Close();
  // Cleared under the same condition as it was set, so a check of a single row leaves the caption
  // alone.
  if (StatusBarCaptionItem != nullptr && total > 1) StatusBarCaptionItem->SetCaption(WideString());
  vstList->Invalidate();
  Grid->UpdateView();
  RefreshDetailsPane();
}

// ---- drops ----------------------------------------------------------------------

void TBookmarksForm::URLDropped(const WideString& URL, const WideString& Title) {
  if (URL.empty()) return;
  PendingDropURL = URL;
  PendingDropTitle = Title;
  PostMessage(Handle(), WM_BOOKMARKS_ADD_DROPPED, 0, 0);
}

void TBookmarksForm::AddDroppedBookmark() {
  if (dm == nullptr || PendingDropURL.empty()) return;
  // The values are copied and the fields emptied before the call. A second message for the same
  // drop then finds nothing to add, and a drop that arrives during the call is not wiped out after
  // it.
  const WideString url = PendingDropURL, title = PendingDropTitle;
  PendingDropURL.clear();
  PendingDropTitle.clear();
  dm->AddBookmarkFromBrowser(url, title, 0);
}

void TBookmarksForm::WndProc(TMessage& Message) {
  // Handled here completely; all other messages go on to the base class, which the window needs to
  // work at all.
  if (Message.Msg == WM_BOOKMARKS_ADD_DROPPED) {
    AddDroppedBookmark();
    Message.Result = 0;
    return;
  }
  TRecordSectionForm::WndProc(Message);
}

// ---- layouts --------------------------------------------------------------------

void TBookmarksForm::ApplyLayout(Integer Layout, bool SaveCurrent) {
  if (Layout < 0 || Layout > 2 || Layout == CurrentLayout) return;
  // Holds back aligning while panels change parents and sides; EnableAlign below must match it, or
  // the window stops arranging its controls.
  DisableAlign();
  // Has to come before the browser pane is freed and CurrentLayout changes: it stores the pane's
  // toolbar too, and the suffix must still be that of the layout being left.
  if (SaveCurrent) SaveLayoutSettings(BookmarkLayoutSuffix(CurrentLayout));
  // Remembered before the pane is freed, as the end of the method decides by it whether to make a
  // new one.
  const bool hadBrowser = BrowserPane() != nullptr;
  FreeBrowserPane();
  CurrentLayout = Layout;
  // Goes back to the first page, since the page at index 3 is hidden in layout 2 and must not be
  // the open one then.
  RecordTabs->SetTabIndex(0);
  RecordTabsChange(0);
  // Starting sizes for layout 2. They are set before the stored settings are loaded, so a size the
  // user has saved replaces them. With a client height of 900 the lower panel gets 300 and the
  // details 150.
  const Integer third = ClientHeight() / 3;
  if (Layout != 2) {
    RecordTabs->AdvTabs()->Items(3)->SetVisible(true);
    SplitterNav2->SetVisible(false);
    PanelBrowser->SetVisible(false);
    Panel3->SetParent(PanelBodyBack);
    Panel3->SetAlign(alClient);
    vstTree->SetAlign(alClient);
    PanelBrowser->SetParent(PanelDet);
    PanelBrowser->SetAlign(alClient);
  } else {
    RecordTabs->AdvTabs()->Items(3)->SetVisible(false);
    PanelBrowser->SetVisible(false);
    Panel3->SetParent(PanelNav);
    Panel3->SetAlign(alBottom);
    Panel3->SetHeight(third);
    SplitterNav2->SetParent(PanelNav);
    SplitterNav2->SetAlign(alBottom);
    // Controls aligned to the same side are stacked by their position, so the splitter is put just
    // above Panel3; otherwise it could end up below the panel it is meant to size.
    SplitterNav2->SetTop(Panel3->Top() - SplitterNav2->Height());
    SplitterNav2->SetVisible(true);
    vstTree->SetAlign(alClient);
    // The records area is a third of the window; its details take half of
    // it, so that the list keeps rows to show.
    PanelDet->SetHeight(third / 2);
    PanelBrowser->SetParent(PanelBodyBack);
    PanelBrowser->SetAlign(alClient);
    PanelBrowser->SetVisible(true);
  }
  // CurrentLayout must already hold the new number, since loading reads the sizes of the lower
  // panel only for layout 2.
  LoadLayoutSettings(BookmarkLayoutSuffix(Layout));
  EnableAlign();
  // The page beside the navigator needs its pane now; in the other layouts
  // it is made at the first visit of the browser tab, as at the start.
  if (Layout == 2 || hadBrowser) CreateBrowserPane();
}

void TBookmarksForm::SaveCurrentLayoutSet() { SaveLayoutSettings(BookmarkLayoutSuffix(CurrentLayout)); }

// Writes one layout's settings under its own names. LoadLayoutSettings reads the same names, so a
// key changed here has to change there as well.
void TBookmarksForm::SaveLayoutSettings(const AnsiString& Suffix) {
  if (dm == nullptr) return;
  TplixRegistry s(dm->Folders().SettingsFileName());
  // The joined name has two underscores for a named layout, as in
  // "Bookmarks\\Toolbar__JustBrowsing"; loading builds it the same way.
  SaveToolbarPositions(s, "Bookmarks\\Toolbar_" + Suffix, PlacedToolbars());
  if (BrowserPane() != nullptr) BrowserPane()->SaveLayout("BookmarksBrowserToolbar" + Suffix);
  if (!s.OpenKey("Bookmarks" + Suffix, true)) return;
  s.WriteBool("PanelSectionHeader.visible", PanelSectionHeader->Visible());
  s.WriteBool("StatusBar.visible", tbStatusBar->Visible());
  s.WriteBool("BookmarkJumpBar.visible", JumpBar->Visible());
  s.WriteBool("CardViewShowImage", FShowImage);
  SaveLayoutKeys(s);
  s.CloseKey();
}

// Applies what is stored and leaves the rest as it is: a missing section or a missing key keeps
// the present state. A layout used for the first time thus starts with the sizes ApplyLayout has
// just given it.
void TBookmarksForm::LoadLayoutSettings(const AnsiString& Suffix) {
  if (dm == nullptr) return;
  TplixRegistry s(dm->Folders().SettingsFileName());
  LoadToolbarPositions(s, "Bookmarks\\Toolbar_" + Suffix, PlacedToolbars());
  const AnsiString section = "Bookmarks" + Suffix;
  if (!s.KeyExists(section) || !s.OpenKey(section, false)) return;
  if (s.ValueExists("PanelSectionHeader.visible")) PanelSectionHeader->SetVisible(s.ReadBool("PanelSectionHeader.visible"));
  if (s.ValueExists("StatusBar.visible")) tbStatusBar->SetVisible(s.ReadBool("StatusBar.visible"));
  if (s.ValueExists("BookmarkJumpBar.visible")) JumpBar->SetVisible(s.ReadBool("BookmarkJumpBar.visible"));
  if (s.ValueExists("CardViewShowImage")) FShowImage = s.ReadBool("CardViewShowImage");
  LoadColumns(s, vstList, Traits.List);
  LoadColumns(s, vstLinks, Traits.Links);
  auto pane = [&s](const AnsiString& ShrunkKey, TPlixSplitter* Splitter, const AnsiString& SizeKey, TControl* Panel,
                   bool Width) {
    // The collapsed state is read first because it decides where the size goes: a collapsed pane
    // only remembers it for when it is opened again, an open one takes it at once.
    if (s.ValueExists(ShrunkKey)) Splitter->SetCollapsed(s.ReadBool(ShrunkKey));
    if (!s.ValueExists(SizeKey)) return;
    const Integer size = s.ReadInteger(SizeKey);
    if (Splitter->Collapsed())
      Splitter->SetRestoreSize(size);
    else if (Width)
      Panel->SetWidth(size);
    else
      Panel->SetHeight(size);
  };
  // Only in layout 2 does Panel3 lie under the tree with a height of its own; in the others it
  // fills its parent.
  if (CurrentLayout == 2) pane("SplitterNav2.shrunken", SplitterNav2, "Panel3.height", Panel3, false);
  pane("SplitterBookmarksDet.shrunken", SplitterDet, "PanelBookmarksDet.height", PanelDet, false);
  pane("SplitterBookmarks.shrunken", SplitterNav, "PanelBookmarksNav.width", PanelNav, true);
  auto readInt = [&s](const AnsiString& Key, Integer& Value) {
    if (s.ValueExists(Key)) Value = s.ReadInteger(Key);
  };
  readInt("CardViewPageMarginLeft", Grid->LeftMargin);
  readInt("CardViewPageMarginRight", Grid->RightMargin);
  readInt("CardViewPageMarginTop", Grid->TopMargin);
  readInt("CardViewPageMarginBottom", Grid->BottomMargin);
  readInt("CardViewCellSpacingH", Grid->HorzSpacing);
  readInt("CardViewCellSpacingV", Grid->VertSpacing);
  readInt("CardViewDefaultCell_Width", Grid->DefaultCellWidth);
  readInt("CardViewArrangementLayout", Grid->Orientation);
  // Up for exactly the calls that show loaded values in the spin edits, and to be lowered again
  // right after them.
  SpinEditGuard = true;
  // The order must be that of CardSpinEdits, as the loop pairs the two by index. The orientation
  // read above has no spin edit and is not among them.
  const Integer values[7] = {Grid->HorzSpacing, Grid->VertSpacing,  Grid->TopMargin,      Grid->LeftMargin,
                             Grid->RightMargin, Grid->BottomMargin, Grid->DefaultCellWidth};
  for (std::size_t i = 0; i < 7; ++i) CardSpinEdits[i]->SetValue(values[i]);
  SpinEditGuard = false;
  s.CloseKey();
}
