// Folders of the section trees: default names, the rows with their
// companion rows, the nodes, the sibling order and the depth.
#include <memory>
#include <string>

#include "controls/vtree/VirtualTrees.h"
#include "datamodule/FolderRows.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FieldTypes.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"

namespace {

// The pattern of a new folder's name; empty (date and time) for any type
// without one.
WideString NamePattern(const TAppSettings& S, Integer FolderType) {
  // The document types 302 and 403 have no pattern and take the default, like an unknown code. The
  // finance folder types share one setting, while the spreadsheet type 1740 has its own.
  switch (FolderType) {
    case 101: return S.DefNavName_journals_FOLDER;
    case 102: return S.DefNavName_journals_DOC;
    case 201: return S.DefNavName_NOTES_FOLDER;
    case 202: return S.DefNavName_NOTES_DOC;
    case 301: return S.DefNavName_TASKS_FOLDER;
    case 401: return S.DefNavName_Noteboard_FOLDER;
    case 402: return S.DefNavName_Noteboard_DOC;
    case 501: return S.DefNavName_PLANNER_FOLDER;
    case 502: return S.DefNavName_PLANNER_DOC;
    case 601: return S.DefNavName_CONTACTS_FOLDER;
    case 1101: return S.DefNavName_BOOKMARKS_FOLDER;
    case 1201: return S.DefNavName_PASSWORDS_FOLDER;
    case 1301: return S.DefNavName_MailS_FOLDER;
    case 1501: return S.DefNavName_ResourceS_FOLDER;
    case 1730:
    case 1765:
    case 1775:
    case 1785:
    case 1790: return S.DefNavName_FINANCE_FOLDER;
    case 1740: return S.DefNavName_FINANCE_SPREADSHEET;
    // The inner quotes are part of the pattern: they make the date formatter copy the words as
    // they stand instead of reading letters such as d or n as date parts.
    case 901: return u"\"New Folder ii\"";
    default: return WideString();
  }
}

// Pads to the two digits used in the planner's column names: 3 becomes "03" and 12 stays "12".
AnsiString TwoDigits(Integer Value) {
  AnsiString text = std::to_string(Value);
  return text.size() < 2 ? "0" + text : text;
}

// The body of a document's companion row, its UTF-16 in the BLOB; its
// size in characters.
void SetDocumentBody(TPlixDBTable& Table, const WideString& Body) {
  // Set before the early return, so a document without a body still has a size of 0 and its BLOB
  // isn't touched.
  Table.SetInteger("DocumentSize", 0);
  if (Body.empty()) return;
  SetBlobText(Table, "DocumentBody", Body);
  // Counts UTF-16 units, not bytes: "abc" gives 3 while the BLOB holds 6 bytes.
  Table.SetInteger("DocumentSize", static_cast<Integer>(Body.size()));
}

}  // namespace

// The number goes in first, then the date parts are formatted. With type 901 and number 3, the
// quoted "New Folder ii" becomes the quoted "New Folder 3", and the formatter drops the quotes.
// Only the first "ii" is replaced; a pattern without one ignores Number.
WideString Tdm::MakeNewFolderName(Integer FolderType, Integer Number) const {
  WideString pattern = NamePattern(Settings, FolderType);
  const std::size_t at = pattern.find(u"ii");
  if (at != WideString::npos) pattern.replace(at, 2, UTF8Decode(std::to_string(Number)));
  // The formatter works on bytes: the pattern goes through UTF-8, whose
  // bytes above 127 are never taken for specifiers.
  const AnsiString format = pattern.empty() ? AnsiString("c") : UTF8Encode(pattern);
  return Trim(UTF8Decode(FormatDateTime(format, Now())));
}

