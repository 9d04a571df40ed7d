// The section windows' folder trees as the data module reads and draws
// them: children loaded from Folders by the signed-in user's rights and
// granted folders, the texts of the name and count columns, fonts, colours
// and row heights, images, the order of siblings, backgrounds and dividers,
// and the lookups that find and select nodes by id.
#include <algorithm>
#include <memory>
#include <string>

#include "controls/PlixControls.h"
#include "controls/PlixPngImageList.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/FolderProperties.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/vcl/Graphics.h"

namespace {

// The rights of the catalogue the trees test.
constexpr Integer RightCalendar = 1, RightContacts = 2, RightTasks = 3, RightDocuments = 4, RightJournal = 5,
                  RightPlanner = 6, RightBookmarks = 7, RightNoteboard = 8, RightMessages = 9, RightVault = 11,
                  RightResources = 12, RightFinance = 103;
// These rights decide only whether the count column shows a top folder's "All" figure; loading and
// showing folders go by the rights above.
constexpr Integer RightResourcesRoot = 90, RightContactsRoot = 92, RightTasksRoot = 93, RightBookmarksRoot = 97,
                  RightMessagesRoot = 99, RightVaultRoot = 101;

// The template tree of the message editor lists messages under folders.
constexpr NativeInt TemplateTreeTag = 1400;

WideString Num(Integer Value) { return UTF8Decode(std::to_string(Value)); }

// The message folders below the top one: fixed folders, accounts and feeds
// (1301, a user's own folder, aside).
bool IsMessageFolderType(Integer FolderType) {
  switch (FolderType) {
    case 1310:
    case 1320:
    case 1330:
    case 1340:
    case 1350:
    case 1360:
    case 1370:
    case 1801:
    case 1901: return true;
    default: return false;
  }
}

// The section right that opens a deleted-items folder; 0 for other types.
Integer DeletedItemsRight(Integer FolderType) {
  // The result doubles as a type test: FixedCaption takes anything but 0 as a deleted-items folder
  // and captions it "Deleted".
  switch (FolderType) {
    case 5100: return RightBookmarks;
    case 5200: return RightVault;
    case 5300: return RightTasks;
    case 5500: return RightResources;
    case 5600: return RightContacts;
    case 5800: return RightCalendar;
    case 5900: return RightDocuments;
    case 5910: return RightNoteboard;
    case 5920: return RightPlanner;
    case 5930: return RightJournal;
    case 5700: return RightFinance;
    default: return 0;
  }
}

// The right that lets a user see into a node of that type; 0 for none.
Integer FolderAccessRight(Integer FolderType) {
  switch (FolderType) {
    case 100:
    case 102: return RightJournal;
    case 200:
    case 202: return RightDocuments;
    case 300: return RightTasks;
    case 400:
    case 402: return RightNoteboard;
    case 500:
    case 502: return RightPlanner;
    case 600: return RightContacts;
    case 1100: return RightBookmarks;
    case 1200: return RightVault;
    case 1500: return RightResources;
    case 1700:
    case 1740: return RightFinance;
    case 1300: return RightMessages;
    // Deleted-items types come last; a type in neither group gives 0, and access then rests on
    // granted folders alone.
    default: return IsMessageFolderType(FolderType) ? RightMessages : DeletedItemsRight(FolderType);
  }
}

// The right that shows a child row of that type; 0 for none.
Integer FolderChildRight(Integer FolderType) {
  // Top folders are not listed here, unlike in FolderAccessRight: 1300 gives 0, so as a child row
  // it is shown only to an administrator or through a grant.
  switch (FolderType) {
    case 102: return RightJournal;
    case 202: return RightDocuments;
    case 402: return RightNoteboard;
    case 502: return RightPlanner;
    default: return IsMessageFolderType(FolderType) ? RightMessages : DeletedItemsRight(FolderType);
  }
}

// A null result means the row's own name is shown. For the types listed the stored name is
// ignored, which is why vstPlannersTreeEditing does not let them be renamed.
const char16_t* FixedCaption(Integer FolderType) {
  switch (FolderType) {
    case 200: return u"Notes and Documents";
    case 300: return u"Tasks";
    case 400: return u"Noteboard";
    case 500: return u"Planners";
    case 600: return u"Contacts";
    case 1100: return u"Bookmarks";
    case 1200: return u"Vault";
    case 1300: return u"Messages";
    case 1310: return u"Inbox";
    case 1320: return u"Drafts and Templates";
    case 1330: return u"Outbox";
    case 1340: return u"Sent";
    case 1350: return u"Deleted";
    case 1360: return u"Junk";
    case 1370: return u"Unused";
    case 1500: return u"Resources";
    case 1700: return u"Finance";
    case 1760: return u"Credits/Sales";
    case 1770: return u"Debits/Purchases";
    case 1780: return u"Banking";
    default: return DeletedItemsRight(FolderType) != 0 ? u"Deleted" : nullptr;
  }
}

// The folders whose count column shows the unread messages.
bool IsMailCountType(Integer FolderType) {
  return FolderType == 1300 || FolderType == 1301 || IsMessageFolderType(FolderType);
}

// The folders drawn bold and underlined while they hold unread messages;
// the template tree's drafts folder holds templates, none of them unread.
bool IsMailBoldType(Integer FolderType, bool TemplateTree) {
  // Type 1300 is missing on purpose of the rule below: it shows an unread count but is not drawn
  // bold.
  if (FolderType == 1320) return !TemplateTree;
  return FolderType == 1301 || IsMessageFolderType(FolderType);
}

// A top folder's "All" count: its table and the right to see its items.
struct TRootCount {
  Integer FolderType;
  const char* TableName;
  Integer Right;
};
// vstPlannersTreeGetText walks this table, so a top folder gets its "All" figure by a row here.
// Each type stands once.
constexpr TRootCount RootCounts[] = {
    {1300, "EmailList", RightMessagesRoot}, {1100, "Bookmarks", RightBookmarksRoot},
    {1500, "Resources", RightResourcesRoot}, {1200, "Vault", RightVaultRoot},
    {600, "Contacts", RightContactsRoot},    {300, "TaskEvents", RightTasksRoot},
};

const TFolderNodeData* FolderOf(const TBaseVirtualTree* Tree, const TVirtualNode* Node) {
  return Tree->GetNodeRecord<TFolderNodeData>(Node);
}

// Whether a node above Node holds the same folder: the folder is then its
// own ancestor in the table (a top folder of id 0 under the parent 0, or a
// damaged parent chain), and reading its children would repeat it below
// itself without end.
bool RepeatsAnAncestor(const TBaseVirtualTree* Tree, const TVirtualNode* Node) {
  const TFolderNodeData* data = FolderOf(Tree, Node);
  if (data == nullptr) return false;
  // The walk stops at the tree's own root node, which stands for no folder. Example: if folder 0
  // has parent 0, its node gets a child that is folder 0 again; that child is recognised here and
  // is not read further.
  for (const TVirtualNode* up = Node->Parent(); up != nullptr && up != Tree->RootNode(); up = up->Parent()) {
    const TFolderNodeData* above = FolderOf(Tree, up);
    if (above != nullptr && above->id == data->id) return true;
  }
  return false;
}

// The next node in tree order after Node, reading the children of a node
// marked as having them first (as the lookups that search every node do).
// A folder repeating one above it is not read again: a search for an id
// the tree lacks would never end.
TVirtualNode* NextReadingChildren(TBaseVirtualTree* Tree, TVirtualNode* Node) {
  // The children must be in the tree before GetNext is asked, or the walk would pass over a folder
  // that has not been opened yet.
  if (Tree->HasChildren(Node) && !RepeatsAnAncestor(Tree, Node)) Tree->InitChildren(Node);
  return Tree->GetNext(Node);
}

TVirtualNode* FirstReadingChildren(TBaseVirtualTree* Tree) { return Tree->GetFirst(); }

// The old selection is cleared first, so the found node ends up as the only selected one as well
// as the focused one.
void SelectFound(TBaseVirtualTree* Tree, TVirtualNode* Node) {
  Tree->ClearSelection();
  Tree->ScrollIntoView(Node, true);
  Tree->SetFocusedNode(Node);
  Tree->SetSelected(Node, true);
}

AnsiString FormatDate(const char* Format, TDateTime Value) { return FormatDateTime(Format, Value); }

}  // namespace

