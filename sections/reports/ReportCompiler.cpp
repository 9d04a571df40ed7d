/*
 * Runs a report: it turns the settings held by the reports model into a plain definition, builds
 * an SQL statement from that, and hands the query's records to a document writer.
 * TReportCompiler::Execute drives the steps in order: checks and questions, definition, statement,
 * optional export file, query, saving and statistics. Date words such as "today" are resolved
 * against a set of moments taken from one clock reading. The statement is compiled once to learn
 * which tables it joins and, where column names could clash, a second time with those names
 * qualified. Definition, SQL and RecordCount stay in the compiler object after a run.
 */
#include "sections/reports/ReportCompiler.h"

#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>

#include "datamodule/AppFolders.h"
#include "datamodule/DataModuleDialogs.h"
#include "datamodule/DatabaseSchema.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "engine/foundations/WideStringList.h"
#include "engine/sql/Lexer.h"
#include "platform/db/Params.h"
#include "platform/richview/RVEdit.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/win/Kernel.h"
#include "platform/win/WholeFile.h"
#include "sections/reports/ReportFieldsMap.h"
#include "sections/reports/ReportSettingsFile.h"
#include "sections/reports/ReportWriter.h"
#include "sections/reports/ReportsModel.h"

// ---- the clock -----------------------------------------------------------------

TDateTime TReportClock::ReadNow() const { return Now ? Now() : ::Now(); }
// Milliseconds from a counter that wraps to 0 after about 49.7 days. Execute subtracts two
// readings as unsigned numbers, so a run across the wrap is still timed correctly.
Cardinal TReportClock::ReadTicks() const { return Ticks ? Ticks() : GetTickCount(); }

// ---- reading the definition ------------------------------------------------------

namespace {

// Looks at the top-level rows alone and returns the model's own row, so the pointer must not be
// kept past a change of the model's rows.
const TRepParamRow* GroupRow(const TReportsModel& Model, Integer Role) {
  for (const TRepParamRow& row : Model.Params())
    if (row.Data.Role == Role) return &row;
  return nullptr;
}

// On false the callers put in their own default and do not rely on what Value then holds.
bool ReadWhole(const WideString& Text, Integer& Value) { return TryStrToInt(Trim(UTF8Encode(Text)), Value); }

TRVColor ColorOr(const WideString& Text, TRVColor Default) {
  Integer value = 0;
  return ReadWhole(Text, value) ? value : Default;
}

// Counts from 1 so that 0 can mean no calculation: "Average" gives 3. The comparison is exact, so
// "average" gives 0.
Integer CalculationOf(const WideString& Word) {
  static const char16_t* const words[] = {u"Sum", u"Count", u"Average", u"Min", u"Max"};
  for (Integer i = 0; i < 5; ++i)
    if (Word == words[i]) return i + 1;
  return 0;
}

// A field the catalogue offers; the separator rows are no field.
bool InCatalogue(const TReportFieldCatalogue& Catalogue, const WideString& Field) {
  return !Field.empty() && Field != u"-" && Catalogue.FieldIndex(Field) > 0;
}

}  // namespace

// Copies the settings out of the model, so the later steps work on a definition that stays the
// same during the run. Parameters are found by caption or by id; a changed caption in the model
// must be changed here too.
TReportDefinition ReadReportDefinition(const TReportsModel& Model) {
  TReportDefinition def;
  def.Table = Model.CurrentTable();
  const WideString after = Model.ParamValueByCaption(u"After Each Record");
  // An unset choice means a separator line. A word that matches none of the three leaves all of
  // them off.
  if (after.empty()) {
    def.SeparatorLine = true;
  } else {
    def.SeparatorLine = after == u"Separator Line";
    def.BlankLine = after == u"Blank Line";
    def.PageBreak = after == u"Page Break";
  }
  def.ClassicTable = Model.ParamValueByCaption(u"Data Fields Layout") == u"Classic Table";
  def.StartText = Model.ParamValueByCaption(u"Text on Start of Report");
  def.EndText = Model.ParamValueByCaption(u"Text on End of Report");
  def.CustomDateFormat = Model.ParamValueByCaption(u"Custom Date Format");
  def.Title = Model.ParamValueByCaption(u"Title of report");
  def.StartFontText = Model.ParamValueById(3102);
  def.EndFontText = Model.ParamValueById(3103);
  // The default 3 replaces an unreadable or missing number only; a stored 0 stays 0.
  if (!ReadWhole(Model.ParamValueById(3202), def.CellPadding)) def.CellPadding = 3;
  def.BorderColor = ColorOr(Model.ParamValueById(3201), 0xC0C0C0);
  def.PageColor = ColorOr(Model.ParamValueById(3200), 0xFFFFFF);
  def.SortField = Model.ParamValueByCaption(u"Sort by Column");
  def.Direction = Model.ParamValueByCaption(u"Direction");

  const TReportFieldCatalogue& catalogue = Model.Catalogue();
  // Without the group the definition simply has no columns, and the select list later comes out
  // empty.
  if (const TRepParamRow* group = GroupRow(Model, RoleColumnsGroup)) {
    Integer read = 0;
    for (const TRepParamRow& row : group->Children) {
      if (row.Data.Role != RoleDataColumn) continue;
      // Counted before the field is checked, so data columns without a usable field also take up
      // places within the limit.
      if (++read > MaxReportRunColumns) break;
      // A column without a catalogue field selects nothing, so it gets no
      // working record: the records line up with the selected values.
      if (!InCatalogue(catalogue, row.Data.FieldName)) continue;
      TRepColumnDefs column;
      column.FieldExpression = row.Data.FieldName;
      for (const TRepParamRow& child : row.Children) {
        const WideString& value = child.Data.Value;
        switch (child.Data.Role) {
          case 103:
            // The tab parts the label from the value after it; an empty label gets none, so it
            // stays recognisable as empty.
            column.LabelText = value.empty() ? value : value + u"\t";
            break;
          case 109:
            column.FormatText = value;
            break;
          case 101:
            // Unreadable widths become 0, whatever the failed conversion left behind.
            if (!ReadWhole(value, column.WidthPixels)) column.WidthPixels = 0;
            break;
          case 102:
            column.AlignmentWord = value;
            break;
          case 104:
            column.LabelFontText = value;
            break;
          case 105:
            column.DataFontText = value;
            break;
          case 106:
            column.LabelCellColor = ColorOr(value, 0xF1F1F1);
            break;
          case 107:
            column.DataCellColor = ColorOr(value, 0xFFFFFF);
            break;
          case 108:
            // Stored as a number from 1 to 5, or 0 when the word names no calculation.
            column.Calculation = CalculationOf(value);
            break;
          default:
            break;
        }
      }
      def.Columns.push_back(std::move(column));
    }
  }
  if (const TRepParamRow* group = GroupRow(Model, RoleConditionsGroup))
    for (const TRepParamRow& row : group->Children) {
      // The group may hold rows of other roles, which are passed over. Conditions are taken here
      // without judging them; CompilePass drops those it cannot use.
      if (row.Data.Role != RoleCondition) continue;
      // The values are matched by position, so their order must follow the member order of
      // TRepConditionDef.
      def.Conditions.push_back(
          {row.Data.Number, row.Data.EditorKind, row.Data.FieldName, row.Data.Operator, row.Data.Value});
    }
  return def;
}

