/*
 * Maps folder type codes to their section, image, caption and default style, and carries out small
 * operations on folder records and on the items filed in a folder. The maps are constant tables
 * searched from the front, each with its own fallback for a code it lacks. The record operations
 * share the Folders table: they locate a row by id, which moves that table's current row, and then
 * read or edit it. Counting and deleting items go through queries of their own, whose SQL text is
 * built in one place from a table name checked against the schema.
 */
#include "datamodule/FolderTypes.h"

#include <initializer_list>
#include <iterator>

#include "datamodule/DatabaseSchema.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"

namespace {

// One section: its top type and the codes that belong to it. The top type is listed among its own
// codes, so looking up 200 gives 200 without a special case.
struct TTopTypes {
  Integer Top;
  std::initializer_list<Integer> Types;
};

// clang-format off
const TTopTypes TopTypes[] = {
    {100, {100, 101, 102, 5930}},
    {200, {200, 201, 202, 5900}},
    {300, {300, 301, 302, 5300}},
    {400, {400, 401, 402, 403, 5910}},
    {500, {500, 501, 502, 503, 5920}},
    {600, {600, 601, 602, 5600}},
    {700, {700, 701, 702}},
    {800, {800, 801, 802, 5800}},
    {900, {900, 901, 902}},
    {1000, {1000, 1001}},
    {1100, {1100, 1101, 1102, 5100}},
    {1200, {1200, 1201, 5200}},
    {1300, {1300, 1301, 1310, 1320, 1330, 1340, 1350, 1360, 1370, 1801, 1810, 1820, 1840, 1850, 1860, 1870,
            1880, 1901, 1910}},
    {1500, {1500, 1501, 1502, 5500}},
    {1700, {1700, 1730, 1740, 1760, 1765, 1766, 1770, 1775, 1776, 1780, 1785, 1786, 1790, 5700}},
};

// Pairs a type code with a position in the folder image list, so reordering that list means
// changing the numbers here.
struct TTypeImage {
  Integer Type;
  Integer Image;
};

// Several codes may share an image, as the deleted items codes share 31 with 1350. The highest
// image used is 60, which leaves 61 free for CustomFolderIconImageIndex, the mark of a folder with
// its own icon.
const TTypeImage TypeImages[] = {
    {101, 0},   {102, 1},   {601, 2},   {402, 3},   {401, 4},   {202, 5},   {201, 6},   {502, 7},
    {501, 8},   {301, 9},   {800, 10},  {801, 10},  {802, 10},  {600, 11},  {100, 13},  {400, 14},
    {200, 15},  {500, 16},  {300, 17},  {901, 18},  {900, 19},  {902, 19},  {1001, 20}, {1000, 21},
    {1100, 22}, {1101, 23}, {1200, 24}, {1201, 25}, {1300, 26}, {1400, 26}, {1301, 27}, {1310, 28},
    {1330, 29}, {1340, 30}, {1350, 31}, {5100, 31}, {5200, 31}, {5300, 31}, {5500, 31}, {5600, 31},
    {5700, 31}, {5800, 31}, {5900, 31}, {5910, 31}, {5920, 31}, {5930, 31}, {1360, 33}, {1320, 34},
    {1500, 40}, {1501, 41}, {1700, 42}, {1740, 43}, {1730, 44}, {1801, 45}, {1810, 46}, {1840, 47},
    {1820, 48}, {1850, 49}, {1860, 50}, {1870, 51}, {1901, 52}, {1370, 53}, {1760, 54}, {1770, 55},
    {1780, 56}, {1790, 57}, {1765, 58}, {1775, 59}, {1785, 60},
};

// Both forms are written out because the plural can't be derived: 202 is "Note" but "Note
// Documents".
struct TTypeCaption {
  Integer Type;
  const char16_t* Singular;
  const char16_t* Plural;
};

// The order of the rows doesn't matter as long as a code appears once; with two rows for a code,
// the first would win.
const TTypeCaption TypeCaptions[] = {
    {100, u"Journals", u"Journals"},
    {101, u"Journals Folder", u"Journals Folders"},
    {102, u"Journal Entry", u"Journal Entries"},
    {200, u"Notes", u"Notes"},
    {201, u"NoteBook", u"NoteBooks"},
    {202, u"Note", u"Note Documents"},
    {300, u"Tasks", u"Tasks"},
    {301, u"Tasks Folder", u"Tasks Folders"},
    {302, u"Task", u"Tasks Records"},
    {400, u"Noteboard", u"Noteboard"},
    {401, u"Noteboard Folder", u"Noteboard Folders"},
    {402, u"Noteboard Document", u"Noteboard Documents"},
    {500, u"Planners", u"Planners"},
    {501, u"Planner Folder", u"Planner Folders"},
    {502, u"Planner Document", u"Planner Documents"},
    {600, u"Contacts", u"Contacts"},
    {601, u"Contacts Folder", u"Contacts Folders"},
    {800, u"Events", u"Events"},
    {801, u"Event Folder", u"Event Folders"},
    {802, u"Event Record", u"Event Records"},
    {900, u"Phrases", u"Phrases"},
    {901, u"Phrases Folder", u"Phrases Folders"},
    {902, u"Phrase Document", u"Phrase Documents"},
    {1100, u"Bookmarks", u"Bookmarks"},
    {1101, u"Bookmarks Folder", u"Bookmarks Folders"},
    {1200, u"Passwords", u"Passwords"},
    {1201, u"Passwords Folder", u"Passwords Folders"},
    {1300, u"Messages", u"Messages"},
    {1301, u"Messages Folder", u"Message Folders"},
    {1310, u"Messages Received", u"Messages Received"},
    {1320, u"Message Drafts", u"Message Drafts"},
    {1330, u"Messages To Be Sent", u"Messages To Be Sent"},
    {1340, u"Messages Sent", u"Messages Sent"},
    {1350, u"Messages Deleted", u"Message Deletions"},
    {1360, u"Junk Messages", u"Junk Messages"},
    {1370, u"DSM Message", u"DSM Messages"},
    {1400, u"Message", u"Messages"},
    {1500, u"Resources", u"Resources"},
    {1501, u"Resources Folder", u"Resources Folders"},
    {1700, u"Finance", u"Finance"},
    {1730, u"Finance Folder", u"Finance Folders"},
    {1790, u"Finance Folder", u"Finance Folders"},
    {1740, u"Finance Spreadsheet", u"Finance Spreadsheets"},
    {5100, u"Deleted Items", u"Deleted Items"},
    {5200, u"Deleted Items", u"Deleted Items"},
    {5300, u"Deleted Items", u"Deleted Items"},
    {5500, u"Deleted Items", u"Deleted Items"},
    {5600, u"Deleted Items", u"Deleted Items"},
    {5700, u"Deleted Items", u"Deleted Items"},
    {5800, u"Deleted Items", u"Deleted Items"},
    {5900, u"Deleted Items", u"Deleted Items"},
    {5910, u"Deleted Items", u"Deleted Items"},
    {5920, u"Deleted Items", u"Deleted Items"},
    {5930, u"Deleted Items", u"Deleted Items"},
};

// The folder types with a default tree style of their own, in style index
// order from 1.
const Integer StyledTypes[] = {
    100,  101,  102,  200,  201,  202,  300,  301,  302,  400,  401,  402,  403,  500,  501,  502,
    503,  600,  601,  602,  700,  701,  702,  800,  801,  802,  900,  901,  902,  1000, 1001, 1100,
    1101, 1102, 1500, 1501, 1502, 1700, 1730, 1740, 1200, 1201, 1300, 1301, 1310, 1320, 1330, 1340,
    1350, 1360, 1801, 1810, 1820, 1840, 1850, 1860, 1870, 1880, 1901, 1910, 1370, 1760, 1765, 1766,
    1770, 1775, 1776, 1780, 1785, 1786, 1790,
};
// clang-format on

static_assert(std::size(StyledTypes) == 71, "one style per index from 1 to 71");

}  // namespace

