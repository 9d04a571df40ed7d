/*
 * Shows the history and downloads lists in the browser window's side panel and runs their
 * commands. The constructor builds the actions, then the popup menu that shows them, then the two
 * trees that use the menu, and last joins a shared hub. Rows arrive in two ways: Fill rebuilds a
 * tree from a query, grouped under day rows, while the hub hands single visits and downloads to
 * the registered lists. Nodes carry a TSidePanelRow record, which the text, compare and paint
 * handlers read back through Row. Commands act on the selection of whichever list is visible.
 */
#include "shell/BrowserSideLists.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "controls/PlixControls.h"
#include "controls/uluDynaMess.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/FullTextIndex.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/rtl/FilePaths.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXPopup.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/ShellOpen.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win/Files.h"
#include "platform/win/Guids.h"
#include "shell/BrowserForm.h"
#include "shell/BrowserHistoryRules.h"
#include "shell/BrowserWinForm.h"
#include "shell/SidePanelRow.h"

namespace {

// Download rows hold two lines of text.
constexpr Cardinal DownloadRowExtraHeight = 20;
constexpr Integer BookmarkItemKind = 1100, BookmarkFolderKind = 1101;


// Every open browser window hears of each recorded visit and download.
class TBrowserRowsHub : public TBrowserRows {
public:
  void UpdateDownloadRow(Integer Id, const WideString& FileName, Integer AvgSpeed, bool IsComplete, bool IsCancelled,
                         Integer FileSize, Integer TotalSize, TDateTime StartDate,
                         const WideString& SourceURL) override {
    // The two methods take their arguments in different orders: here TotalSize goes before
    // FileSize and IsCancelled before IsComplete. Neighbouring integers and bools swap without a
    // compile error, so check both signatures when changing either. The loop runs over a copy, so
    // a change to Lists during a call does not upset the iteration.
    for (TBrowserSideLists* lists : std::vector<TBrowserSideLists*>(Lists))
      lists->UpdateDownloadRow(Id, FileName, SourceURL, StartDate, TotalSize, FileSize, IsCancelled, IsComplete,
                               AvgSpeed);
  }
  void UpdateHistoryRow(Integer Id, const WideString& Title, const WideString& URL, TDateTime VisitTime) override {
    for (TBrowserSideLists* lists : std::vector<TBrowserSideLists*>(Lists))
      lists->UpdateHistoryRow(Id, Title, URL, VisitTime);
  }
  // Plain pointers that are not owned: the constructor of TBrowserSideLists adds itself and its
  // destructor takes itself out again.
  std::vector<TBrowserSideLists*> Lists;
};

// Built on the first call and kept until the program ends, so the address stored in
// dm->BrowserRows outlives any single browser window.
TBrowserRowsHub& Hub() {
  static TBrowserRowsHub hub;
  return hub;
}

// Lightens a colour by adding By to each of its three channels. ColorToRGB comes first because a
// system colour constant holds no channel values. A sum is capped at 255 so that it cannot carry
// into the next channel: 240 + 16 gives 255, not 256. Only the upper end is capped, so By must not
// be negative.
TColor Raised(TColor Color, Integer By) {
  const Integer c = ColorToRGB(Color);
  auto ch = [&](Integer Shift) { return std::min(((c >> Shift) & 0xFF) + By, 255) << Shift; };
  return static_cast<TColor>(ch(0) | ch(8) | ch(16));
}

}  // namespace