// ---- date anchors ------------------------------------------------------------------

namespace {

// A day is 1.0 in TDateTime, so this is 86399999/86400000 of a day, or 23:59:59.999. Added to a
// date it gives the last millisecond of that day.
const TDateTime kLastMoment = (static_cast<double>(MSecsPerDay) - 1) / MSecsPerDay;

}  // namespace

// Takes every moment from the one Now it is given, so a run that passes midnight still tests
// against a single day.
TReportDateAnchors TReportDateAnchors::At(TDateTime Now) {
  TReportDateAnchors a;
  a.Now = Now;
  // The whole part of a TDateTime is the day and the fraction the time, so rounding down gives
  // midnight.
  const TDateTime today = std::floor(Now);
  Word y = 0, m = 0, d = 0;
  DecodeDate(today, y, m, d);
  a.StartOfMonth = EncodeDate(y, m, 1);
  // The last day counts in full: for a moment in February 2024 this is the 29th at 23:59:59.999.
  a.EndOfMonth = EncodeDate(y, m, DaysInAMonth(y, m)) + kLastMoment;
  // DayOfWeek counts from Sunday; the ISO week starts on Monday.
  const Integer sinceMonday = (DayOfWeek(today) + 5) % 7;
  // A Wednesday has DayOfWeek 4, and (4 + 5) % 7 = 2 days back is Monday. A Sunday has 1, which
  // gives 6, so it closes the week and does not open the next.
  a.StartOfWeek = today - sinceMonday;
  a.EndOfWeek = a.StartOfWeek + 6 + kLastMoment;
  a.StartOfToday = today;
  a.EndOfToday = today + kLastMoment;
  a.StartOfTomorrow = today + 1;
  a.EndOfTomorrow = today + 1 + kLastMoment;
  a.StartOfYesterday = today - 1;
  a.EndOfYesterday = today - 1 + kLastMoment;
  return a;
}

// Gives the moment for a date word or a written date. The result 0 stands for text that is
// neither, and ConditionTest then leaves the condition out.
TDateTime TReportDateAnchors::ValueOf(const WideString& Value) const {
  // Lower case and trimmed, so " Start of Week " matches; the words in the list below must
  // therefore be lower case.
  const WideString word = WideLowerCase(Trim(Value));
  // A bare day word means the start of that day, so "today" equals "start of today", while "now"
  // keeps the time of day.
  const struct {
    const char16_t* Word;
    TDateTime Moment;
  } words[] = {{u"start of month", StartOfMonth},       {u"end of month", EndOfMonth},
               {u"start of week", StartOfWeek},         {u"end of week", EndOfWeek},
               {u"today", StartOfToday},                {u"now", Now},
               {u"tomorrow", StartOfTomorrow},          {u"yesterday", StartOfYesterday},
               {u"start of today", StartOfToday},       {u"start of tomorrow", StartOfTomorrow},
               {u"start of yesterday", StartOfYesterday}, {u"end of today", EndOfToday},
               {u"end of tomorrow", EndOfTomorrow},     {u"end of yesterday", EndOfYesterday}};
  for (const auto& entry : words)
    if (word == entry.Word) return entry.Moment;
  TDateTime parsed = 0;
  return TryStrToDateTime(UTF8Encode(word), parsed) ? parsed : 0;
}

// ---- the statement -------------------------------------------------------------------

