// What the section folder trees do when the user acts on them: choosing a
// node shows it in its section, folders and list items dragged onto
// folders move, a renamed folder keeps its new name, and the pointer over a
// node's icon shows its flags and starts the flag or icon action.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <vector>

#include "controls/vtree/VirtualTrees.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/NavigationTreeActions.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/Menus.h"

namespace {

// The item kinds whose links the documents and the journal list.
constexpr Integer ItemKindNoteDocument = 1000;
constexpr Integer ItemKindJournalEntry = 6000;

// Linear scan, meant for the short lists of folder types written at the calls or held in the
// constants below; an empty list matches nothing.
bool In(Integer Value, std::initializer_list<Integer> Values) {
  return std::find(Values.begin(), Values.end(), Value) != Values.end();
}

// Folders and documents; never a top folder or a fixed mail folder.
constexpr std::initializer_list<Integer> DraggableTypes = {101, 102, 201, 202, 301, 401, 402, 501, 502, 601, 1101,
                                                           1201, 1301, 1501, 1730, 1740, 1765, 1775, 1785, 1790,
                                                           1801, 1901};
// The two lists differ only in 1300: messages may be dragged out of such a folder but not dropped
// into one. Type 1330 is in neither, although choosing it does show the message list. Both lists
// are tested when the drop happens, not while the pointer moves.
constexpr std::initializer_list<Integer> MailSourceTypes = {1300, 1301, 1310, 1320, 1340, 1350, 1360, 1370, 1801, 1901};
constexpr std::initializer_list<Integer> MailTargetTypes = {1301, 1310, 1320, 1340, 1350, 1360, 1370, 1801, 1901};

// Whether a finance transaction of that kind may go into a folder of that
// type.
bool TransactionKindFits(Integer Kind, Integer FolderType) {
  // Each known kind fits exactly two folder types, so kind 10 goes into 1760 or 1765 and is
  // refused by 1770. An unknown kind fits nowhere. The drag-over and the drop handler both ask
  // here, so the pointer and the result agree.
  switch (Kind) {
    case 10: return FolderType == 1760 || FolderType == 1765;
    case 20: return FolderType == 1770 || FolderType == 1775;
    case 0: return FolderType == 1790 || FolderType == 1730;
    case 3: return FolderType == 1780 || FolderType == 1785;
    default: return false;
  }
}

// The item ids of the list's selected nodes, in list order.
std::vector<Integer> SelectedItemIds(TSectionItemList& List) {
  // A section without a list gives an empty result. Nodes without a record and ids of 0 or below
  // are left out, so the result can be shorter than the selection.
  std::vector<Integer> ids;
  TBaseVirtualTree* tree = List.ItemList();
  if (tree == nullptr) return ids;
  for (TVirtualNode* n = tree->GetFirstSelected(); n != nullptr; n = tree->GetNextSelected(n)) {
    const TListNodeRecord* item = tree->GetNodeRecord<TListNodeRecord>(n);
    if (item != nullptr && item->ListItemId() > 0) ids.push_back(item->ListItemId());
  }
  return ids;
}

// The lists whose items drop onto folders, by section.
struct TItemListSection {
  Integer Section;
  // Handed to DropListItemsOnFolder; the drop handler also tests it for the finance and task
  // special cases.
  TDroppedListKind Kind;
};
// Messages and the planner grid are absent because the drag handlers test for them separately,
// ahead of this table.
constexpr TItemListSection ItemListSections[] = {
    {SectionTasks, dlTasks},         {SectionVault, dlVault},
    {SectionResources, dlResources}, {SectionFinance, dlFinance},
    {SectionBookmarks, dlBookmarks}, {SectionContacts, dlContacts},
};

// Whole minutes from Then to Now; a hair of rounding in stored times does
// not lose a minute.
Int64 WholeMinutesBetween(TDateTime Now, TDateTime Then) {
  // A TDateTime counts days, hence 1440 minutes to one. Thirty minutes may come out as 29.99999999
  // after the subtraction, and a bare floor would give 29; the added 1e-7 lifts it to 30. When Now
  // lies before Then the result is negative and rounds away from zero: half a minute early gives
  // -1.
  return static_cast<Int64>(std::floor((Now - Then) * 1440.0 + 1e-7));
}

// The nested busy cursor around a handler.
class TBusyScope {
public:
  // The function is copied into the member, so a temporary lambda may be passed. The destructor
  // switches the cursor back on every way out, early returns and exceptions included, and copying
  // is barred so that each switch on has exactly one switch off.
  explicit TBusyScope(const std::function<void(bool)>& Set) : FSet(Set) { FSet(true); }
  ~TBusyScope() { FSet(false); }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

private:
  std::function<void(bool)> FSet;
};

// Null comes back both for an empty slot and for a window of another class, so callers have to
// test the result. Section is used as an index without a range check and must lie from 0 to
// SectionCount - 1.
template <class T>
T* SectionAs(const std::array<TSectionWindow*, SectionCount>& Forms, Integer Section) {
  return dynamic_cast<T*>(Forms[static_cast<std::size_t>(Section)]);
}

// A database is open for the trees while the main database is connected
// and its folders are readable.
bool FoldersReady(const Tdm& Dm) { return Dm.VxOrg().GetConnected() && Dm.Table("Folders").GetActive(); }

}  // namespace