// The controls made here get Form as their owner, and their handlers capture this object. The
// action fields must be set before the menu loop reads them, and pmSidePanel before MakeList
// attaches it.
TBrowserSideLists::TBrowserSideLists(TBrowserForm& AForm) : Form(AForm) {
  ActionListSide = new TActionList(&Form);
  ActionListSide->SetName("ActionListSide");
  NewAction(actHistory, "actHistory", u"History", [this] { ShowList(vstHistory); });
  NewAction(actDownloads, "actDownloads", u"Downloads", [this] { ShowList(vstDownloads); });
  NewAction(actHistoryOpen, "actHistoryOpen", u"Open", [this] {
    // Only the first selected row is opened; day rows are already left out by SelectedRows, so
    // selecting just a day does nothing.
    const auto rows = SelectedRows(VisibleList());
    if (!rows.empty()) Form.Navigate(rows.front()->URL);
  });
  NewAction(actHistoryOpenInNewTab, "actHistoryOpenInNewTab", u"Open In New Tab", [this] {
    const auto rows = SelectedRows(VisibleList());
    // The flag is held during the whole loop and cleared after it. An early return added in
    // between would leave it set. A row is skipped when FindTabByURL answers 0 or more, that is,
    // when its address already has a tab.
    Form.TabChangeLocked = true;
    for (const TSidePanelRow* row : rows)
      if (Form.FindTabByURL(row->URL, false) < 0) Form.AddTab(UTF8Encode(row->URL), true, row->Title);
    Form.TabChangeLocked = false;
  });
  NewAction(actHistoryOpenInNewWindow, "actHistoryOpenInNewWindow", u"Open In New Window", [this] {
    // The rows come from this window's list, while the tab check and the lock below belong to the
    // new window, so tabs open here do not keep an address from being added there.
    const auto rows = SelectedRows(VisibleList());
    auto* window = new TBrowserWinForm(Application);
    window->Show();
    window->BringToFront();
    window->TabChangeLocked = true;
    for (const TSidePanelRow* row : rows)
      if (window->FindTabByURL(row->URL, false) < 0) window->AddTab(UTF8Encode(row->URL), true, row->Title);
    window->TabChangeLocked = false;
  });
  NewAction(actHistoryCopyURLs, "actHistoryCopyURLs", u"Copy URLs", [this] {
    WideString text;
    for (const TSidePanelRow* row : SelectedRows(VisibleList())) {
      if (row->IsDay) continue;
      // The break goes before each address but the first, so two addresses give one break between
      // them and none at the end.
      if (!text.empty()) text += u"\r\n";
      text += row->URL;
    }
    Clipboard()->SetAsText(text);
  });
  NewAction(actAddEntryToBookmarks, "actAddEntryToBookmarks", u"Add To Bookmarks", [this] { AddToBookmarks(); });
  NewAction(actHistoryShowDomain, "actHistoryShowDomain", u"Show Only Domain Entries", [this] {
    const auto rows = SelectedRows(VisibleList());
    // Writes the host of the first selected row into the search box. Fill reads that same box as
    // its filter, so a fill that follows lists the rows holding the host.
    if (!rows.empty()) Form.edListSearch->SetText(UTF8Decode(ExtractURLHost(UTF8Encode(rows.front()->URL))));
  });
  NewAction(actHistorySelectAll, "actHistorySelectAll", u"Select All", [this] {
    // Day rows get selected too. The commands that work through SelectedRows drop them again,
    // while RemoveSelected walks the tree's selection itself and does see them.
    if (TVirtualStringTree* list = VisibleList())
      for (TVirtualNode* n = list->GetFirst(); n != nullptr; n = list->GetNext(n)) list->SetSelected(n, true);
  });
  NewAction(actHistoryExpandAll, "actHistoryExpandAll", u"Expand All", [this] {
    // Covers the tabs list as well, unlike Collapse All, which goes through VisibleList and so
    // reaches only history or downloads. UpdateCommands enables the two commands by the same
    // difference.
    for (TVirtualStringTree* list : {vstDownloads, vstHistory, Form.vstTabs})
      if (list->Visible()) list->FullExpand();
  });
  NewAction(actHistoryCollapseAll, "actHistoryCollapseAll", u"Collapse All", [this] {
    if (TVirtualStringTree* list = VisibleList())
      for (TVirtualNode* n = list->GetFirst(); n != nullptr; n = list->GetNext(n))
        if (list->HasChildren(n)) list->SetExpanded(n, false);
  });
  NewAction(actRemoveHistoryEntry, "actRemoveHistoryEntry", u"Remove Selected",
            [this] { RemoveSelected(vstHistory, false); });
  NewAction(actRemoveDownloadEntry, "actRemoveDownloadEntry", u"Remove Download Entry",
            [this] { RemoveSelected(vstDownloads, true); });
  NewAction(actRemoveWholeHistory, "actRemoveWholeHistory", u"Remove All", [this] { RemoveAll(vstHistory, false); });
  NewAction(actRemoveAllDownloads, "actRemoveAllDownloads", u"Remove All", [this] { RemoveAll(vstDownloads, true); });
  NewAction(actLaunchFile, "actLaunchFile", u"Run", [this] { LaunchFile(); });
  NewAction(actOpenDestinationFolder, "actOpenDestinationFolder", u"Open Destination Folder", [this] {
    // Rows without a file name are passed over; the first one with a name ends the loop, whether
    // or not its folder still exists.
    for (const TSidePanelRow* row : SelectedRows(vstDownloads)) {
      if (row->Title.empty()) continue;
      if (DirectoryExists(UTF8Encode(row->Folder))) ShellOpen(row->Folder);
      return;
    }
  });
  // One update answers for all of the list's commands.
  ActionListSide->OnUpdate = [this](TObject* Action, bool& Handled) {
    // UpdateCommands sets the state of the whole group, so running it for one action of the pass
    // is enough. The others are only marked as handled. If actHistory left this action list, the
    // rest would no longer be updated.
    if (Action == actHistory) UpdateCommands();
    Handled = true;
  };

  pmSidePanel = new TPopupMenu(&Form);
  pmSidePanel->SetName("pmSidePanel");
  // A null action stands for a separator line. Item names are built from the action's, so
  // actHistoryOpen gives "pmiactHistoryOpen".
  auto add = [this](TAction* Action) {
    auto* i = new TMenuItem(&Form);
    if (Action != nullptr) {
      i->SetName("pmi" + Action->Name());
      i->SetAction(Action);
    } else {
      i->SetCaption(u"-");
    }
    pmSidePanel->Items()->Add(i);
  };
  // The null entries are cast because a braced list in a range-for must have one element type; a
  // bare nullptr has a type of its own and would not compile here.
  for (TAction* a : {actHistoryOpen, actHistoryOpenInNewTab, actHistoryOpenInNewWindow, actLaunchFile,
                     actOpenDestinationFolder, static_cast<TAction*>(nullptr), actHistoryCopyURLs,
                     actAddEntryToBookmarks, actHistoryShowDomain, static_cast<TAction*>(nullptr),
                     actHistorySelectAll, actHistoryExpandAll, actHistoryCollapseAll,
                     static_cast<TAction*>(nullptr), actRemoveHistoryEntry, actRemoveDownloadEntry,
                     actRemoveWholeHistory, actRemoveAllDownloads})
    add(a);
  // Brings the enabled and visible states in line with the current selection just before the menu
  // appears.
  pmSidePanel->OnPopup = [this](TObject*) { ActionListSide->UpdateActions(); };

  vstHistory = MakeList("vstHistory", false);
  vstDownloads = MakeList("vstDownloads", true);

  // The browser's menu reaches the two lists beside the tabs list.
  if (Form.pmBrowser != nullptr)
    for (TAction* a : {actHistory, actDownloads}) {
      auto* entry = new TSpTBXItem(&Form);
      entry->SetAction(a);
      Form.pmBrowser->Items()->Add(entry);
    }
  // Joining comes last because the hub may pass on a row from then on, and the update methods need
  // both trees to exist.
  Hub().Lists.push_back(this);
  if (dm != nullptr) dm->BrowserRows = &Hub();
}