// A linear search through the groups. For 1765 it passes the earlier groups, finds the code in the
// last one and returns 1700. A code must stand in one group only, since the first hit decides.
Integer TopFolderTypeOf(Integer FolderType) {
  // No type at all is kept apart from an unknown code, which ends in -1 below.
  if (FolderType == 0) return 0;
  for (const TTopTypes& group : TopTypes)
    for (Integer type : group.Types)
      if (type == FolderType) return group.Top;
  // Callers have to test for this before using the result as a top type, as AddSectionFolderNode
  // does.
  return -1;
}

// Types that have a section may still lack an image: 403 gives -1 here although TopFolderTypeOf
// gives 400 for it.
Integer FolderTypeImageIndexOf(Integer FolderType) {
  for (const TTypeImage& entry : TypeImages)
    if (entry.Type == FolderType) return entry.Image;
  return -1;
}

// The table's text is copied into the returned string, so the caller owns what it gets.
WideString FolderTypeCaptionOf(Integer FolderType, bool Plural) {
  for (const TTypeCaption& entry : TypeCaptions)
    if (entry.Type == FolderType) return Plural ? entry.Plural : entry.Singular;
  // The generic word keeps a caption from being blank for a code without a row, such as 403 or
  // 1760.
  return Plural ? u"Items" : u"Item";
}

// The index is the position in StyledTypes plus one: 100 gives 1, 201 stands fifth and gives 5,
// 1790 gives 71. Inserting or moving a code therefore shifts the styles of the codes after it,
// which the assertion on the count can't detect when codes merely change places.
Integer DefTreeStyleIndexOf(Integer FolderType) {
  for (size_t i = 0; i < std::size(StyledTypes); ++i)
    if (StyledTypes[i] == FolderType) return static_cast<Integer>(i) + 1;
  return 0;
}

// ---- the data module's operations -----------------------------------------