// Writes the Folders row first and then, for some types, a companion row that needs the new id.
// Fonts, colours and divider come from the type's default style. Returns the new id, or -1 when
// Folders is closed, in which case nothing is written.
Integer Tdm::AddFolderRecord(Integer ParentId, Integer FolderType, const WideString& Name, Integer ImageIndex,
                             TDateTime CreationDate, Integer Level, const WideString& DocumentBody, bool Italic) {
  TPlixDBTable& folders = Table("Folders");
  if (!folders.GetActive()) return -1;
  const TDefTreeStyle& style = DefStyleOf(FolderType);
  // Taken once, so the dates in both rows and the planner's year come from the same moment even if
  // midnight passes in between.
  const TDateTime now = Now();
  folders.Append();
  // A placeholder outside the 1..n numbering. RenumberSiblingRows finds it different from the
  // folder's place and overwrites it.
  folders.SetInteger("order", -1000);
  folders.SetInteger("ParentId", ParentId);
  folders.SetInteger("FolderType", FolderType);
  folders.SetWideString("Name", Name);
  folders.SetWideMemo("Notes", WideString());
  // A TDateTime counts days, so a value below 1 holds no usable date and means that the caller
  // gave none.
  folders.SetDateTime("CreationDate", CreationDate >= 1 ? CreationDate : now);
  folders.SetDateTime("ModifiedDate", 0);
  folders.SetInteger("ImageIndex", ImageIndex);
  folders.SetInteger("Level", Level);
  folders.SetBoolean("fldrUseCustomColor", style.fldrUseCustomColor);
  // Italic needs both this flag and the next, whatever the default style says; the other font
  // columns keep the style's values.
  folders.SetBoolean("fldrusecustomfont", Italic || style.fldrusecustomfont);
  folders.SetBoolean("fldrfontitalic", Italic || style.fldrfontitalic);
  folders.SetWideString("fldrfontname", style.fldrfontname);
  folders.SetInteger("fldrfontcolor", style.fldrfontcolor);
  folders.SetInteger("fldrfontsize", style.fldrfontsize);
  folders.SetBoolean("fldrfontbold", style.fldrfontbold);
  folders.SetBoolean("fldrfontunderline", style.fldrfontunderline);
  folders.SetBoolean("fldrfontstrikeout", style.fldrfontstrikeout);
  // The numbered columns hold the rest of the look: the background colour here, then the divider's
  // type, colour and height. They have to stay paired with these style fields, as their names
  // don't tell what they hold.
  folders.SetInteger("flag5", style.fldrBackgroundColor);
  folders.SetInteger("flag2", style.fldrDividerType);
  folders.SetInteger("flag3", style.fldrDividerColor);
  folders.SetInteger("flag4", style.fldrDividerHeight);
  folders.Post();
  // The id exists only once the row is posted, and the companion rows below refer to it.
  const Integer id = static_cast<Integer>(folders.GetLastAutoInc("id"));

  // A closed companion table gives nullptr and its row is skipped, yet the folder itself stays and
  // its id is still returned.
  auto companion = [this](const char* Name) -> TPlixDBTable* {
    TPlixDBTable& table = Table(Name);
    return table.GetActive() ? &table : nullptr;
  };
  // Five document types have a companion row. Each stores the parent in FolderId and the new
  // folder's id in a column of its own, such as NoteId; don't confuse the two when looking a row
  // up.
  switch (FolderType) {
    case 502:
      if (TPlixDBTable* t = companion("PlannerProperties")) {
        t->Append();
        t->SetInteger("FolderId", ParentId);
        t->SetInteger("PlannerId", id);
        t->SetInteger("PlannerBackColor", Settings.defPlanGrid_Color);
        t->SetInteger("EvenMonthColor", Settings.defPlanGrid_EvenMonthColor);
        t->SetInteger("OddMonthColor", Settings.defPlanGrid_OddMonthColor);
        t->SetInteger("MonthBorderColor", Settings.defPlanGrid_MonthBorderColor);
        t->SetInteger("WeekEndColor", Settings.defPlanGrid_WeekEndColor);
        t->SetInteger("WeekEndFontColor", Settings.defPlanGrid_WeekEndFontColor);
        t->SetInteger("HeadingBackColor", Settings.defPlanGrid_HeadingColor);
        t->SetInteger("HeadingFontColor", Settings.defPlanGrid_MonthHeadingColor);
        Word year = 0, month = 0, day = 0;
        // The planner opens on the current year, even when the caller passed a CreationDate from
        // another one.
        DecodeDate(now, year, month, day);
        t->SetInteger("PlannerYear", year);
        t->SetInteger("PlannerView", 6);
        // The columns count from 1 and the array from 0: i = 1 writes et01BackColor, et01FontColor
        // and et01Name from PlannerEventTypes[0]. Raising PlannerEventTypeCount calls for matching
        // columns in the table.
        for (Integer i = 1; i <= PlannerEventTypeCount; ++i) {
          const TPlannerEventType& type = Settings.PlannerEventTypes[i - 1];
          const AnsiString prefix = "et" + TwoDigits(i);
          t->SetInteger(prefix + "BackColor", type.Color);
          t->SetInteger(prefix + "FontColor", type.FontColor);
          t->SetWideString(prefix + "Name", type.Caption);
        }
        t->Post();
      }
      break;
    case 202:
      if (TPlixDBTable* t = companion("NoteProperties")) {
        t->Append();
        t->SetInteger("FolderId", ParentId);
        t->SetInteger("NoteId", id);
        SetDocumentBody(*t, DocumentBody);
        t->Post();
      }
      break;
    case 102:
      if (TPlixDBTable* t = companion("DiaryProperties")) {
        t->Append();
        t->SetInteger("FolderId", ParentId);
        t->SetInteger("DiaryId", id);
        // A date passed in is kept with its time; otherwise the entry gets today at midnight,
        // whereas the folder row's CreationDate keeps the time as well.
        t->SetDateTime("DiaryDate", CreationDate >= 1 ? CreationDate : Trunc(now));
        SetDocumentBody(*t, DocumentBody);
        t->Post();
      }
      break;
    case 402:
      if (TPlixDBTable* t = companion("MindMapProperties")) {
        t->Append();
        t->SetInteger("FolderId", ParentId);
        t->SetInteger("MindMapId", id);
        t->SetInteger("fCanvasBackColor", Settings.DefaultNoteboardBackgroundColor);
        t->SetInteger("fCanvasBackDrawMode", 0);
        t->SetBoolean("fCanvasBackDraw", false);
        t->Post();
      }
      break;
    case 1740:
      if (TPlixDBTable* t = companion("SpreadSheets")) {
        t->Append();
        t->SetInteger("FolderId", ParentId);
        t->SetInteger("SpreadSheetId", id);
        t->Post();
      }
      break;
    default: break;
  }
  return id;
}

