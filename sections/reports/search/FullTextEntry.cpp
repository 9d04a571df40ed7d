/*
 * Turns a hit of the full-text index, given as an owner table code and a record id, into the entry
 * shown for it: icon, link, flag, title and text extract. EntryForms says for each code which
 * table and columns to read, and MakeFullTextEntry follows it after checking the ticked sections
 * and the user's rights. The data module's tables are shared: Locate moves a table to the record,
 * and the functions after it read that current row, so nothing may move the table in between.
 * Journals, documents and messages keep their text in a second table, which BodyTextOf reads and
 * reduces to plain text.
 */
#include "sections/reports/search/FullTextEntry.h"

#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/richview/RVDocument.h"
#include "platform/richview/RVFStream.h"
#include "platform/richview/RVRtf.h"
#include "platform/richview/RVStyle.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Variant.h"

namespace {

constexpr std::size_t ExtractLength = 200;

// How a section's records become entries: the table its records are
// located in, the URL template, the column of "~Folder~", the flag, title
// and text columns, and the folder image.
struct TEntryForm {
  // The owner table code as it comes with a hit.
  Integer Code;
  const char* Table;
  const char16_t* Template;
  // nullptr where the template has no "~Folder~".
  const char* FolderColumn;
  const char* FlagColumn;
  const char* TitleColumn;
  // nullptr for the codes 102, 202 and 1400, whose text comes from BodyTextOf instead.
  const char* TextColumn;
  // -1 for messages, whose icon MessageImageIndex picks from the state of the record.
  Integer FolderImage;
  Integer Right;
};

// clang-format off
constexpr TEntryForm EntryForms[] = {
    {102,  "Folders",       u"journal://~JournalDate~@~id~",                  nullptr,     "flag1",  "Name",           nullptr,           13, 5},
    {202,  "Folders",       u"quillary://id.",                                nullptr,     "flag1",  "Name",           nullptr,           15, 4},
    {302,  "TaskEvents",    u"task://~Folder~/~id~",                          "FolderId",  "flag1",  "Subject",        "Notes",           17, 3},
    {403,  "MindMapRecs",   u"noteboardblock://~Folder~/~id~",                "MindMapId", nullptr,  "TitleText",      "DescriptionText", 14, 8},
    {503,  "PlannerRecs",   u"planner://~Folder~/~id~",                       "PlannerId", nullptr,  "Description",    "Notes",           16, 6},
    {602,  "Contacts",      u"contact://~Folder~/~id~",                       "Folder",    "flag1",  "FileAs",         "Body",            11, 2},
    {802,  "DayViewEvents", u"calendar://~StartDateOnly~@~id~^~ResourceID~",  nullptr,     "flag1",  "Subject",        "Notes",           10, 1},
    {1102, "Bookmarks",     u"urlbookmark://~Folder~/~id~",                   "FolderId",  "flag1",  "Title",          "Comments",        22, 7},
    {1400, "EmailList",     u"messages://~Folder~/~id~",                      "FolderId",  "FlagId", "Subject",        nullptr,           -1, 9},
    {1502, "Resources",     u"resource://~Folder~/~id~",                      "FolderId",  "flag1",  "Caption",        "Notes",           40, 12},
    {1750, "FinanceTrans",  u"financetrans://~Folder~/~id~",                  "FolderId",  "flag01", "Description",    "Notes",           42, 103},
};
// clang-format on

const TEntryForm* FormOf(Integer Code) {
  for (const TEntryForm& form : EntryForms)
    if (form.Code == Code) return &form;
  return nullptr;
}

// Positions found in the upper-cased copy are applied to Text itself, so this relies on
// upper-casing keeping the length.
WideString ReplaceAllNoCase(WideString Text, const WideString& Placeholder, const WideString& Value) {
  const WideString needle = WideUpperCase(Placeholder);
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = WideUpperCase(Text).find(needle, from);
    if (at == WideString::npos) return Text;
    Text.replace(at, Placeholder.size(), Value);
    // The search goes on behind the inserted value, so a value that contains the placeholder
    // cannot make the loop endless.
    from = at + Value.size();
  }
}

// The cast drops the time of day: 45000.75 becomes 45000.
WideString DayText(TDateTime Value) {
  return AnsiToWide(DateToStr(static_cast<double>(static_cast<Int64>(Value))));
}

// The URL of the table's current row.
AnsiString URLOfRow(const TEntryForm& Form, TPlixDBTable& Table) {
  WideString url = ReplaceAllNoCase(Form.Template, u"~id~", AnsiToWide(Table.GetString("id")));
  if (Form.FolderColumn != nullptr)
    url = ReplaceAllNoCase(url, u"~Folder~", AnsiToWide(Table.GetString(Form.FolderColumn)));
  if (Form.Code == 102) url = ReplaceAllNoCase(url, u"~JournalDate~", DayText(Table.GetDateTime("CreationDate")));
  if (Form.Code == 802) {
    url = ReplaceAllNoCase(url, u"~StartDateOnly~", DayText(Table.GetDateTime("StartDate")));
    url = ReplaceAllNoCase(url, u"~ResourceID~", AnsiToWide(Table.GetString("ResourceID")));
  }
  return WideToAnsi(url);
}