// The larger of image and text sets the row, with 4 pixels to spare and at least 18 for the text.
// Text 13 with image 16 gives max(20, 18) = 20; text 20 with image 16 gives 24. With no image, or
// when the result exceeds 48, the height is 16: an image of 48 would need 52 and so falls back.
Integer FolderNodeHeight(Integer TextHeight, Integer ImageHeight) {
  const Integer t = TextHeight >= 14 ? TextHeight + 4 : 18;
  const Integer h = std::max(ImageHeight + 4, t);
  return h <= 48 && ImageHeight != 0 ? h : 16;
}

// ---- rights and granted folders ---------------------------------------------

Integer Tdm::UserFolderIndex(Integer FolderId) const {
  // An administrator gets 0 for any folder, and 0 is also the first place in the list. Callers
  // therefore compare with -1 and do not test for a positive result.
  if (FSignIn.IsAdministrator) return 0;
  const std::vector<Integer>& granted = FSignIn.GrantedFolders;
  // The list ends at its first negative entry.
  for (std::size_t i = 0; i < granted.size() && granted[i] >= 0; ++i)
    if (granted[i] == FolderId) return static_cast<Integer>(i);
  return -1;
}

// Climbs from the node itself towards the root and returns the first folder granted to the user,
// so a grant covers everything below it. The result is 0 when there is none; for an administrator
// it is the first node with a record.
Integer Tdm::GetNearestFolderId(TBaseVirtualTree* Tree, TVirtualNode* Node) const {
  if (Tree == nullptr) return 0;
  for (const TVirtualNode* n = Node; n != nullptr && n != Tree->RootNode(); n = n->Parent()) {
    const TFolderNodeData* data = FolderOf(Tree, n);
    if (data != nullptr && UserFolderIndex(data->id) != -1) return data->id;
  }
  return 0;
}

// Any one of the tests is enough: administrator, a grant on the node or above it, the right of its
// type, or a grant on the id itself. The last still matters for a granted folder of id 0, which
// GetNearestFolderId cannot tell from finding nothing.
bool Tdm::MayLoadFolderChildren(TBaseVirtualTree* Tree, TVirtualNode* Node, Integer FolderType, Integer Id) const {
  if (FSignIn.IsAdministrator) return true;
  if (GetNearestFolderId(Tree, Node) > 0) return true;
  const Integer right = FolderAccessRight(FolderType);
  if (right != 0 && FSignIn.HasRight(right)) return true;
  return UserFolderIndex(Id) != -1;
}

bool Tdm::MaySeeFolderChild(Integer ParentType, bool ParentGranted, Integer ChildType, Integer ChildId) const {
  if (FSignIn.IsAdministrator) return true;
  const Integer right = FolderChildRight(ChildType);
  if (right != 0 && FSignIn.HasRight(right)) return true;
  // Below a folder of type 1740 the finance right opens each child, whatever the child's own type.
  if (ParentType == 1740 && FSignIn.HasRight(RightFinance)) return true;
  // ParentGranted carries a grant down one level, so the children of a granted folder need no
  // grants of their own.
  return UserFolderIndex(ChildId) != -1 || ParentGranted;
}