// ---- choosing a node ----

void Tdm::vstPlannersTreeChange(TBaseVirtualTree* Sender, TVirtualNode* Node) {
  // Runs from the tree's OnChange and from RefreshNavigationTree. The folder type alone selects
  // the branch, each type belongs to one branch at most, and a type listed in none changes
  // nothing. A section whose window does not exist is passed over without touching its state.
  if (Sender == nullptr || Node == nullptr) return;
  const TFolderNodeData* record = Sender->GetNodeRecord<TFolderNodeData>(Node);
  if (record == nullptr) return;
  // A copy: the windows may rebuild the tree while they show the node.
  const TFolderNodeData node = *record;
  const Integer type = node.FolderType;
  const Integer id = node.id;
  TBusyScope busy([this](bool On) { SetBusyCursor(On); });
  TDatabaseState& state = DatabaseState;
  // Records the type and name of the folder now shown in a section. Callers ask for an empty name
  // at a section's top folder: choosing type 300 stores an empty name for the tasks, 301 stores
  // the node's own.
  auto choose = [&](Integer Section, bool EmptyName) {
    ChosenFolders[static_cast<std::size_t>(Section)].FolderType = type;
    ChosenFolders[static_cast<std::size_t>(Section)].FolderName = EmptyName ? WideString() : node.Name;
  };
  // The records' rows: load the list, then select the current item or
  // clear the preview.
  using TSelectItem = TVirtualNode* (Tdm::*)(TBaseVirtualTree*, Integer);
  // Shared by the contacts, bookmarks, vault, resources and messages; LastFolderId refers to the
  // section's own state field, and Select is the lookup for its kind of item. The list has to be
  // loaded before Select searches it. A null result means there is no window and nothing was
  // changed.
  auto showRecords = [&](Integer Section, Integer& LastFolderId, Integer CurrentId,
                         TSelectItem Select) -> TRecordsSectionWindow* {
    auto* window = SectionAs<TRecordsSectionWindow>(SectionForms, Section);
    if (window == nullptr) return nullptr;
    choose(Section, false);
    LastFolderId = id;
    window->LoadFolderList(node);
    if ((this->*Select)(window->ItemList(), CurrentId) == nullptr) window->ShowRecordDetails(-1);
    return window;
  };
  auto repaint = [](TFolderSectionWindow* Window) {
    if (Window != nullptr) Window->RepaintSectionHeader();
  };

  // The documents are shown as the journal is, with their own state.
  auto showNotes = [&](Integer Section, Integer TopType, Integer EntryType, Integer& FolderId, Integer& CurrentId,
                       Integer ItemKind) {
    auto* window = SectionAs<TNotesSectionWindow>(SectionForms, Section);
    if (window == nullptr) return;
    // Saving comes first, while FolderId and CurrentId still name the entry being left.
    window->SaveCurrent();
    choose(Section, type == TopType);
    FolderId = id;
    // Only an entry node becomes the current document. Choosing a 202 node with id 57 sets both
    // ids to 57; a 201 node with id 57 sets FolderId to 57 and CurrentId to -1.
    CurrentId = type == EntryType ? id : -1;
    window->ShowNode(node);
    ListItemLinks(window->vstNoteLinks(), id, ItemKind);
    window->RepaintSectionHeader();
  };

  if (In(type, {100, 101, 102, 5930})) {
    showNotes(SectionJournal, 100, 102, JournalFolderId, CurrentJournalID, ItemKindJournalEntry);
  } else if (In(type, {200, 201, 202, 5900})) {
    showNotes(SectionDocuments, 200, 202, state.LastNoteFolderId, state.CurrentNoteID, ItemKindNoteDocument);
  } else if (In(type, {300, 301, 5300})) {
    if (auto* window = SectionAs<TTasksSectionWindow>(SectionForms, SectionTasks)) {
      choose(SectionTasks, type == 300);
      state.LastTaskFolderId = id;
      window->LoadFolder(node);
      // The same load-then-select order as showRecords, written out because this window is driven
      // through LoadFolder and ShowTaskDetails instead.
      if (SelectTaskNode(window->ItemList(), state.CurrentTaskID) == nullptr) window->ShowTaskDetails(-1);
      window->RepaintSectionHeader();
    }
  } else if (In(type, {400, 401, 402, 5910})) {
    if (auto* window = SectionAs<TNoteboardSectionWindow>(SectionForms, SectionNoteboard)) {
      // Has to precede the new ids below, so that a changed board is saved while
      // CurrentNoteboardId still refers to it.
      window->SaveIfModified();
      choose(SectionNoteboard, type == 400);
      state.LastNoteboardFolderId = id;
      state.CurrentNoteboardId = type == 402 ? id : -1;
      // A cell chosen earlier does not carry over, even when the same board is chosen again.
      state.CurrentNoteboardCellDBId = -1;
      window->ShowTreeNode(node);
      window->RepaintSectionHeader();
    }
  } else if (In(type, {500, 501, 502, 5920})) {
    if (auto* window = SectionAs<TPlannerSectionWindow>(SectionForms, SectionPlanner)) {
      choose(SectionPlanner, type == 500);
      state.LastPlannerFolderId = id;
      // Only type 502 is a planner itself; on a folder node there is no current planner, and the
      // current event is reset in both cases.
      state.CurrentPlannerID = type == 502 ? id : -1;
      state.CurrentPlannerEventDBId = -1;
      window->LoadPlanner(node);
      window->RepaintSectionHeader();
    }
  } else if (In(type, {600, 601, 5600})) {
    repaint(showRecords(SectionContacts, state.LastContactFolderId, state.CurrentContactID, &Tdm::SelectContactNode));
  } else if (In(type, {1100, 1101, 5100})) {
    repaint(showRecords(SectionBookmarks, state.LastBookmarkFolderId, state.CurrentBookmarkID, &Tdm::SelectBookmarkNode));
  } else if (In(type, {1200, 1201, 5200})) {
    repaint(showRecords(SectionVault, state.LastPasswordFolderId, CurrentVaultID, &Tdm::SelectVaultNode));
  } else if (In(type, {1500, 1501, 5500})) {
    repaint(showRecords(SectionResources, state.LastResourceFolderId, state.CurrentResID, &Tdm::SelectResourceNode));
  } else if (In(type, {1300, 1301, 1310, 1320, 1330, 1340, 1350, 1360, 1370, 1801, 1901})) {
    TRecordsSectionWindow* window = showRecords(SectionMessages, state.LastMailFolderId, state.CurrentMailID, &Tdm::SelectMailNode);
    // Without a message window the folder is not remembered and no feed is checked.
    if (window == nullptr) return;
    RememberFixedFolder(type, id);
    if (type == 1901 && id > 0 && !MailReceiving) {
      // A feed account is read when chosen, at most every half hour.
      TPlixDBTable& accounts = Table("EmailAccounts");
      // The order of the tests matters: Locate puts the table on the account's row, and the two
      // reads after it take their values from that row. With LastRecd at 10:00, choosing the feed
      // at 10:29:59 gives 29 and does nothing, while 10:30 gives 30 and starts a check.
      if (accounts.GetActive() && accounts.Locate("FolderId", Variant(id), {}) && accounts.GetBoolean("Active") &&
          WholeMinutesBetween(ReminderNow(), accounts.GetDateTime("LastRecd")) >= 30) {
        // Set before the hook is called, so the account is already singled out when the checking
        // starts.
        OneAccountToCheck = accounts.GetInteger("id");
        if (Hooks.StartCheckingMails) Hooks.StartCheckingMails();
      }
    }
    repaint(window);
  } else if (In(type, {1700, 1730, 1760, 1765, 1770, 1775, 1780, 1785, 1790, 5700})) {
    auto* window = SectionAs<TFinanceSectionWindow>(SectionForms, SectionFinance);
    if (window == nullptr) return;
    // Saved while CurrentSpreadSheetID still names the sheet being left; it is set to -1 further
    // down.
    window->SaveSpreadsheet();
    if (type == 1700) {
      choose(SectionFinance, true);
    } else {
      // The save and the load stand on either side of choose on purpose: the first runs while
      // ChosenFolders still describes the previous folder, the second when it describes the new
      // one. Type 1700 skips both.
      window->SaveListLayout();
      choose(SectionFinance, false);
      window->LoadListLayout();
    }
    state.LastFinanceFolderId = id;
    state.CurrentSpreadSheetID = -1;
    window->LoadFolderList(node);
    // Comes ahead of the selection, so that it cannot clear anything that selecting a transaction
    // brings up.
    window->ShowTransactionLines(-1);
    if (SelectFinanceTransNode(window->ItemList(), state.CurrentFinanceTransID) == nullptr)
      window->ShowRecordDetails(-1);
    // The branch's other types are not remembered, unlike the messages branch, which passes every
    // one of its types on.
    if (In(type, {1760, 1770, 1780, 1790})) RememberFixedFolder(type, id);
    window->RepaintSectionHeader();
  } else if (type == 1740) {
    auto* window = SectionAs<TFinanceSectionWindow>(SectionForms, SectionFinance);
    if (window == nullptr) return;
    window->CollapseDetailSplitter();
    window->SaveSpreadsheet();
    state.LastFinanceFolderId = id;
    // The folder's id serves as the sheet's id too. It must be in place before LoadFolderList,
    // which shows the sheet, and after SaveSpreadsheet, which is still concerned with the previous
    // one.
    state.CurrentSpreadSheetID = id;
    choose(SectionFinance, false);
    // The list fill shows the sheet's card; emptying the card now would
    // take it away again.
    window->LoadFolderList(node);
    window->RepaintSectionHeader();
  }
}