// The row and the node of a new folder under ParentNode (nullptr: the
// tree's top level), the node scrolled into view centred. Shared by the
// three ways of adding a folder node.
static TVirtualNode* AddFolderNodeUnder(Tdm& Dm, TBaseVirtualTree* Tree, TVirtualNode* ParentNode, Integer ParentId,
                                        const WideString& Name, const WideString& DocumentBody,
                                        TDateTime CreationDate, Integer FolderType, bool Italic) {
  const WideString name = Name.empty() ? WideString(u"New Folder") : Name;
  const Integer image = Dm.GetFolderTypeImageIndex(FolderType);
  const Integer id = Dm.AddFolderRecord(ParentId, FolderType, name, image, CreationDate, 0, DocumentBody, Italic);
  // Without a row there must be no node, so a closed Folders table ends here before the tree is
  // changed.
  if (id <= 0) return nullptr;
  // A normal new node is about to become the selection. An italic one isn't focused or selected
  // afterwards, so the user's selection is left alone.
  if (!Italic) Tree->ClearSelection();
  // Read before the node is added: with three children present the new one gets order 4. The
  // tree's top level has no parent node to ask, hence the separate count.
  const Cardinal childrenBefore = ParentNode != nullptr ? ParentNode->ChildCount() : Tree->RootNodeCount();
  TVirtualNode* node = nullptr;
  TFolderNodeData& data = AddFolderRecordNode(*Tree, ParentNode, id, name, static_cast<Integer>(childrenBefore) + 1,
                                              FolderType, image, node);
  data.Style = Dm.DefStyleOf(FolderType);
  // Repeats what AddFolderRecord did to the row, so that the node looks the same now as when it is
  // later read from the table.
  if (Italic) {
    data.Style.fldrusecustomfont = true;
    data.Style.fldrfontitalic = true;
  }
  data.CreationDate = CreationDate;
  // Initialised as the tree does with a node it first shows.
  Tree->ReinitNode(node, false);
  Tree->ScrollIntoView(node, true);
  return node;
}

// The focus, selection and expansion of a node just added, its siblings
// renumbered and, with Edit, its name's editing started.
static TVirtualNode* ShowNewFolderNode(Tdm& Dm, TBaseVirtualTree* Tree, TVirtualNode* Node, bool Edit) {
  // Passes a failed addition straight through, so the callers can nest the two calls without a
  // check between them.
  if (Node == nullptr) return nullptr;
  // Edit is held back here and started below, after the renumbering, so that no sibling rows are
  // rewritten while the name's editor is open.
  FocusNewFolderNode(*Tree, Node, false);
  Dm.RenumberFolders(Tree, Node);
  if (Edit) Tree->EditNode(Node, Tree->FocusedColumn());
  return Node;
}

// The parent needs a folder record, since its id becomes the new row's ParentId. Without one the
// result is nullptr and nothing is written; AddSectionFolderNode is the variant that falls back to
// the section's top folder.
TVirtualNode* Tdm::AddFolderNode(TBaseVirtualTree* Tree, TVirtualNode* ParentNode, const WideString& Name,
                                 const WideString& DocumentBody, TDateTime CreationDate, bool Edit,
                                 Integer FolderType) {
  if (Tree == nullptr) return nullptr;
  const TFolderNodeData* parent = Tree->GetNodeRecord<TFolderNodeData>(ParentNode);
  if (parent == nullptr) return nullptr;
  return ShowNewFolderNode(
      *this, Tree,
      AddFolderNodeUnder(*this, Tree, ParentNode, parent->id, Name, DocumentBody, CreationDate, FolderType, false),
      Edit);
}

