/*
 * Keeps typed settings as text in the INI object FIni, which is null when the file has no usable
 * folder; the methods then return defaults or do nothing. Typed reads and writes convert between
 * value and text and address the section named by FCurrentKey, so OpenKey comes before them.
 * Written values stay in FIni until Close or, failing that, the destructor calls UpdateFile.
 */
#include "controls/plixRegistry.h"

#include <cstdio>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/win/FastIniFile.h"
#include "platform/vcl/Forms.h"
#include "platform/win/Files.h"

namespace {

const AnsiString kQuoteMarker = "|~quote~|";
const AnsiString kSingleQuoteMarker = "|~squote~|";

// A destructor cannot raise: the failure goes where every unexpected one goes.
void ReportFailure(const std::exception& e) {
  if (Application != nullptr) {
    Application->HandleException(e);
    return;
  }
  std::fprintf(stderr, "%s\n", e.what());
}

// The folder part of a file name, with its final '/'; empty without one.
AnsiString FolderOf(const AnsiString& fileName) {
  const std::size_t slash = fileName.rfind('/');
  return slash == AnsiString::npos ? AnsiString() : fileName.substr(0, slash + 1);
}

// A run of decimal digits, blanks around it allowed.
bool ParseNumber(const AnsiString& text, Word& value) {
  const AnsiString digits = Trim(text);
  // Four digits at most keep the result within 9999, so the Word arithmetic below cannot overflow.
  // On failure the caller's value is left untouched.
  if (digits.empty() || digits.size() > 4) return false;
  Word result = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    result = static_cast<Word>(result * 10 + (c - '0'));
  }
  value = result;
  return true;
}

// Splits Text at Separator into exactly Count numbers.
template <std::size_t Count>
bool ParseNumbers(const AnsiString& text, char separator, Word (&values)[Count]) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < Count; ++i) {
    // The last number takes all the remaining text, so a surplus separator ends up inside it and
    // fails: "1-2-3-4" split into three leaves "3-4", which is no number.
    const std::size_t end = i + 1 < Count ? text.find(separator, start) : text.size();
    if (end == AnsiString::npos) return false;
    if (!ParseNumber(text.substr(start, end - start), values[i])) return false;
    start = end + 1;
  }
  return true;
}

AnsiString DateTimeText(TDateTime value) {
  // The separators are literal text: the settings' own never reach the file.
  return FormatDateTime("dd-mm-yyyy hh\":\"nn\":\"ss", value);
}

TDateTime DateTimeValue(const AnsiString& text) {
  const std::size_t blank = text.find(' ');
  if (blank == AnsiString::npos) return 0;
  Word date[3];
  TDateTime result = 0;
  // The text has the day first, so "05-03-2024" fills date with 5, 3, 2024 and is passed on in
  // reverse. A date that does not parse or does not exist makes the whole value 0.
  if (!ParseNumbers(text.substr(0, 10), '-', date) || !TryEncodeDate(date[2], date[1], date[0], result))
    return 0;
  Word time[3];
  TDateTime clock = 0;
  // A bad time does not spoil a good date: the date is returned at midnight. In a negative
  // TDateTime the fraction counts away from zero, so the clock is subtracted: day -2 at 06:00 is
  // -2.25, not -1.75.
  if (ParseNumbers(text.substr(blank + 1, 8), ':', time) && TryEncodeTime(time[0], time[1], time[2], 0, clock))
    result += result < 0 ? -clock : clock;
  return result;
}

}  // namespace

TplixRegistry::TplixRegistry(const AnsiString& FileName) : FFileName(FileName) {
  const AnsiString folder = FolderOf(FileName);
  if (!folder.empty() && DirectoryExists(folder)) FIni = std::make_unique<TFastIniFile>(FileName);
}

TplixRegistry::~TplixRegistry() {
  if (!FIni || !FIni->Modified()) return;
  try {
    FIni->UpdateFile();
  } catch (const std::exception& e) {
    ReportFailure(e);
  }
}

bool TplixRegistry::OpenKey(const AnsiString& Key, bool /*CanCreate*/) {
  if (!FIni) return false;
  // The key replaces the current one and is not appended to it, so a nested name must be given
  // whole each time.
  FCurrentKey = Key;
  return true;
}

// Only the section name is dropped; changed values stay in FIni until they are written.
void TplixRegistry::CloseKey() { FCurrentKey.clear(); }

bool TplixRegistry::KeyExists(const AnsiString& Key) { return FIni && FIni->SectionExists(Key); }

bool TplixRegistry::ValueExists(const AnsiString& Name) {
  return FIni && FIni->ValueExists(FCurrentKey, Name);
}

// Goes through the integer reading, so a text such as "True" does not convert and gives false.
bool TplixRegistry::ReadBool(const AnsiString& Name) { return ReadInteger(Name) != 0; }

Integer TplixRegistry::ReadInteger(const AnsiString& Name) {
  if (!FIni) return 0;
  Integer value = 0;
  return TryStrToInt(FIni->ReadString(FCurrentKey, Name, ""), value) ? value : 0;
}

double TplixRegistry::ReadFloat(const AnsiString& Name) {
  if (!FIni) return 0;
  double value = 0;
  // Must use the same settings as WriteFloat: "1,5" converts only while the decimal separator is a
  // comma.
  return TryStrToFloat(FIni->ReadString(FCurrentKey, Name, ""), value, FormatSettings) ? value : 0;
}

AnsiString TplixRegistry::ReadString(const AnsiString& Name) {
  if (!FIni) return AnsiString();
  AnsiString text = FIni->ReadString(FCurrentKey, Name, "");
  // Undoes WriteString. Neither marker contains the other or a quote, so the two replacements
  // cannot disturb each other.
  text = StringReplace(text, kQuoteMarker, "\"", rfReplaceAll);
  return StringReplace(text, kSingleQuoteMarker, "'", rfReplaceAll);
}

TDateTime TplixRegistry::ReadDateTime(const AnsiString& Name) {
  return FIni ? DateTimeValue(FIni->ReadString(FCurrentKey, Name, "")) : 0;
}

void TplixRegistry::WriteBool(const AnsiString& Name, bool Value) {
  if (FIni) FIni->WriteString(FCurrentKey, Name, Value ? "1" : "0");
}

void TplixRegistry::WriteInteger(const AnsiString& Name, Integer Value) {
  if (FIni) FIni->WriteString(FCurrentKey, Name, IntToStr(Value));
}

void TplixRegistry::WriteFloat(const AnsiString& Name, double Value) {
  if (FIni) FIni->WriteString(FCurrentKey, Name, FloatToStr(Value, FormatSettings));
}

void TplixRegistry::WriteString(const AnsiString& Name, const AnsiString& Value) {
  if (!FIni) return;
  AnsiString text = StringReplace(Value, "\"", kQuoteMarker, rfReplaceAll);
  text = StringReplace(text, "'", kSingleQuoteMarker, rfReplaceAll);
  FIni->WriteString(FCurrentKey, Name, text);
}

void TplixRegistry::WriteDateTime(const AnsiString& Name, TDateTime Value) {
  if (FIni) FIni->WriteString(FCurrentKey, Name, DateTimeText(Value));
}

void TplixRegistry::Close() {
  if (!FIni) return;
  try {
    FIni->UpdateFile();
  } catch (...) {
    // Dropped before the exception goes on, so the failed changes do not linger in the store. FIni
    // itself remains, and the store can be used again.
    FIni->Discard();
    throw;
  }
  FIni->Discard();
}