// Shows a node again without moving the tree's selection. Everything tied to choosing happens once
// more, including the saves and a feed check that has come due; a null tree or node does nothing.
void Tdm::RefreshNavigationTree(TBaseVirtualTree* Tree, TVirtualNode* Node) { vstPlannersTreeChange(Tree, Node); }

// ---- dragging ----

void Tdm::vstPlannersTreeDragAllowed(TBaseVirtualTree* Sender, TVirtualNode* Node, Integer, bool& Allowed) {
  // Refusal is set first, so that every early return leaves the drag forbidden.
  Allowed = false;
  if (Sender == nullptr || !FoldersReady(*this)) return;
  const TFolderNodeData* data = Sender->GetNodeRecord<TFolderNodeData>(Node);
  Allowed = data != nullptr && In(data->FolderType, DraggableTypes);
}

// Only answers whether a drop would be taken and changes nothing. The source is tried in turn as
// this tree, the message list, the lists of ItemListSections and the planner grid; one that
// matches none is refused. For messages and planner items the folder's type is not looked at until
// the drop.
void Tdm::vstPlannersTreeDragOver(TBaseVirtualTree* Sender, TObject* Source, TDropMode Mode, bool& Accept) {
  Accept = false;
  if (Sender == nullptr) return;
  TVirtualNode* target = Sender->DropTargetNode();
  // The focused node is the dragged folder itself or, for items, the folder whose list they come
  // from, so a drop there would move nothing.
  if (target == nullptr || target == Sender->FocusedNode()) return;
  const TFolderNodeData* data = Sender->GetNodeRecord<TFolderNodeData>(target);
  if (data == nullptr) return;
  // Within the tree the dragged folder is the focused node.
  if (Source == Sender) {
    Accept = Mode != dmNowhere && CanDropFolder(Sender, Sender->FocusedNode(), target);
    return;
  }
  // Items go into a folder, never between two; positions above and below a node have a meaning
  // only for folders dragged within the tree.
  if (Mode != dmOnNode || Source == nullptr) return;
  if (auto* mail = SectionAs<TMailsSectionWindow>(SectionForms, SectionMessages); mail && mail->IsItemSource(Source)) {
    Accept = true;
    return;
  }
  for (const TItemListSection& list : ItemListSections) {
    auto* window = dynamic_cast<TSectionItemList*>(SectionForms[static_cast<std::size_t>(list.Section)]);
    if (window == nullptr || !window->IsItemSource(Source)) continue;
    if (list.Kind == dlFinance) {
      auto* finance = SectionAs<TFinanceSectionWindow>(SectionForms, SectionFinance);
      // The focused transaction stands for the whole selection: its kind alone decides, however
      // many are selected.
      Accept = finance != nullptr && TransactionKindFits(finance->FocusedTransactionKind(), data->FolderType);
    } else {
      Accept = true;
    }
    return;
  }
  if (auto* planner = SectionAs<TPlannerSectionWindow>(SectionForms, SectionPlanner);
      planner && planner->IsPlannerGrid(Source))
    Accept = !planner->SelectedPlannerItems().empty();
}