namespace {

// A join that is added when Trigger occurs somewhere in the select list or the conditions.
struct TJoin {
  const char16_t* Trigger;
  // Must begin with " LEFT JOIN ", then the table's name and a blank, because TQualifier::Of reads
  // the name back from this text. The blanks at both ends let several joins follow one another.
  const char16_t* Text;
};

struct TSourceSQL {
  Integer Table;
  // Put before ambiguous field names, so it must be the table name that From uses.
  const char16_t* Name;
  // The two folder sources carry a fixed join here, which is present whatever fields are chosen.
  const char16_t* From;
  std::vector<TJoin> Joins;
  // Extra columns for the Classic Table layout. The text starts with a comma because it continues
  // a select list that is never empty at that point; the planner has none.
  const char16_t* LinkColumns;
};

// Built on the first call and kept until the program ends, so the pointers SourceOf returns stay
// valid.
const std::vector<TSourceSQL>& Sources() {
  static const std::vector<TSourceSQL> sources = {
      {rtkContacts,
       u"Contacts",
       u" FROM Contacts ",
       {{u"Folders.Name", u" LEFT JOIN Folders  ON (Contacts.Folder=Folders.id) "},
        {u"FlagMarkers.Name", u" LEFT JOIN FlagMarkers  ON (Contacts.flag1=FlagMarkers.id) "}},
       u", Contacts.id as \"RUid\", Contacts.Folder as \"RUFolder\""},
      {rtkTasks,
       u"TaskEvents",
       u" FROM TaskEvents ",
       {{u"Resources.Caption", u" LEFT JOIN Resources  ON (TaskEvents.ResourceID=Resources.ResourceID) "},
        {u"TaskTypes.Name", u" LEFT JOIN TaskTypes  ON (TaskEvents.GenericType=TaskTypes.id) "},
        {u"FlagMarkers.Name", u" LEFT JOIN FlagMarkers  ON (TaskEvents.flag1=FlagMarkers.id) "},
        {u"TaskCategories.Name", u" LEFT JOIN TaskCategories  ON (TaskEvents.GenericCategory=TaskCategories.id) "},
        {u"Folders.Name", u" LEFT JOIN Folders  ON (TaskEvents.FolderId=Folders.id) "}},
       u", TaskEvents.id as \"RUid\", TaskEvents.FolderId as \"RUFolder\""},
      {rtkEvents,
       u"DayViewEvents",
       u" FROM DayViewEvents ",
       {{u"Resources.Caption", u" LEFT JOIN Resources  ON (DayViewEvents.ResourceID=Resources.ResourceID) "},
        {u"AppTypes.Name", u" LEFT JOIN AppTypes  ON (DayViewEvents.GenericType=AppTypes.id) "},
        {u"FlagMarkers.Name", u" LEFT JOIN FlagMarkers  ON (DayViewEvents.flag1=FlagMarkers.id) "},
        {u"AppCategories.Name", u" LEFT JOIN AppCategories  ON (DayViewEvents.GenericCategory=AppCategories.id) "}},
       u", DayViewEvents.id as \"RUid\", DayViewEvents.ResourceID as \"RUResourceID\", DayViewEvents.StartDate as "
       u"\"RUStartDate\""},
      {rtkDocuments,
       u"Folders",
       u" FROM Folders  LEFT JOIN NoteProperties  ON (Folders.id=NoteProperties.NoteId) ",
       {{u"FlagMarkers.Name", u" LEFT JOIN FlagMarkers  ON (Folders.flag1=FlagMarkers.id) "}},
       u", Folders.id as \"RUid\""},
      {rtkJournals,
       u"Folders",
       u" FROM Folders  LEFT JOIN DiaryProperties  ON (Folders.id=DiaryProperties.DiaryId) ",
       {{u"FlagMarkers.Name", u" LEFT JOIN FlagMarkers  ON (Folders.flag1=FlagMarkers.id) "}},
       u", Folders.id as \"RUid\", Folders.CreationDate as \"RUJournalDate\""},
      {rtkBookmarks,
       u"Bookmarks",
       u" FROM Bookmarks ",
       {{u"FlagMarkers.Name", u" LEFT JOIN FlagMarkers  ON (Bookmarks.flag1=FlagMarkers.id) "},
        {u"Folders.Name", u" LEFT JOIN Folders  ON (Bookmarks.FolderId=Folders.id) "}},
       u", Bookmarks.id as \"RUid\", Bookmarks.FolderId as \"RUFolder\""},
      {rtkPlanner,
       u"PlannerRecs",
       u" FROM PlannerRecs ",
       {{u"Folders.Name", u" LEFT JOIN Folders  ON (PlannerRecs.PlannerId=Folders.id) "}},
       u""},
      {rtkNoteboard,
       u"MindMapRecs",
       u" FROM MindMapRecs ",
       {{u"FlagMarkers.Name", u" LEFT JOIN FlagMarkers  ON (MindMapRecs.IconImageIndex=FlagMarkers.id) "}},
       u", MindMapRecs.CellID as \"RUCellID\", MindMapRecs.MindMapId as \"RUMindMapId\""},
      {rtkMessages,
       u"EmailList",
       u" FROM EmailList ",
       {{u"FlagMarkers.Name", u" LEFT JOIN FlagMarkers  ON (EmailList.FlagId=FlagMarkers.id) "},
        {u"Folders.Name", u" LEFT JOIN Folders  ON (EmailList.FolderId=Folders.id) "},
        {u"EmailBody.Body", u" LEFT JOIN EmailBody ON (EmailList.BodyId=EmailBody.id) "}},
       u", EmailList.id as \"RUid\", EmailList.FolderId as \"RUFolderId\""},
      {rtkResources,
       u"Resources",
       u" FROM Resources ",
       {{u"FlagMarkers.Name", u" LEFT JOIN FlagMarkers  ON (Resources.flag1=FlagMarkers.id) "},
        {u"Folders.Name", u" LEFT JOIN Folders  ON (Resources.FolderId=Folders.id) "},
        {u"ResourceTypes.Name", u" LEFT JOIN ResourceTypes  ON (Resources.GenericType=ResourceTypes.id) "},
        {u"ResourceCategories.Name",
         u" LEFT JOIN ResourceCategories  ON (Resources.GenericCategory=ResourceCategories.id) "}},
       u", Resources.id as \"RUid\", Resources.FolderId as \"RUFolder\""},
      {rtkFinance,
       u"FinanceTrans",
       u" FROM FinanceTrans ",
       {{u"Contacts.FileAs", u" LEFT JOIN Contacts  ON (FinanceTrans.ContactId=Contacts.id) "},
        {u"Resources.Caption", u" LEFT JOIN Resources  ON (FinanceTrans.ResourceId=Resources.id) "},
        {u"FinanceTransTypes.Name", u" LEFT JOIN FinanceTransTypes  ON (FinanceTrans.TransType=FinanceTransTypes.id) "},
        {u"FinanceTransCategories.Name",
         u" LEFT JOIN FinanceTransCategories  ON (FinanceTrans.TransCategory=FinanceTransCategories.id) "},
        {u"FlagMarkers.Name", u" LEFT JOIN FlagMarkers  ON (FinanceTrans.flag01=FlagMarkers.id) "},
        {u"Folders.Name", u" LEFT JOIN Folders  ON (FinanceTrans.FolderId=Folders.id) "}},
       u", FinanceTrans.id as \"RUid\", FinanceTrans.FolderId as \"RUFolder\""},
  };
  return sources;
}

// Null for a table without a source; CompilePass then returns a statement with no FROM part.
const TSourceSQL* SourceOf(Integer Table) {
  for (const TSourceSQL& source : Sources())
    if (source.Table == Table) return &source;
  return nullptr;
}

// The computed columns: what a column of that field selects instead, and
// what a condition on it tests. "{x}" is a field of the source table,
// qualified by the table's name when the statement joins others.
const struct {
  const char16_t* Field;
  // Must introduce the alias with a lower-case " as ", since ConditionRef cuts there; the
  // upper-case AS inside a CAST is not taken for it. An opening brace needs its closing one, which
  // ComputedExpression looks for without checking for the end of the text.
  const char16_t* Expression;
} kComputed[] = {
    {u"DueDuration", u"{DueDate} as \"Due Duration\", {Done} as \"DueDone\""},
    {u"UnitCost", u"({NetAmount}/{Quantity}) as \"Unit Cost\""},
    {u"RecurrenceInfo", u"{RecurrenceInfo} as \"Recurrence\", {EventType} as \"RIEventType\", {StartDate} as "
                        u"\"RIStartDate\", {EndDate} as \"RIEndDate\", {Options} as \"RIOptions\""},
    {u"Anniversarythisyear", u"CAST( TOSTRING( Contacts.Anniversary, \"DDD\" ), Integer) as \"Anniversarythisyear\""},
    {u"Birthdatethisyear", u"CAST( TOSTRING( Contacts.Birthday, \"DDD\" ), Integer) as \"Birthdatethisyear\""},
    {u"agetoday",
     u"FLOOR((CAST (NOW AS INTEGER) - CAST(Contacts.Birthday AS INTEGER)) / 365.25) as \"agetoday\""},
    {u"ageexact", u"((CAST (NOW AS INTEGER) - CAST(Contacts.Birthday AS INTEGER)) / 365.25) as \"ageexact\""},
};

// The hidden columns a sort by a computed field needs.
const struct {
  const char16_t* Field;
  // Starts with a comma to continue the select list. The alias must be "RU" followed by Field
  // exactly, because the ordering step searches for that name in quotes.
  const char16_t* Column;
} kHiddenSort[] = {
    {u"Birthdatethisyear", u", CAST( TOSTRING( Contacts.Birthday, \"DDD\" ), Integer) as \"RUBirthdatethisyear\""},
    {u"Anniversarythisyear",
     u", CAST( TOSTRING( Contacts.Anniversary, \"DDD\" ), Integer) as \"RUAnniversarythisyear\""},
    {u"agetoday", u", FLOOR((CAST (NOW AS INTEGER) - CAST(Contacts.Birthday AS INTEGER)) / 365.25) \"RUagetoday\""},
    {u"ageexact", u", ((CAST (NOW AS INTEGER) - CAST(Contacts.Birthday AS INTEGER)) / 365.25) as \"RUageexact\""},
};

// Case matters here, so the join triggers must be spelt as the catalogue and the expressions spell
// their fields.
bool Contains(const WideString& Text, const WideString& Part) { return Text.find(Part) != WideString::npos; }

// The plain names a statement must qualify: those a joined table has too,
// which the engine cannot tell apart from the source table's own.
struct TQualifier {
  WideString Table;
  // Empty in the first pass, so that pass qualifies no name.
  std::vector<WideString> Ambiguous;