// Three outcomes: a parent with a record is handed to AddFolderNode; otherwise the section's top
// folder takes the new one; and when that folder has no node, the argument decides between the
// tree's top level and giving up.
TVirtualNode* Tdm::AddSectionFolderNode(TBaseVirtualTree* Tree, TVirtualNode* ParentNode, const WideString& Name,
                                        const WideString& DocumentBody, TDateTime CreationDate, bool Edit,
                                        Integer FolderType) {
  if (Tree == nullptr) return nullptr;
  if (Tree->GetNodeRecord<TFolderNodeData>(ParentNode) != nullptr)
    return AddFolderNode(Tree, ParentNode, Name, DocumentBody, CreationDate, Edit, FolderType);
  // No parent, or the invisible root: the section's top folder.
  const Integer topType = GetTopFolderType(FolderType);
  // A type of no section has no top folder to fall back to.
  if (topType == -1) return nullptr;
  const Integer topId = GetTopFolderId(topType);
  TVirtualNode* topNode = FindNodeById(Tree, topId);
  TVirtualNode* under = topNode;
  if (ParentNode != nullptr && topNode == nullptr) {
    // The invisible root given and the top folder's node not made: the new
    // node goes to the tree's top level.
    under = nullptr;
  } else if (topNode == nullptr) {
    // No parent was given and the tree doesn't show the top folder, so there is no place for the
    // node and no row is written either.
    return nullptr;
  }
  // The row's parent is the top folder even when the node goes to the tree's top level, so table
  // and tree may differ in depth here.
  return ShowNewFolderNode(
      *this, Tree, AddFolderNodeUnder(*this, Tree, under, topId, Name, DocumentBody, CreationDate, FolderType, false),
      Edit);
}

// The quiet variant: it adds row and node but doesn't focus, expand, edit or renumber. The row
// therefore keeps its order of -1000 until a later RenumberFolders covers these siblings, while
// the node already carries its place.
TVirtualNode* Tdm::AddFolderNodeItalic(TBaseVirtualTree* Tree, TVirtualNode* ParentNode, const WideString& Name,
                                       const WideString& DocumentBody, TDateTime CreationDate, Integer FolderType) {
  if (Tree == nullptr) return nullptr;
  const TFolderNodeData* parent = Tree->GetNodeRecord<TFolderNodeData>(ParentNode);
  if (parent == nullptr) return nullptr;
  return AddFolderNodeUnder(*this, Tree, ParentNode, parent->id, Name, DocumentBody, CreationDate, FolderType, true);
}

TFolderNodeData& AddFolderRecordNode(TBaseVirtualTree& Tree, TVirtualNode* ParentNode, Integer Id,
                                     const WideString& Name, Integer Order, Integer FolderType, Integer ImageIndex,
                                     TVirtualNode*& Node) {
  Node = Tree.AddChild(ParentNode);
  auto data = std::make_unique<TFolderNodeData>();
  data->id = Id;
  data->Name = Name;
  data->order = Order;
  data->FolderType = FolderType;
  data->ImageIndex = ImageIndex;
  // Taken before the pointer is moved: ownership passes to the tree but the record stays at its
  // address, so the returned reference holds as long as the node keeps this record.
  TFolderNodeData& record = *data;
  Tree.SetNodeRecord(Node, std::move(data));
  return record;
}

// Works on the tree alone and writes no rows. Editing comes last because it uses the focused
// column and the node that has just been focused.
void FocusNewFolderNode(TBaseVirtualTree& Tree, TVirtualNode* Node, bool Edit) {
  Tree.SetFocusedNode(Node);
  Tree.SetSelected(Node, true);
  Tree.SetExpanded(Node, true);
  if (Edit) Tree.EditNode(Node, Tree.FocusedColumn());
}