// Tests the target again instead of relying on the drag-over answer. A folder dragged within the
// tree is finished by DropFolder; for items, each source branch moves the rows and notes what
// moved, and the shared ending then updates the list and the selection.
void Tdm::vstPlannersTreeDragDrop(TBaseVirtualTree* Sender, TObject* Source, TDropMode Mode) {
  if (Sender == nullptr || !FoldersReady(*this)) return;
  TVirtualNode* target = Sender->DropTargetNode();
  if (target == nullptr || target == Sender->FocusedNode()) return;
  const TFolderNodeData* data = Sender->GetNodeRecord<TFolderNodeData>(target);
  if (data == nullptr) return;
  // Copied out now, so that the final selection does not need the node's record after items have
  // moved.
  const Integer targetId = data->id;
  if (Source == Sender) {
    const TVTNodeAttachMode attach = Mode == dmAbove    ? amInsertBefore
                                     : Mode == dmBelow  ? amInsertAfter
                                     : Mode == dmOnNode ? amAddChildLast
                                                        : amNoWhere;
    DropFolder(Sender, Sender->FocusedNode(), target, attach);
    Sender->Invalidate();
    return;
  }
  if (Mode != dmOnNode || Source == nullptr) return;
  // The folder the dragged messages come from. It may be null, and only the message branch uses
  // it.
  const TFolderNodeData* source = Sender->GetNodeRecord<TFolderNodeData>(Sender->FocusedNode());

  // Which list gave the items, and which of them moved.
  TSectionItemList* list = nullptr;
  bool alwaysLeaveList = false;
  std::vector<Integer> moved;
  bool anyMoved = false;
  if (auto* mail = SectionAs<TMailsSectionWindow>(SectionForms, SectionMessages); mail && mail->IsItemSource(Source)) {
    if (source != nullptr && In(source->FolderType, MailSourceTypes) && In(data->FolderType, MailTargetTypes)) {
      // Read before MoveMessages, while the selection is still the one the user dragged.
      moved = SelectedItemIds(*mail);
      mail->MoveMessages(targetId, 0);
      list = mail;
      anyMoved = true;
    }
  } else if (auto* planner = SectionAs<TPlannerSectionWindow>(SectionForms, SectionPlanner);
             planner && planner->IsPlannerGrid(Source)) {
    TPlixDBTable& items = Table("PlannerRecs");
    // Planner items fit only a planner, type 502, whose id becomes their PlannerId.
    if (data->FolderType == 502 && items.GetActive()) {
      const std::vector<Integer> selected = planner->SelectedPlannerItems();
      // From the last selected to the first, as the grid lets them go.
      for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        // An item with an id below 1 or without a row is skipped, and the remaining ones still
        // move.
        if (*it < 1 || !items.Locate("id", Variant(*it), {})) continue;
        items.Edit();
        items.SetInteger("PlannerId", targetId);
        items.Post();
        // The item leaves the grid here, one by one, which is why list stays null and the shared
        // ending removes nothing for the planner.
        planner->RemovePlannerItem(*it);
        anyMoved = true;
      }
    }
  } else {
    for (const TItemListSection& section : ItemListSections) {
      auto* window = dynamic_cast<TSectionItemList*>(SectionForms[static_cast<std::size_t>(section.Section)]);
      if (window == nullptr || !window->IsItemSource(Source)) continue;
      if (section.Kind == dlFinance) {
        auto* finance = SectionAs<TFinanceSectionWindow>(SectionForms, SectionFinance);
        // Leaves anyMoved false, so a transaction of the wrong kind results in nothing more than a
        // repaint.
        if (finance == nullptr || !TransactionKindFits(finance->FocusedTransactionKind(), data->FolderType)) break;
      }
      anyMoved = DropListItemsOnFolder(Sender, target, section.Kind, SelectedItemIds(*window), &moved) > 0;
      list = window;
      // Tasks are taken out of the list even when the target folder is about to be selected; for
      // other kinds the reload makes that unnecessary.
      alwaysLeaveList = section.Kind == dlTasks;
      break;
    }
  }
  if (anyMoved) {
    // The moved items leave the list first: selecting the target loads its
    // own list afresh.
    if (list != nullptr && !moved.empty() && (alwaysLeaveList || !Settings.FocuseDestinationFolderAfterDD))
      list->RemoveItems(moved);
    // With the setting on, dropped bookmarks stay in the old list until this selection replaces
    // it. With it off, they are removed above and the tree stays on the folder it was on.
    if (Settings.FocuseDestinationFolderAfterDD) SelectRootNodeById(Sender, targetId);
  }
  Sender->Invalidate();
}

