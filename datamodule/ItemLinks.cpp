// Related links: storing them, choosing the target, and listing an item's
// links grouped by the kind of the linked item.
#include "datamodule/ItemLinks.h"

#include <string>
#include <vector>

#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Variant.h"

// Several folder types share one kind: 101 and 102 both give itJournal, 201 and 202 both give
// itNote. ChooseAndAddLink and ChooseItemURL take the -1 of the default branch as a refusal, so a
// new linkable folder type needs a case here before either will accept it.
Integer LinkKindOfFolderType(Integer FolderType) {
  switch (FolderType) {
    case 101:
    case 102: return itJournal;
    case 201:
    case 202: return itNote;
    case 302: return itTask;
    case 401:
    case 402: return itNoteboard;
    case 403: return itNoteboardBlock;
    case 501: return itPlannerFolder;
    case 502: return itPlannerDocument;
    case 503: return itPlannerEvent;
    case 602: return itContact;
    case 801: return itCalendarFolder;
    case 802: return itCalendarEvent;
    case 1102: return itBookmark;
    case 1400: return itMessage;
    case 1502: return itResource;
    case 1740: return itSpreadsheet;
    case 1750: return itFinanceTransaction;
    default: return -1;
  }
}

// The text opens with a comma because FillLinkDetails appends it directly to the task's status, as
// in "Started, Due tomorrow.". An unset date (0) gives an empty text, so the status then stands
// alone.
WideString TaskDueText(TDateTime DueDate, TDateTime Today) {
  if (DueDate <= 1) return WideString();
  // Calendar days: a task due yesterday evening is due yesterday, also
  // in the morning of today.
  const Int64 n = Trunc(DueDate) - Trunc(Today);
  // With DueDate 45000.75 and Today 45001.25 the truncated days give n = -1, so "Due yesterday";
  // the raw difference of -0.5 would have truncated to 0 and read "today". The tests for 0, 1 and
  // -1 come first, so the last return sees n of -2 or less and negates it to print a positive
  // count.
  if (n == 0) return u", Due today.";
  if (n == 1) return u", Due tomorrow.";
  if (n == -1) return u", Due yesterday.";
  if (n >= 2) return u", Due in " + UTF8Decode(std::to_string(n)) + u" days.";
  return u", Overdue by " + UTF8Decode(std::to_string(-n)) + u" days.";
}

// The short texts of vx_utils; its header's font styles clash with the
// window layer's, which the tree brings in here.
AnsiString DateTimeToShortText(TDateTime DateTime);
AnsiString TimeToShortText(TDateTime DateTime);

// The date test compares whole days, so with OnlyTimeIfToday an item from 45001.1 viewed at
// 45001.9 shows its time alone, while one from 45000.9 shows the date as well. Records that leave
// ItemDate at its default 0 get an empty cell.
WideString LinkDateText(TDateTime ItemDate, bool OnlyTimeIfToday, TDateTime Today) {
  if (ItemDate <= 1) return WideString();
  if (OnlyTimeIfToday && Trunc(ItemDate) == Trunc(Today)) return UTF8Decode(TimeToShortText(ItemDate));
  return UTF8Decode(DateTimeToShortText(ItemDate));
}

