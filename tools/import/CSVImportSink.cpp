/*
 * Turns the rows of a delimited file into records of one main-database table. ImportCSVRecords has
 * the reader feed the header and then the rows to the sink; Row passes each one to AppendContact
 * or AppendRecord, and both find a column's field through MappedField and convert its text through
 * SetByType. The ids gathered in FIds then drive the folder count and the indexing.
 * AddToFolderCount belongs after the last row and inside the transaction, IndexAdded after it.
 */
#include "tools/import/CSVImportSink.h"

#include <algorithm>
#include <cctype>

#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Variant.h"
#include "platform/win/Guids.h"

namespace {

// The system colours of a new task (window, window text), stored as the
// signed 32-bit colour values the task and calendar code read back.
constexpr Integer TaskBackColor = static_cast<Integer>(0xFF000005u);
constexpr Integer TaskFontColor = static_cast<Integer>(0xFF000008u);

// The groups of the contacts import: the field names that collect into a
// list, the list's field and its primary value's field.
struct TContactGroup {
  // A group with one name holds nullptr in the second slot, which ContactGroupOf skips before
  // comparing.
  const char* Names[2];
  const char* ListField;
  const char* PrimaryField;
};
// AppendContact uses a group's position here as the index into its own arrays, which are sized
// from this table.
constexpr TContactGroup ContactGroups[] = {
    {{"PrimaryTelephoneNumber", "TelephoneNumbers"}, "TelephoneNumbers", "PrimaryTelephoneNumber"},
    {{"PrimaryEmailAddress", "EmailAddresses"}, "EmailAddresses", "PrimaryEmailAddress"},
    {{"PrimaryURL", "URLs"}, "URLs", "PrimaryURL"},
    {{"ExtraFields", nullptr}, "ExtraFields", nullptr},
};

// The result points into ContactGroups itself, so that the caller can get the group's index by
// subtraction; nullptr means an ordinary field.
const TContactGroup* ContactGroupOf(const AnsiString& FieldName) {
  for (const TContactGroup& group : ContactGroups)
    for (const char* name : group.Names)
      if (name != nullptr && AnsiSameText(FieldName, name)) return &group;
  return nullptr;
}

// Digits at S[At..At+Count), read into Value.
bool IsoNumber(const AnsiString& S, std::size_t At, std::size_t Count, Word& Value) {
  // The length is tested first, so callers may ask for digits beyond the end of a short text and
  // simply get false.
  if (At + Count > S.size()) return false;
  Value = 0;
  for (std::size_t i = At; i < At + Count; ++i) {
    // The cast matters for UTF-8 bytes above 127: std::isdigit is undefined for negative values.
    if (!std::isdigit(static_cast<unsigned char>(S[i]))) return false;
    Value = static_cast<Word>(Value * 10 + (S[i] - '0'));
  }
  return true;
}

// Accepts exactly three lengths: 10 (date), 16 (with hours and minutes) and 19 (with seconds).
// "2024-01-05T10:00" passes with second 0; a trailing "Z" or fraction fails. Value is written only
// on success.
bool IsoDateTime(const AnsiString& S, TDateTime& Value) {
  Word year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The size test must stay ahead of S[4] and S[7], which it makes valid to read.
  if (!IsoNumber(S, 0, 4, year) || S.size() < 10 || S[4] != '-' || !IsoNumber(S, 5, 2, month) || S[7] != '-' ||
      !IsoNumber(S, 8, 2, day))
    return false;
  TDateTime date = 0;
  if (!TryEncodeDate(year, month, day, date)) return false;
  if (S.size() == 10) return Value = date, true;
  if ((S[10] != ' ' && S[10] != 'T') || !IsoNumber(S, 11, 2, hour) || S.size() < 16 || S[13] != ':' ||
      !IsoNumber(S, 14, 2, minute))
    return false;
  std::size_t end = 16;
  if (S.size() > 16) {
    if (S[16] != ':' || !IsoNumber(S, 17, 2, second)) return false;
    end = 19;
  }
  // With seconds present end is 19, so a text of 20 characters or more is refused here.
  if (end != S.size()) return false;
  TDateTime time = 0;
  if (!TryEncodeTime(hour, minute, second, 0, time)) return false;
  Value = date + time;
  return true;
}

// Lets the set-up code serve tables that lack the field. Set runs at once, so its captures by
// reference stay valid.
void SetIfPresent(TPlixDBTable& Table, const char* Field, const std::function<void()>& Set) {
  if (Table.FieldExists(Field)) Set();
}

}  // namespace