// ---- renaming ----

void Tdm::vstPlannersTreeNewText(TBaseVirtualTree* Sender, TVirtualNode* Node, Integer, const WideString& NewText) {
  if (Sender == nullptr || NewText.empty() || !FoldersReady(*this)) return;
  TFolderNodeData* data = Sender->GetNodeRecord<TFolderNodeData>(Node);
  if (data == nullptr) return;
  WideString text;
  // A carriage return becomes a space and a line feed vanishes, so a Windows line break turns into
  // one space: "Old", break, "Mail" gives "Old Mail". A lone line feed joins its neighbours
  // without a space. Text made only of breaks and blanks trims to nothing and the old name stays.
  for (const WideChar c : NewText) {
    if (c == u'\r')
      text += u' ';
    else if (c != u'\n')
      text += c;
  }
  text = Trim(text);
  if (text.empty()) return;
  TPlixDBTable& folders = Table("Folders");
  // Without a row in the table the node keeps its old name as well, so the tree and the table do
  // not drift apart.
  if (!folders.Locate("id", Variant(data->id), {})) return;
  folders.Edit();
  folders.SetWideString("Name", text);
  folders.Post();
  // Follows Post, so a failed write that raises an exception leaves the old name in the tree.
  data->Name = text;
  // An account's folder and the account keep one name.
  if ((data->FolderType == 1801 || data->FolderType == 1901) && data->id > 0) {
    TPlixDBTable& accounts = Table("EmailAccounts");
    // A closed accounts table or a folder without an account is no error; the folder keeps its new
    // name regardless.
    if (accounts.GetActive() && accounts.Locate("FolderId", Variant(data->id), {})) {
      accounts.Edit();
      accounts.SetWideString("Name", text);
      accounts.Post();
    }
  }
  Sender->Invalidate();
}