  // Ignores case, unlike the trigger search, so "folderid" and "FolderID" count as the same
  // column.
  bool Needs(const WideString& Field) const {
    for (const WideString& name : Ambiguous)
      if (WideCompareText(name, Field) == 0) return true;
    return false;
  }
  // Reads the joined tables back from the finished FROM text, so fixed and optional joins are
  // treated alike. From " LEFT JOIN Folders  ON (" it takes "Folders" and gathers that table's
  // column names.
  static TQualifier Of(const WideString& Table, const WideString& From) {
    TQualifier q;
    q.Table = Table;
    const WideString join = u" LEFT JOIN ";
    for (std::size_t at = From.find(join); at != WideString::npos; at = From.find(join, at + 1)) {
      const std::size_t start = at + join.size();
      const AnsiString joined = UTF8Encode(From.substr(start, From.find(u' ', start) - start));
      if (const TSchemaTable* table = FindSchemaTable(joined))
        for (const TSchemaColumn& column : table->Columns) q.Ambiguous.push_back(UTF8Decode(column.Name));
      // Some columns are listed apart from the schema tables, so both lists must be read or a
      // clash could be missed.
      for (const TAddedColumn& added : AddedColumns())
        if (joined == added.Table) q.Ambiguous.push_back(UTF8Decode(added.Column.Name));
    }
    return q;
  }
};

// A field in the statement: joined fields as they are, others in back
// quotes, or qualified by the source table where a joined table has a
// column of the same name.
WideString FieldRef(const WideString& Field, const TQualifier& Q) {
  // The dot shows that the table is already named. Otherwise, with source table Contacts and "id"
  // among the ambiguous names, "id" becomes Contacts.id, while a name not listed there is put in
  // back quotes.
  if (Contains(Field, u".")) return Field;
  return Q.Needs(Field) ? Q.Table + u"." + Field : EnclosedText(Field, u'`', u'`');
}

// A computed column's expression with its fields filled in.
WideString ComputedExpression(const char16_t* Expression, const TQualifier& Q) {
  WideString text;
  for (const char16_t* c = Expression; *c; ++c) {
    if (*c != u'{') {
      text.push_back(*c);
      continue;
    }
    const char16_t* end = c;
    while (*end != u'}') ++end;
    const WideString field(c + 1, end);
    // For the unit cost, "{NetAmount}" becomes NetAmount, or FinanceTrans.NetAmount when a joined
    // table has such a column too.
    text += Q.Needs(field) ? Q.Table + u"." + field : field;
    // Leaves c on the closing brace; the loop's own step then moves past it.
    c = end;
  }
  return text;
}

// What a condition on the field tests: a computed field its expression
// (the columns of that name do not exist), any other the field itself.
WideString ConditionRef(const WideString& Field, const TQualifier& Q) {
  for (const auto& computed : kComputed) {
    if (Field != computed.Field) continue;
    const WideString expression = ComputedExpression(computed.Expression, Q);
    // Keeps the text before the first alias, so an expression that selects several columns is
    // tested by its first: DueDuration tests DueDate.
    WideString value = expression.substr(0, expression.find(u" as "));
    // The engine reads a "(" right after the test's own "(" as a group of
    // conditions, so the value may not start with one.
    if (value.size() > 1 && value.front() == u'(' && value.back() == u')') value = value.substr(1, value.size() - 2);
    // The unit cost "(NetAmount/Quantity)" loses its outer pair and needs no more. For ageexact a
    // "(" still comes first after that, so "0 + " is put before it, which leaves the value
    // unchanged. Dropping the outer pair is right only while the first and last parentheses belong
    // together, as they do in the table's entries.
    return value.front() == u'(' ? u"0 + " + value : value;
  }
  return FieldRef(Field, Q);
}

WideString TextLiteral(const WideString& Text) { return EnclosedText(Text, u'"', u'"'); }

// These numbers are the places, counted from 1, of the LIKE entries in kOperators; the two must be
// changed together.
bool IsLikeOperator(Integer Op) { return Op == 3 || Op == 4 || Op == 9 || Op == 10; }

// Covers both a missing value and an empty text.
WideString BlankTest(const WideString& F) { return u"((" + F + u" IS NULL) or (" + F + u" = \"\" ))"; }

// Operator number n is entry n - 1, so the order is part of the meaning of the stored numbers.
// Numbers 11 and 12 have no entry.
const struct {
  const char16_t* Word;
  const char16_t* Before;  // the LIKE wildcards around the value
  const char16_t* After;
} kOperators[] = {{u">=", u"", u""},   {u"<=", u"", u""},      {u"LIKE", u"%", u"%"}, {u"NOT LIKE", u"%", u"%"},
                  {u"=", u"", u""},    {u"<>", u"", u""},      {u"<", u"", u""},      {u">", u"", u""},
                  {u"LIKE", u"", u"%"}, {u"LIKE", u"%", u""}};

// The test of operator Op (1 to 12) on F with the value V, written in double
// quotes when Quoted.
WideString OperatorTest(Integer Op, const WideString& F, const WideString& V, bool Quoted) {
  // Both value-free tests must be answered before the lookup, since the table ends at operator 10.
  if (Op == 11) return BlankTest(F);
  if (Op == 12) return u"(" + F + u" IS NOT NULL)";
  const auto& o = kOperators[Op - 1];
  // For the value "tax", operator 3 gives "%tax%", operator 9 gives "tax%" and operator 10 gives
  // "%tax".
  const WideString value = WideString(o.Before) + V + o.After;
  return u"(" + F + u" " + o.Word + u" " + (Quoted ? TextLiteral(value) : value) + u")";
}

// The test of one condition row; empty when the row adds none.
WideString ConditionTest(const TRepConditionDef& Row, const TDBFieldsMap& Entry, const TReportDateAnchors& Anchors,
                         const TQualifier& Q, std::vector<std::pair<AnsiString, TDateTime>>& DateParams) {
  const WideString f = ConditionRef(Row.Field, Q);
  const Integer op = Row.Operator;
  if (op < 1 || op > 12) return {};
  // Comes before the check for an empty value, because these two operators need none.
  if (op == 11 || op == 12) return OperatorTest(op, f, WideString(), false);
  const WideString& value = Row.Value;
  if (value.empty() || value == u"(unused)") return {};
  if (value == u"(blank)") {
    // "Contains" and "equals" ask for blank fields, while their opposites and the plain < and >
    // ask for filled ones. The remaining operators have no meaning with a blank, so the row adds
    // nothing.
    if (op == 3 || op == 5) return BlankTest(f);
    if (op == 4 || op == 6 || op == 7 || op == 8) return u"(" + f + u" IS NOT NULL)";
    return {};
  }
  switch (Entry.Kind) {
    case rfkText:
      return OperatorTest(op, f, value, true);
    case rfkDateTime: {
      const TDateTime moment = Anchors.ValueOf(value);
      // Catches the 0 that ValueOf returns for unreadable text.
      if (!(moment > 1)) return {};
      // A pattern on a date compares its text; the text is made here from
      // the date read, never taken from the definition.
      if (IsLikeOperator(op)) return OperatorTest(op, f, UTF8Decode(DateTimeToShortText(moment)), true);
      // Numbered by the list's length before the entry is added: RepDate1, RepDate2 and so on. The
      // name stored here must equal the one after the colon, as Execute sets the values by name.
      const AnsiString name = "RepDate" + IntToStr(static_cast<Int64>(DateParams.size()) + 1);
      DateParams.emplace_back(name, moment);
      return OperatorTest(op, f, u":" + UTF8Decode(name), false);
    }
    case rfkNumber: {
      Integer number = 0;
      // An unreadable whole number is tested as 0, while an unreadable amount further down drops
      // the row. What goes into the statement is rewritten from the number, not copied from the
      // definition.
      if (!ReadWhole(value, number)) number = 0;
      // Compared as numbers: against a quoted value the engine compares the
      // texts, and "100" sorted before "25". A pattern needs a text.
      return OperatorTest(op, f, UTF8Decode(IntToStr(number)), IsLikeOperator(op));
    }
    case rfkYesNo: {
      const WideString word = WideLowerCase(Trim(value));
      // Any other word counts as FALSE.
      const bool yes = word == u"closed" || word == u"true" || word == u"yes" || word == u"done";
      return OperatorTest(op, f, yes ? u"TRUE" : u"FALSE", false);
    }
    case rfkAmount: {
      Extended amount = 0;
      // Reads the amount with the program's own format settings, then leaves the row out if it is
      // no finite number.
      if (!TryStrToFloat(Trim(UTF8Encode(value)), amount, FormatSettings) || !std::isfinite(amount)) return {};
      TFormatSettings point = FormatSettings;
      // The statement needs a decimal point whatever the settings use: where the separator is a
      // comma, "12,5" is read as 12.5 and written as 12.5.
      point.DecimalSeparator = '.';
      return OperatorTest(op, f, UTF8Decode(FloatToStr(amount, point)), IsLikeOperator(op));
    }
    default:
      return {};
  }
}

}  // namespace