namespace {

// The schema's spelling of a table name; raises for any other name, since
// the name goes into SQL text.
AnsiString SchemaTableName(const AnsiString& TableName) {
  // The name returned is the schema's own, not the caller's text, so the caller's spelling never
  // enters the statement.
  if (const TSchemaTable* table = FindSchemaTable(TableName)) return table->Name;
  throw Exception("'" + TableName + "' is no table of the database");
}

// "<Verb> FROM <table> WHERE <folder column> = <id>": Contacts files its
// rows by Folder, every other table by FolderId.
WideString FolderItemsStatement(const char* Verb, const AnsiString& TableName, Integer FolderId) {
  // The name is checked first, so an unknown table raises before any SQL is put together. For
  // Contacts, folder 7 and the verb DELETE the result is "DELETE FROM Contacts WHERE Folder = 7";
  // for another table the column is FolderId.
  const AnsiString table = SchemaTableName(TableName);
  const char* column = AnsiCompareText(table, "Contacts") == 0 ? "Folder" : "FolderId";
  return UTF8Decode(AnsiString(Verb) + " FROM " + table + " WHERE " + column + " = " + std::to_string(FolderId));
}

}  // namespace

// Index 0 is a real slot, the style of types without their own, so the array must hold 72 entries,
// 0 to 71. The result refers into Settings and isn't a copy.
const TDefTreeStyle& Tdm::DefStyleOf(Integer FolderType) const {
  return Settings.DefTreeStyles[DefTreeStyleIndexOf(FolderType)];
}

AnsiString Tdm::GetDefStyleFontName(Integer FolderType) const {
  return WideToAnsi(DefStyleOf(FolderType).fldrfontname);
}

// An empty result can mean a closed table, a missing row or a folder with an empty name.
WideString Tdm::GetFolderName(Integer FolderId) {
  TPlixDBTable& folders = Table("Folders");
  if (!folders.GetActive() || !folders.Locate("id", Variant(FolderId), {})) return WideString();
  return folders.GetWideString("Name");
}

// Changes the ParentId column alone. The order among the new siblings and the nodes in a tree stay
// as they were, so a caller that shows the folder has to update those itself.
bool Tdm::SetFolderParent(Integer FolderId, Integer ParentId) {
  TPlixDBTable& folders = Table("Folders");
  if (!folders.GetActive() || !folders.Locate("id", Variant(FolderId), {})) return false;
  folders.Edit();
  folders.SetInteger("ParentId", ParentId);
  folders.Post();
  return true;
}

// One hit is enough, so no children are counted. On a hit the current row of Folders is the child
// found, not the folder asked about.
bool Tdm::FolderHasChildren(Integer FolderId) {
  TPlixDBTable& folders = Table("Folders");
  return folders.GetActive() && folders.Locate("ParentId", Variant(FolderId), {});
}

void Tdm::SetFolderItemCount(Integer FolderId, Integer Count) { StoreFolderItemCount(FolderId, Count, false); }

void Tdm::AddFolderItemCount(Integer FolderId, Integer Change) { StoreFolderItemCount(FolderId, Change, true); }

// Serves both public forms: with Add, a stored 12 and a Value of -1 become 11; without it, the
// count becomes Value itself. A closed table, a missing row or running mail reception leaves the
// stored count untouched.
void Tdm::StoreFolderItemCount(Integer FolderId, Integer Value, bool Add) {
  TPlixDBTable& folders = Table("Folders");
  // The mail threads write folder rows while they store messages.
  if (!folders.GetActive() || MailReceiving) return;
  if (!folders.Locate("id", Variant(FolderId), {})) return;
  // The old count comes from the row just located, so this has to follow the Locate.
  const Integer count = Add ? folders.GetInteger("NumOfItems") + Value : Value;
  StartTransaction();
  try {
    folders.Edit();
    folders.SetInteger("NumOfItems", count);
    folders.Post();
    CommitTransaction();
  } catch (...) {
    // A count is a cache of the folder's contents: a failed update must not
    // stop the write that asked for it.
    try {
      // The rollback may raise as well, and that is swallowed for the same reason as the failure
      // that led to it.
      RollbackTransaction();
    } catch (...) {
    }
  }
}

// Steps through the result and counts rows, fetching only the id column. The query is separate
// from the shared tables, so their current rows stay put. A folder without items gives 0.
Integer Tdm::CountFolderItems(const AnsiString& TableName, Integer FolderId) {
  TPlixDBQuery query(FVxOrg.get());
  query.SetDatabaseName(FVxOrg->DatabaseName());
  query.GetSQL().SetText(FolderItemsStatement("SELECT id", TableName, FolderId));
  query.Open();
  Integer count = 0;
  for (query.First(); !query.GetEof(); query.Next()) ++count;
  return count;
}

// The result is true however many rows went, even none; an unknown table name raises instead.
// NumOfItems of the folder isn't changed here.
bool Tdm::DeleteFolderItems(const AnsiString& TableName, Integer FolderId) {
  TPlixDBQuery query(FVxOrg.get());
  query.SetDatabaseName(FVxOrg->DatabaseName());
  query.GetSQL().SetText(FolderItemsStatement("DELETE", TableName, FolderId));
  query.ExecSQL();
  return true;
}