namespace {

// One header of the links tree and the item kinds gathered under it. A group for a single kind
// repeats that kind in both slots of Kinds, so that the second slot does not fall back to 0.
struct TLinkGroup {
  Integer Kinds[2];
  const char16_t* Caption;
  Integer LinkId;
  Integer ImageIndex;
  // The section of the header's "section://" link; -1: no link.
  Integer Section;
};

// The address of an entry serves as the group's identity: ListItemLinks compares pointers to these
// entries to find a header it has already made. A kind belongs in one entry at most, since
// GroupOfKind stops at the first match. The "Noteboard" and "Finance" entries combine two
// different kinds.
const TLinkGroup LinkGroups[] = {
    {{itNote, itNote}, u"Notes", -1, 15, 4},
    {{itContact, itContact}, u"Contacts", -2, 11, 2},
    {{itCalendarEvent, itCalendarEvent}, u"Events", -1, 10, 1},
    {{itTask, itTask}, u"Tasks", -1, 17, 3},
    {{itNoteboard, itNoteboardBlock}, u"Noteboard", -1, 14, 6},
    {{itJournal, itJournal}, u"Journals", -1, 13, 5},
    {{itPlannerEvent, itPlannerEvent}, u"Year Planners", -2, 16, 7},
    {{itBookmark, itBookmark}, u"Bookmarks", -1, 22, 10},
    {{itMessage, itMessage}, u"Messages", -1, 26, 9},
    {{itLocalFile, itLocalFile}, u"Local Files", -1, 37, -1},
    {{itLocalFolder, itLocalFolder}, u"Local Folders", -1, 38, -1},
    {{itResource, itResource}, u"Resources", -1, 40, 13},
    {{itFinanceTransaction, itSpreadsheet}, u"Finance", -1, 42, 12},
};

// Returns a pointer into the static table, so the caller neither frees it nor has to worry about
// its lifetime. nullptr means that the kind has no group, and ListItemLinks then passes over the
// link.
const TLinkGroup* GroupOfKind(Integer Kind) {
  for (const TLinkGroup& group : LinkGroups)
    if (group.Kinds[0] == Kind || group.Kinds[1] == Kind) return &group;
  return nullptr;
}

// Plain decimal digits without grouping marks, as the item URLs and the parameter names V0, V1
// need them.
AnsiString Str(Integer Value) { return std::to_string(Value); }

// Blanks and control characters off both ends.
WideString TrimBlanks(const WideString& Text) { return Trim(Text); }

// The addresses of a contact for its smart links: the primary one when not
// empty, then the value of every line of the list that has both a label
// and a value ("label<tab>value").
std::vector<WideString> ContactAddresses(const WideString& Primary, const WideString& List) {
  std::vector<WideString> addresses;
  if (!Primary.empty()) addresses.push_back(Primary);
  std::size_t start = 0;
  while (start < List.size()) {
    std::size_t end = List.find(u'\n', start);
    // A last line without a line end runs to the end of the text. The step to end + 1 then puts
    // start beyond the size, which ends the loop.
    if (end == WideString::npos) end = List.size();
    WideString line = List.substr(start, end - start);
    // Lines may end in CR LF; splitting at the LF leaves the CR on the line, and it would
    // otherwise become part of the value and spoil the equality tests in SQL.
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    const std::size_t tab = line.find(u'\t');
    // Blanks are trimmed only for the test. The value itself is added untrimmed, from just after
    // the first tab, so further tabs stay in it.
    if (tab != WideString::npos && !Trim(line.substr(0, tab)).empty() && !Trim(line.substr(tab + 1)).empty())
      addresses.push_back(line.substr(tab + 1));
    start = end + 1;
  }
  return addresses;
}

// The number of lines of a list text (a last line end starts none).
Integer LineCount(const WideString& List) {
  if (List.empty()) return 0;
  Integer count = 1;
  // The loop stops before the last character, so a closing line end is not counted: "a\nb\n" and
  // "a\nb" both give 2. The test i + 1 < size avoids the unsigned wrap that size - 1 would have on
  // an empty text.
  for (std::size_t i = 0; i + 1 < List.size(); ++i)
    if (List[i] == u'\n') ++count;
  return count;
}

}  // namespace

// Writes the row without looking for an existing one; ChooseAndAddLink does that test beforehand,
// and other callers that want no duplicates must do it themselves. A ToIdType of -1, the "cannot
// be linked" result of LinkKindOfFolderType, is refused before a record is appended.
bool Tdm::AddLink(Integer FromIdType, Integer FromId, Integer ToIdType, Integer ToId) {
  if (!Table("Folders").GetActive() || ToIdType == -1) return false;
  TPlixDBTable& links = Table("Links");
  links.Append();
  links.SetInteger("FromId", FromId);
  links.SetInteger("ToId", ToId);
  links.SetInteger("FromIdType", FromIdType);
  links.SetInteger("ToIdType", ToIdType);
  links.Post();
  return true;
}