TBrowserSideLists::~TBrowserSideLists() {
  auto& lists = Hub().Lists;
  lists.erase(std::remove(lists.begin(), lists.end(), this), lists.end());
  // The pointer is cleared only when no list is left and it still points at this hub, so another
  // receiver set in the meantime is not disturbed.
  if (lists.empty() && dm != nullptr && dm->BrowserRows == &Hub()) dm->BrowserRows = nullptr;
}

// Creates an action, stores it in the member passed as Field and ties it to ActionListSide, which
// must therefore exist already. Execute is captured by value, since the handler runs long after
// this call has returned.
TAction* TBrowserSideLists::NewAction(TAction*& Field, const char* Name, const char16_t* Caption,
                                      std::function<void()> Execute) {
  Field = new TAction(&Form);
  Field->SetName(Name);
  Field->SetCaption(Caption);
  Field->SetActionList(ActionListSide);
  Field->OnExecute = [Execute](TObject*) { Execute(); };
  return Field;
}

TVirtualStringTree* TBrowserSideLists::MakeList(const char* Name, bool Downloads) {
  auto* list = new TVirtualStringTree(&Form);
  list->SetName(Name);
  list->SetParent(Form.panelSide);
  list->SetAlign(alClient);
  list->SetMultiSelect(true);
  list->SetIndent(8);
  list->SetPopupMenu(pmSidePanel);
  if (!Downloads && dm != nullptr) list->SetImages(dm->ImageListSmall);
  TVTHeader* header = list->Header();
  header->SetHeight(22);
  header->SetVisible(true);
  const struct {
    const char16_t* Text;
    Integer Width;
  } columns[] = {{u"Date", 80}, {u"Name", 150}, {u"URL", Downloads ? 200 : 150}};
  for (const auto& c : columns) {
    TVirtualTreeColumn* column = header->Columns()->Add();
    column->SetText(c.Text);
    column->SetWidth(c.Width);
  }
  header->Columns()->Items(0)->SetMinWidth(5);
  // Column 0 compares by date, so descending puts the newest first. SortList reads this column and
  // direction back from the header after fills and updates.
  header->SetSortColumn(0);
  header->SetSortDirection(sdDescending);
  list->OnGetText = [this, list, Downloads](TBaseVirtualTree*, TVirtualNode* Node, TColumnIndex Column,
                                              TVSTTextType, WideString& Text) {
    const TSidePanelRow* row = Row(list, Node);
    if (row == nullptr) return;
    if (row->IsDay) {
      // The day text is worked out at drawing time against the current moment: a row dated 10 May
      // reads "Today" when drawn on that day and "Yesterday" when drawn on 11 May, without a
      // refill. A negative column index counts as the first column.
      Text = Column <= 0 ? DayRowText(row->Date, Now()) : WideString();
    } else if (Downloads) {
      // Drawn after the tree's own drawing.
      Text = u" ";
    } else {
      Text = Column <= 0 ? UTF8Decode(TimeToShortText(row->Date)) : Column == 1 ? row->Title : row->URL;
    }
  };
  // Titles and addresses compare as text, anything else by moment. Day rows are never given a
  // title or address, so they compare as equal to each other under columns 1 and 2 and differ only
  // by date.
  list->OnCompareNodes = [this, list](TBaseVirtualTree*, TVirtualNode* A, TVirtualNode* B, TColumnIndex Column,
                                      Integer& Result) {
    const TSidePanelRow* a = Row(list, A);
    const TSidePanelRow* b = Row(list, B);
    if (a == nullptr || b == nullptr) return;
    if (Column == 1)
      Result = WideCompareText(a->Title, b->Title);
    else if (Column == 2)
      Result = WideCompareText(a->URL, b->URL);
    else
      Result = a->Date < b->Date ? -1 : a->Date > b->Date ? 1 : 0;
  };
  // The day rows' band.
  list->OnBeforeCellPaint = [this, list](TBaseVirtualTree*, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex,
                                         TVTCellPaintMode, const TRect& CellRect, TRect&) {
    const TSidePanelRow* row = Row(list, Node);
    if (row == nullptr || !row->IsDay) return;
    Canvas->GradientFill(CellRect, Raised(ThemeBaseColor, 16), ThemeWindow, true);
    Canvas->Pen()->SetColor(ThemeShadowColor);
    Canvas->MoveTo(CellRect.Left, CellRect.Top);
    Canvas->LineTo(CellRect.Right, CellRect.Top);
  };
  if (Downloads) {
    list->OnAfterCellPaint = [this](TBaseVirtualTree*, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex Column,
                                    const TRect& CellRect) { DownloadCellPaint(Canvas, Node, Column, CellRect); };
  } else {
    // A click on the current sort column turns the direction round; a click on another column
    // keeps the direction and changes only the column. A negative column means the click hit no
    // column.
    list->OnHeaderClick = [list](TVTHeader* Header, const TVTHeaderHitInfo& Hit) {
      if (Hit.Column < 0) return;
      if (Hit.Column == Header->SortColumn())
        Header->SetSortDirection(Header->SortDirection() == sdAscending ? sdDescending : sdAscending);
      Header->SetSortColumn(Hit.Column);
      list->SortTree(Header->SortColumn(), Header->SortDirection());
    };
    list->OnDblClick = [this, list](TObject*) {
      // The focused node may be null; Row answers null for that, so the check below covers both an
      // empty list and a day row.
      const TSidePanelRow* row = Row(list, list->FocusedNode());
      if (row != nullptr && !row->IsDay) Form.Navigate(row->URL);
    };
  }
  // Lists start hidden; ShowList is what brings one up and fills it.
  list->Hide();
  return list;
}