namespace {

// Builds the whole statement for one choice of qualified names. It returns early with an empty
// select list when no column can be used, and without a FROM part when the table has no source.
TReportSQL CompilePass(const TReportDefinition& Definition, const TReportFieldCatalogue& Catalogue,
                       const TReportDateAnchors& Anchors, const TQualifier& Q) {
  TReportSQL sql;
  WideString list;
  for (const TRepColumnDefs& column : Definition.Columns) {
    const WideString& field = column.FieldExpression;
    const WideString caption = Catalogue.FieldCaption(field);
    // A column whose field has no caption is left out of the select list.
    if (caption.empty()) continue;
    WideString expression;
    for (const auto& computed : kComputed)
      if (field == computed.Field) expression = ComputedExpression(computed.Expression, Q);
    // Computed expressions bring their own aliases; a plain field gets its caption as alias.
    if (expression.empty()) expression = FieldRef(field, Q) + u" as " + TextLiteral(caption);
    if (!list.empty()) list += u", ";
    list += expression;
  }
  if (list.empty()) return sql;
  sql.SelectList = u"SELECT " + list;
  // For a sortable computed field that is not among the chosen columns, a hidden column is added
  // to sort by. Sorting by agetoday without showing it adds "RUagetoday"; when it is shown, its
  // own alias is used.
  const bool sortable = InCatalogue(Catalogue, Definition.SortField);
  if (sortable)
    for (const auto& hidden : kHiddenSort)
      if (Definition.SortField == hidden.Field && !Contains(sql.SelectList, hidden.Field))
        sql.SelectList += hidden.Column;
  const TSourceSQL* source = SourceOf(Definition.Table);
  if (source == nullptr) return sql;
  // Added last, so the places of the columns before them do not shift.
  if (Definition.ClassicTable) sql.SelectList += source->LinkColumns;

  // Both kinds read the Folders table and are told apart by the fixed FolderType test below.
  const bool folders = Definition.Table == rtkDocuments || Definition.Table == rtkJournals;
  // Starts FromText afresh and adds a join when its trigger is found: selecting Folders.Name in a
  // contacts report brings in the Folders join.
  const auto addJoins = [&](const WideString& Where) {
    sql.FromText = source->From;
    for (const TJoin& join : source->Joins)
      if (Contains(sql.SelectList, join.Trigger) || Contains(Where, join.Trigger)) sql.FromText += join.Text;
  };
  // The folder sources take their joins from the select list alone, before
  // the conditions are read.
  if (folders) addJoins(WideString());
  WideString where = u" WHERE ";
  if (Definition.Table == rtkDocuments) where = u" WHERE (FolderType=202) ";
  if (Definition.Table == rtkJournals) where = u" WHERE (FolderType=102) ";
  bool added = false;
  for (const TRepConditionDef& row : Definition.Conditions) {
    // Passes over rows without a positive number or a field, and rows of another editor kind.
    if (row.Number <= 0 || row.Field.empty() || row.EditorKind != rpeCondition) continue;
    const Integer index = InCatalogue(Catalogue, row.Field) ? Catalogue.FieldIndex(row.Field) : 0;
    if (index <= 0) continue;
    // Adds a date parameter only together with a non-empty test, so DateParams never holds a name
    // the statement lacks.
    const WideString test = ConditionTest(row, Catalogue.Entry(index), Anchors, Q, sql.DateParams);
    // A row that tests nothing adds no " AND " either: a dangling one broke
    // the statement.
    if (test.empty()) continue;
    // For the two folder kinds the fixed test already stands in the text, so even their first
    // condition is joined with AND; for other tables the first one follows WHERE directly.
    if (where != u" WHERE ") where += u" AND ";
    where += test;
    added = true;
  }
  // Done after the conditions because a condition may be the sole user of a joined table.
  if (!folders) addJoins(added ? where : WideString());
  // With no test and no fixed part, WHERE is left out altogether, since the bare keyword would not
  // be valid.
  if (added || folders) sql.WhereText = where;

  if (sortable) {
    WideString sort = Definition.SortField;
    bool alias = false;
    for (const auto& hidden : kHiddenSort)
      if (sort == hidden.Field && Contains(sql.SelectList, u"\"RU" + sort + u"\"")) {
        // The hidden column is known to the statement by this alias, not by the field's own name.
        sort = u"RU" + sort;
        alias = true;
      }
    // Aliases belong to no table and dotted names already carry one, so neither may be qualified.
    if (!alias && !Contains(sort, u".") && Q.Needs(sort)) sort = Q.Table + u"." + sort;
    sql.HasSortColumn = true;
    sql.OrderText = u" Order by " + sort;
    // With another or empty direction no word is added and the engine's default order applies.
    if (Definition.Direction == u"Ascending") sql.OrderText += u" ASC";
    if (Definition.Direction == u"Descending") sql.OrderText += u" DESC";
  }
  return sql;
}

}  // namespace