// Returns false when the choice was cancelled, incomplete or of a kind that cannot be linked. True
// means that the choice was dealt with, not that a row was added: it is also returned after the
// message about an existing link.
bool Tdm::ChooseAndAddLink(Integer SourceKind, Integer SourceId) {
  if (!Table("Folders").GetActive() || ItemChooser == nullptr) return false;
  Integer folderType = -1, recordId = -1;
  if (!ItemChooser->Choose(folderType, recordId) || folderType == -1 || recordId == -1) return false;
  const Integer targetKind = LinkKindOfFolderType(folderType);
  if (targetKind == -1) return false;
  TPlixDBQuery query(&VxOrg());
  query.SetDatabaseName(VxOrg().DatabaseName());
  // Both the id and the kind of each end take part, since ids come from separate tables and may
  // coincide: contact 7 and task 7 are different items. The test follows the direction of the
  // link, so a row from B to A does not count as the link from A to B.
  query.GetSQL().SetText(
      u"SELECT COUNT(*) AS LinkCount FROM Links WHERE (FromId = :FromId) AND (FromIdType = :FromIdType) AND "
      u"(ToId = :ToId) AND (ToIdType = :ToIdType);");
  query.ParamByName("FromId")->SetAsInteger(SourceId);
  query.ParamByName("FromIdType")->SetAsInteger(SourceKind);
  query.ParamByName("ToId")->SetAsInteger(recordId);
  query.ParamByName("ToIdType")->SetAsInteger(targetKind);
  query.Open();
  // A result without rows counts as no link yet, so the new one is added.
  const Integer count = query.GetEof() ? 0 : query.GetInteger("LinkCount");
  query.Close();
  if (count != 0)
    ShowMessage(TDataModuleMessage::Information,
                u"This Related Link already exists between these two records. Therefore, a new link has not "
                u"been created.");
  else
    AddLink(SourceKind, SourceId, targetKind, recordId);
  return true;
}

// An empty string stands for each way of getting no link: closed table, no chooser, cancelled
// choice or unlinkable type. BuildItemLink describes the item chosen last, so it has to come after
// a successful Choose.
AnsiString Tdm::ChooseItemURL() {
  if (!Table("Folders").GetActive() || ItemChooser == nullptr) return AnsiString();
  Integer folderType = -1, recordId = -1;
  if (!ItemChooser->Choose(folderType, recordId) || folderType == -1 || recordId == -1) return AnsiString();
  if (LinkKindOfFolderType(folderType) == -1) return AnsiString();
  return ItemChooser->BuildItemLink();
}