// ---- loading ------------------------------------------------------------------

WideString Tdm::FolderChildrenSQL(Integer FolderType, Integer FolderId) const {
  // The tail starts with the bracket that closes the WHERE clause. Type 200 with id 7 gives WHERE
  // (ParentId="7") ORDER BY Folders.order; and any replacement tail must close the bracket too.
  WideString tail = u") ORDER BY Folders.order;";
  if (FolderType >= 100 && FolderType <= 102) {
    // The numbers mean the same as in vstPlannersTreeCompareNodes; change both together, or
    // loading and sorting would order the journal differently. Other values keep the stored order.
    switch (Settings.JournalsTreeSortFieldOrder) {
      case 4: tail = u") ORDER BY Folders.CreationDate Desc;"; break;
      case 3: tail = u") ORDER BY Folders.CreationDate Asc;"; break;
      case 1: tail = u") ORDER BY Folders.Name Asc;"; break;
      case 2: tail = u") ORDER BY Folders.Name Desc;"; break;
      default: break;
    }
  }
  // The id is a number of the node's record, never the user's text.
  return u"SELECT * FROM Folders WHERE (ParentId=\"" + Num(FolderId) + u"\"" + tail;
}

void Tdm::RememberFixedFolder(Integer FolderType, Integer Id) {
  Integer* slot = nullptr;
  switch (FolderType) {
    case 1370: slot = &FFixedFolders.Unused; break;
    case 1310: slot = &FFixedFolders.Inbox; break;
    case 1360: slot = &FFixedFolders.Junk; break;
    case 1350: slot = &FFixedFolders.Deleted; break;
    case 1340: slot = &FFixedFolders.Sent; break;
    case 1330: slot = &FFixedFolders.Outbox; break;
    case 1320: slot = &FFixedFolders.Drafts; break;
    case 1760: slot = &FFixedFolders.FinanceSales; break;
    case 1770: slot = &FFixedFolders.FinancePurchases; break;
    case 1780: slot = &FFixedFolders.FinanceBanking; break;
    case 1790: slot = &FFixedFolders.FinanceFolder; break;
    default: return;
  }
  // The first positive id seen for a type is kept; later rows of the same type do not replace it,
  // so reloading a tree does not change it.
  if (*slot <= 0) *slot = Id;
}

Integer Tdm::FolderRowImageIndex(Integer FolderId, Integer FolderType, Integer StoredIndex, TPlixDBQuery& Row) {
  // Only values above 60 stand for a folder's own icon. Lower ones are returned without reading
  // the icon column, and the painting code draws the type's image for them.
  if (StoredIndex <= 60) return StoredIndex;
  // An icon already in the image list is used again, so reading the same folder a second time does
  // not add its picture twice.
  const Integer loaded = FindCustomFolderIconIndex(FolderId);
  if (loaded >= 1) return loaded;
  try {
    std::unique_ptr<TStream> blob = Row.CreateBlobStream("customfoldericon", TPlixDBQuery::bsRead);
    if (blob && blob->GetSize() > 0 && ImageListFolders != nullptr) {
      TIcon icon;
      blob->SetPosition(0);
      icon.LoadFromStream(*blob);
      const Integer before = ImageListFolders->Count();
      ImageListFolders->AddIcon(&icon, false, true);
      // Only an image really added may be recorded as the folder's.
      if (ImageListFolders->Count() > before) return AddCustomFolderIconIndex(FolderId);
    }
  } catch (...) {
    // An icon that cannot be read leaves the type's own image.
  }
  return GetFolderTypeImageIndex(FolderType);
}

// Copies one Folders row into the node's record. The image index is left to the caller, and the
// image size to the paint and image events, which measure it when it is first needed.
void Tdm::FillFolderRecord(TFolderNodeData& Data, TPlixDBQuery& Row) {
  Data.id = Row.GetInteger("id");
  Data.FolderType = Row.GetInteger("FolderType");
  Data.Level = Row.GetInteger("Level");
  Data.Name = Row.GetWideString("Name");
  Data.NumOfItems = Row.GetInteger("NumOfItems");
  Data.order = Row.GetInteger("order");
  // The columns count from 1 and the array from 0: numofread_user1 goes to ReadCounts[0],
  // numofread_user10 to ReadCounts[9].
  for (Integer i = 0; i < 10; ++i)
    Data.ReadCounts[static_cast<std::size_t>(i)] = Row.GetInteger("numofread_user" + std::to_string(i + 1));
  Data.Flags[0] = Row.GetInteger("flag1");
  // The column names are uneven: flag1 above, then flag02 to flag09, then flag10. They fill
  // Flags[1] to Flags[9].
  for (Integer i = 2; i <= 10; ++i)
    Data.Flags[static_cast<std::size_t>(i - 1)] =
        Row.GetInteger(i < 10 ? "flag0" + std::to_string(i) : AnsiString("flag10"));
  TDefTreeStyle& style = Data.Style;
  // flag2 to flag5, without the zero, are columns apart from flag02 to flag05 and hold the divider
  // and background style.
  style.fldrDividerType = Row.GetInteger("flag2");
  style.fldrDividerColor = Row.GetInteger("flag3");
  style.fldrDividerHeight = Row.GetInteger("flag4");
  style.fldrBackgroundColor = Row.GetInteger("flag5");
  style.fldrUseCustomColor = Row.GetBoolean("fldrUseCustomColor");
  style.fldrusecustomfont = Row.GetBoolean("fldrusecustomfont");
  style.fldrfontname = Row.GetWideString("fldrfontname");
  style.fldrfontcolor = Row.GetInteger("fldrfontcolor");
  style.fldrfontsize = Row.GetInteger("fldrfontsize");
  style.fldrfontbold = Row.GetBoolean("fldrfontbold");
  style.fldrfontitalic = Row.GetBoolean("fldrfontitalic");
  style.fldrfontunderline = Row.GetBoolean("fldrfontunderline");
  style.fldrfontstrikeout = Row.GetBoolean("fldrfontstrikeout");
  Data.CreationDate = Row.GetDateTime("CreationDate");
}