// ---- showing and filling -------------------------------------------------------------

bool TBrowserSideLists::HistoryShown() const { return vstHistory->Visible() && Form.panelSide->Visible(); }
bool TBrowserSideLists::DownloadsShown() const { return vstDownloads->Visible() && Form.panelSide->Visible(); }

// The list the commands work on, or null when the panel is closed or shows the tabs. Callers may
// pass the null straight to SelectedRows, which then gives no rows.
TVirtualStringTree* TBrowserSideLists::VisibleList() const {
  if (HistoryShown()) return vstHistory;
  if (DownloadsShown()) return vstDownloads;
  return nullptr;
}

// The other list and the tabs list are hidden first because they share the panel. The list is
// filled anew on each showing, so a filter typed in the meantime takes effect.
void TBrowserSideLists::ShowList(TVirtualStringTree* List) {
  Form.panelSide->Show();
  TVirtualStringTree* other = List == vstHistory ? vstDownloads : vstHistory;
  other->Hide();
  Form.vstTabs->Hide();
  List->Show();
  List->BringToFront();
  if (List == vstHistory)
    FillHistoryList();
  else
    FillDownloadsList();
}

void TBrowserSideLists::HideLists() {
  vstHistory->Hide();
  vstDownloads->Hide();
}

void TBrowserSideLists::RefillVisible() {
  if (DownloadsShown()) FillDownloadsList();
  if (HistoryShown()) FillHistoryList();
}

// The record belongs to its node, which took it over through SetNodeRecord. Use the pointer
// briefly and do not keep it across anything that clears or refills the list.
const TSidePanelRow* TBrowserSideLists::Row(TVirtualStringTree* List, TVirtualNode* Node) const {
  return Node != nullptr && List != nullptr ? List->GetNodeRecord<TSidePanelRow>(Node) : nullptr;
}