// The details of the linked item into the node's record; false when its
// record is missing (its URL stays empty).
bool Tdm::FillLinkDetails(TLinkNodeData& Data, Integer Kind, Integer Id) {
  // Locate moves the table's own cursor to the record, and the cases below read their fields from
  // that position. The table stays there afterwards, so code that relies on the current record of
  // one of these tables must not expect it to be unchanged.
  auto row = [this, Id](const char* Name) -> TPlixDBTable* {
    TPlixDBTable& table = Table(Name);
    return table.GetActive() && table.Locate("id", Variant(Id), {}) ? &table : nullptr;
  };
  Data.ItemId = Id;
  switch (Kind) {
    // These four kinds are stored as rows of Folders, so the id of the item is also its FolderId.
    // The kind alone tells them apart and picks the folder type and the URL scheme.
    case itNote:
    case itNoteboard:
    case itJournal:
    case itSpreadsheet: {
      TPlixDBTable* t = row("Folders");
      if (t == nullptr) return false;
      Data.Caption = t->GetWideString("Name");
      Data.Details = TrimBlanks(t->GetWideMemo("Notes"));
      Data.ImageIndex = t->GetInteger("ImageIndex");
      // The folder types set here lead back to the same kind through LinkKindOfFolderType: 202 to
      // itNote, 402 to itNoteboard, 102 to itJournal and 1740 to itSpreadsheet. Keep the two in
      // step.
      Data.FolderType = Kind == itNote ? 202 : Kind == itNoteboard ? 402 : Kind == itJournal ? 102 : 1740;
      Data.FolderId = Id;
      Data.ItemDate = t->GetDateTime("CreationDate");
      if (Kind == itNote) Data.URL = "quillary://id." + Str(Id);
      if (Kind == itNoteboard) Data.URL = "noteboard://" + Str(Id);
      if (Kind == itSpreadsheet) Data.URL = "financesheet://" + Str(Id);
      // The journal URL carries the day before the id, so ItemDate must already be filled in at
      // this point.
      if (Kind == itJournal) Data.URL = "journal://" + DateToStr(Data.ItemDate) + "@" + Str(Id);
      return true;
    }
    case itFinanceTransaction: {
      TPlixDBTable* t = row("FinanceTrans");
      if (t == nullptr) return false;
      const Double amount = t->GetFloat("GrossAmount");
      // The amount is formatted without its sign and the prefix carries it instead: -12.5 becomes
      // "DB " and the currency text of 12.50, 12.5 gets "CR ", and 0 has no prefix.
      const AnsiString text = FloatToStrF(amount < 0 ? -amount : amount, ffCurrency, 15, 2);
      Data.Caption = UTF8Decode(amount > 0 ? "CR " + text : amount < 0 ? "DB " + text : text);
      Data.Details = t->GetWideString("Description");
      Data.ImageIndex = 42;
      Data.FolderType = 1750;
      Data.FolderId = t->GetInteger("FolderId");
      Data.ItemDate = t->GetDateTime("TransDate");
      Data.URL = "financetrans://" + Str(Data.FolderId) + "/" + Str(Id);
      return true;
    }
    case itPlannerEvent: {
      TPlixDBTable* t = row("PlannerRecs");
      if (t == nullptr) return false;
      Data.Caption = t->GetWideString("Description");
      Data.Details = UTF8Decode(DateTimeToStr(t->GetDateTime("StartDate")) + " to " +
                                DateTimeToStr(t->GetDateTime("EndDate")));
      Data.ImageIndex = 16;
      Data.FolderType = 503;
      Data.FolderId = t->GetInteger("PlannerId");
      Data.ItemDate = t->GetDateTime("StartDate");
      Data.URL = "planner://" + Str(Data.FolderId) + "/" + Str(Id);
      return true;
    }
    case itLocalFile:
    // Files and folders share one table and differ here in the image alone. They belong to no
    // section, hence FolderId 0, and the URL is made from the stored name, so Caption has to be
    // set first.
    case itLocalFolder: {
      TPlixDBTable* t = row("FileLinkProperties");
      if (t == nullptr) return false;
      Data.Caption = t->GetWideString("LinkedFileName");
      Data.ImageIndex = Kind == itLocalFile ? 37 : 38;
      Data.FolderType = 2001;
      Data.FolderId = 0;
      Data.URL = "file:///" + UTF8Encode(Data.Caption);
      return true;
    }
    case itContact: {
      TPlixDBTable* t = row("Contacts");
      if (t == nullptr) return false;
      Data.Caption = t->GetWideString("FileAs");
      Data.Details = t->GetWideString("PrimaryTelephoneNumber") + u" " + t->GetWideString("PrimaryEmailAddress") +
                     u" " + t->GetWideString("PrimaryURL");
      Data.ImageIndex = 11;
      Data.FolderType = 602;
      Data.FolderId = t->GetInteger("Folder");
      Data.URL = "contact://" + Str(Data.FolderId) + "/" + Str(Id);
      return true;
    }
    case itTask: {
      TPlixDBTable* t = row("TaskEvents");
      if (t == nullptr) return false;
      Data.Caption = t->GetWideString("Subject");
      // A finished task shows the closed text in place of its status and due date, so a past due
      // date no longer reads as overdue. For an open one the due text is worked out against the
      // current date each time the list is filled.
      Data.Details = t->GetBoolean("Done")
                         ? WideString(u"Task is Closed")
                         : t->GetWideString("Status") + TaskDueText(t->GetDateTime("DueDate"), Date());
      Data.ImageIndex = 17;
      Data.FolderType = 302;
      Data.FolderId = t->GetInteger("FolderId");
      Data.ItemDate = t->GetDateTime("StartDate");
      Data.URL = "task://" + Str(Data.FolderId) + "/" + Str(Id);
      return true;
    }
    case itCalendarEvent: {
      TPlixDBTable* t = row("DayViewEvents");
      if (t == nullptr) return false;
      Data.Caption = t->GetWideString("Subject");
      Data.Details = t->GetWideString("Location");
      Data.ImageIndex = 10;
      Data.FolderType = 802;
      Data.ItemDate = t->GetDateTime("StartDate");
      Data.ResourceID = t->GetString("ResourceID");
      Data.SubId = t->GetString("EventID");
      // The URL joins the start day, the record id and the resource as "day@id^resource", so
      // ItemDate and ResourceID must be read before it. FolderId keeps its default of -1 for
      // calendar events.
      Data.URL = "calendar://" + DateToStr(Data.ItemDate) + "@" + Str(Id) + "^" + Data.ResourceID;
      return true;
    }
    case itNoteboardBlock: {
      TPlixDBTable* t = row("MindMapRecs");
      if (t == nullptr) return false;
      Data.Caption = t->GetWideString("TitleText");
      Data.ImageIndex = 14;
      Data.FolderType = 403;
      Data.FolderId = t->GetInteger("MindMapId");
      // The block's own CellID goes along in SubId, because the URL names just the noteboard and
      // the record id.
      Data.SubId = t->GetString("CellID");
      Data.URL = "noteboardblock://" + Str(Data.FolderId) + "/" + Str(Id);
      return true;
    }
    case itBookmark: {
      TPlixDBTable* t = row("Bookmarks");
      if (t == nullptr) return false;
      Data.Caption = t->GetWideString("Title");
      Data.Details = t->GetWideString("URL");
      Data.ImageIndex = 22;
      Data.FolderType = 1102;
      Data.FolderId = t->GetInteger("FolderId");
      Data.URL = "urlbookmark://" + Str(Data.FolderId) + "/" + Str(Id);
      return true;
    }
    case itResource: {
      TPlixDBTable* t = row("Resources");
      if (t == nullptr) return false;
      Data.Caption = t->GetWideString("Caption");
      Data.ImageIndex = 40;
      Data.FolderType = 1502;
      Data.FolderId = t->GetInteger("FolderId");
      Data.URL = "resource://" + Str(Data.FolderId) + "/" + Str(Id);
      return true;
    }
    case itMessage: {
      TPlixDBTable* t = row("EmailList");
      if (t == nullptr) return false;
      Data.Caption = t->GetWideString("RawSentFrom") + u"  =To= " + t->GetWideString("RawSentTo");
      Data.Details = t->GetWideString("Subject");
      Data.ImageIndex = 26;
      Data.FolderType = 1400;
      Data.FolderId = t->GetInteger("FolderId");
      Data.ItemDate = t->GetDateTime("EmailSentDate");
      Data.URL = "messages://" + Str(Data.FolderId) + "/" + Str(Id);
      return true;
    }
    default: return false;
  }
}