bool CSVTextToInteger(const WideString& Text, Integer& Value) { return TryStrToInt(UTF8Encode(Trim(Text)), Value); }

bool CSVTextToFloat(const WideString& Text, Double& Value) {
  Extended value = 0;
  if (!TryStrToFloat(UTF8Encode(Trim(Text)), value, FormatSettings)) return false;
  Value = static_cast<Double>(value);
  return true;
}

// ISO is tried first, so "2024-01-05" reads the same under any date settings; only what it refuses
// goes to the settings-based parser.
bool CSVTextToDateTime(const WideString& Text, TDateTime& Value) {
  const AnsiString text = UTF8Encode(Trim(Text));
  return IsoDateTime(text, Value) || TryStrToDateTime(text, Value);
}

bool IsCSVImportTable(const AnsiString& TableName) {
  for (const char* name : {"Bookmarks", "FinanceTrans", "Resources", "TaskEvents", "Vault", "DayViewEvents", "Contacts"})
    if (AnsiSameText(TableName, name)) return true;
  return false;
}

// For a table outside the list FTable stays null, which Row and IndexAdded test. Target is kept by
// reference and must outlive the sink.
TCSVImportSink::TCSVImportSink(Tdm& Dm, const TCSVImportTarget& Target) : FDm(Dm), FTarget(Target) {
  if (IsCSVImportTable(Target.TableName)) FTable = &Dm.Table(Target.TableName);
  FContacts = AnsiSameText(Target.TableName, "Contacts");
}

void TCSVImportSink::Header(const std::vector<WideString>& Fields, Integer) { FHeader = Fields; }

void TCSVImportSink::Row(const std::vector<WideString>& Cells) {
  if (FTable == nullptr) return;
  if (FContacts)
    AppendContact(Cells);
  else
    AppendRecord(Cells);
  // Read after the append method has posted, and once per row, so Count equals the number of rows
  // written.
  FIds.push_back(static_cast<Integer>(FTable->GetLastAutoInc("id")));
}

// Tags count from 1: tag 3 gives Fields[2]. The pointer refers to the target's own Fields, which
// must not change while it is in use.
const AnsiString* TCSVImportSink::MappedField(std::size_t Column) const {
  if (Column >= FTarget.ColumnTags.size()) return nullptr;
  const Integer tag = FTarget.ColumnTags[Column];
  if (tag < 1 || tag > static_cast<Integer>(FTarget.Fields.size())) return nullptr;
  const AnsiString& name = FTarget.Fields[static_cast<std::size_t>(tag - 1)].FieldName;
  // Contacts skip the field test because AppendContact looks for a group name first and tests
  // ordinary fields itself.
  if (!FContacts && !FTable->FieldExists(name)) return nullptr;
  return &name;
}

// The field's type decides the conversion. A number or date that cannot be read is stored as 0 and
// does not stop the import; types not listed are left unset.
void TCSVImportSink::SetByType(const AnsiString& Field, const WideString& Text, bool ContactRules) {
  TPlixDBTable& t = *FTable;
  switch (t.GetFieldDataType(Field)) {
    case ftString:
    case ftMemo:
    case ftBlob:
    case ftWideString:
    case ftFixedChar:
    case ftFixedWideChar:
      t.SetWideString(Field, Text);
      break;
    case ftWideMemo:
      // For contacts, cells mapped to wide memo fields are passed over, as are those for float and
      // currency fields below.
      if (ContactRules) break;
      t.SetWideMemo(Field, Text);
      break;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint: {
      Integer value = 0;
      t.SetInteger(Field, CSVTextToInteger(Text, value) ? value : 0);
      break;
    }
    case ftFloat:
    case ftCurrency: {
      if (ContactRules) break;
      Double value = 0;
      t.SetFloat(Field, CSVTextToFloat(Text, value) ? value : 0);
      break;
    }
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: {
      TDateTime value = 0;
      t.SetDateTime(Field, CSVTextToDateTime(Text, value) ? value : 0);
      break;
    }
    default:
      break;
  }
}