// The row must already be in edit or append mode, and the caller posts it. If no stream can be
// had, nothing is written.
void SetBlobText(TPlixDBTable& Rows, const AnsiString& Name, const WideString& Text) {
  std::string bytes;
  // Splitting each unit by hand fixes the byte order whatever the machine's own: U+00E9 becomes
  // the bytes E9 00. Characters beyond U+FFFF pass as their two surrogates.
  for (const char16_t unit : Text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  if (std::unique_ptr<TStream> stream = Rows.CreateBlobStream(Name, TPlixDBTable::bsWrite)) {
    if (!bytes.empty()) stream->WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    // A server table takes the value from the stream; the engine's stores
    // it when the stream is freed.
    Rows.LoadBlobFromStream(Name, stream.get());
  }
}

WideString GetBlobText(TPlixDBTable& Rows, const AnsiString& Name) {
  std::unique_ptr<TStream> stream = Rows.CreateBlobStream(Name, TPlixDBTable::bsRead);
  // Fewer than two bytes can't hold one unit, so a missing, empty or one-byte value reads as empty
  // text.
  if (!stream || stream->GetSize() < 2) return WideString();
  std::string bytes(static_cast<std::size_t>(stream->GetSize()), '\0');
  stream->SetPosition(0);
  stream->ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  WideString text;
  // Stopping at i + 1 drops an odd last byte: five bytes give two units. The casts to Byte matter
  // because char may be signed, and a byte such as E9 would otherwise spread its sign bit over the
  // high half.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<Byte>(bytes[i]) | (static_cast<Byte>(bytes[i + 1]) << 8));
  return text;
}

// The column's type is asked at run time, which lets the same code serve both tables.
WideString GetNotesText(TPlixDBTable& Rows) {
  return Rows.GetFieldDataType("Notes") == ftWideMemo ? Rows.GetWideMemo("Notes") : GetBlobText(Rows, "Notes");
}

// Sets the field only; Edit or Append before and Post after are the caller's.
void SetNotesText(TPlixDBTable& Rows, const WideString& Text) {
  if (Rows.GetFieldDataType("Notes") == ftWideMemo)
    Rows.SetWideMemo("Notes", Text);
  else
    SetBlobText(Rows, "Notes", Text);
}

// Numbers the siblings in their present tree order, so a moved or new node has to be in its final
// place first. With stored orders 1, 2 and -1000 only the third row is written, as 3. The search
// leaves Rows on another row than before.
void RenumberSiblingRows(TPlixDBTable& Rows, TBaseVirtualTree* Tree, TVirtualNode* Node) {
  // A node without a parent has no siblings to number; top-level nodes do have one, the tree's
  // invisible root.
  if (Tree == nullptr || Node == nullptr || Node->Parent() == nullptr) return;
  const TVirtualNode* parent = Node->Parent();
  Integer number = 0;
  for (Cardinal i = 0; i < parent->ChildCount(); ++i) {
    TFolderNodeData* data = Tree->GetNodeRecord<TFolderNodeData>(parent->Child(i));
    // Nodes without a record use up no number, so the numbering stays free of gaps.
    if (data == nullptr) continue;
    data->order = ++number;
    // Rows already in their place are not written again: a node added at
    // the end of a long list would otherwise rewrite every sibling.
    if (Rows.GetActive() && Rows.Locate("id", Variant(data->id), {}) && Rows.GetInteger("order") != number) {
      Rows.Edit();
      Rows.SetInteger("order", number);
      Rows.Post();
    }
  }
}

// A result of 0 also stands for a top-level folder, so it doesn't prove that the row is missing.
Integer ParentIdOfRow(TPlixDBTable& Rows, Integer Id) {
  if (!Rows.GetActive() || !Rows.Locate("id", Variant(Id), {})) return 0;
  return Rows.GetInteger("ParentId");
}

// Row 9 with parent 4, whose own parent is 0, goes 9, 4, 0 and gives 2. The check up front is
// needed because the loop would count a missing row as 1. An ancestor whose row is missing ends
// the climb, as ParentIdOfRow gives 0 for it.
Integer DepthOfRow(TPlixDBTable& Rows, Integer Id) {
  if (!Rows.GetActive() || !Rows.Locate("id", Variant(Id), {})) return 0;
  Integer depth = 0;
  for (Integer current = Id; current > 0 && depth < 100; ++depth) current = ParentIdOfRow(Rows, current);
  return depth;
}

// Binds the shared routine to Folders; the phrase folders use the same one with their own table.
void Tdm::RenumberFolders(TBaseVirtualTree* Tree, TVirtualNode* Node) {
  RenumberSiblingRows(Table("Folders"), Tree, Node);
}

Integer Tdm::GetFolderParentId(Integer Id) { return ParentIdOfRow(Table("Folders"), Id); }

// Climbing moves the current row of Folders up the chain, so a caller in the middle of work on a
// row has to locate it again.
Integer Tdm::GetFolderDepth(Integer Id) { return DepthOfRow(Table("Folders"), Id); }
