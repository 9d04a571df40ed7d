/*
 * Reads and writes the report settings through an INI object and converts colours, fonts and run
 * times between their typed and text forms. The constructor judges the encoding from the raw
 * bytes; that one flag then decides how ReadString decodes and whether WriteString must convert
 * the file before its change. Integers are written through WriteString as well, so they do not
 * bypass the conversion. Changes wait in the INI object until UpdateFile, except the conversion
 * itself, which replaces the file at once.
 */
#include "sections/reports/ReportSettingsFile.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/win/FastIniFile.h"

namespace {

const std::vector<TReportTableInfo> kTables = {
    {rtkContacts, u"Contacts", 11, 2},   {rtkTasks, u"Tasks", 17, 3},
    {rtkEvents, u"Events", 10, 1},       {rtkDocuments, u"Documents", 15, 4},
    {rtkJournals, u"Journals", 13, 5},   {rtkBookmarks, u"Bookmarks", 22, 7},
    {rtkPlanner, u"Planner", 16, 6},     {rtkNoteboard, u"Noteboard", 14, 8},
    {rtkMessages, u"Messages", 26, 9},   {rtkResources, u"Resources", 40, 12},
    {rtkFinance, u"Finance", 42, 103},
};

bool ReadWholeFile(const AnsiString& Name, AnsiString& Content) {
  std::ifstream in(Name, std::ios::binary);
  if (!in) return false;
  Content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Bytes that are not UTF-8 do not survive decoding and encoding unchanged, while plain ASCII and
// an empty file do and count as UTF-8.
bool IsValidUTF8(const AnsiString& Bytes) { return UTF8Encode(UTF8Decode(Bytes)) == Bytes; }

WideString Latin1ToWide(const AnsiString& Bytes) {
  WideString wide;
  wide.reserve(Bytes.size());
  // ISO-8859-1 codes equal the first 256 Unicode code points. The unsigned type matters: as a
  // signed char, byte E9 would widen to FFE9 instead of 00E9.
  for (unsigned char c : Bytes) wide.push_back(static_cast<char16_t>(c));
  return wide;
}

}  // namespace

const std::vector<TReportTableInfo>& ReportTables() { return kTables; }

const TReportTableInfo* ReportTableByWord(const WideString& Word) {
  for (const TReportTableInfo& table : kTables)
    if (Word == table.Word) return &table;
  return nullptr;
}

const TReportTableInfo* ReportTableByKind(Integer Kind) {
  for (const TReportTableInfo& table : kTables)
    if (table.Kind == Kind) return &table;
  return nullptr;
}

AnsiString ReportSection(Integer Report) { return "ReportsDefs_" + IntToStr(Report); }
AnsiString ColumnSection(Integer Report, Integer Column) {
  return ReportSection(Report) + "_Column_" + IntToStr(Column);
}
AnsiString ConditionSection(Integer Report, Integer Condition) {
  return ReportSection(Report) + "_Condition_" + IntToStr(Condition);
}

// ---- the file ----------------------------------------------------------------

TReportSettingsFile::TReportSettingsFile(const WideString& FileName)
    : FFileName(UTF8Encode(FileName)), FIni(std::make_unique<TFastIniFile>(FFileName)) {
  AnsiString content;
  // A missing file leaves FLatin1 false, so a new file is UTF-8 from its first write.
  if (ReadWholeFile(FFileName, content)) FLatin1 = !IsValidUTF8(content);
}

// Defined here, where TFastIniFile is a complete type, as the unique_ptr needs in order to destroy
// it.
TReportSettingsFile::~TReportSettingsFile() = default;

bool TReportSettingsFile::ValueExists(const AnsiString& Section, const AnsiString& Key) {
  return FIni->ValueExists(Section, Key);
}

WideString TReportSettingsFile::ReadString(const AnsiString& Section, const AnsiString& Key,
                                           const WideString& Default) {
  // The check separates a missing key, which gives Default, from a key with an empty value, which
  // gives empty text.
  if (!FIni->ValueExists(Section, Key)) return Default;
  const AnsiString bytes = FIni->ReadString(Section, Key, "");
  return FLatin1 ? Latin1ToWide(bytes) : UTF8Decode(bytes);
}

Integer TReportSettingsFile::ReadInteger(const AnsiString& Section, const AnsiString& Key, Integer Default) {
  return StrToIntDef(Trim(FIni->ReadString(Section, Key, "")), Default);
}

std::vector<AnsiString> TReportSettingsFile::ReadSection(const AnsiString& Section) {
  return FIni->ReadSection(Section);
}

void TReportSettingsFile::ConvertToUTF8() {
  // An 8-bit file is converted whole before its first change: a UTF-8 value
  // among ISO-8859-1 ones would make every later read guess wrong.
  AnsiString content;
  if (!ReadWholeFile(FFileName, content)) return;
  const AnsiString converted = UTF8Encode(Latin1ToWide(content));
  // The text goes to a second file that takes the old one's name only when written in full, so a
  // failed write leaves the settings as they were. The inner block closes the stream before the
  // rename.
  const AnsiString temporary = FFileName + ".utf8-new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(converted.data(), static_cast<std::streamsize>(converted.size()));
    out.flush();
    if (!out) {
      std::remove(temporary.c_str());
      throw EFCreateError("Cannot create file \"" + temporary + "\".");
    }
  }
  if (std::rename(temporary.c_str(), FFileName.c_str()) != 0) {
    std::remove(temporary.c_str());
    throw EFCreateError("Cannot create file \"" + FFileName + "\".");
  }
  FLatin1 = false;
  // FIni was opened on the 8-bit bytes. The first write triggers the conversion before it reaches
  // FIni, so normally no change of this object is waiting there to be lost.
  FIni->Discard();
}