// Defaults go in first and mapped cells after them, so a cell wins over its default. This holds
// for empty cells too: an empty cell mapped to an integer field writes 0.
void TCSVImportSink::AppendRecord(const std::vector<WideString>& Cells) {
  TPlixDBTable& t = *FTable;
  const TDateTime now = Now();
  const AnsiString& name = FTarget.TableName;
  t.Append();
  SetIfPresent(t, "FolderId", [&] { t.SetInteger("FolderId", FTarget.FolderId); });
  if (AnsiSameText(name, "TaskEvents")) {
    t.SetInteger("PercentComplete", 0);
    t.SetWideString("Status", u"Not Started");
    t.SetInteger("BackColor", TaskBackColor);
    t.SetInteger("FontColor", TaskFontColor);
    t.SetWideString("FontStyle", WideString());
    t.SetInteger("FontSize", 8);
    t.SetWideString("Priority", u"Normal");
    t.SetWideString("EventTypeName", u"Normal");
    t.SetBoolean("Done", false);
    t.SetWideString("CreatedBy", WideString());
    t.SetWideString("OwnedBy", WideString());
    for (const char* zero : {"GenericType", "GenericCategory"}) t.SetInteger(zero, 0);
    for (const char* zero : {"CompletedDate", "StartDate", "DueDate"}) t.SetDateTime(zero, 0);
    t.SetDateTime("CreatedOn", now);
  } else if (AnsiSameText(name, "DayViewEvents")) {
    t.SetDateTime("CreatedOn", now);
    t.SetWideString("ResourceID", FTarget.ResourceId);
    // Replaces the target's folder set above: calendar events are stored under folder 0.
    SetIfPresent(t, "FolderId", [&] { t.SetInteger("FolderId", 0); });
    for (const char* zero : {"EventKind", "GenericType", "GenericCategory", "EventType", "State"}) t.SetInteger(zero, 0);
    for (const char* empty : {"Subject", "Notes", "Location"}) t.SetWideString(empty, WideString());
    for (const char* zero : {"StartDate", "EndDate"}) t.SetDateTime(zero, 0);
    t.SetInteger("RecurrenceIdNum", -1);
    t.SetInteger("Options", 2);
    t.SetInteger("ParentID", -2);
  } else {
    // Reached by Bookmarks, FinanceTrans, Resources and Vault. CreationDate is set without a field
    // test, so a table added to the list needs that field or a branch of its own.
    t.SetDateTime("CreationDate", now);
    if (AnsiSameText(name, "FinanceTrans")) t.SetInteger("TransType", 0);
    if (AnsiSameText(name, "Vault")) t.SetInteger("ItemType", 0);
  }
  for (std::size_t column = 0; column < Cells.size(); ++column)
    if (const AnsiString* field = MappedField(column)) SetByType(*field, Cells[column], false);
  t.Post();
}