void Tdm::vstPlannersTreeInitChildren(TBaseVirtualTree* Sender, TVirtualNode* Node, Cardinal& ChildCount) {
  // Every early return below thus reports a node without children.
  ChildCount = 0;
  if (Sender == nullptr || Node == nullptr) return;
  const TFolderNodeData* parent = FolderOf(Sender, Node);
  if (parent == nullptr || !Table("Folders").GetActive()) return;
  const Integer parentId = parent->id;
  const Integer parentType = parent->FolderType;

  // The journal window shows the entries of its navigator's dates.
  TDateTime from = 0, to = 0;
  // Both dates stay 0 for other trees and for other navigator modes, which the filter in the loop
  // takes as no limit.
  if (FolderTreeViews != nullptr && Sender == FolderTreeViews->JournalTree()) {
    switch (FolderTreeViews->JournalNavigatorMode()) {
      case 0: FolderTreeViews->JournalShownDates(from, to); break;
      case 1:
        // With no dates selected the journal shows nothing, rather than everything.
        if (!FolderTreeViews->JournalSelectedDates(from, to)) return;
        break;
      default: break;
    }
  }
  if (!MayLoadFolderChildren(Sender, Node, parentType, parentId)) return;
  // The answer is the same for every row of this parent, so the climb to the root is made once,
  // before the loop.
  const bool parentGranted = GetNearestFolderId(Sender, Node) > 0;

  Sender->BeginUpdate();
  TPlixDBQuery query(&VxOrg());
  query.SetDatabaseName(VxOrg().DatabaseName());
  query.GetSQL().SetText(FolderChildrenSQL(parentType, parentId));
  query.Open();
  for (; !query.GetEof(); query.Next()) {
    const Integer id = query.GetInteger("id");
    const Integer type = query.GetInteger("FolderType");
    if (!MaySeeFolderChild(parentType, parentGranted, type, id)) continue;
    const TDateTime created = query.GetDateTime("CreationDate");
    if (parentType >= 100 && parentType <= 102 && type == 102) {
      // Whole days are compared and both ends are included: with an upper date of 45000, an entry
      // created at 45000.75 has day 45000 and is kept. An upper date of 0 means no end.
      const Int64 day = Trunc(created);
      if (day < Trunc(from) || (to != 0 && day > Trunc(to))) continue;
    }
    auto data = std::make_unique<TFolderNodeData>();
    FillFolderRecord(*data, query);
    data->ImageIndex = FolderRowImageIndex(id, type, query.GetInteger("ImageIndex"), query);
    RememberFixedFolder(type, id);
    TVirtualNode* child = Sender->AddChild(Node);
    Sender->SetNodeRecord(child, std::move(data));
    // The order matters: vstPlannersTreeInitNode reads the record to see whether the folder has
    // children, so the node is initialised again once the record is attached.
    Sender->ReinitNode(child, false);
  }
  query.Close();

  // The template tree also lists the folder's messages, placed after its subfolders and sorted by
  // subject. The query object is used again, which is why it was closed first.
  if (Sender->Tag() == TemplateTreeTag && Table("EmailList").GetActive()) {
    query.GetSQL().SetText(u"SELECT id,Subject,FlagId FROM EmailList WHERE (FolderId=\"" + Num(parentId) +
                           u"\") ORDER BY Subject");
    query.Open();
    for (; !query.GetEof(); query.Next()) {
      auto data = std::make_unique<TFolderNodeData>();
      // Type 1400 marks the node as a message: its id is one of EmailList, not of Folders, and may
      // equal some folder's id.
      data->FolderType = 1400;
      data->id = query.GetInteger("id");
      data->Name = query.GetWideString("Subject");
      data->ImageIndex = 26;
      // The message's flag goes where a folder keeps its own, so vstPlannersTreeGetImageIndex
      // draws both in the same way.
      data->Flags[0] = query.GetInteger("FlagId");
      data->order = 0;
      data->Style.fldrUseCustomColor = false;
      data->Style.fldrusecustomfont = false;
      data->Style.fldrfontname = Sender->Font()->Name();
      data->Style.fldrfontcolor = static_cast<Integer>(Sender->Font()->Color());
      data->Style.fldrfontsize = Sender->Font()->Size();
      Sender->SetNodeRecord(Sender->AddChild(Node), std::move(data));
    }
    query.Close();
  }
  Sender->EndUpdate();
  // Counted from the nodes really added, since rights and dates may have left out rows of the
  // query.
  ChildCount = Node->ChildCount();
}

void Tdm::vstPlannersTreeInitNode(TBaseVirtualTree* Sender, TVirtualNode* Node) {
  if (Sender == nullptr) return;
  const TFolderNodeData* data = FolderOf(Sender, Node);
  if (data == nullptr || data->FolderType < 0) return;
  // Only marks the node as having children. They are read by vstPlannersTreeInitChildren when the
  // node is opened or a search reaches it.
  if (FolderHasChildren(data->id)) Sender->SetHasChildren(Node, true);
}

