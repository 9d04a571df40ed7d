/*
 * Turns the choices of a field search into engine SQL, result columns and display texts, without
 * opening a table itself. One constant row per section tag feeds the lookup functions, and
 * BuildFieldSearchSQL takes its columns and, for plain fields, its table from there too.
 * FieldListFromDefs makes the names offered, and the chosen one is expected back as FieldCaption.
 * Captions with "Content of" are no column names but keys that BuildFieldSearchSQL and
 * IsBodySearch compare word for word, so a changed caption has to change in every one of these
 * places.
 */
#include "sections/reports/search/FieldSearch.h"

#include <algorithm>
#include <array>

#include "engine/components/ZDRDefinitions.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/ZDRException.h"
#include "engine/sql/Lexer.h"
#include "platform/rtl/Strings.h"

namespace {

// A row's position is its section tag, so rows cannot be reordered freely: BuildFieldSearchSQL and
// IsBodySearch test tags such as 4 (Documents) by number, and SectionMenuOrder lists them by
// number.
struct TSectionRow {
  const char16_t* Caption;
  Integer Image;
  // Differs from Offered only for Journals, where DiaryProperties goes into the From clause and
  // OfferedTableOf gives Folders.
  const char* Searched;
  const char* Offered;
  const char* Columns;
  // Empty for a section without a body entry; FieldListFromDefs then adds nothing.
  const char16_t* Content;
  // The same codes key the EntryForms table in FullTextEntry.cpp, so both tables have to agree.
  Integer OwnerCode;
};

// By section tag.
const std::array<TSectionRow, 11> Sections{{
    {u"Calendar", 0, "DayViewEvents", "DayViewEvents", "StartDate,EndDate,ReminderDate,Subject,Notes,CreatedOn,ResourceID,id",
     u"", 802},
    {u"Contacts", 1, "Contacts", "Contacts",
     "FileAs,FullName,JobTitle,CompanyName,PrimaryTelephoneNumber,PrimaryEmailAddress,PrimaryURL,"
     "BusinessAddressStreet,BusinessAddressCity,BusinessAddressState,BusinessAddressPostalCode,"
     "BusinessAddressCountry,id",
     u"", 602},
    {u"Journals", 3, "DiaryProperties", "Folders", "Name,DiaryDate,id", u"Content of Journal", 102},
    {u"Noteboards", 4, "MindMapRecs", "MindMapRecs", "TitleText,MindMapId,id", u"", 403},
    {u"Documents", 5, "Folders", "Folders", "Name,CreationDate,id", u"Content of Document", 202},
    {u"Planner", 6, "PlannerRecs", "PlannerRecs", "Description,Notes,StartDate,EndDate,EventCategory,id", u"", 503},
    {u"Tasks", 7, "TaskEvents", "TaskEvents",
     "StartDate,EndDate,DueDate,ReminderDate,Subject,Notes,CreatedOn,ResourceID,id", u"", 302},
    {u"Messages", 9, "EmailList", "EmailList", "SentFrom,SentTo,Subject,CC,BCC,EmailSentDate,EmailSize,id",
     u"Content of Mail Message", 1400},
    {u"Bookmarks", 10, "Bookmarks", "Bookmarks", "Title,URL,SubmitDate,LastVisit,LastCheck,ExpiryDate,Email,id", u"",
     1102},
    {u"Resources", 13, "Resources", "Resources", "Caption,ShortDesc,URL,Email,id", u"", 1502},
    {u"Finance", 7, "FinanceTrans", "FinanceTrans",
     "Description,ItemReference,TransactionRef,FinanceType,TransDate,Quantity,GrossAmount,TaxAmount,NetAmount,id", u"",
     1750},
}};

// Gives nullptr outside 0 to 10, including the initial tag -1, and each lookup then picks its own
// fallback. The bound has to follow the size of Sections.
const TSectionRow* Row(Integer Tag) {
  return Tag >= 0 && Tag <= 10 ? &Sections[static_cast<std::size_t>(Tag)] : nullptr;
}

bool HasPart(const WideString& Text, const WideString& Part) { return Text.find(Part) != WideString::npos; }

bool IsSearchTextType(Byte Type) {
  switch (Type) {
    case aftChar:
    case aftVarchar:
    case aftWideChar:
    case aftWideVarchar:
    case aftMemo:
    case aftWideMemo:
      return true;
    default:
      return false;
  }
}

}  // namespace

AnsiString SearchedTableOf(Integer SectionTag) {
  const TSectionRow* row = Row(SectionTag);
  return row ? AnsiString(row->Searched) : AnsiString("NoTable");
}

AnsiString OfferedTableOf(Integer SectionTag) {
  const TSectionRow* row = Row(SectionTag);
  return row ? AnsiString(row->Offered) : AnsiString("NoTable");
}

WideString SectionCaptionOf(Integer SectionTag) {
  const TSectionRow* row = Row(SectionTag);
  return row ? WideString(row->Caption) : WideString();
}

Integer SectionImageOf(Integer SectionTag) {
  const TSectionRow* row = Row(SectionTag);
  return row ? row->Image : 99;
}

WideString ContentEntryOf(Integer SectionTag) {
  const TSectionRow* row = Row(SectionTag);
  return row ? WideString(row->Content) : WideString();
}

Integer OwnerCodeOfSection(Integer SectionTag) {
  const TSectionRow* row = Row(SectionTag);
  return row ? row->OwnerCode : -1;
}