// Rebuilds the whole tree for one item: stored links in both directions first, then the smart
// links, then expanding and sorting. When the database or the sign-in is not ready the tree is
// left as it was, whereas a negative ItemId empties it.
void Tdm::ListItemLinks(TBaseVirtualTree* Tree, Integer ItemId, Integer ItemKind) {
  if (Tree == nullptr || !VxOrg().GetConnected() || !Table("Folders").GetActive() || !SignInState().SignedIn ||
      !DatabaseOpen())
    return;
  Tree->BeginUpdate();
  Tree->Clear();
  if (ItemId < 0) {
    // BeginUpdate has already run, so this early exit needs its own EndUpdate; otherwise the tree
    // would stay locked against repainting.
    Tree->EndUpdate();
    return;
  }
  std::vector<std::pair<const TLinkGroup*, TVirtualNode*>> groups;
  // Gives the header node of a group and makes it on first use, so groups without links do not
  // show up. The list of pairs lives for this call alone, as Clear has just removed the earlier
  // nodes.
  auto groupNode = [&](const TLinkGroup& Group) {
    for (const auto& [group, node] : groups)
      if (group == &Group) return node;
    TVirtualNode* node = Tree->AddChild(nullptr);
    auto data = std::make_unique<TLinkNodeData>();
    data->LinkId = Group.LinkId;
    data->ImageIndex = Group.ImageIndex;
    data->Caption = Group.Caption;
    if (Group.Section >= 0) data->URL = "section://" + Str(Group.Section);
    Tree->SetNodeRecord(node, std::move(data));
    groups.emplace_back(&Group, node);
    return node;
  };

  TPlixDBQuery query(&VxOrg());
  query.SetDatabaseName(VxOrg().DatabaseName());
  // A link is stored once but shown at both ends. For a row from note 5 to task 9, listing note 5
  // finds it in the first pass and shows the task; listing task 9 finds it in the second pass and
  // shows the note. A link from an item to itself matches both passes and is listed twice.
  for (const bool fromItem : {true, false}) {
    query.GetSQL().SetText(fromItem ? u"SELECT * FROM Links WHERE (FromId = :Id) AND (FromIdType = :Kind);"
                                    : u"SELECT * FROM Links WHERE (ToId = :Id) AND (ToIdType = :Kind);");
    query.ParamByName("Id")->SetAsInteger(ItemId);
    query.ParamByName("Kind")->SetAsInteger(ItemKind);
    query.Open();
    for (; !query.GetEof(); query.Next()) {
      // The far end of the link is what gets shown: the To side when the item is the From side,
      // and the reverse in the second pass.
      const Integer kind = query.GetInteger(fromItem ? "ToIdType" : "FromIdType");
      const Integer id = query.GetInteger(fromItem ? "ToId" : "FromId");
      const TLinkGroup* group = GroupOfKind(kind);
      if (group == nullptr) continue;
      TVirtualNode* header = groupNode(*group);
      auto data = std::make_unique<TLinkNodeData>();
      // The row's id and both ends are kept as stored, whichever pass found them, so the node
      // still identifies its Links row.
      data->LinkId = query.GetInteger("id");
      data->FromId = query.GetInteger("FromId");
      data->ToId = query.GetInteger("ToId");
      data->FromIdType = query.GetInteger("FromIdType");
      data->ToIdType = query.GetInteger("ToIdType");
      // A link whose item no longer exists is left out of the list, but its row stays in Links. No
      // node has been made yet, so nothing needs to be taken back, and the unattached record is
      // freed on leaving the iteration.
      if (!FillLinkDetails(*data, kind, id) || data->URL.empty()) continue;
      TVirtualNode* child = Tree->AddChild(header);
      Tree->SetNodeRecord(child, std::move(data));
      // The header's record was attached when groupNode made it, so it can be updated in place.
      // Counting after the child is added keeps ChildCount equal to the children really shown.
      ++Tree->GetNodeRecord<TLinkNodeData>(header)->ChildCount;
    }
    query.Close();
  }
  // Has to run before the expanding and sorting below, which would otherwise miss the smart
  // groups. It also relies on the BeginUpdate above, as it has none of its own.
  AddSmartLinks(Tree, ItemId, ItemKind);
  for (Cardinal i = 0; i < Tree->RootNodeCount(); ++i) Tree->FullExpand(Tree->RootNode()->Child(i));
  Tree->SortTree(Tree->Header()->SortColumn(), Tree->Header()->SortDirection());
  Tree->EndUpdate();
}


