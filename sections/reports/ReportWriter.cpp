/*
 * Writes the records of a query into a rich-text document, as one table or as lines of label and
 * value, and into an export stream if one is set. PrepareDocument must run first: it builds the
 * style sheet whose fixed numbers the other methods use and gives the report columns their style
 * numbers. WriteRecords then walks the query, matches its visible fields to the report columns by
 * position, turns values into text and places them. Counts, sums and extremes gather in the column
 * definitions, which WriteTotals reads after the last record. Hidden query fields feed the links
 * and computed texts.
 */
#include "sections/reports/ReportWriter.h"

#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <ostream>

#include "controls/PlixControls.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "datamodule/utils/vx_utils.h"
#include "engine/components/ZDRDefinitions.h"
#include "engine/foundations/DataTypes.h"
#include "platform/db/Fields.h"
#include "platform/richview/RVEdit.h"
#include "platform/richview/RVItem.h"
#include "platform/richview/RVTable.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/scheduler/SchedulerRecurrenceText.h"
#include "sections/reports/ReportSettingsFile.h"

// ---- texts -----------------------------------------------------------------------

WideString ExpandReportTextMacros(const WideString& Text, Integer Count, const WideString& Title, TDateTime Now) {
  const WideString time = UTF8Decode(FormatDateTime("hh:nn:ss", Now));
  const WideString date = UTF8Decode(FormatDateTime("dddddd", Now));
  const std::pair<const char16_t*, WideString> macros[] = {
      {u"[cr]", u"\r"},           {u"[tab]", u"\t"},   {u"[count]", UTF8Decode(IntToStr(Count))},
      {u"[reporttitle]", Title},  {u"[currenttime]", time}, {u"[time]", time},
      {u"[now]", time},           {u"[currentdate]", date}, {u"[date]", date}};
  WideString text = Text;
  // The pairs are applied in order to the growing result, so a report title that contains [date]
  // has it expanded too, while a [count] in the title comes too late and stays.
  for (const auto& [macro, value] : macros) text = StringReplace(text, macro, value, rfReplaceAll | rfIgnoreCase);
  return text;
}

WideString DueDurationText(TDateTime DueDate, bool Done, TDateTime Today) {
  if (!(DueDate > 1) || Done) return {};
  // Whole days are compared, so the hour does not matter: due 45000.9 against 45001.1 is -1,
  // yesterday, though the two are under five hours apart.
  const Int64 days = static_cast<Int64>(std::floor(DueDate) - std::floor(Today));
  if (days == 0) return u"Due today.";
  if (days == 1) return u"Due tomorrow.";
  if (days == -1) return u"Due yesterday.";
  if (days <= -2) return u"Overdue by " + UTF8Decode(IntToStr(-days)) + u" days.";
  return u"Due in " + UTF8Decode(IntToStr(days)) + u" days.";
}

WideString ReportRecurrenceText(Integer EventType, const AnsiString& Pattern, Integer Options, TDateTime Start,
                                TDateTime End) {
  WideString text;
  switch (EventType) {
    case 1:
      text = u"A recurring event ";
      break;
    case 2:
    case 3:
      text = u"Recurring event ";
      break;
    case 4:
      text = u"Customized recurring event ";
      break;
    default:
      return {};
  }
  if (EventType != 1 && EventType != 4) return text;
  TSchedulerRecurrenceInfo info;
  info.LoadFromText(Pattern);
  text += u" occurs " + RecurrenceDescription(info);
  // Bit 0 of Options selects the whole-day wording, so 1 and 3 both take it and 2 prints the start
  // and end times.
  if (Options & 1)
    text += u" for the whole day ";
  else
    text += u" from " + UTF8Decode(FormatDateTime("t", Start)) + u" to " + UTF8Decode(FormatDateTime("t", End));
  return text;
}