// Compiles in two passes because the names to qualify depend on the joins, and the joins are known
// only once a statement has been built.
TReportSQL BuildReportSQL(const TReportDefinition& Definition, const TReportFieldCatalogue& Catalogue,
                          const TReportDateAnchors& Anchors) {
  TReportSQL sql = CompilePass(Definition, Catalogue, Anchors, TQualifier());
  // The joins follow the trigger texts, which qualifying does not change: a
  // statement whose joins share names with the source table is compiled
  // again with those names qualified.
  const TSourceSQL* source = SourceOf(Definition.Table);
  if (source == nullptr) return sql;
  const TQualifier q = TQualifier::Of(source->Name, sql.FromText);
  // Replaces the first result as a whole, date parameters included, so their numbering starts
  // again at RepDate1 and none is listed twice.
  if (!q.Ambiguous.empty()) sql = CompilePass(Definition, Catalogue, Anchors, q);
  return sql;
}

// ---- the run -------------------------------------------------------------------------

TReportCompiler::TReportCompiler(Tdm& Dm, TReportsModel& Model, TCustomRichViewEdit& Document)
    : FDm(Dm), FModel(Model), FDocument(Document) {}

bool TReportCompiler::actCompileReportUpdate() const {
  return FModel.CurrentReportNumber() > 0 && FDm.SignInState().HasRight(RightRunReports);
}