namespace {

// How a smart link's child shows the record its query found.
enum TSmartChild {
  scContactWithDetails,  // a contact with telephone, e-mail and URL
  scContact,             // a contact, no details
  scMessage,             // "from  =To= to"
  scMessageFrom,         // the sender alone
  scMessageTo,           // the recipient alone
  scResource,
  scBookmark,
  scBookmarkVisited,     // with its last visit as the date
  scTransaction,
};

// One smart-link group: its query's rows under a header made on the first
// row. The values go into the query as parameters :V0, :V1, ...
struct TSmartGroup {
  WideString Caption;
  Integer ImageIndex;
  Integer Section;
  TSmartChild Child;
  WideString Sql;
  std::vector<Variant> Values;
};

// Reads from the current row of the query and leaves the shared tables alone, unlike
// FillLinkDetails. The URLs have the same form as there, so a smart link opens its item as a
// stored link does. LinkId and the two ends stay -1, since no Links row stands behind the node.
void FillSmartChild(TLinkNodeData& Data, TPlixDBQuery& Query, TSmartChild Child) {
  const Integer id = Query.GetInteger("id");
  Data.ItemId = id;
  switch (Child) {
    case scContactWithDetails:
    case scContact:
      Data.Caption = Query.GetWideString("FileAs");
      if (Child == scContactWithDetails)
        Data.Details = Query.GetWideString("PrimaryTelephoneNumber") + u" " +
                       Query.GetWideString("PrimaryEmailAddress") + u" " + Query.GetWideString("PrimaryURL");
      Data.ImageIndex = 11;
      Data.FolderType = 602;
      Data.FolderId = Query.GetInteger("Folder");
      Data.URL = "contact://" + Str(Data.FolderId) + "/" + Str(id);
      return;
    case scMessage:
    case scMessageFrom:
    case scMessageTo:
      // The side already named in the group's caption is left out: under "Messages to ..." the
      // sender is shown, under "Messages from ..." the recipient.
      Data.Caption = Child == scMessage     ? Query.GetWideString("RawSentFrom") + u"  =To= " +
                                                  Query.GetWideString("RawSentTo")
                     : Child == scMessageFrom ? Query.GetWideString("RawSentFrom")
                                              : Query.GetWideString("RawSentTo");
      Data.Details = Query.GetWideString("Subject");
      Data.ImageIndex = 26;
      Data.FolderType = 1400;
      Data.FolderId = Query.GetInteger("FolderId");
      Data.ItemDate = Query.GetDateTime("EmailSentDate");
      Data.URL = "messages://" + Str(Data.FolderId) + "/" + Str(id);
      return;
    case scResource:
      Data.Caption = Query.GetWideString("Caption");
      Data.ImageIndex = 40;
      Data.FolderType = 1502;
      Data.FolderId = Query.GetInteger("FolderId");
      Data.URL = "resource://" + Str(Data.FolderId) + "/" + Str(id);
      return;
    case scBookmark:
    case scBookmarkVisited:
      Data.Caption = Query.GetWideString("Title");
      Data.Details = Query.GetWideString("URL");
      Data.ImageIndex = 22;
      Data.FolderType = 1102;
      Data.FolderId = Query.GetInteger("FolderId");
      // Plain scBookmark children keep ItemDate 0 and so have an empty date cell.
      if (Child == scBookmarkVisited) Data.ItemDate = Query.GetDateTime("LastVisit");
      Data.URL = "urlbookmark://" + Str(Data.FolderId) + "/" + Str(id);
      return;
    case scTransaction:
      Data.Caption = Query.GetWideString("TransactionRef");
      Data.Details = Query.GetWideString("Description");
      Data.ImageIndex = 42;
      Data.FolderType = 1750;
      Data.FolderId = Query.GetInteger("FolderId");
      Data.ItemDate = Query.GetDateTime("TransDate");
      Data.URL = "financetrans://" + Str(Data.FolderId) + "/" + Str(id);
      return;
  }
}

bool Blank(const WideString& Text) { return Trim(Text).empty(); }

// "(Column = :V0) OR (Column = :V1) ..." over Count values from First on.
WideString EqualsAny(const char16_t* Column, std::size_t First, std::size_t Count) {
  WideString sql;
  for (std::size_t i = First; i < First + Count; ++i)
    sql += WideString(i > First ? u" OR " : u"") + u"(" + Column + u" = :V" + UTF8Decode(std::to_string(i)) + u")";
  return sql;
}

}  // namespace