// Splits Format into the literal text before the directive, the directive and the literal text
// after it, then formats the directive alone and joins the three. "Net %.2f%%" gives "Net ",
// "%.2f" and "%", so 12.5 reads "Net 12.50%" with a point as decimal separator. Text is assigned
// only on success, so a caller keeps its unformatted number when this returns false.
bool FormatReportNumber(const WideString& Format, long double Value, WideString& Text) {
  // The one conversion is checked here and handed on alone, so no text of a
  // definition file is read as a format by the formatter.
  WideString before, after, directive;
  WideChar type = 0;
  bool found = false;
  for (std::size_t i = 0; i < Format.size(); ++i) {
    const WideChar c = Format[i];
    WideString& literal = found ? after : before;
    if (c != u'%') {
      literal.push_back(c);
      continue;
    }
    if (i + 1 < Format.size() && Format[i + 1] == u'%') {
      literal.push_back(u'%');
      ++i;
      continue;
    }
    // One value is available, so a second directive is refused.
    if (found) return false;
    std::size_t j = i + 1;
    const auto digits = [&](std::size_t& At) {
      const std::size_t from = At;
      while (At < Format.size() && Format[At] >= u'0' && Format[At] <= u'9') ++At;
      return At - from;
    };
    if (j < Format.size() && Format[j] == u'-') ++j;
    // Two digits at most, so neither width nor precision can ask for more than 99. Other forms,
    // such as an asterisk for the width, fail at the type test below.
    if (digits(j) > 2) return false;
    if (j < Format.size() && Format[j] == u'.') {
      ++j;
      if (digits(j) > 2) return false;
    }
    if (j >= Format.size()) return false;
    type = static_cast<WideChar>(Format[j] | 0x20);
    if (type != u'f' && type != u'n' && type != u'e' && type != u'g' && type != u'd') return false;
    directive = Format.substr(i, j - i + 1);
    found = true;
    i = j;
  }
  if (!found || !std::isfinite(static_cast<double>(Value))) return false;
  try {
    WideString number;
    if (type == u'd') {
      // An Int64 ends near 9.223e18, so a larger value is refused before rounding could overflow.
      if (std::fabs(static_cast<double>(Value)) > 9.2e18) return false;
      number = WideFormat(directive, {static_cast<Int64>(Round(Value))});
    } else {
      number = WideFormat(directive, {static_cast<Extended>(Value)});
    }
    Text = before + number + after;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

WideString ReportExportField(const WideString& Text) {
  WideString field = u"\"";
  for (const WideChar c : Text) {
    field.push_back(c);
    // A quote inside the text is doubled, so that it does not end the field; separators and line
    // breaks can stay as they are between the outer quotes.
    if (c == u'"') field.push_back(c);
  }
  return field + u"\"";
}

// ---- the writer ------------------------------------------------------------------

namespace {

// The constants hold blue, green and red from the high byte to the low one, which is why clRed is
// 0x0000FF. A word is matched in its exact case; a "$" number is parsed, and anything else gives
// 0, black.
TRVColor FontColor(const WideString& Word) {
  static const std::pair<const char16_t*, TRVColor> names[] = {
      {u"clBlack", 0x000000},  {u"clMaroon", 0x000080}, {u"clGreen", 0x008000},  {u"clOlive", 0x008080},
      {u"clNavy", 0x800000},   {u"clPurple", 0x800080}, {u"clTeal", 0x808000},   {u"clGray", 0x808080},
      {u"clSilver", 0xC0C0C0}, {u"clRed", 0x0000FF},    {u"clLime", 0x00FF00},   {u"clYellow", 0x00FFFF},
      {u"clBlue", 0xFF0000},   {u"clFuchsia", 0xFF00FF}, {u"clAqua", 0xFFFF00},  {u"clWhite", 0xFFFFFF},
      {u"clWindowText", 0x000000}, {u"clNone", rvclNone}};
  for (const auto& [name, color] : names)
    if (Word == name) return color;
  return !Word.empty() && Word[0] == u'$' ? ReportTextToColor(Word) : 0;
}

TFontInfo StyleFrom(const TRepFontStyle& Font, const char16_t* Name) {
  TFontInfo style;
  style.StyleName = Name;
  style.FontName = Font.Name;
  style.Size = Font.Size;
  style.Style = Font.Style;
  style.Color = FontColor(Font.Color);
  style.Unicode = true;
  style.Standard = false;
  return style;
}

TFontInfo PlainStyle(const char16_t* Name) {
  TFontInfo style;
  style.StyleName = Name;
  style.FontName = u"Tahoma";
  style.Size = 8;
  style.Color = 0;
  style.Unicode = true;
  return style;
}

bool IsTextType(Byte T) { return T == aftChar || T == aftVarchar; }
// A range test: it depends on the whole-number types standing together in the enumeration between
// these two.
bool IsWholeType(Byte T) {
  return (T >= aftShortInt && T <= aftAutoIncCardinal);
}
bool IsFloatType(Byte T) { return T == aftSingle || T == aftDouble || T == aftExtended || T == aftCurrency; }
bool IsWideType(Byte T) { return T == aftWideChar || T == aftWideVarchar; }
bool IsDateType(Byte T) { return T == aftDate || T == aftDateTime || T == aftTimeStamp; }
bool IsLongType(Byte T) { return T == aftMemo || T == aftWideMemo || T == aftFormattedMemo; }
bool IsBlobType(Byte T) { return T == aftBLOB || T == aftGraphic; }

// Names the query fields that help to build links, due texts and recurrence texts but take no
// report column. The last test is a prefix test, so a field meant for display must not have a name
// starting with "RU".
bool HiddenColumn(const AnsiString& Name) {
  return Name == "DueDone" || Name == "RIEventType" || Name == "RIStartDate" || Name == "RIEndDate" ||
         Name == "RIOptions" || Name.rfind("RU", 0) == 0;
}

// KeepOthers decides what an unlisted value becomes: State 7 stays "7", while Options 5 becomes
// empty text.
WideString WordOf(const WideString& Text, std::initializer_list<std::pair<Integer, const char16_t*>> Words,
                  bool KeepOthers) {
  Integer value = 0;
  if (TryStrToInt(UTF8Encode(Text), value))
    for (const auto& [number, word] : Words)
      if (value == number) return word;
  return KeepOthers ? Text : WideString();
}

// RecordLink fills the placeholders. A table without a row here, such as the planner, gets no
// link.
const struct {
  Integer Table;
  const char16_t* Template;
} kLinks[] = {
    {rtkContacts, u"contact://~Folder~/~id~"},         {rtkTasks, u"task://~Folder~/~id~"},
    {rtkEvents, u"calendarfd://~StartDateOnly~@~id~^~ResourceID~"},
    {rtkDocuments, u"quillary://id.~id~"},             {rtkJournals, u"journal://~JournalDate~@~id~"},
    {rtkBookmarks, u"urlbookmark://~Folder~/~id~"},    {rtkNoteboard, u"noteboardblock://~MindMapId~/~CellID~"},
    {rtkMessages, u"messages://~Folder~/~id~"},        {rtkResources, u"resource://~Folder~/~id~"},
    {rtkFinance, u"financetrans://~Folder~/~id~"},
};

}  // namespace

struct TReportDocumentWriter::TResultColumn {
  Integer Index = 0;
  AnsiString Name;
  Byte Type = 0;
  bool Hidden = false;
  TField* Field = nullptr;
};

// Keeps references, so the data module, document, definition and columns must outlive the writer.
// The columns are changed: they receive style numbers and running totals. Now is taken once, so
// the due texts and macros of one report agree.
TReportDocumentWriter::TReportDocumentWriter(Tdm& Dm, TCustomRichViewEdit& Document,
                                             const TReportDefinition& Definition, std::vector<TRepColumnDefs>& Columns,
                                             TDateTime Now)
    : FDm(Dm), FDocument(Document), FDef(Definition), FColumns(Columns), FNow(Now) {}

// The results are indexes into the paragraph styles that PrepareDocument adds: 0 left, 1 centre, 2
// right. An unknown word gives left.
Integer TReportDocumentWriter::ParaOf(const TRepColumnDefs& Def) const {
  if (Def.AlignmentWord == u"Centre" || Def.AlignmentWord == u"Center") return 1;
  return Def.AlignmentWord == u"Right" ? 2 : 0;
}

void TReportDocumentWriter::PrepareDocument() {
  FDocument.Clear();
  ApplyThemeToUnicodeRichView(&FDocument);
  TRVStyle& sheet = *FDocument.Style();
  // Styles are addressed by position, so the lists are emptied after the theme call and numbering
  // starts at 0.
  sheet.TextStyles.clear();
  sheet.ParaStyles.clear();
  sheet.ListStyles.clear();
  const std::pair<const char16_t*, TRVAlignment> paras[] = {
      {u"Left", rvaLeft}, {u"Centre", rvaCenter}, {u"Right", rvaRight}, {u"Justify", rvaJustify}};
  for (const auto& [name, alignment] : paras) {
    TParaInfo para;
    para.StyleName = name;
    para.Alignment = alignment;
    sheet.ParaStyles.push_back(para);
  }
  // Text styles 0 to 3 have fixed places: plain, header, start text and end text. WriteError and
  // WriteRecords pass these numbers directly, so the order must not change.
  sheet.TextStyles.push_back(PlainStyle(u"Normal"));
  sheet.TextStyles.push_back(PlainStyle(u"Header"));
  // One font reads every style string in turn: a part a string lacks keeps
  // the part of the string before it.
  TRepFontStyle font;
  ReadReportFontStyle(FDef.StartFontText, font);
  sheet.TextStyles.push_back(StyleFrom(font, u"StartOfReport"));
  ReadReportFontStyle(FDef.EndFontText, font);
  sheet.TextStyles.push_back(StyleFrom(font, u"EndOfReport"));
  Integer k = 0;
  for (TRepColumnDefs& column : FColumns) {
    ++k;
    const WideString number = UTF8Decode(IntToStr(k));
    ReadReportFontStyle(column.LabelFontText, font);
    TFontInfo label = StyleFrom(font, u"");
    label.StyleName = u"Label" + number;
    if (label.Color == rvclNone) label.Color = 0;
    // The count before push_back is the index the new style gets: with four styles present the
    // first column has 4 for its label and 5 for its data, the second 6 and 7.
    column.LabelStyleNo = sheet.TextStyleCount();
    sheet.TextStyles.push_back(label);
    ReadReportFontStyle(column.DataFontText, font);
    TFontInfo data = StyleFrom(font, u"");
    data.StyleName = u"Data" + number;
    // Data text acts as a link in the table layout only, matching PlaceValue, which sets a link
    // tag on cell text alone.
    data.Jump = FDef.ClassicTable;
    column.DataStyleNo = sheet.TextStyleCount();
    sheet.TextStyles.push_back(data);
  }
  sheet.Color = FDef.PageColor;
  FDocument.SetColor(FDef.PageColor);
}

void TReportDocumentWriter::WriteError(const WideString& Message, const WideString& SQLText) {
  FDocument.AddNLW(u"Error in report: " + Message, 2, 0);
  FDocument.AddNLW(SQLText, 1, 0);
}

void TReportDocumentWriter::ExportField(const WideString& Text, bool Last) {
  if (Export == nullptr) return;
  const AnsiString field = UTF8Encode(ReportExportField(Text));
  Export->write(field.data(), static_cast<std::streamsize>(field.size()));
  // The last field of a row is closed by CR LF instead of a separator, so callers must flag it
  // correctly for rows to stay apart.
  if (Last)
    Export->write("\r\n", 2);
  else {
    const AnsiString separator = UTF8Encode(WideString(1, Separator));
    Export->write(separator.data(), static_cast<std::streamsize>(separator.size()));
  }
}

// The column's own format wins, then the report's, then one built from the date settings. With the
// long date, the weekday and a time part all in play that is "tt, ddd dddddd": time, short
// weekday, long date. A value of 1 or less counts as no date, and a format that raises an
// exception gives empty text.
WideString TReportDocumentWriter::DateText(TDateTime Value, const TRepColumnDefs& Def) const {
  if (!(Value > 1)) return {};
  try {
    if (!Def.FormatText.empty()) return UTF8Decode(FormatDateTime(UTF8Encode(Def.FormatText), Value));
    if (!FDef.CustomDateFormat.empty()) return UTF8Decode(FormatDateTime(UTF8Encode(FDef.CustomDateFormat), Value));
    const bool timed = Value - std::floor(Value) != 0;
    AnsiString format = UseLongDateFormat ? "dddddd" : "ddddd";
    if (ShowDOWinDate) format = "ddd " + format;
    if (timed) format = "tt, " + format;
    return UTF8Decode(FormatDateTime(format, Value));
  } catch (const std::exception&) {
    return {};
  }
}

WideString TReportDocumentWriter::RecordLink(TPlixDBQuery& Query) const {
  (void)Query;
  const char16_t* pattern = nullptr;
  for (const auto& link : kLinks)
    if (link.Table == FDef.Table) pattern = link.Template;
  if (pattern == nullptr || FResult == nullptr) return {};
  const auto value = [&](const char* Name) -> const TResultColumn* {
    for (const TResultColumn& column : *FResult)
      if (column.Name == Name) return &column;
    return nullptr;
  };
  const auto text = [&](const char* Name) {
    const TResultColumn* column = value(Name);
    // A missing field or a null gives empty text, so its placeholder is removed and not left in
    // the link.
    return column != nullptr && !column->Field->IsNull() ? UTF8Decode(column->Field->AsString()) : WideString();
  };
  const auto date = [&](const char* Name, const char* Format) {
    const TResultColumn* column = value(Name);
    if (column == nullptr || column->Field->IsNull()) return WideString();
    return UTF8Decode(FormatDateTime(Format, column->Field->AsDateTime()));
  };
  WideString link = pattern;
  const auto fill = [&](const char16_t* Placeholder, const WideString& With) {
    link = StringReplace(link, Placeholder, With, rfReplaceAll | rfIgnoreCase);
  };
  // Placeholders a template does not contain are simply not found, so one list serves the
  // different tables; RUFolder 3 and RUid 42 turn ~Folder~/~id~ into 3/42.
  fill(u"~id~", text("RUid"));
  fill(u"~Folder~", text(FDef.Table == rtkMessages ? "RUFolderId" : "RUFolder"));
  fill(u"~ResourceID~", text("RUResourceID"));
  fill(u"~MindMapId~", text("RUMindMapId"));
  fill(u"~CellID~", text("RUCellID"));
  // Dates are formatted for the two tables whose templates hold one: a fixed day-month-year order
  // for events, the short date setting for journals.
  if (FDef.Table == rtkEvents) fill(u"~StartDateOnly~", date("RUStartDate", "dd-mm-yyyy"));
  if (FDef.Table == rtkJournals) fill(u"~JournalDate~", date("RUJournalDate", "ddddd"));
  return link;
}

void TReportDocumentWriter::PlaceValue(TRVTableItemInfo* Table, Integer Row, Integer Col, const TRepColumnDefs& Def,
                                       const WideString& Text, const WideString& Link, Integer ParaNo) {
  if (Table != nullptr) {
    TRVTableCellData* cell = Table->Cells(Row, Col);
    cell->Color = Def.DataCellColor;
    cell->BestWidth = Def.WidthPixels;
    cell->Clear();
    auto item = TCustomRVItemInfo::NewText(Text, Def.DataStyleNo);
    item->Tag = Link;
    cell->AddItem(std::move(item), ParaNo);
    return;
  }
  FDocument.AddNLW(Def.LabelText, Def.LabelStyleNo, ParaNo);
  // Paragraph -1 continues the line, so the value follows its label; the link is not used in this
  // layout.
  FDocument.RVData().AddItem(TCustomRVItemInfo::NewText(Text, Def.DataStyleNo), -1);
}

// Value is read as lines of name, tab and value. A line without a tab, or with either side blank
// after trimming, is dropped, so "Size", tab, "XL" is kept while "Hat" followed by a tab and
// nothing is not.
void TReportDocumentWriter::PlaceExtraFields(TRVTableItemInfo* Table, Integer Row, Integer Col,
                                             const TRepColumnDefs& Def, const WideString& Value) {
  std::vector<std::pair<WideString, WideString>> lines;
  std::size_t from = 0;
  while (from <= Value.size()) {
    std::size_t end = Value.find_first_of(u"\r\n", from);
    if (end == WideString::npos) end = Value.size();
    const WideString line = Value.substr(from, end - from);
    const std::size_t tab = line.find(u'\t');
    if (tab != WideString::npos) {
      const WideString name = Trim(line.substr(0, tab));
      const WideString value = Trim(line.substr(tab + 1));
      if (!name.empty() && !value.empty()) lines.emplace_back(name, value);
    }
    if (end < Value.size() && Value[end] == u'\r' && end + 1 < Value.size() && Value[end + 1] == u'\n') ++end;
    from = end + 1;
  }
  TCustomRVData* target = &FDocument.RVData();
  if (Table != nullptr) {
    TRVTableCellData* cell = Table->Cells(Row, Col);
    cell->Color = Def.DataCellColor;
    cell->BestWidth = Def.WidthPixels;
    cell->Clear();
    target = cell;
    if (lines.empty()) lines.emplace_back(WideString(), WideString());
  } else {
    target->AddItem(TCustomRVItemInfo::NewText(Def.LabelText, Def.LabelStyleNo), 0);
  }
  for (const auto& [name, value] : lines) {
    // A pair starts a new paragraph with the name; the value, added with -1, stays on that line
    // after the tab.
    target->AddItem(TCustomRVItemInfo::NewText(name.empty() ? name : name + u"\t", Def.LabelStyleNo), 0);
    target->AddItem(TCustomRVItemInfo::NewText(value, Def.DataStyleNo), -1);
  }
}

// Turns one field into display text and, for text, number and boolean types, adds it to the
// column's totals. Placed becomes false for long texts and blobs, which the caller loads after the
// record. The order inside matters: codes are replaced by words first, totals are taken next, and
// FormatText is applied last, so a formatted number is not parsed back.
WideString TReportDocumentWriter::ValueText(TPlixDBQuery& Query, const TResultColumn& Column, TRepColumnDefs& Def,
                                            bool& Placed, bool& Link) {
  (void)Query;
  Placed = true;
  Link = true;
  TField& field = *Column.Field;
  const Byte type = Column.Type;
  const WideString& source = Def.FieldExpression;
  // The schema keeps its texts wide; they take the rules and the totals as
  // the 8-bit texts do, so a text column of numbers still adds up.
  if (IsTextType(type) || IsWideType(type) || IsWholeType(type) || IsFloatType(type) || type == aftBoolean) {
    WideString text;
    try {
      if (!field.IsNull()) text = IsWideType(type) ? field.AsWideString() : UTF8Decode(field.AsString());
    } catch (const std::exception&) {
    }
    if (Column.Name == "IsRead") {
      Int64 bits = 0;
      TryStrToInt64(UTF8Encode(text), bits);
      text = (bits & (static_cast<Int64>(FDm.SignInState().UserMailIndex) + 1)) != 0 ? u"True" : u"False";
    }
    if (Column.Name == "Rating" && text == u"-1") text = u"Unrated";
    if (FDef.Table == rtkBookmarks && Column.Name == "Status") {
      Integer code = 0;
      TryStrToInt(UTF8Encode(text), code);
      text += u" " + UTF8Decode(HttpStatusText(code));
    }
    if (FDef.Table == rtkEvents && source == u"Options")
      text = WordOf(text, {{3, u"All Day"}, {6, u"Alarm"}}, false);
    if (FDef.Table == rtkEvents && source == u"State")
      text = WordOf(text, {{0, u"Free"}, {1, u"Tentative"}, {2, u"Busy"}, {3, u"Out of Office"}}, true);
    if (FDef.Table == rtkFinance && source == u"FinanceType")
      text = WordOf(text,
                    {{0, u"General"}, {1, u"Sales"}, {2, u"Purchases"}, {3, u"Bank"}, {10, u"Sales Header"},
                     {20, u"Purchases Header"}},
                    true);
    Extended n = 0;
    // Text that is no finite number counts as 0, and so do nulls. Values 5, null and 7 give sum
    // 12, minimum 0 and, with WriteRecords counting three, average 4. A "-1" rating has become
    // "Unrated" by now and adds 0.
    if (!TryStrToFloat(Trim(UTF8Encode(text)), n) || !std::isfinite(n)) n = 0;
    Def.Sum += n;
    if (!Def.HasExtremes || n < Def.MinValue) Def.MinValue = n;
    if (!Def.HasExtremes || n > Def.MaxValue) Def.MaxValue = n;
    Def.HasExtremes = true;
    if (!Def.FormatText.empty() && (IsWholeType(type) || IsFloatType(type)) && !field.IsNull())
      FormatReportNumber(Def.FormatText, field.AsFloat(), text);
    return text;
  }
  if (IsDateType(type)) return field.IsNull() ? WideString() : DateText(field.AsDateTime(), Def);
  if (IsLongType(type) || IsBlobType(type)) {
    Placed = false;
    return {};
  }
  return u"??";
}

void TReportDocumentWriter::WriteRecords(TPlixDBQuery& Query, Integer RecordCount) {
  std::vector<TResultColumn> result;
  TZDRAdvFieldDefs* defs = Query.GetFieldDefs();
  TFields* fields = Query.GetFields();
  const Integer fieldCount = Query.GetFieldCount();
  for (Integer i = 0; i < fieldCount; ++i) {
    TResultColumn column;
    column.Index = i;
    column.Name = Query.GetFieldName(i);
    column.Type = defs != nullptr && i < defs->GetCount() ? defs->ItemToRead(i).FieldType : Byte{aftUnknown};
    column.Hidden = HiddenColumn(column.Name);
    column.Field = fields != nullptr ? (*fields)[i] : nullptr;
    if (column.Field != nullptr) result.push_back(column);
  }
  // RecordLink reads this local list through the member, which is why it is reset to null before
  // returning.
  FResult = &result;
  const auto byName = [&](const char* Name) -> TField* {
    for (const TResultColumn& column : result)
      if (column.Name == Name) return column.Field;
    return nullptr;
  };

  bool hasTotals = false;
  for (const TRepColumnDefs& column : FColumns) hasTotals = hasTotals || column.Calculation > 0;
  const Integer columns = static_cast<Integer>(FColumns.size());
  std::unique_ptr<TRVTableItemInfo> table;
  if (FDef.ClassicTable && columns > 0) {
    // Row 0 is the header, records start at 1 and totals take the last row: 10 records with totals
    // make 12 rows, with the totals in row 11.
    table = std::make_unique<TRVTableItemInfo>(RecordCount + 1 + (hasTotals ? 1 : 0), columns);
    table->BorderColor = FDef.BorderColor;
    table->CellBorderColor = FDef.BorderColor;
    // With both border widths at 0, the lines of the grid are the table's own colour showing
    // through the one-pixel gaps.
    table->Color = FDef.BorderColor;
    table->BorderWidth = 0;
    table->CellBorderWidth = 0;
    table->CellPadding = FDef.CellPadding;
    table->CellHSpacing = 1;
    table->CellVSpacing = 1;
    table->BorderHSpacing = 1;
    table->BorderVSpacing = 1;
    table->BestWidth = -100;
    for (Integer j = 0; j < columns; ++j) {
      const TRepColumnDefs& def = FColumns[static_cast<std::size_t>(j)];
      TRVTableCellData* cell = table->Cells(0, j);
      cell->Color = def.LabelCellColor;
      cell->BestWidth = def.WidthPixels;
      cell->Clear();
      cell->AddNLW(def.LabelText, def.LabelStyleNo, ParaOf(def));
    }
    if (Export != nullptr) {
      for (Integer j = 0; j < columns; ++j)
        ExportField(StringReplace(FColumns[static_cast<std::size_t>(j)].LabelText, u"\t", u"", rfReplaceAll),
                    j + 1 == columns);
    }
  }
  if (!FDef.StartText.empty())
    FDocument.AddNLW(ExpandReportTextMacros(FDef.StartText, RecordCount, FDef.Title, FNow), 2, 0);

  Integer row = 0;
  Query.First();
  while (!Query.GetEof()) {
    ++row;
    const Integer itemsBefore = FDocument.ItemCount();
    const WideString link = table != nullptr ? RecordLink(Query) : WideString();
    std::vector<WideString> exportRow;
    AnsiString longText;
    bool hasLongText = false;
    // Counts report columns. Hidden fields do not move it, so the visible fields must come in the
    // order of FColumns, and a path through the loop that uses up a column has to advance it
    // before continuing.
    std::size_t p = 0;
    for (const TResultColumn& column : result) {
      if (column.Hidden) continue;
      if (p >= FColumns.size()) break;
      TRepColumnDefs& def = FColumns[p];
      // A record beyond the rows the count gave (the engine's count can
      // lag) still gets its values, but no cell.
      TRVTableItemInfo* target = table != nullptr && row < table->RowCount() - (hasTotals ? 1 : 0) ? table.get()
                                                                                                   : nullptr;
      // Skipped before the counting and ValueText, so such a record enters neither the totals nor
      // the export.
      if (table != nullptr && target == nullptr) {
        ++p;
        continue;
      }
      // Computed from the date and the hidden DueDone field. This path leaves before the count is
      // raised and does not reach ValueText, so the column gathers no totals.
      if (column.Name == "Due Duration") {
        TField* done = byName("DueDone");
        const TDateTime due = column.Field->IsNull() ? 0 : column.Field->AsDateTime();
        const WideString text = DueDurationText(due, done != nullptr && !done->IsNull() && done->AsBoolean(), FNow);
        PlaceValue(target, row, static_cast<Integer>(p), def, text, WideString(), ParaOf(def));
        exportRow.push_back(text);
        ++p;
        continue;
      }
      // Raised for nulls as well, so the count and the average run over records, not over filled
      // values.
      ++def.Count;
      if (FDef.Table == rtkEvents && def.FieldExpression == u"RecurrenceInfo") {
        // The pattern is in this column, while type, options and times come from the hidden RI
        // fields; an absent or null one counts as 0.
        const auto number = [&](const char* Name) {
          TField* f = byName(Name);
          return f != nullptr && !f->IsNull() ? f->AsInteger() : 0;
        };
        const auto moment = [&](const char* Name) {
          TField* f = byName(Name);
          return f != nullptr && !f->IsNull() ? f->AsDateTime() : 0.0;
        };
        const WideString text =
            ReportRecurrenceText(number("RIEventType"), column.Field->IsNull() ? AnsiString() : column.Field->AsString(),
                                 number("RIOptions"), moment("RIStartDate"), moment("RIEndDate"));
        PlaceValue(target, row, static_cast<Integer>(p), def, text, link, 0);
        exportRow.push_back(text);
        ++p;
        continue;
      }
      if (FDef.Table == rtkContacts && def.FieldExpression == u"ExtraFields") {
        WideString value;
        try {
          value = column.Field->IsNull() ? WideString() : column.Field->AsWideString();
        } catch (const std::exception&) {
        }
        PlaceExtraFields(target, row, static_cast<Integer>(p), def, value);
        ++p;
        continue;
      }
      bool placed = true;
      bool withLink = true;
      const WideString text = ValueText(Query, column, def, placed, withLink);
      if (!placed) {
        // The body goes after the record; its column keeps its place.
        hasLongText = true;
        longText = column.Field->IsNull() ? AnsiString() : column.Field->AsString();
        ++p;
        continue;
      }
      PlaceValue(target, row, static_cast<Integer>(p), def, text, withLink ? link : WideString(), ParaOf(def));
      exportRow.push_back(text);
      ++p;
    }
    if (hasLongText) FDm.LoadRVFIntoEditor(&FDocument, longText);
    if (!FDef.ClassicTable) {
      const Integer itemsNow = FDocument.ItemCount();
      if (FDef.PageBreak) {
        // An index of 0 means nothing precedes the record, so no break is set; the second test
        // covers a record that added no item, where the index would be past the end.
        if (itemsBefore > 0 && itemsBefore < itemsNow) FDocument.RVData().GetItem(itemsBefore).PageBreakBefore = true;
      } else if (FDef.SeparatorLine) {
        FDocument.AddBreak(1, rvbsLine, rvclNone);
      } else if (FDef.BlankLine) {
        FDocument.AddNLW(WideString(), 0, 0);
      }
    }
    for (std::size_t i = 0; i < exportRow.size(); ++i) ExportField(exportRow[i], i + 1 == exportRow.size());
    Query.Next();
  }
  // The order matters: the totals need the table pointer, and std::move then gives the table to
  // the document.
  if (hasTotals) WriteTotals(table.get());
  if (table != nullptr) FDocument.RVData().AddTable(std::move(table), 0);
  if (!FDef.EndText.empty())
    FDocument.AddNLW(ExpandReportTextMacros(FDef.EndText, RecordCount, FDef.Title, FNow), 3, 0);
  FResult = nullptr;
}

void TReportDocumentWriter::WriteTotals(TRVTableItemInfo* Table) {
  const auto number = [](long double Value) { return UTF8Decode(FloatToStr(static_cast<Extended>(Value))); };
  const auto total = [&](const TRepColumnDefs& Def, bool Labelled) -> WideString {
    // Codes 1 to 5 are sum, count, average, minimum and maximum, the order of the calculation menu
    // after None. Labelled is set for table cells, where no other word tells the kinds apart; a
    // sum stays bare.
    switch (Def.Calculation) {
      case 1:
        return number(Def.Sum);
      case 2:
        return (Labelled ? u"Count: " : u"") + UTF8Decode(IntToStr(Def.Count));
      case 3:
        // Without counted records the average is left blank instead of dividing by 0.
        return (Labelled ? WideString(u"Avg: ") : WideString()) + (Def.Count > 0 ? number(Def.Sum / Def.Count) : u"");
      case 4:
        return (Labelled ? u"Min: " : u"") + number(Def.MinValue);
      case 5:
        return (Labelled ? u"Max: " : u"") + number(Def.MaxValue);
      default:
        return {};
    }
  };
  if (Table != nullptr) {
    // WriteRecords reserves this row when a column has a calculation, and calls this method only
    // then. It also makes the table with one column per entry of FColumns, so the index below
    // stays in range.
    const Integer last = Table->RowCount() - 1;
    for (Integer j = 0; j < Table->ColCount(); ++j) {
      const TRepColumnDefs& def = FColumns[static_cast<std::size_t>(j)];
      TRVTableCellData* cell = Table->Cells(last, j);
      cell->Color = def.LabelCellColor;
      cell->BestWidth = def.WidthPixels;
      cell->Clear();
      // The first column carries the word Totals unless it has a total of its own, which takes its
      // place.
      WideString text = j == 0 ? WideString(u"Totals") : WideString();
      if (def.Calculation > 0) text = total(def, true);
      cell->AddNLW(text, def.LabelStyleNo, ParaOf(def));
    }
    return;
  }
  static const char16_t* const words[] = {u"", u"Sum ", u"Count ", u"Avg ", u"Min ", u"Max "};
  for (const TRepColumnDefs& def : FColumns) {
    // Also keeps the index into words within 1 to 5. A column without a total leaves an empty
    // line.
    if (def.Calculation <= 0 || def.Calculation > 5) {
      FDocument.AddNLW(WideString(), 0, 0);
      continue;
    }
    FDocument.AddNLW(words[def.Calculation] + def.LabelText, def.LabelStyleNo, ParaOf(def));
    FDocument.RVData().AddItem(TCustomRVItemInfo::NewText(total(def, false), def.DataStyleNo), -1);
  }
}