// Text in a message may be in any code page: what is valid UTF-8 is read
// as such, anything else byte for byte.
WideString BytesAsText(const AnsiString& Bytes) {
  // Malformed bytes do not survive decoding and encoding again, so an unequal result shows that
  // the text was not UTF-8. A lone byte E9, an accented e in Latin-1, is such a case.
  const WideString text = UTF8Decode(Bytes);
  return UTF8Encode(text) == Bytes ? text : AnsiToWide(Bytes);
}

// A closed table counts as a missing row. On success the table stands on the row found, which the
// callers then read.
bool Locate(TPlixDBTable& Table, const char* Column, Integer Value) {
  return Table.GetActive() && Table.Locate(Column, Variant(Value), {});
}

// The stored body of a journal entry, a document or a message; empty when
// its row is missing or cannot be read.
WideString BodyTextOf(Tdm& Dm, Integer Code, TPlixDBTable& Record) {
  // Any failure here costs only the extract: the caller still gets its entry, with an empty body.
  try {
    if (Code == 102 || Code == 202) {
      TPlixDBTable& properties = Dm.Table(Code == 102 ? "DiaryProperties" : "NoteProperties");
      if (!Locate(properties, Code == 102 ? "DiaryId" : "NoteId", Record.GetInteger("id"))) return WideString();
      return StoredBodyExtractText(properties.GetString("DocumentBody"));
    }
    // The link runs the other way for messages: the record names its body in BodyId, while the
    // property rows of journals and documents name their record.
    TPlixDBTable& bodies = Dm.Table("EmailBody");
    if (!Locate(bodies, "id", Record.GetInteger("BodyId"))) return WideString();
    return MessageExtractText(bodies.GetString("Body"));
  } catch (const std::exception&) {
    return WideString();
  }
}

}  // namespace

// The index in EntryForms is cast to the enumeration, so the rows must stand in the order of
// TFullTextSection; code 1400, for instance, is index 8.
std::optional<TFullTextSection> FullTextSectionOf(Integer OwnerTable) {
  for (std::size_t i = 0; i < std::size(EntryForms); ++i)
    if (EntryForms[i].Code == OwnerTable) return static_cast<TFullTextSection>(i);
  return std::nullopt;
}

// The section indexes the table unchecked, so it has to be a value that FullTextSectionOf can
// return.
Integer FullTextSectionRight(TFullTextSection Section) { return EntryForms[Section].Right; }

// The search part of a document link: the word "red" gives "&q=red", and "red" with "blue" gives
// "&q=regex:(red|blue)".
AnsiString DocumentHighlightPart(const std::vector<WideString>& Words) {
  if (Words.empty()) return AnsiString();
  if (Words.size() == 1) return "&q=" + UTF8Encode(Words[0]);
  AnsiString part = "&q=regex:(";
  for (std::size_t i = 0; i < Words.size(); ++i) part += (i > 0 ? "|" : "") + UTF8Encode(Words[i]);
  return part + ")";
}

// The order of the tests sets the priority: the mail types 1 and 2 ignore RepliedTo, and for other
// types a reply hides the read state, so a read and answered message gets 250.
Integer MessageImageIndex(Integer MailType, bool Read, bool RepliedTo) {
  if (MailType == 1) return 247;
  if (MailType == 2) return Read ? 60 : 81;
  if (RepliedTo) return 250;
  return Read ? 249 : 248;
}

// A body text, when there is one, replaces Text. The extract starts 20 characters before the first
// match of the first word, so a word at index 50 gives the text from index 30; only Words[0] is
// looked for, in its exact case. Without a match, or with one near the start, the extract begins
// at the start of the body.
WideString EntryTextExtract(const WideString& Text, const WideString& BodyText, const std::vector<WideString>& Words) {
  WideString result = Text;
  if (!BodyText.empty()) {
    const std::size_t at = Words.empty() ? WideString::npos : BodyText.find(Words[0]);
    // Positions count from 1 in the rule: "below 31" is an index below 30.
    if (at == WideString::npos || at < 30)
      result = BodyText.substr(0, ExtractLength) + u"...";
    else
      result = u"..." + BodyText.substr(at - 20, ExtractLength) + u"...";
  }
  if (result.empty()) return result;
  // Markup in a Text without a body is removed before the limit below, so tags do not use up the
  // 200 characters.
  if (result.rfind(u"<?xml", 0) == 0) result = HTMLToPlainText(result);
  // An extract with dots at both ends can be 206 long and is cut here to 200 plus new dots, so no
  // result exceeds 203 characters.
  if (result.size() > ExtractLength) result = result.substr(0, ExtractLength) + u"...";
  return result;
}