void TReportSettingsFile::WriteString(const AnsiString& Section, const AnsiString& Key, const WideString& Value) {
  if (FLatin1) ConvertToUTF8();
  FIni->WriteString(Section, Key, UTF8Encode(Value));
}

void TReportSettingsFile::WriteInteger(const AnsiString& Section, const AnsiString& Key, Integer Value) {
  WriteString(Section, Key, UTF8Decode(IntToStr(Value)));
}

void TReportSettingsFile::UpdateFile() { FIni->UpdateFile(); }

// ---- value forms ---------------------------------------------------------------

WideString ColorToReportText(Integer Color) { return UTF8Decode(Format("$%.8X", {Color})); }

Integer ReportTextToColor(const WideString& Text) { return StrToIntDef(Trim(UTF8Encode(Text)), 0); }

namespace {

// The six parts of a font-style string: commas inside the brackets of the
// styles belong to the styles.
std::vector<WideString> FontStyleParts(const WideString& Text) {
  std::vector<WideString> parts;
  WideString part;
  Integer depth = 0;
  for (char16_t c : Text) {
    if (c == u'[') ++depth;
    // A stray closing bracket does not take the depth below 0, so later commas still separate
    // parts. "Arial,10,[fsBold,fsItalic],clRed" gives four parts, the third being
    // "[fsBold,fsItalic]".
    if (c == u']' && depth > 0) --depth;
    if (c == u',' && depth == 0) {
      parts.push_back(Trim(part));
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  // The last part has no comma after it. Empty text thus yields one empty part, which is why
  // ReadReportFontStyle tests the text itself.
  parts.push_back(Trim(part));
  return parts;
}

const struct {
  TFontStyle Style;
  const char16_t* Word;
} kStyleWords[] = {{fsBold, u"fsBold"}, {fsItalic, u"fsItalic"}, {fsUnderline, u"fsUnderline"},
                   {fsStrikeOut, u"fsStrikeOut"}};

TFontStyles ParseStyles(WideString Text) {
  if (!Text.empty() && Text.front() == u'[') Text.erase(0, 1);
  if (!Text.empty() && Text.back() == u']') Text.pop_back();
  TFontStyles styles;
  WideString word;
  // The added comma closes the last word, so it is looked up inside the loop like the others.
  // Unknown words are skipped.
  Text.push_back(u',');
  for (char16_t c : Text) {
    if (c != u',') {
      word.push_back(c);
      continue;
    }
    word = Trim(word);
    for (const auto& entry : kStyleWords)
      if (word == entry.Word) styles.Include(entry.Style);
    word.clear();
  }
  return styles;
}

void ReadNumber(const WideString& Text, Integer& Value) {
  Integer number = 0;
  if (TryStrToInt(UTF8Encode(Text), number)) Value = number;
}

}  // namespace

WideString FontStyleToReportText(const TRepFontStyle& Font) {
  WideString styles;
  // Styles come out in table order, whatever order they were read in; a default font gives "Lucida
  // Sans Unicode,8,[],clBlack,0,0".
  for (const auto& entry : kStyleWords) {
    if (!Font.Style.Contains(entry.Style)) continue;
    if (!styles.empty()) styles += u',';
    styles += entry.Word;
  }
  return Font.Name + u"," + UTF8Decode(IntToStr(Font.Size)) + u",[" + styles + u"]," + Font.Color + u"," +
         UTF8Decode(IntToStr(Font.Pitch)) + u"," + UTF8Decode(IntToStr(Font.Charset));
}

void ReadReportFontStyle(const WideString& Text, TRepFontStyle& Font) {
  const std::vector<WideString> parts = FontStyleParts(Text);
  const std::size_t count = parts.size();
  if (count < 1 || Text.empty()) return;
  Font.Name = parts[0];
  if (count < 2) return;
  ReadNumber(parts[1], Font.Size);
  if (count < 3) return;
  // A styles part replaces the whole set, so "[]" clears a bold that Font already had, while a
  // text of two parts such as "Arial,12" leaves it.
  Font.Style = ParseStyles(parts[2]);
  if (count < 4) return;
  Font.Color = parts[3];
  if (count < 5) return;
  ReadNumber(parts[4], Font.Pitch);
  if (count < 6) return;
  ReadNumber(parts[5], Font.Charset);
}

// In these format strings nn is the minutes, since mm is the month.
WideString LastRunToText(TDateTime When) { return UTF8Decode(FormatDateTime("dd-mm-yyyy hh:nn:ss", When)); }

namespace {

// Whole numbers separated by Separator, each of one or more digits.
bool SplitNumbers(const AnsiString& Text, char Separator, std::vector<Integer>& Numbers) {
  Numbers.clear();
  AnsiString digits;
  for (std::size_t i = 0; i <= Text.size(); ++i) {
    if (i == Text.size() || Text[i] == Separator) {
      // An empty group, as in "12--2024", is refused. Four digits at most keep the value within a
      // Word for the casts in TextToLastRun.
      if (digits.empty() || digits.size() > 4) return false;
      Numbers.push_back(StrToInt(digits));
      digits.clear();
    } else if (Text[i] >= '0' && Text[i] <= '9') {
      digits.push_back(Text[i]);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

bool TextToLastRun(const WideString& Text, TDateTime& When) {
  const AnsiString text = UTF8Encode(Text);
  const std::size_t blank = text.find(' ');
  if (blank == AnsiString::npos) return false;
  std::vector<Integer> date;
  std::vector<Integer> time;
  // The date must fill the ten characters before the blank: in "5-3-2024 1:02:03" the first ten
  // include the blank and are refused. "05-03-2024 14:07:09" gives 5, 3, 2024 and 14, 7, 9, and
  // the date parts are then passed on in reverse, year first.
  if (!SplitNumbers(text.substr(0, 10), '-', date) || date.size() != 3) return false;
  if (!SplitNumbers(text.substr(blank + 1, 8), ':', time) || time.size() != 3) return false;
  TDateTime day = 0;
  TDateTime clock = 0;
  if (!TryEncodeDate(static_cast<Word>(date[2]), static_cast<Word>(date[1]), static_cast<Word>(date[0]), day))
    return false;
  if (!TryEncodeTime(static_cast<Word>(time[0]), static_cast<Word>(time[1]), static_cast<Word>(time[2]), 0, clock))
    return false;
  // Set last, so a refused text leaves When untouched.
  When = day + clock;
  return true;
}
