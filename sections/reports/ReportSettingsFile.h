// The report-settings file (".vxr"): an INI text file holding every report
// definition of the user, and the text forms its values take.
//
// Sections: "ReportsConfig" (NumOfReports), "ReportsDefs_<n>" (report n),
// "ReportsDefs_<n>_Column_<i>" and "ReportsDefs_<n>_Condition_<i>". Nothing
// is ever deleted from the file; removed reports, columns and conditions keep
// their sections with State "Deleted".
//
// Encoding. Values are written in UTF-8, so wide texts typed in the reports
// window survive. Files written by the 8-bit program are still read: a file
// whose bytes are not valid UTF-8 is read as ISO-8859-1 (the project's 8-bit
// mapping), and the first change converts it to UTF-8 whole, so that the file
// never mixes the two.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/FontStyles.h"
#include "platform/rtl/Types.h"

class TFastIniFile;

// The source table of a report, by its code.
enum TReportTableKind : Integer {
  rtkNone = 0,
  rtkContacts = 1,
  rtkTasks = 2,
  rtkEvents = 3,
  rtkDocuments = 4,
  rtkJournals = 5,
  rtkBookmarks = 6,
  rtkPlanner = 7,
  rtkNoteboard = 8,
  rtkMessages = 9,
  rtkResources = 10,
  rtkFinance = 11,
};

struct TReportTableInfo {
  TReportTableKind Kind;
  const char16_t* Word;  // the ReportTable word
  Integer ImageIndex;    // the report list's group image
  Integer Right;         // the right that lists the table
};

// The eleven tables in the order of their codes.
const std::vector<TReportTableInfo>& ReportTables();
// The table of a ReportTable word (compared case-sensitively); nullptr when
// the word names none.
const TReportTableInfo* ReportTableByWord(const WideString& Word);
const TReportTableInfo* ReportTableByKind(Integer Kind);

// Section names.
AnsiString ReportSection(Integer Report);
AnsiString ColumnSection(Integer Report, Integer Column);
AnsiString ConditionSection(Integer Report, Integer Condition);

// One opening of the file: reads and changes go to this object, and
// UpdateFile stores the changes. A missing file reads as one without
// sections; the first UpdateFile after a change creates it.
class TReportSettingsFile {
public:
  explicit TReportSettingsFile(const WideString& FileName);
  ~TReportSettingsFile();
  TReportSettingsFile(const TReportSettingsFile&) = delete;
  TReportSettingsFile& operator=(const TReportSettingsFile&) = delete;

  bool ValueExists(const AnsiString& Section, const AnsiString& Key);
  WideString ReadString(const AnsiString& Section, const AnsiString& Key, const WideString& Default);
  // A value that is not a whole number reads as Default.
  Integer ReadInteger(const AnsiString& Section, const AnsiString& Key, Integer Default);
  // The key names of a section in file order.
  std::vector<AnsiString> ReadSection(const AnsiString& Section);
  void WriteString(const AnsiString& Section, const AnsiString& Key, const WideString& Value);
  void WriteInteger(const AnsiString& Section, const AnsiString& Key, Integer Value);
  // Stores the changes; raises EFCreateError when the file cannot be written.
  void UpdateFile();

private:
  void ConvertToUTF8();
  AnsiString FFileName;
  bool FLatin1 = false;
  std::unique_ptr<TFastIniFile> FIni;
};

// ---- value forms ----------------------------------------------------------

// "$" and eight upper-case hexadecimal digits.
WideString ColorToReportText(Integer Color);
// A number in decimal or "$" hexadecimal; anything else reads as 0.
Integer ReportTextToColor(const WideString& Text);

// A font as a font-style string describes it.
struct TRepFontStyle {
  WideString Name = u"Lucida Sans Unicode";
  Integer Size = 8;
  TFontStyles Style;
  WideString Color = u"clBlack";  // a colour name or "$" and hexadecimal digits
  Integer Pitch = 0;              // 0 default, 1 variable, 2 fixed
  Integer Charset = 0;
};

// "name,size,[styles],colour,pitch,charset".
WideString FontStyleToReportText(const TRepFontStyle& Font);
// Reads the parts in order into Font, each trimmed, and stops at the first
// missing one; the rest of Font stays as it was. A size, pitch or charset that
// is not a number keeps Font's.
void ReadReportFontStyle(const WideString& Text, TRepFontStyle& Font);

// LastRun: "dd-mm-yyyy hh:nn:ss".
WideString LastRunToText(TDateTime When);
// False (never run) for a text without a blank or one that does not parse.
bool TextToLastRun(const WideString& Text, TDateTime& When);