// The format is told from the content: a leading "<" means markup, then come the RVF test and the
// RTF signature, and anything else is read as plain text. Bodies of 10 bytes or less count as
// empty.
WideString StoredBodyExtractText(const AnsiString& Body) {
  if (Body.size() <= 10) return WideString();
  try {
    if (Body[0] == '<') return HTMLToPlainText(AnsiToWide(Body));
    // Declared before the document that points to it, so that it is destroyed after it.
    TRVStyle style;
    TRVDocument document(&style);
    TMemoryStream stream;
    stream.WriteBuffer(Body.data(), static_cast<Int64>(Body.size()));
    // Writing leaves the position at the end; without going back, the format test and the loader
    // would find nothing to read.
    stream.SetPosition(0);
    if (IsRVFStream(stream)) {
      LoadRVFFromStream(document, stream);
    } else if (Body.rfind("{\\rtf", 0) == 0) {
      TRtfDocumentReader().Read(document, Body);
    } else {
      return BytesAsText(Body);
    }
    return document.RVData.GetPlainText();
  } catch (const std::exception&) {
    return WideString();
  }
}

WideString MessageExtractText(const AnsiString& RawMessage) {
  if (RawMessage.size() <= 10) return WideString();
  // The first empty line ends the message headers, so they stay out of the extract. A text without
  // one is taken whole.
  const std::size_t blank = RawMessage.find("\r\n\r\n");
  return HTMLToPlainText(BytesAsText(blank == AnsiString::npos ? RawMessage : RawMessage.substr(blank)));
}

// An unknown code gives an empty link, and a document link needs only the id, so no table is read
// for it. When the record cannot be located, the template comes back with its placeholders
// unfilled.
AnsiString FullTextRecordURL(Tdm& Dm, Integer OwnerTable, Integer RecordId) {
  const TEntryForm* form = FormOf(OwnerTable);
  if (form == nullptr) return AnsiString();
  if (OwnerTable == 202) return "quillary://id." + IntToStr(RecordId);
  TPlixDBTable& table = Dm.Table(form->Table);
  if (!Locate(table, "id", RecordId)) return WideToAnsi(form->Template);
  return URLOfRow(*form, table);
}

std::optional<TFullTextEntry> MakeFullTextEntry(Tdm& Dm, Integer OwnerTable, Integer RecordId,
                                                const std::vector<WideString>& Words,
                                                const TFullTextSections& Sections) {
  const std::optional<TFullTextSection> section = FullTextSectionOf(OwnerTable);
  // Ticked is indexed by section, so an unknown code has to be ruled out first.
  if (!section || !Sections.Ticked[*section]) return std::nullopt;
  const TEntryForm& form = EntryForms[*section];
  if (!Dm.SignInState().HasRight(form.Right)) return std::nullopt;
  TPlixDBTable& record = Dm.Table(form.Table);
  if (!Locate(record, "id", RecordId)) return std::nullopt;
  TFullTextEntry entry;
  entry.OwnerTable = OwnerTable;
  entry.RecordId = RecordId;
  if (OwnerTable == 1400) {
    const Integer folder = record.GetInteger("FolderId");
    const TFixedFolderIds& fixed = Dm.FixedFolders();
    // An id of 0 stands for a folder that is not set; without the test, a message with FolderId 0
    // would be dropped as if it lay there.
    if ((fixed.Deleted != 0 && folder == fixed.Deleted) || (fixed.Junk != 0 && folder == fixed.Junk))
      return std::nullopt;
    const Cardinal mark = static_cast<Cardinal>(Dm.SignInState().UserMailIndex + 1);
    entry.IconList = filSmall;
    entry.Icon = MessageImageIndex(record.GetInteger("MailType"), (record.GetCardinal("HasReadMU") & mark) != 0,
                                   record.GetBoolean("HasRepliedTo"));
  } else {
    entry.Icon = form.FolderImage;
  }
  // Only document links carry the search words.
  entry.URL = OwnerTable == 202 ? "quillary://id." + IntToStr(RecordId) + DocumentHighlightPart(Words)
                                : URLOfRow(form, record);
  if (form.FlagColumn != nullptr) entry.FlagId = record.GetInteger(form.FlagColumn);
  entry.Title = record.GetWideString(form.TitleColumn);
  // The reference comes first: "T17" and "Rent" give "T17 Rent".
  if (OwnerTable == 1750) entry.Title = record.GetWideString("TransactionRef") + u" " + entry.Title;
  if (OwnerTable == 1102) entry.BookmarkURL = record.GetWideString("URL");
  if (Sections.ShowTextExtract) {
    const WideString text = form.TextColumn != nullptr ? record.GetWideString(form.TextColumn) : WideString();
    // These are the codes without a TextColumn, so a body never displaces a text column's content.
    const bool withBody = OwnerTable == 102 || OwnerTable == 202 || OwnerTable == 1400;
    entry.Text = EntryTextExtract(text, withBody ? BodyTextOf(Dm, OwnerTable, record) : WideString(), Words);
  }
  return entry;
}