std::vector<const TSidePanelRow*> TBrowserSideLists::SelectedRows(TVirtualStringTree* List) const {
  std::vector<const TSidePanelRow*> rows;
  if (List == nullptr) return rows;
  for (TVirtualNode* n = List->GetFirstSelected(); n != nullptr; n = List->GetNextSelected(n))
    if (const TSidePanelRow* row = Row(List, n); row != nullptr && !row->IsDay) rows.push_back(row);
  return rows;
}

// Finds the top-level row of Date's calendar day or adds one. A new day row goes to the end of the
// tree whatever its date, so callers must sort afterwards, as both update methods do.
TVirtualNode* TBrowserSideLists::DayNode(TVirtualStringTree* List, TDateTime Date) {
  TVirtualNode* root = List->RootNode();
  for (Cardinal i = 0; i < root->ChildCount(); ++i) {
    TVirtualNode* node = root->Child(i);
    const TSidePanelRow* row = Row(List, node);
    if (row != nullptr && row->IsDay && !OtherDay(row->Date, Date)) return node;
  }
  TVirtualNode* node = List->AddChild(nullptr);
  auto row = std::make_unique<TSidePanelRow>();
  row->IsDay = true;
  row->Date = Date;
  List->SetNodeRecord(node, std::move(row));
  return node;
}

void TBrowserSideLists::SortList(TVirtualStringTree* List) {
  TVTHeader* header = List->Header();
  if (header->SortColumn() >= 0) List->SortTree(header->SortColumn(), header->SortDirection());
}

void TBrowserSideLists::FillHistoryList() { Fill(vstHistory, false); }
void TBrowserSideLists::FillDownloadsList() { Fill(vstDownloads, true); }

void TBrowserSideLists::Fill(TVirtualStringTree* List, bool Downloads) {
  if (dm == nullptr) return;
  // A closed table gets one attempt at opening the database; if it is still closed, the list keeps
  // its present rows.
  if (!(Downloads ? dm->Downloads() : dm->History()).GetActive()) dm->OpenHistoryDatabase();
  if (!(Downloads ? dm->Downloads() : dm->History()).GetActive()) return;
  List->BeginUpdate();
  List->Clear();
  // SidePanelListSQL expects the filter trimmed and in lower case. Its SQL holds the parameter
  // only when filtered, so the value is set under the same condition.
  const WideString filter = WideLowerCase(Trim(Form.edListSearch->Text()));
  TPlixDBQuery query(&dm->WebHistory());
  query.SetDatabaseName(dm->WebHistory().DatabaseName());
  query.GetSQL().SetText(SidePanelListSQL(Downloads, !filter.empty()));
  if (!filter.empty()) query.ParamByName("filter")->SetAsWideString(filter);
  query.Open();
  TVirtualNode* day = nullptr;
  TDateTime dayDate = 0;
  const Cardinal tall = List->DefaultNodeHeight() + DownloadRowExtraHeight;
  for (; !query.GetEof(); query.Next()) {
    auto row = std::make_unique<TSidePanelRow>();
    row->Id = query.GetInteger("id");
    if (Downloads) {
      row->Date = query.GetDateTime("StartDate");
      SplitDownloadFileName(query.GetWideString("FileName"), row->Folder, row->Title);
      row->URL = query.GetWideString("SourceURL");
      row->TotalSize = query.GetInteger("TotalSize");
      row->FileSize = query.GetInteger("FileSize");
      row->AvgSpeed = query.GetInteger("AvgSpeed");
      row->IsComplete = query.GetBoolean("IsComplete");
      row->IsCancelled = query.GetBoolean("IsCancelled");
    } else {
      row->Date = query.GetDateTime("VisitDate");
      row->Title = query.GetWideString("Title");
      row->URL = query.GetWideString("URL");
    }
    // Comparing with the last day only is enough because the query returns newest first, so rows
    // of one day stand together. Rows of 10 May 18:00, 10 May 09:00 and 9 May 20:00 make two day
    // rows, dated 10 May 18:00 and 9 May 20:00. Another query order could split a day into several
    // groups.
    if (day == nullptr || OtherDay(dayDate, row->Date)) {
      day = List->AddChild(nullptr);
      auto dayRow = std::make_unique<TSidePanelRow>();
      dayRow->IsDay = true;
      dayRow->Date = dayDate = row->Date;
      List->SetNodeRecord(day, std::move(dayRow));
    }
    TVirtualNode* node = List->AddChild(day);
    List->SetNodeRecord(node, std::move(row));
    // Only the download rows are made taller, for their second line; day rows keep the default. A
    // default height of 18 gives 38.
    if (Downloads) List->SetNodeHeight(node, tall);
  }
  SortList(List);
  List->FullExpand();
  List->EndUpdate();
  // A nudge of the size repaints the list.
  List->SetHeight(List->Height() + 1);
  List->SetHeight(List->Height() - 1);
  List->Invalidate();
}