// ---- pointing and clicking ----

void Tdm::vstPlannersTreeMouseMove(TObject* Sender, Integer X, Integer Y) {
  // The cursor set here is more than decoration: vstPlannersTreeMouseUp acts only while it is the
  // hand, so both handlers must agree on which parts of a node can be clicked.
  auto* tree = dynamic_cast<TBaseVirtualTree*>(Sender);
  if (tree == nullptr) return;
  const THitInfo hit = tree->GetHitTestInfoAt(X, Y);
  const TFolderNodeData* data = tree->GetNodeRecord<TFolderNodeData>(hit.HitNode);
  auto hideBalloon = [this] {
    // An empty node id means that no balloon is up, which makes the call cheap enough for every
    // mouse move.
    if (NavigatorMiniBar == nullptr || NavigatorMiniBar->BalloonNodeId().empty()) return;
    NavigatorMiniBar->SetBalloonNodeId(WideString());
    NavigatorMiniBar->HideBalloon();
  };
  if (data != nullptr && hit.HitPosition == hiOnItemIcon) {
    tree->SetCursor(crHandPoint);
    // The first flag slot decides whether there is a balloon at all. The hand cursor stays in any
    // case, since the icon can be clicked without flags.
    if (!Settings.ShowNavFlagMarkerIconBalloon || data->Flags[0] <= 0 || NavigatorMiniBar == nullptr) {
      hideBalloon();
      return;
    }
    const WideString nodeId = AnsiToWide(IntToStr(data->id));
    // The balloon for this node is already up; it is neither rebuilt nor moved while the pointer
    // travels across the icon.
    if (NavigatorMiniBar->BalloonNodeId() == nodeId) return;
    WideString names;
    // Names at most the first five of the ten slots and skips empty ones: ids 3, 0, 7 give two
    // names joined by one comma.
    for (std::size_t i = 0; i < 5; ++i) {
      if (data->Flags[i] <= 0) continue;
      if (!names.empty()) names += u", ";
      names += GetFlagName(data->Flags[i], false);
    }
    const TPoint at = tree->ClientToScreen(TPoint{X, Y});
    // Tests whether the balloon's width fits between the screen's zero x and the pointer: with a
    // width of 200, x 150 passes 1 and x 200 passes 0.
    const Byte corner = at.X < NavigatorMiniBar->BalloonClientWidth() ? 1 : 0;
    NavigatorMiniBar->SetBalloonNodeId(nodeId);
    NavigatorMiniBar->ShowBalloon(at.X, at.Y, data->Name, u"Flagged as " + names, 0, 30, corner);
    return;
  }
  hideBalloon();
  if (data != nullptr && hit.HitPosition == hiOnItemRight && Settings.ShowIconSelectorOnIconClick)
    tree->SetCursor(crHandPoint);
  else
    tree->SetCursor(crDefault);
}