const std::vector<Integer>& SectionMenuOrder() {
  // Bookmarks, Calendar, Contacts, Documents, Finance, Journals, Messages,
  // Noteboards, Planner, Resources, Tasks.
  static const std::vector<Integer> order{8, 0, 1, 4, 10, 2, 7, 3, 5, 9, 6};
  return order;
}

AnsiString TFieldSearch::GetResultColumns() const {
  const TSectionRow* row = Row(SectionTag);
  return row ? AnsiString(row->Columns) : AnsiString("*");
}

// FieldTag is compared, not SectionTag, so the answer belongs to the section the field was chosen
// for. "Content of Note Block" does not count here, although BuildFieldSearchSQL has a statement
// for it.
bool TFieldSearch::IsBodySearch() const {
  return (FieldCaption == u"Content of Document" && FieldTag == 4) ||
         (FieldCaption == u"Content of Journal" && FieldTag == 2) ||
         (FieldCaption == u"Content of Mail Message" && FieldTag == 7);
}

// The wildcards are added before quoting, so they end up inside the literal: a"b with fmContains
// becomes "%a""b%". An empty text gives "%%" for fmContains and "%" for the other two.
WideString PatternLiteral(const WideString& Text, TFieldMatch Match) {
  WideString pattern = Match == fmStartsWith ? Text + u"%" : Match == fmEndsWith ? u"%" + Text : u"%" + Text + u"%";
  WideString literal = u"\"";
  for (char16_t c : pattern) {
    literal += c;
    // A single quote mark inside the text would end the literal early.
    if (c == u'"') literal += c;
  }
  return literal + u"\"";
}

// For example tag 1, field FullName, fmStartsWith, text "Ann" and no case sensitivity end in: From
// Contacts Where Lower(FullName) Like "ann%";
WideString TFieldSearch::BuildFieldSearchSQL() const {
  const WideString columns = AnsiToWide(GetResultColumns());
  const WideString head = u"Select " + columns;
  if (!HasPart(FieldCaption, u"Content of")) {
    const WideString field = FieldCaption;
    // Folders also holds journal entries, so the type condition keeps the result to documents.
    if (SectionTag == 4)
      return head + u" From Folders " + u"Where (FolderType=" + u"202" + u") " + u"and (" + field + u" Like " +
             PatternLiteral(Text, Match) + u");";
    const WideString start = head + u" From " + AnsiToWide(SearchedTableOf(SectionTag)) + u" Where ";
    // The text goes into the pattern as typed here; the other branch has to lower both sides,
    // since a lowered field never matches a pattern with capitals.
    if (CaseSensitive) return start + field + u" Like " + PatternLiteral(Text, Match) + u";";
    // Lowered by the rules of the engine's Lower(), which the field gets.
    return start + u"Lower(" + field + u") Like " + PatternLiteral(ZDRWideLowerCase(Text), Match) + u";";
  }
  const WideString literal = PatternLiteral(Text, Match);
  // The message text lies in EmailBody while the columns shown come from EmailList, so the two are
  // joined over BodyId.
  if (FieldCaption == u"Content of Mail Message")
    return head + u" From EmailList, EmailBody " + u"Where (EmailList.BodyId=EmailBody.id) and (Body Like " + literal +
           u");";
  if (FieldCaption == u"Content of Document")
    return head + u" From Folders, NoteProperties " + u"Where (Folders.id=NoteProperties.NoteId) " +
           u"and (DocumentBody Like " + literal + u");";
  if (FieldCaption == u"Content of Journal")
    return head + u" From DiaryProperties " + u"Where (DocumentBody Like " + literal + u");";
  if (FieldCaption == u"Content of Note Block")
    return head + u" From MindMapRecs " + u"Where (DescriptionText Like " + literal + u");";
  return WideString();
}

std::vector<WideString> TFieldSearch::MatchCaptions() const {
  WideString shown;
  if (Text.empty()) {
    shown = u"Any Text";
  } else {
    shown = u"\"" + (Text.size() >= 15 ? Text.substr(0, 15) + u"..." : Text) + u"\"";
  }
  if (!CaseSensitive) shown = ZDRWideLowerCase(Text);
  const WideString field = FieldTag == -1 ? WideString(u"Field") : FieldCaption;
  return {field + u" Contains " + shown, field + u" Starts With " + shown, field + u" Ends With " + shown};
}

std::vector<WideString> FieldListFromDefs(Integer SectionTag, const TZDRAdvFieldDefs& Defs) {
  std::vector<WideString> names;
  for (Integer i = 0; i < Defs.GetCount(); ++i) {
    const TZDRAdvFieldDef& def = Defs.ItemToRead(i);
    if (!IsSearchTextType(def.FieldType)) continue;
    // Names are compared lowered, so the spelling in the table definition does not matter, but the
    // name offered keeps it.
    const WideString lowered = ZDRWideLowerCase(def.Name);
    if (lowered == u"fldrfontname") continue;
    names.push_back(lowered == u"descriptiontext" ? WideString(u"Content of Note Block") : def.Name);
  }
  const WideString content = ContentEntryOf(SectionTag);
  if (!content.empty()) names.push_back(content);
  // Sorted last, so that the content entry takes its place among the columns instead of standing
  // at the end.
  std::sort(names.begin(), names.end());
  return names;
}

bool IsQueryStatement(const WideString& SQL) {
  try {
    TZDRLexer lexer(SQL, nullptr);
    TToken token;
    // A text without any command or token counts as a query as well, like one that throws.
    if (!lexer.NextCommand() || !lexer.PeekToken(token)) return true;
    return ZDRWideLowerCase(token.Text) == u"select";
  } catch (const std::exception&) {
    return true;
  }
}