// Adds a new node for each visit without looking for an earlier one with the same Id or address.
// The day is expanded so that the new row can be seen at once, even under a day row just created.
void TBrowserSideLists::UpdateHistoryRow(Integer Id, const WideString& Title, const WideString& URL,
                                         TDateTime VisitTime) {
  TVirtualNode* day = DayNode(vstHistory, VisitTime);
  TVirtualNode* node = vstHistory->AddChild(day);
  auto row = std::make_unique<TSidePanelRow>();
  row->Id = Id;
  row->Date = VisitTime;
  row->Title = Title;
  row->URL = URL;
  vstHistory->SetNodeRecord(node, std::move(row));
  vstHistory->SetExpanded(day, true);
  SortList(vstHistory);
  vstHistory->Invalidate();
}

void TBrowserSideLists::UpdateDownloadRow(Integer Id, const WideString& FileName, const WideString& URL,
                                          TDateTime StartDate, Integer TotalSize, Integer FileSize, bool IsCancelled,
                                          bool IsComplete, Integer AvgSpeed) {
  TVirtualNode* node = nullptr;
  // A download is recognised by its exact start moment, not by Id, so reports on one download must
  // carry the same StartDate. Day rows have to be skipped: DayNode gives a new day row the date of
  // its first download, which would match here and be overwritten.
  for (TVirtualNode* n = vstDownloads->GetFirst(); n != nullptr && node == nullptr; n = vstDownloads->GetNext(n))
    if (const TSidePanelRow* row = Row(vstDownloads, n); row != nullptr && !row->IsDay && row->Date == StartDate)
      node = n;
  if (node == nullptr) {
    TVirtualNode* day = DayNode(vstDownloads, StartDate);
    node = vstDownloads->AddChild(day);
    vstDownloads->SetNodeRecord(node, std::make_unique<TSidePanelRow>());
    vstDownloads->SetNodeHeight(node, vstDownloads->DefaultNodeHeight() + DownloadRowExtraHeight);
    vstDownloads->SetExpanded(day, true);
  }
  // New and known rows go through the same assignments, so a progress report simply overwrites the
  // earlier sizes, speed and flags in place.
  auto* row = vstDownloads->GetNodeRecord<TSidePanelRow>(node);
  row->Id = Id;
  row->Date = StartDate;
  SplitDownloadFileName(FileName, row->Folder, row->Title);
  row->URL = URL;
  row->TotalSize = TotalSize;
  row->FileSize = FileSize;
  row->IsCancelled = IsCancelled;
  row->IsComplete = IsComplete;
  row->AvgSpeed = AvgSpeed;
  SortList(vstDownloads);
  vstDownloads->Invalidate();
}

// ---- drawing ----------------------------------------------------------------------------