// Caption "Tasks Report 4" with number 4 gives "Tasks Report 4_Report_4.jtl" in the Reports
// folder. The number keeps reports with equal captions apart. Empty when no report is selected.
WideString TReportCompiler::ReportOutputFileName() const {
  const TRepListRow* row = FModel.FocusedRow();
  if (FModel.CurrentReportNumber() <= 0 || row == nullptr) return {};
  // A caption may hold characters that a file name cannot.
  const AnsiString name = Trim(RemoveInvalidFileNameChars(UTF8Encode(row->Data.Caption)));
  const std::filesystem::path file = std::filesystem::path(FDm.Folders().DataFolder) / "Reports" /
                                     (name + "_Report_" + IntToStr(FModel.CurrentReportNumber()) + ".jtl");
  return UTF8Decode(file.string());
}

// True for the first button alone. Without a dialogs object the answer is no, so a step that needs
// consent is not taken.
bool TReportCompiler::Ask(Integer Kind, const WideString& Text, const WideString& Yes, const WideString& No) {
  if (FDm.Dialogs == nullptr) return false;
  return FDm.Dialogs->Ask(static_cast<TDataModuleMessage>(Kind), Text, {Yes, No}) == mrFirstButton;
}

// False means the run was stopped before the query. A query that fails still gives true: its
// message goes to the document and the status text, and saving and statistics follow as usual.
bool TReportCompiler::Execute() {
  const Integer report = FModel.CurrentReportNumber();
  const TRepParamRow* columns = GroupRow(FModel, RoleColumnsGroup);
  if (report <= 0 || FModel.FocusedRow() == nullptr || columns == nullptr) return false;
  // Even if the user accepts the offer to add a column, this run ends; the report has to be
  // started again.
  if (columns->Children.empty()) {
    if (Ask(static_cast<Integer>(TDataModuleMessage::Error),
            u"You must add at least one data column to the report. Would you like to add a column now?",
            u"&Add a Data Column", u"&Cancel") &&
        OnAddDataColumn)
      OnAddDataColumn();
    return false;
  }
  const WideString output = ReportOutputFileName();
  // Passing an error code makes the file check report a missing path as false instead of throwing.
  std::error_code error;
  if (!output.empty() && std::filesystem::is_regular_file(std::filesystem::path(UTF8Encode(output)), error) &&
      GetFileDate(UTF8Encode(output)) > LastRunTime &&
      !Ask(static_cast<Integer>(TDataModuleMessage::Confirmation),
           u"This will overwrite your customized report. Are you sure you want to continue?", u"&Run Report",
           u"&Cancel"))
    return false;

  // One reading serves both the date conditions and the writer, so they cannot disagree about the
  // current moment.
  const TDateTime now = Clock.ReadNow();
  Anchors = TReportDateAnchors::At(now);
  Definition = ReadReportDefinition(FModel);
  // Cleared before the steps that may stop the run, so an earlier run's figures do not remain.
  RecordCount = 0;
  Seconds = 0;
  TReportDocumentWriter writer(FDm, FDocument, Definition, Definition.Columns, now);
  writer.UseLongDateFormat = UseLongDateFormat;
  writer.ShowDOWinDate = ShowDOWinDate;
  writer.Separator = ExportSeparator;
  writer.PrepareDocument();

  SQL = BuildReportSQL(Definition, FModel.Catalogue(), Anchors);
  if (Trim(SQL.SelectList).empty()) {
    if (FDm.Dialogs != nullptr)
      FDm.Dialogs->ShowMessage(TDataModuleMessage::Error,
                               u"You must choose a Data Field.\r\n\r\nClick on the drop down arrow in the Reports "
                               u"Parameters/Data Columns and choose a field");
    return false;
  }
  // An unsorted report goes on only after a yes, so without a dialogs object it stops here.
  if (!SQL.HasSortColumn &&
      !Ask(static_cast<Integer>(TDataModuleMessage::Warning),
           u"You havn't selected a Sort Column. The report can continue, but it will be unsorted.\r\n\r\nClick on "
           u"the drop down arrow in Reports Parameters/Sorting and choose a field.",
           u"Co&ntinue", u"&Cancel"))
    return false;

  std::ofstream exportFile;
  if (ExportMode > 0) {
    // The file is taken through the file layer first: one the program holds
    // (the open database) is refused there, not written over by the stream.
    if (TryWriteWholeFile(UTF8Encode(ExportFileName), std::string()))
      exportFile.open(std::filesystem::path(UTF8Encode(ExportFileName)), std::ios::binary | std::ios::trunc);
    // Catches both a refusal by the file layer, which leaves the stream closed, and a failure to
    // open it.
    if (!exportFile.is_open() || !exportFile) {
      if (FDm.Dialogs != nullptr)
        FDm.Dialogs->ShowMessage(TDataModuleMessage::Error, u"Cannot create file \"" + ExportFileName + u"\".");
      return false;
    }
    // Points to a local stream, so what the writer sends there must be written before the stream
    // is closed below.
    writer.Export = &exportFile;
  }

  // No return stands between this and the call that turns the busy cursor off; a new one would
  // have to turn it off first.
  if (FDm.Dialogs != nullptr) FDm.Dialogs->SetBusyCursor(true);
  // Kept because the error text in the document also shows the statement.
  const WideString text = SQL.Text();
  {
    // Lives in its own block, so the query is gone before the result is saved.
    TPlixDBQuery query(&FDm.VxOrg());
    query.GetSQL().SetText(text);
    StatusBarCaption.clear();
    const Cardinal started = Clock.ReadTicks();
    try {
      // The values must be set before the query is opened.
      for (const auto& [name, moment] : SQL.DateParams) query.ParamByName(name)->SetAsDateTime(moment);
      query.Open();
      RecordCount = query.GetRecordCount();
      writer.WriteRecords(query, RecordCount);
      // Whole seconds plus one: 400 ms gives 1 and 2500 ms gives 3. A finished run thus never
      // shows 0, which is left for a failed one.
      Seconds = static_cast<Integer>((Clock.ReadTicks() - started) / 1000 + 1);
      StatusBarCaption = u"Reported " + UTF8Decode(IntToStr(RecordCount)) + u" matching record(s) in " +
                         UTF8Decode(IntToStr(Seconds)) + u" second(s).";
    } catch (const std::exception& error) {
      // The failure may come after the count was taken, so both figures are put back to 0 before
      // the statistics are stored.
      RecordCount = 0;
      Seconds = 0;
      const WideString message = UTF8Decode(error.what());
      writer.WriteError(message, text);
      StatusBarCaption = message;
    }
  }
  if (exportFile.is_open()) exportFile.close();
  // The document is not laid out here: it is the window's hidden editor,
  // whose items are saved, printed and shown through other views, each of
  // which lays out what it shows. Its layout took thirteen times the rest of
  // a run of 7 500 rows.
  if (FDm.Dialogs != nullptr) FDm.Dialogs->SetBusyCursor(false);
  if (OnSaveReportResult) OnSaveReportResult();
  // Taken after the save: the result file just written is not newer than
  // the last run, so the next run asks only after the user changed it.
  const TDateTime finished = Clock.ReadNow();
  WriteStatistics(finished);
  LastRunTime = finished;
  // In this format "t" is the short time and "dddddd" the long date.
  LastRunLabel = u"Last Run: " + UTF8Decode(FormatDateTime("t, dddddd", finished));
  return true;
}

// Stores when the report last ran, its record count and its time. An error is shown and not passed
// on, so a finished report does not fail because its statistics could not be written.
void TReportCompiler::WriteStatistics(TDateTime When) {
  try {
    TReportSettingsFile file(FModel.FileName());
    const AnsiString section = ReportSection(FModel.CurrentReportNumber());
    file.WriteString(section, "LastRun", LastRunToText(When));
    // After a failed query this and the time are stored as 0.
    file.WriteInteger(section, "NumOfItems", RecordCount);
    file.WriteInteger(section, "TimeTaken", Seconds);
    file.UpdateFile();
  } catch (const std::exception& error) {
    if (FDm.Dialogs != nullptr) FDm.Dialogs->ShowMessage(TDataModuleMessage::Error, UTF8Decode(error.what()));
  }
}