// ---- texts --------------------------------------------------------------------

void Tdm::vstPlannersTreeGetText(TBaseVirtualTree* Sender, TVirtualNode* Node, Integer Column, TVSTTextType,
                                 WideString& CellText) {
  if (Sender == nullptr) return;
  const TFolderNodeData* data = FolderOf(Sender, Node);
  if (data == nullptr) return;
  const Integer type = data->FolderType;
  // Column 0 is the name; a negative column, as a tree without columns passes, is treated alike.
  if (Column <= 0) {
    const char16_t* caption = FixedCaption(type);
    CellText = caption != nullptr ? WideString(caption) : data->Name;
    return;
  }
  if (Column != 1) return;
  WideString text;
  for (const TRootCount& root : RootCounts) {
    if (root.FolderType != type || !(FSignIn.IsAdministrator || FSignIn.HasRight(root.Right))) continue;
    TPlixDBTable& table = Table(root.TableName);
    // A closed table counts as 0 rows instead of being asked for its number.
    const Integer rows = table.GetActive() ? table.GetRecordCount() : 0;
    text = u" All " + Num(rows) + u" ";
  }
  if (type == 101 || type == 102) {
    // An entry without a real creation date shows today's.
    const TDateTime date = data->CreationDate > 1 ? data->CreationDate : Date();
    const Integer width = Sender->Width();
    // The date grows with the tree's width: at 140 it is blank, at 180 month and day, at 220 the
    // short date and at 300 the long one.
    const char* format = width < 150 ? " " : width < 200 ? "mmm d" : width < 250 ? "ddddd" : "dddddd";
    text = u"  " + UTF8Decode(FormatDate(format, date)) + u" ";
  } else if (type == 100) {
    const WideString period = FolderTreeViews != nullptr ? FolderTreeViews->JournalPeriodText() : WideString();
    text = u" " + period + u" ";
  }
  // A folder's own item count replaces whatever text was built above, including the "All" figure.
  if (data->id != 0 && data->NumOfItems > 0) {
    text = u" " + Num(data->NumOfItems) + u" ";
    if (IsMailCountType(type)) {
      // There are ten read counters, so the user's index is held within 0 to 9 before it is used
      // as a subscript.
      const Integer group = std::clamp<Integer>(FSignIn.UserMailIndex, 0, 9);
      const Integer unread = data->NumOfItems - data->ReadCounts[static_cast<std::size_t>(group)];
      // Twelve items of which nine are read show as 12[3]; with nothing unread only the 12 is
      // shown.
      if (unread >= 1) text = u" " + Num(data->NumOfItems) + u"[" + Num(unread) + u"]";
    }
  }
  CellText = text + u"  ";
}

// ---- painting -----------------------------------------------------------------