void TBrowserSideLists::DownloadCellPaint(TCanvas* Canvas, TVirtualNode* Node, Integer Column, const TRect& CellRect) {
  const TSidePanelRow* row = Row(vstDownloads, Node);
  if (row == nullptr || row->IsDay) return;
  const bool selected = vstDownloads->Selected(Node);
  const TColor text = selected ? ThemeHighlightText : ThemeWindowText;
  // On a selected row the second line takes the highlight text colour too, as grey is meant for
  // the normal background.
  const TColor grey = selected ? ThemeHighlightText : ThemeGrayText;
  // A clear brush lets the text be drawn without filling its background, which keeps the selection
  // behind it. Font name, size and colour are set afresh because drawing a previous cell leaves
  // the second line's values on the canvas.
  Canvas->Brush()->SetStyle(bsClear);
  Canvas->Font()->SetName(MainThemeFontName);
  Canvas->Font()->SetSize(MainThemeFontSize);
  Canvas->Font()->SetColor(text);
  const TDownloadRowTexts t = DownloadRowTexts(row->FileSize, row->TotalSize, row->IsCancelled, row->AvgSpeed);
  if (Column <= 0) {
    // In a cell from 0 to 80 the time may use 20 to 78 and the progress text below it 14 to 78,
    // both right-aligned. The font changes only after the time has been drawn.
    TRect r{CellRect.Left + 20, CellRect.Top + 1, CellRect.Right - 2, CellRect.Bottom};
    Canvas->DrawText(UTF8Decode(TimeToShortText(row->Date)), r, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX);
    TRect below{r.Left - 6, r.Top + 12, r.Right, r.Bottom};
    Canvas->Font()->SetSize(MainThemeFontSize + 6);
    Canvas->Font()->SetColor(grey);
    Canvas->DrawText(t.Progress, below, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX);
  } else if (Column == 1) {
    TRect r{CellRect.Left + 2, CellRect.Top + 1, CellRect.Right - 2, CellRect.Bottom};
    Canvas->DrawText(row->Title, r, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    TRect below{r.Left, r.Top + 18, r.Right, r.Bottom};
    Canvas->Font()->SetSize(MainThemeFontSize - 2);
    Canvas->Font()->SetColor(grey);
    Canvas->DrawText(t.Detail, below, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  } else {
    TRect r{CellRect.Left + 2, CellRect.Top + 1, CellRect.Right - 2, CellRect.Bottom};
    Canvas->DrawText(row->URL, r, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  }
}

// ---- commands -----------------------------------------------------------------------------

void TBrowserSideLists::UpdateCommands() {
  const bool history = HistoryShown(), downloads = DownloadsShown();
  actHistory->SetChecked(history);
  actDownloads->SetChecked(downloads);
  // A hidden list counts as having nothing selected, though its nodes may still be. SelectedRows
  // leaves out day rows, so selecting only days keeps the entry commands disabled.
  const Cardinal historySelected = history ? static_cast<Cardinal>(SelectedRows(vstHistory).size()) : 0;
  const Cardinal downloadsSelected = downloads ? static_cast<Cardinal>(SelectedRows(vstDownloads).size()) : 0;
  const bool anySelected = historySelected > 0 || downloadsSelected > 0;
  for (TAction* a : {actHistoryOpen, actHistoryOpenInNewTab, actHistoryOpenInNewWindow, actHistoryCopyURLs,
                     actHistoryShowDomain}) {
    a->SetEnabled(anySelected);
    a->SetVisible(anySelected);
  }
  actAddEntryToBookmarks->SetEnabled(historySelected > 0);
  actAddEntryToBookmarks->SetVisible(history);
  // TotalCount takes in the day rows as well; here it only tells an empty list from a filled one.
  const bool anyRows = (history && vstHistory->TotalCount() > 0) || (downloads && vstDownloads->TotalCount() > 0);
  actHistorySelectAll->SetEnabled(anyRows);
  actHistorySelectAll->SetVisible(anyRows);
  const bool anyList = history || downloads || (Form.vstTabs->Visible() && Form.panelSide->Visible());
  actHistoryExpandAll->SetEnabled(anyList);
  actHistoryExpandAll->SetVisible(anyList);
  actHistoryCollapseAll->SetEnabled(history || downloads);
  actHistoryCollapseAll->SetVisible(history || downloads);
  actRemoveHistoryEntry->SetEnabled(historySelected > 0);
  actRemoveHistoryEntry->SetVisible(history);
  actRemoveDownloadEntry->SetEnabled(downloadsSelected > 0);
  actRemoveDownloadEntry->SetVisible(downloads);
  actRemoveWholeHistory->SetEnabled(history && vstHistory->TotalCount() > 0);
  actRemoveWholeHistory->SetVisible(history);
  actRemoveAllDownloads->SetEnabled(downloads && vstDownloads->TotalCount() > 0);
  actRemoveAllDownloads->SetVisible(downloads);
  // Running a file and opening its folder need exactly one selected download. A day row selected
  // along with it does not count, and running also needs the download to be complete.
  const auto oneDownload = downloadsSelected == 1 ? SelectedRows(vstDownloads) : std::vector<const TSidePanelRow*>();
  actLaunchFile->SetEnabled(!oneDownload.empty() && oneDownload.front()->IsComplete);
  actLaunchFile->SetVisible(downloads);
  actOpenDestinationFolder->SetEnabled(!oneDownload.empty());
  actOpenDestinationFolder->SetVisible(downloads);
}

void TBrowserSideLists::RemoveSelected(TVirtualStringTree* List, bool Downloads) {
  if (dm == nullptr) return;
  std::vector<TVirtualNode*> nodes;
  // The nodes are gathered first because the deletions further down change the tree and its
  // selection while a walk would still be using them.
  for (TVirtualNode* n = List->GetFirstSelected(); n != nullptr; n = List->GetNextSelected(n)) nodes.push_back(n);
  const Integer n = static_cast<Integer>(nodes.size());
  if (n == 0) return;
  if (AskQuestionOnce(dm->Settings.ConfirmDeleteItem, mkWarning, RemoveSelectedQuestion(n), AnsiString(), u"&Delete",
                      u"&Cancel") != 6)
    return;
  TPlixDBTable& table = Downloads ? dm->Downloads() : dm->History();
  if (!table.GetActive()) dm->OpenHistoryDatabase();
  bool deleted = false;
  // LocateAndDelete stands left of the || on purpose: with the operands swapped, the first success
  // would short-circuit the later calls and leave their records in the table.
  for (TVirtualNode* node : nodes)
    if (const TSidePanelRow* row = Row(List, node); row != nullptr && !row->IsDay && table.GetActive())
      deleted = table.LocateAndDelete("id", Variant(row->Id), {}) || deleted;
  if (!deleted) return;
  // Children first, so that a day row's removal does not free one twice.
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    bool underRemoved = false;
    // Climbs through the parents until one is found among the nodes to remove. Such a node is
    // skipped, since deleting the ancestor takes its children along.
    for (TVirtualNode* p = (*it)->Parent(); p != nullptr && !underRemoved; p = p->Parent())
      underRemoved = std::find(nodes.begin(), nodes.end(), p) != nodes.end();
    if (!underRemoved) List->DeleteNode(*it);
  }
  List->Invalidate();
}

void TBrowserSideLists::RemoveAll(TVirtualStringTree* List, bool Downloads) {
  if (dm == nullptr) return;
  TPlixDBTable& table = Downloads ? dm->Downloads() : dm->History();
  if (!table.GetActive()) dm->OpenHistoryDatabase();
  if (!table.GetActive()) return;
  // The number comes from the table, not the list, and the DELETE has no condition. With a filter
  // showing 3 of 200 records, the question names 200 and all 200 are deleted.
  const Integer n = table.GetRecordCount();
  if (n == 0) return;
  if (AskQuestionOnce(dm->Settings.ConfirmDeleteItem, mkWarning, RemoveAllQuestion(n), AnsiString(), u"&Delete All",
                      u"&Cancel") != 6)
    return;
  TPlixDBQuery query(&dm->WebHistory());
  query.SetDatabaseName(dm->WebHistory().DatabaseName());
  query.GetSQL().SetText(Downloads ? u"DELETE FROM Downloads;" : u"DELETE FROM History;");
  query.ExecSQL();
  List->Clear();
}

void TBrowserSideLists::AddToBookmarks() {
  if (dm == nullptr || !dm->DatabaseOpen()) return;
  const auto rows = SelectedRows(VisibleList());
  // A negative answer means that no folder was chosen, and nothing is added.
  const Integer folder = dm->ChooseFolder(BookmarkItemKind, BookmarkFolderKind, -1);
  if (folder < 0) return;
  TPlixDBTable& bookmarks = dm->Table("Bookmarks");
  Integer added = 0;
  for (const TSidePanelRow* row : rows) {
    if (row->IsDay) continue;
    // One moment serves the three dates of a bookmark and the change mark below, so they agree
    // exactly.
    const TDateTime now = Now();
    bookmarks.Append();
    bookmarks.SetInteger("FolderId", folder);
    bookmarks.SetWideString("EntryID", UTF8Decode(CreateGUIDText()));
    bookmarks.SetWideString("Title", row->Title);
    bookmarks.SetWideString("URL", row->URL);
    bookmarks.SetDateTime("SubmitDate", now);
    bookmarks.SetDateTime("CreationDate", now);
    bookmarks.SetDateTime("LastModificationTime", now);
    bookmarks.SetInteger("flag1", 0);
    bookmarks.SetInteger("flag2", 1);
    bookmarks.SetInteger("flag3", 0);
    bookmarks.SetInteger("flag4", 0);
    bookmarks.SetInteger("flag5", 0);
    bookmarks.SetInteger("Status", 0);
    bookmarks.SetInteger("Imageformat", 0);
    bookmarks.SetDateTime("LastIndexTime", 0);
    bookmarks.Post();
    // The number is read after Post, when the new record has been stored, and is what the index
    // hook needs to find it. Both hooks are optional and are tested before the call.
    const Integer id = static_cast<Integer>(bookmarks.GetLastAutoInc("id"));
    ++added;
    if (dm->Hooks.MarkTableChanged) dm->Hooks.MarkTableChanged("Bookmarks", now);
    if (dm->Settings.IndexBuildMode == 1 && dm->Hooks.IndexRecordText) dm->Hooks.IndexRecordText("Bookmarks", id, false);
  }
  ShowMessageBox(mkInformation, AddedToBookmarksText(added, dm->GetFolderName(folder)), AnsiString());
}

void TBrowserSideLists::LaunchFile() {
  for (const TSidePanelRow* row : SelectedRows(vstDownloads)) {
    if (row->Title.empty()) continue;
    // Plain joining works because SplitDownloadFileName leaves the trailing separator on the
    // folder.
    const WideString path = row->Folder + row->Title;
    if (FileExists(UTF8Encode(path))) {
      if (AskQuestion(mkConfirmation,
                      row->Title +
                          u"\r\n\r\nWait! You've downloaded this file from the Internet. Are you sure you want to "
                          u"run it?",
                      AnsiString(), u"&Run", u"&Cancel") == 6)
        ShellOpen(path);
    } else {
      ShowMessageBox(mkError,
                     path + u"\r\n\r\nUnable to run this file because it no longer exists in the destination folder.",
                     AnsiString());
    }
    // Ends the loop after the first row with a file name, so at most one file is run or reported
    // as gone for each command.
    return;
  }
}