// Columns of a contact group are collected while the cells are read and written once at the end;
// other columns go straight into their fields.
void TCSVImportSink::AppendContact(const std::vector<WideString>& Cells) {
  TPlixDBTable& t = *FTable;
  t.Append();
  t.SetInteger("Folder", FTarget.FolderId);
  t.SetDateTime("CreationTime", Now());
  t.SetWideString("EntryID", AnsiToWide(CreateGUIDText()));
  WideString lists[std::size(ContactGroups)];
  WideString primaries[std::size(ContactGroups)];
  for (std::size_t column = 0; column < Cells.size(); ++column) {
    const AnsiString* field = MappedField(column);
    if (field == nullptr) continue;
    const WideString& cell = Cells[column];
    if (const TContactGroup* group = ContactGroupOf(*field)) {
      if (cell.empty()) continue;
      const std::size_t g = static_cast<std::size_t>(group - ContactGroups);
      // A row may have more cells than the header has fields; such a cell gets an empty label.
      const WideString header = column < FHeader.size() ? FHeader[column] : WideString();
      // Headers "Home" and "Work" with cells "1" and "2", both mapped to TelephoneNumbers, give
      // the lines "Home", tab, "1" and "Work", tab, "2"; the primary number becomes "1".
      lists[g] += header + u"\t" + cell + u"\r\n";
      // The first non-empty cell in column order becomes the primary value, whichever of the
      // group's names its column is mapped to.
      if (group->PrimaryField != nullptr && primaries[g].empty()) primaries[g] = cell;
    } else if (t.FieldExists(*field)) {
      SetByType(*field, cell, true);
    }
  }
  const WideString last = Trim(t.GetWideString("LastName"));
  const WideString first = t.GetWideString("FirstName");
  // Last name "Doe" and first name "Jane" give FileAs "Doe Jane" and FullName "Jane Doe"; trimming
  // drops the joining space when one is missing.
  WideString fileAs = Trim(last + u" " + first);
  if (fileAs.empty()) fileAs = Trim(t.GetWideString("CompanyName"));
  // Set after the cells, so a column mapped to FileAs or FullName is overwritten.
  t.SetWideString("FileAs", fileAs);
  t.SetWideString("FullName", Trim(first + u" " + t.GetWideString("LastName")));
  for (std::size_t g = 0; g < std::size(ContactGroups); ++g) {
    t.SetWideString(ContactGroups[g].ListField, lists[g]);
    if (ContactGroups[g].PrimaryField != nullptr) t.SetWideString(ContactGroups[g].PrimaryField, primaries[g]);
  }
  t.Post();
}

// Adds the whole Count on every call, so it must run once per import.
void TCSVImportSink::AddToFolderCount() {
  if (FIds.empty()) return;
  // Written here rather than through the data module's count update, which
  // runs a transaction of its own and lets a failure pass: the count is part
  // of the import and lands with it or not at all.
  TPlixDBTable& folders = FDm.Table("Folders");
  // With the table closed or the folder not found, the count is left alone and the import still
  // goes through.
  if (!folders.GetActive() || !folders.Locate("id", Variant(FTarget.FolderId), {})) return;
  folders.Edit();
  folders.SetInteger("NumOfItems", folders.GetInteger("NumOfItems") + Count());
  folders.Post();
}

void TCSVImportSink::IndexAdded() {
  if (FTable == nullptr || FIds.empty()) return;
  const AnsiString& table = FTable->GetTableName();
  // The stamp comes before the index test, so it is also set when no postings are made.
  if (FDm.Hooks.MarkTableChanged) FDm.Hooks.MarkTableChanged(table, Now());
  if (AnsiSameText(table, "Vault") || FDm.Settings.IndexBuildMode != 1 || !FDm.Hooks.IndexRecordText) return;
  for (const Integer id : FIds)
    if (id > 0) FDm.Hooks.IndexRecordText(table, id, false);
}

Integer ImportCSVRecords(Tdm& Dm, const TCSVImportTarget& Target, const WideString& Delimiter,
                         const AnsiString& FileName, const std::function<void(Int64, Int64)>& OnProgress) {
  // An unknown table returns before the file is opened, so a bad file name goes unnoticed in that
  // case.
  if (!IsCSVImportTable(Target.TableName)) return 0;
  TCSVImportSink sink(Dm, Target);
  TDelimitedTextReader reader(Delimiter);
  reader.OnProgress = OnProgress;
  RunInOneTransaction(Dm.VxOrg(), [&] {
    reader.ReadFile(FileName, sink);
    sink.AddToFolderCount();
  });
  // An exception from the transaction skips this call, so rolled-back records get no postings.
  sink.IndexAdded();
  return sink.Count();
}