void Tdm::vstPlannersTreePaintText(TBaseVirtualTree* Sender, TCanvas* TargetCanvas, TVirtualNode* Node,
                                   Integer Column, TVSTTextType) {
  if (Sender == nullptr || TargetCanvas == nullptr) return;
  TFolderNodeData* data = Sender->GetNodeRecord<TFolderNodeData>(Node);
  if (data == nullptr) return;
  TFont* font = TargetCanvas->Font();
  const Integer type = data->FolderType;
  if (Column == 1) {
    // The count column turns from the link colour to the shadow colour while a filter is on in the
    // mail or task list. Journal types 100 and 101 take the shadow colour in either case.
    const bool filtered =
        FolderTreeViews != nullptr && (FolderTreeViews->MailListFiltered() || FolderTreeViews->TasksListFiltered());
    font->SetColor(filtered ? ThemeBtnShadow : ThemeHyperlink);
    if (type == 100 || type == 101) {
      font->SetSize(7);
      font->SetColor(ThemeBtnShadow);
    } else if (type == 102 && Sender->Width() < 250) {
      font->SetSize(7);
    }
    return;
  }
  if (Column > 1) return;
  const TDefTreeStyle& style = data->Style;
  // A selected row keeps the colour the tree chose for it, so the text stays readable on the
  // selection.
  if (style.fldrUseCustomColor && !Sender->Selected(Node))
    font->SetColor(style.fldrfontcolor == static_cast<Integer>(clNone) ? ThemeWindowText
                                                                      : static_cast<TColor>(style.fldrfontcolor));
  if (style.fldrusecustomfont) {
    if (!style.fldrfontname.empty()) font->SetName(style.fldrfontname);
    // A stored size outside 1 to 99 is ignored and the current size stays.
    if (style.fldrfontsize >= 1 && style.fldrfontsize <= 99) font->SetSize(style.fldrfontsize);
    // Built from an empty set, so the folder's own font replaces the styles the canvas had instead
    // of adding to them.
    TFontStyles styles;
    if (style.fldrfontbold) styles.Include(fsBold);
    if (style.fldrfontitalic) styles.Include(fsItalic);
    if (style.fldrfontunderline) styles.Include(fsUnderline);
    if (style.fldrfontstrikeout) styles.Include(fsStrikeOut);
    font->SetStyle(styles);
  }

  // The row fits the text and the node's image.
  const Integer textHeight = TargetCanvas->TextHeight(u"Wy");
  // The size is kept in the record, so the image is normally measured once. A height of 0 means
  // not yet measured or failed, and is tried again at the next paint.
  if (data->ImageHeight == 0) {
    // An index above 60 is used only while the image list really has that entry; otherwise the
    // type's image stands in. vstPlannersTreeGetImageIndex makes the same choice, so the measured
    // image is the drawn one.
    const Integer index = data->ImageIndex > 60 && data->ImageIndex < ImageListFolders->Count()
                              ? data->ImageIndex
                              : GetFolderTypeImageIndex(type);
    TSize size{0, 0};
    if (index >= 0) {
      try {
        ImageListFolders->GetImageSize(index, size);
      } catch (...) {
        size = TSize{0, 0};
      }
    }
    data->ImageWidth = size.cx;
    data->ImageHeight = size.cy;
  }
  const Integer height = FolderNodeHeight(textHeight, data->ImageHeight);
  // Set only when it differs, so that painting an unchanged row does not alter the tree's layout.
  if (static_cast<Integer>(Node->NodeHeight()) != height) Sender->SetNodeHeight(Node, static_cast<Cardinal>(height));

  if (!IsMailBoldType(type, Sender->Tag() == TemplateTreeTag)) return;
  const Integer group = std::clamp<Integer>(FSignIn.UserMailIndex, 0, 9);
  auto unreadOf = [group](const TFolderNodeData& d) {
    return d.NumOfItems - d.ReadCounts[static_cast<std::size_t>(group)];
  };
  bool bold = unreadOf(*data) > 0;
  // A collapsed folder can also turn bold for unread messages further down, so they are not
  // overlooked. An expanded one leaves that to its visible subfolders.
  if (!bold && Settings.MessagesShowSubFolderCumBold && !Sender->Expanded(Node)) {
    Integer sum = 0;
    // The subtree in tree order, its folders read as the walk reaches them.
    TVirtualNode* end = Node;
    // Finds the node that follows the whole subtree: climbs while the node is the last of its
    // siblings, then takes the next sibling. If Node is the last child of A and B follows A, the
    // walk stops at B. When the climb reaches the root, nothing follows and the walk runs to the
    // end of the tree.
    while (end != nullptr && end != Sender->RootNode() && end->Index() + 1 >= end->Parent()->ChildCount())
      end = end->Parent();
    TVirtualNode* after = end == nullptr || end == Sender->RootNode() ? nullptr : end->Parent()->Child(end->Index() + 1);
    // This may read folders from the database while painting. The new nodes come below Node, so
    // the end found above stays valid.
    for (TVirtualNode* n = NextReadingChildren(Sender, Node); n != nullptr && n != after;
         n = NextReadingChildren(Sender, n)) {
      if (const TFolderNodeData* d = FolderOf(Sender, n)) sum += unreadOf(*d);
      // One unread message is enough, so the rest of the subtree need not be read.
      if (sum > 0) break;
    }
    bold = sum > 0;
  }
  if (bold) {
    // Added to the styles already set, so a folder's own italic or strikeout remains.
    TFontStyles styles = font->Style();
    styles.Include(fsBold);
    styles.Include(fsUnderline);
    font->SetStyle(styles);
  }
}

void Tdm::vstPlannersTreeBeforeCellPaint(TBaseVirtualTree* Sender, TCanvas* TargetCanvas, TVirtualNode* Node,
                                         Integer, TVTCellPaintMode, const TRect& CellRect, TRect&) {
  if (Sender == nullptr || TargetCanvas == nullptr) return;
  const TFolderNodeData* data = FolderOf(Sender, Node);
  if (data == nullptr) return;
  const Integer code = data->Style.fldrDividerType;
  const TColor back = static_cast<TColor>(data->Style.fldrBackgroundColor);
  const TColor line = static_cast<TColor>(data->Style.fldrDividerColor);
  const Integer band = data->Style.fldrDividerHeight;
  const TColor treeColor = Sender->Color();
  TBrush* brush = TargetCanvas->Brush();
  brush->SetStyle(bsSolid);
  // Code 200 has a fixed look made from the theme's colours, with a line along the top edge; the
  // folder's own colours and band height are not used.
  if (code == 200) {
    GradientFillRect(TargetCanvas, CellRect, ShiftColor(ThemeBtnFace, 16), treeColor, false);
    TargetCanvas->Pen()->SetColor(ThemeBtnShadow);
    TargetCanvas->MoveTo(CellRect.Left, CellRect.Top);
    TargetCanvas->LineTo(CellRect.Right, CellRect.Top);
    return;
  }
  TDividerLook look;
  // A code without a known look leaves the cell as the tree paints it.
  if (!DividerLookOfCode(code, look)) return;
  switch (look.Background) {
    case fbSolid:
      brush->SetColor(back);
      TargetCanvas->FillRect(CellRect);
      break;
    case fbVerticalGradient: GradientFillRect(TargetCanvas, CellRect, back, treeColor, true); break;
    case fbHorizontalGradient: GradientFillRect(TargetCanvas, CellRect, back, treeColor, false); break;
    case fbTransparent: break;
  }
  const bool top = look.TopDivider;
  const bool bottom = look.BottomDivider;
  // The bands are drawn after the background so that they lie on top of it; a height of 0 or less
  // means no band.
  if (band <= 0 || (!top && !bottom)) return;
  brush->SetColor(line);
  // The edges are held inside the cell: with a cell from 0 to 18 and a band of 30, both the top
  // and the bottom band fill 0 to 18 and do not run into the neighbouring rows.
  if (top) TargetCanvas->FillRect({CellRect.Left, CellRect.Top, CellRect.Right, std::min(CellRect.Bottom, CellRect.Top + band)});
  if (bottom)
    TargetCanvas->FillRect({CellRect.Left, std::max(CellRect.Top, CellRect.Bottom - band), CellRect.Right, CellRect.Bottom});
}