void Tdm::vstPlannersTreeMouseUp(TObject* Sender, bool LeftButton, Integer X, Integer Y) {
  auto* tree = dynamic_cast<TBaseVirtualTree*>(Sender);
  if (tree == nullptr || !LeftButton || NavigatorMiniBar == nullptr) return;
  // One action at a time: a click that arrives while a posted action is still pending is dropped.
  if (tree->Cursor() != crHandPoint || NavigatorMiniBar->TreeActionBusy()) return;
  const THitInfo hit = tree->GetHitTestInfoAt(X, Y);
  if (tree->GetNodeRecord<TFolderNodeData>(hit.HitNode) == nullptr) return;
  Cardinal message = 0;
  if (hit.HitPosition == hiOnItemIcon)
    message = WM_SHOW_FLAG_MENU;
  else if (hit.HitPosition == hiOnItemRight && Settings.ShowIconSelectorOnIconClick)
    message = WM_TREE_DEFERRED_ACTION;
  else
    return;
  // Posted, so that the tree's own mouse handling ends before the action.
  SetFlagPendingNode(tree, hit.HitNode);
  // The pending node and the busy mark are both set before the message is posted, so its handler
  // finds them ready. For the flag menu, WMShowFlagMenu takes the mark off again.
  NavigatorMiniBar->SetTreeActionBusy(true);
  NavigatorMiniBar->PostTreeAction(message);
}

void Tdm::vstPlannersTreeKeyUp(TObject*, Word&) {}