// Works in two steps: the switch reads the item's own record and collects the groups that apply,
// then the loop at the end runs their queries and adds the nodes. Kinds without a case get no
// smart links, and a missing record ends the call before a query is run.
void Tdm::AddSmartLinks(TBaseVirtualTree* Tree, Integer ItemId, Integer ItemKind) {
  // The item's own row; nothing when it is gone.
  auto own = [this, ItemId](const char* Name) -> TPlixDBTable* {
    TPlixDBTable& table = Table(Name);
    return table.GetActive() && table.Locate("id", Variant(ItemId), {}) ? &table : nullptr;
  };
  std::vector<TSmartGroup> groups;
  // Wraps the texts as Variants in their given order, which fixes the numbers of their parameters.
  auto texts = [](const std::vector<WideString>& Values) {
    std::vector<Variant> v;
    for (const WideString& value : Values) v.push_back(Variant(value));
    return v;
  };
  switch (ItemKind) {
    case itBookmark: {
      TPlixDBTable* bookmark = own("Bookmarks");
      if (bookmark == nullptr) return;
      const WideString url = bookmark->GetWideString("URL");
      const WideString email = bookmark->GetWideString("Email");
      // The URL is passed twice because the two conditions use separate parameters. POSITION finds
      // it anywhere within the contact's list of URLs, so a longer URL that contains it matches as
      // well.
      if (!Blank(url))
        groups.push_back({u"Contacts (related by URL)", 11, 2, scContactWithDetails,
                          u"SELECT * FROM Contacts WHERE (PrimaryURL = :V0) OR (POSITION(:V1 IN URLs) > 0);",
                          texts({url, url})});
      if (!Blank(email))
        groups.push_back({u"Messages (related by Email)", 26, 9, scMessage,
                          u"SELECT * FROM EmailList WHERE (RawSentFrom = :V0) OR (RawSentTo = :V1);",
                          texts({email, email})});
      if (!Blank(url))
        groups.push_back({u"Resources (related by URL)", 40, 13, scResource,
                          u"SELECT * FROM Resources WHERE (URL = :V0);", texts({url})});
      break;
    }
    case itMessage: {
      TPlixDBTable* message = own("EmailList");
      if (message == nullptr) return;
      const WideString from = message->GetWideString("RawSentFrom");
      const WideString to = message->GetWideString("RawSentTo");
      // A blank address would match every record without one.
      std::vector<WideString> addresses;
      for (const WideString& address : {from, to})
        if (!Blank(address)) addresses.push_back(address);
      if (!addresses.empty()) {
        groups.push_back({u"Resources (related by e-mail address)", 40, 13, scResource,
                          u"SELECT * FROM Resources WHERE " + EqualsAny(u"Email", 0, addresses.size()) + u";",
                          texts(addresses)});
        groups.push_back({u"Bookmarks (related by e-mail address)", 22, 10, scBookmark,
                          u"SELECT * FROM Bookmarks WHERE " + EqualsAny(u"Email", 0, addresses.size()) + u";",
                          texts(addresses)});
      }
      // Contacts are sought by the sender alone, unlike the two groups above, which use both
      // addresses. This group also depends on a user setting.
      if (Settings.SmartLinksMailsToContacts && !Blank(from))
        groups.push_back({u"Contacts (related by e-mail address)", 11, 2, scContact,
                          u"SELECT * FROM Contacts WHERE (PrimaryEmailAddress = :V0) OR (POSITION(:V1 IN "
                          u"EmailAddresses) > 0);",
                          texts({from, from})});
      break;
    }
    case itContact: {
      TPlixDBTable* contact = own("Contacts");
      if (contact == nullptr) return;
      const std::vector<WideString> urls =
          ContactAddresses(contact->GetWideString("PrimaryURL"), contact->GetWideMemo("URLs"));
      const WideString primary = contact->GetWideString("PrimaryEmailAddress");
      const WideString list = contact->GetWideMemo("EmailAddresses");
      const std::vector<WideString> addresses = ContactAddresses(primary, list);
      if (!urls.empty())
        groups.push_back({u"Bookmarks (Related by URL);", 22, 10, scBookmarkVisited,
                          u"SELECT * FROM Bookmarks WHERE " + EqualsAny(u"URL", 0, urls.size()) + u";", texts(urls)});
      // The two message groups share the address list: one looks for it among the recipients, the
      // other among the senders. The emptiness test guards both calls of EqualsAny.
      if (Settings.SmartLinksContactsToMails && !addresses.empty()) {
        groups.push_back({u"Messages to " + primary, 26, 9, scMessageFrom,
                          u"SELECT * FROM EmailList WHERE " + EqualsAny(u"RawSentTo", 0, addresses.size()) + u";",
                          texts(addresses)});
        WideString from = u"Messages from " + primary;
        // The count comes from the contact's address list without the primary one, so a list of
        // two lines adds " (plus 2 other email addresses)".
        if (const Integer others = LineCount(list); others >= 1)
          from += u" (plus " + UTF8Decode(Str(others)) + u" other email addresses)";
        groups.push_back({from, 26, 9, scMessageTo,
                          u"SELECT * FROM EmailList WHERE " + EqualsAny(u"RawSentFrom", 0, addresses.size()) + u";",
                          texts(addresses)});
      }
      // Transactions are matched by the contact's record id and not by a text, so no blank test is
      // needed.
      if (Settings.SmartLinksContactTransactions)
        groups.push_back({u" Direct Transactions", 42, 12, scTransaction,
                          u"SELECT * FROM FinanceTrans WHERE (ContactId = :V0);", {Variant(ItemId)}});
      break;
    }
    case itResource:
      if (own("Resources") == nullptr) return;
      if (Settings.SmartLinksResourceTransactions)
        groups.push_back({u" Direct Transactions", 42, 12, scTransaction,
                          u"SELECT * FROM FinanceTrans WHERE (ResourceId = :V0);", {Variant(ItemId)}});
      break;
    default: return;
  }

  for (const TSmartGroup& group : groups) {
    TPlixDBQuery query(&VxOrg());
    query.SetDatabaseName(VxOrg().DatabaseName());
    query.GetSQL().SetText(group.Sql);
    // The names must match the placeholders in the SQL: value 0 goes to :V0, value 1 to :V1.
    for (std::size_t i = 0; i < group.Values.size(); ++i)
      query.ParamByName("V" + Str(static_cast<Integer>(i)))->SetValue(group.Values[i]);
    query.Open();
    TVirtualNode* header = nullptr;
    for (; !query.GetEof(); query.Next()) {
      // The header waits for the first row, so a query without results leaves no empty group in
      // the tree. Its record is attached before the first child is added, because the count below
      // is kept in it.
      if (header == nullptr) {
        header = Tree->AddChild(nullptr);
        auto data = std::make_unique<TLinkNodeData>();
        data->ImageIndex = group.ImageIndex;
        data->Caption = group.Caption;
        data->URL = "section://" + Str(group.Section);
        Tree->SetNodeRecord(header, std::move(data));
      }
      auto data = std::make_unique<TLinkNodeData>();
      FillSmartChild(*data, query, group.Child);
      Tree->SetNodeRecord(Tree->AddChild(header), std::move(data));
      ++Tree->GetNodeRecord<TLinkNodeData>(header)->ChildCount;
    }
    query.Close();
  }
}