void Tdm::vstPlannersTreeEditing(TBaseVirtualTree* Sender, TVirtualNode* Node, Integer, bool& Allowed) {
  // Refused unless a type below allows it, so a new folder type cannot be renamed until it is
  // listed here.
  Allowed = false;
  if (Sender == nullptr || !Table("Folders").GetActive()) return;
  const TFolderNodeData* data = FolderOf(Sender, Node);
  if (data == nullptr) return;
  switch (data->FolderType) {
    case 101:
    case 102:
    case 201:
    case 202:
    case 301:
    case 302:
    case 401:
    case 402:
    case 403:
    case 501:
    case 502:
    case 503:
    case 601:
    case 602:
    case 1101:
    case 1102:
    case 1201:
    case 1202:
    case 1301:
    case 1501:
    case 1502:
    case 1730:
    case 1740:
    case 1765:
    case 1775:
    case 1785:
    case 1400: Allowed = true; break;
    // Nodes of these types can be renamed only when they have a stored row, which a positive id
    // shows.
    case 1801:
    case 1901: Allowed = data->id > 0; break;
    default: break;
  }
}

// ---- images and order -------------------------------------------------------

void Tdm::vstPlannersTreeGetImageIndex(TBaseVirtualTree* Sender, TVirtualNode* Node, TVTImageKind Kind, Integer,
                                       bool&, Integer& ImageIndex) {
  if (Sender == nullptr) return;
  TFolderNodeData* data = Sender->GetNodeRecord<TFolderNodeData>(Node);
  if (data == nullptr) return;
  switch (Kind) {
    case ikState:
      if (data->Flags[0] > 0)
        ImageIndex = GetFlagImageIndex(data->Flags[0]);
      else
        ImageIndex = Settings.ShowEmptyFlagMarkerInTree ? 0 : -1;
      break;
    case ikNormal:
    case ikSelected: {
      const bool custom = data->ImageIndex > 60 && data->ImageIndex < ImageListFolders->Count();
      ImageIndex = custom ? data->ImageIndex : GetFolderTypeImageIndex(data->FolderType);
      // The size is noted here as well as in vstPlannersTreePaintText, whichever comes first,
      // since the row height depends on it.
      if (data->ImageWidth == 0 && ImageIndex >= 0) {
        TSize size{0, 0};
        try {
          ImageListFolders->GetImageSize(ImageIndex, size);
        } catch (...) {
          // An image that cannot be measured counts as having no size, so drawing the tree goes
          // on.
          size = TSize{0, 0};
        }
        data->ImageWidth = size.cx;
        data->ImageHeight = size.cy;
      }
      break;
    }
    // For the other kinds, ImageIndex stays as the tree passed it in.
    default: break;
  }
}

void Tdm::vstPlannersTreeCompareNodes(TBaseVirtualTree* Sender, TVirtualNode* Node1, TVirtualNode* Node2, Integer,
                                      Integer& Result) {
  if (Sender == nullptr) return;
  const TFolderNodeData* a = FolderOf(Sender, Node1);
  const TFolderNodeData* b = FolderOf(Sender, Node2);
  if (a == nullptr || b == nullptr) return;
  const bool journal = FolderTreeViews != nullptr && Sender == FolderTreeViews->JournalTree();
  // Comparing instead of subtracting avoids overflow with large order values, and keeps date
  // differences of less than a day, which would be lost in an integer.
  auto sign = [](auto x, auto y) { return x < y ? -1 : x > y ? 1 : 0; };
  // Only the journal tree follows the sort setting; all others use the stored order. The
  // descending cases swap the two operands.
  switch (journal ? Settings.JournalsTreeSortFieldOrder : 0) {
    case 0: Result = sign(a->order, b->order); break;
    case 1: Result = AnsiCompareText(WideToAnsi(a->Name), WideToAnsi(b->Name)); break;
    case 2: Result = AnsiCompareText(WideToAnsi(b->Name), WideToAnsi(a->Name)); break;
    case 3: Result = sign(a->CreationDate, b->CreationDate); break;
    case 4: Result = sign(b->CreationDate, a->CreationDate); break;
    default: break;
  }
}

void Tdm::vstPlannersTreeCollapsed(TBaseVirtualTree* Sender, TVirtualNode* Node) {
  if (Sender == nullptr || Node == nullptr) return;
  TVirtualNode* focused = Sender->FocusedNode();
  // Nothing to do when no node has the focus or the collapsed node already has it.
  if (focused == nullptr || focused == Node) return;
  // Looks for the collapsed node among the ancestors of the focused one. If it is there, the focus
  // has just been hidden, so focus and selection move to the collapsed node; a focus elsewhere in
  // the tree stays.
  for (const TVirtualNode* n = focused->Parent(); n != nullptr; n = n->Parent()) {
    if (n != Node) continue;
    Sender->ClearSelection();
    Sender->SetFocusedNode(Node);
    Sender->SetSelected(Node, true);
    return;
  }
}

// ---- lookups ------------------------------------------------------------------

TVirtualNode* Tdm::FindNodeById(TBaseVirtualTree* Tree, Integer Id) const {
  // -1 is what GetNodeId returns for no node, so passing its result on finds nothing.
  if (Tree == nullptr || Id == -1) return nullptr;
  Tree->BeginUpdate();
  TVirtualNode* found = nullptr;
  // Folders are read as the search reaches them, so a folder in a closed branch is found too. An
  // id the tree lacks costs reading every branch.
  for (TVirtualNode* n = FirstReadingChildren(Tree); n != nullptr; n = NextReadingChildren(Tree, n)) {
    const TFolderNodeData* data = FolderOf(Tree, n);
    if (data != nullptr && data->id == Id) {
      found = n;
      // Leaves the loop rather than the method, so that EndUpdate is still called.
      break;
    }
  }
  Tree->EndUpdate();
  return found;
}