// Each handler only passes on the arguments its method takes. The lambdas hold a plain pointer to
// the data module, which therefore has to outlive the tree or at least its events.
void AssignNavigationTreeActions(Tdm& Dm, TVirtualStringTree& Tree) {
  Tdm* dm = &Dm;
  // In manual mode the tree asks OnDragAllowed before it starts a drag; in automatic mode it would
  // not ask, and top folders could be dragged as well.
  Tree.SetDragMode(dmManual);
  Tree.OnChange = [dm](TBaseVirtualTree* Sender, TVirtualNode* Node) { dm->vstPlannersTreeChange(Sender, Node); };
  Tree.OnDragAllowed = [dm](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex Column, bool& Allowed) {
    dm->vstPlannersTreeDragAllowed(Sender, Node, Column, Allowed);
  };
  Tree.OnDragOver = [dm](TBaseVirtualTree* Sender, TObject* Source, TShiftState, TDragState, TPoint, TDropMode Mode,
                         bool& Accept) { dm->vstPlannersTreeDragOver(Sender, Source, Mode, Accept); };
  Tree.OnDragDrop = [dm](TBaseVirtualTree* Sender, TObject* Source, TShiftState, TPoint, TDropMode Mode) {
    dm->vstPlannersTreeDragDrop(Sender, Source, Mode);
  };
  Tree.OnNewText = [dm](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex Column, const WideString& Text) {
    dm->vstPlannersTreeNewText(Sender, Node, Column, Text);
  };
  Tree.OnMouseMove = [dm](TObject* Sender, TShiftState, Integer X, Integer Y) {
    dm->vstPlannersTreeMouseMove(Sender, X, Y);
  };
  Tree.OnMouseUp = [dm](TObject* Sender, TMouseButton Button, TShiftState, Integer X, Integer Y) {
    dm->vstPlannersTreeMouseUp(Sender, Button == mbLeft, X, Y);
  };
  Tree.OnKeyUp = [dm](TObject* Sender, Word& Key, TShiftState) { dm->vstPlannersTreeKeyUp(Sender, Key); };
}

void Tdm::WMShowFlagMenu() {
  // Cleared before the menu check and before Popup, so that clicks on icons work again even when
  // there is no menu or it stays open for long.
  if (NavigatorMiniBar != nullptr) NavigatorMiniBar->SetTreeActionBusy(false);
  if (pmFlagMarkers == nullptr) return;
  // The menu opens where the pointer is now, which may differ from the place of the click, as the
  // message arrived later.
  const TPoint at = GetCursorPos();
  pmFlagMarkers->Popup(at.X, at.Y);
}

// Connects the events that fill, draw, sort and edit the tree, then the user actions, so one call
// equips a tree completely. The data module is held by plain pointer here too and must outlive
// these handlers.
void AssignNavigationTreeHandlers(Tdm& Dm, TVirtualStringTree& Tree) {
  Tdm* d = &Dm;
  Tree.OnInitChildren = [d](TBaseVirtualTree* Sender, TVirtualNode* Node) {
    // This event has no count parameter, so the number the method reports goes into a local and is
    // dropped.
    Cardinal count = 0;
    d->vstPlannersTreeInitChildren(Sender, Node, count);
  };
  Tree.OnInitNode = [d](TBaseVirtualTree* Sender, TVirtualNode* Node) { d->vstPlannersTreeInitNode(Sender, Node); };
  Tree.OnGetText = [d](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex Column, TVSTTextType Type,
                       WideString& Text) { d->vstPlannersTreeGetText(Sender, Node, Column, Type, Text); };
  Tree.OnPaintText = [d](TBaseVirtualTree* Sender, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex Column,
                         TVSTTextType Type) { d->vstPlannersTreePaintText(Sender, Canvas, Node, Column, Type); };
  Tree.OnGetImageIndex = [d](TBaseVirtualTree* Sender, TVirtualNode* Node, TVTImageKind Kind, TColumnIndex Column,
                             bool& Ghosted, Integer& Index) {
    d->vstPlannersTreeGetImageIndex(Sender, Node, Kind, Column, Ghosted, Index);
  };
  Tree.OnCompareNodes = [d](TBaseVirtualTree* Sender, TVirtualNode* A, TVirtualNode* B, TColumnIndex Column,
                            Integer& Result) { d->vstPlannersTreeCompareNodes(Sender, A, B, Column, Result); };
  Tree.OnCollapsed = [d](TBaseVirtualTree* Sender, TVirtualNode* Node) { d->vstPlannersTreeCollapsed(Sender, Node); };
  Tree.OnBeforeCellPaint = [d](TBaseVirtualTree* Sender, TCanvas* Canvas, TVirtualNode* Node, TColumnIndex Column,
                               TVTCellPaintMode Mode, const TRect& Cell, TRect& Content) {
    d->vstPlannersTreeBeforeCellPaint(Sender, Canvas, Node, Column, Mode, Cell, Content);
  };
  Tree.OnEditing = [d](TBaseVirtualTree* Sender, TVirtualNode* Node, TColumnIndex Column, bool& Allowed) {
    d->vstPlannersTreeEditing(Sender, Node, Column, Allowed);
  };
  AssignNavigationTreeActions(Dm, Tree);
}