TVirtualNode* Tdm::FindRootNodeById(TBaseVirtualTree* Tree, Integer Id) const {
  if (Tree == nullptr || Id == -1) return nullptr;
  // Unlike FindNodeById this does not ask for children to be read: it walks the nodes with
  // GetFirst and GetNext alone, lower levels included, and misses folders not loaded yet.
  for (TVirtualNode* n = Tree->GetFirst(); n != nullptr; n = Tree->GetNext(n)) {
    const TFolderNodeData* data = FolderOf(Tree, n);
    if (data != nullptr && data->id == Id) return n;
  }
  return nullptr;
}

TVirtualNode* Tdm::SelectNodeById(TBaseVirtualTree* Tree, Integer Id) {
  if (Tree == nullptr) return nullptr;
  SetBusyCursor(true);
  // FindNodeById opens and closes an update of its own inside this one; the outer pair covers the
  // change of selection as well.
  Tree->BeginUpdate();
  TVirtualNode* node = FindNodeById(Tree, Id);
  // When the id is not found, the former selection and focus stay as they were and null is
  // returned.
  if (node != nullptr) SelectFound(Tree, node);
  Tree->EndUpdate();
  SetBusyCursor(false);
  return node;
}

TVirtualNode* Tdm::LocateRootNodeById(TBaseVirtualTree* Tree, Integer Id) {
  if (Tree == nullptr) return nullptr;
  SetBusyCursor(true);
  // Goes only through nodes already loaded, so it can return null for a folder that SelectNodeById
  // would find.
  TVirtualNode* node = FindRootNodeById(Tree, Id);
  if (node != nullptr) SelectFound(Tree, node);
  SetBusyCursor(false);
  return node;
}

void Tdm::SelectRootNodeById(TBaseVirtualTree* Tree, Integer Id) { LocateRootNodeById(Tree, Id); }

Integer Tdm::GetNodeId(TBaseVirtualTree* Tree, TVirtualNode* Node) const {
  if (Tree == nullptr) return -1;
  const TFolderNodeData* data = FolderOf(Tree, Node);
  // A node without a record gives -1, as a missing tree does.
  return data != nullptr ? data->id : -1;
}

TVirtualNode* Tdm::SelectListNode(TBaseVirtualTree* Tree, Integer Id) {
  if (Tree == nullptr) return nullptr;
  SetBusyCursor(true);
  TVirtualNode* found = nullptr;
  for (TVirtualNode* n = FirstReadingChildren(Tree); n != nullptr; n = NextReadingChildren(Tree, n)) {
    // The nodes of the section lists carry another record type than the folder trees, so the id is
    // asked of the record through ListItemId.
    const TListNodeRecord* item = Tree->GetNodeRecord<TListNodeRecord>(n);
    if (item != nullptr && item->ListItemId() == Id) {
      found = n;
      break;
    }
  }
  if (found != nullptr) SelectFound(Tree, found);
  SetBusyCursor(false);
  return found;
}

// This and the calls below run the same search; what kind of item is selected depends on the tree
// passed in, not on the method's name.
TVirtualNode* Tdm::SelectTaskNode(TBaseVirtualTree* Tree, Integer Id) { return SelectListNode(Tree, Id); }
TVirtualNode* Tdm::SelectMailNode(TBaseVirtualTree* Tree, Integer Id) { return SelectListNode(Tree, Id); }
TVirtualNode* Tdm::SelectBookmarkNode(TBaseVirtualTree* Tree, Integer Id) { return SelectListNode(Tree, Id); }
TVirtualNode* Tdm::SelectFinanceTransNode(TBaseVirtualTree* Tree, Integer Id) { return SelectListNode(Tree, Id); }
TVirtualNode* Tdm::SelectResourceNode(TBaseVirtualTree* Tree, Integer Id) { return SelectListNode(Tree, Id); }
TVirtualNode* Tdm::SelectContactNode(TBaseVirtualTree* Tree, Integer Id) { return SelectListNode(Tree, Id); }
TVirtualNode* Tdm::SelectVaultNode(TBaseVirtualTree* Tree, Integer Id) { return SelectListNode(Tree, Id); }

bool Tdm::SelectContactNodes(TBaseVirtualTree* Tree, const std::vector<Integer>& Ids) {
  // The result is true in every case, also without a tree or when no id was found, so it does not
  // tell whether anything was selected.
  if (Tree == nullptr) return true;
  SetBusyCursor(true);
  // The former selection is dropped even when Ids is empty, and the focus is taken away so that it
  // is set only by a match.
  Tree->ClearSelection();
  Tree->SetFocusedNode(nullptr);
  bool first = true;
  // Each id starts a new walk from the top of the tree and stops at its first match; ids not found
  // are skipped.
  for (const Integer id : Ids) {
    for (TVirtualNode* n = FirstReadingChildren(Tree); n != nullptr; n = NextReadingChildren(Tree, n)) {
      const TListNodeRecord* item = Tree->GetNodeRecord<TListNodeRecord>(n);
      if (item == nullptr || item->ListItemId() != id) continue;
      Tree->SetSelected(n, true);
      // The focus goes to the first id of the list that is found, not to the topmost node: for ids
      // 8 and 3 it is the node of 8, even if 3 stands above it.
      if (first) {
        Tree->SetFocusedNode(n);
        first = false;
      }
      break;
    }
  }
  SetBusyCursor(false);
  return true;
}
