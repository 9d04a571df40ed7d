/*
 * Gives a newly made report its first settings from a fixed table with one entry per kind of
 * source table. The writer looks up the kind, finds the matching entry, puts the report-wide keys
 * into the report's own section and then fills one further section per column, counted from 1. A
 * null text in an entry leaves its key out instead of writing an empty one. The function changes
 * nothing but the settings object it is handed and does not call UpdateFile itself.
 */
#include "sections/reports/NewReportDefaults.h"

#include <vector>

#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "sections/reports/ReportSettingsFile.h"

namespace {

// nullptr: the key is not written.
struct TNewColumn {
  const char16_t* ColumnTitle;
  const char16_t* DataField;
  // Kept as text because WriteString takes text; the widths given in the table are whole numbers.
  const char16_t* ColumnWidth;
  const char16_t* ColumnAlign;
  // Given for the four finance amounts alone, as "Sum"; the other columns leave the key out.
  const char16_t* ColumnTotalize;
};

// Name and Title are written without a null check, so an entry must give both. The other text
// pointers may be null.
struct TNewReport {
  TReportTableKind Table;
  // Must end in a blank: "Tasks Report " with number 4 becomes "Tasks Report 4".
  const char16_t* Name;  // the new number follows
  const char16_t* Title;
  // Null for journals and planner, so those two start without a sort key.
  const char16_t* SortColumn;
  const char16_t* SortDirection;
  // One switch for both texts, so a report starts with header and footer or with neither.
  bool HeaderAndFooter;
  const char16_t* StartText;
  const char16_t* EndText;
  // The order here decides the numbers of the column sections. The list may be empty, as it is for
  // journals.
  std::vector<TNewColumn> Columns;
};

// The writing loop does not stop at its first match, so a table kind may appear here once; a
// second entry would write over the keys of the first.
const std::vector<TNewReport> kNewReports = {
    {rtkContacts, u"Contacts Report ", u"Contacts Report", u"FileAs", u"Ascending", true, nullptr, nullptr,
     {{u"Name", u"FileAs", u"165", u"Left", nullptr}}},
    {rtkTasks, u"Tasks Report ", u"Tasks Report", u"DueDate", u"Ascending", true,
     u"Tasks Report listing [Count] Tasks", u"Total number of tasks: [Count]",
     {{u"Subject", u"Subject", u"165", u"Left", nullptr}, {u"DueDate", u"DueDate", u"85", u"Right", nullptr}}},
    {rtkEvents, u"Events Report ", u"Events Report", u"StartDate", nullptr, true, nullptr, nullptr,
     {{u"Subject", u"Subject", u"165", u"Left", nullptr},
      {u"Start", u"StartDate", u"110", nullptr, nullptr},
      {u"End", u"EndDate", u"110", nullptr, nullptr}}},
    {rtkDocuments, u"Documents ", u"Documents", u"Folders.Name", nullptr, true, nullptr, nullptr,
     {{u"Name", u"Folders.Name", nullptr, nullptr, nullptr},
      {u"Creation Date", u"CreationDate", nullptr, nullptr, nullptr}}},
    {rtkJournals, u"Journals Report ", u"Journals Report", nullptr, nullptr, false, nullptr, nullptr, {}},
    {rtkBookmarks, u"Bookmarks Report ", u"Bookmarks Report", u"Title", nullptr, false, nullptr, nullptr,
     {{u"Title", u"Title", u"165", nullptr, nullptr},
      {u"URL", u"URL", nullptr, nullptr, nullptr},
      {u"Date Added", u"SubmitDate", nullptr, nullptr, nullptr},
      {u"Last Visit", u"LastVisit", nullptr, nullptr, nullptr}}},
    {rtkPlanner, u"Planner Report ", u"Planner Report", nullptr, nullptr, false, nullptr, nullptr,
     {{u"Description", u"Description", nullptr, nullptr, nullptr}}},
    {rtkNoteboard, u"Noteboard ", u"Noteboard Report", u"TitleText", u"Ascending", true, nullptr, nullptr,
     {{u"Title", u"TitleText", nullptr, nullptr, nullptr}}},
    {rtkMessages, u"Messages Report ", u"Messages Report", u"EmailSentDate", nullptr, false, nullptr, nullptr,
     {{u"Sent Date", u"EmailSentDate", nullptr, nullptr, nullptr},
      {u"Sender", u"RawSentFrom", nullptr, nullptr, nullptr},
      {u"Subject", u"Subject", nullptr, nullptr, nullptr}}},
    {rtkResources, u"Resources Report ", u"Resources Report", u"Caption", nullptr, false, nullptr, nullptr,
     {{u"Name", u"Caption", u"165", nullptr, nullptr},
      {u"Description", u"ShortDesc", nullptr, nullptr, nullptr},
      {u"Start Date", u"StartDate", nullptr, nullptr, nullptr},
      {u"Last Visit", u"LastVisit", nullptr, nullptr, nullptr}}},
    {rtkFinance, u"Finance Report ", u"Finance Report", u"TransDate", nullptr, false, nullptr, nullptr,
     {{u"Date", u"TransDate", nullptr, nullptr, nullptr},
      {u"Ref", u"TransactionRef", nullptr, nullptr, nullptr},
      {u"Description", u"Description", nullptr, nullptr, nullptr},
      {u"Quantity", u"Quantity", u"75", u"Right", u"Sum"},
      {u"Net", u"NetAmount", u"75", u"Right", u"Sum"},
      {u"Tax", u"TaxAmount", u"75", u"Right", u"Sum"},
      {u"Gross", u"GrossAmount", u"75", u"Right", u"Sum"}}},
};

// Keeps an absent key apart from a key with an empty text.
void WriteIfGiven(TReportSettingsFile& File, const AnsiString& Section, const AnsiString& Key,
                  const char16_t* Value) {
  if (Value != nullptr) File.WriteString(Section, Key, Value);
}

}  // namespace

void WriteNewReportDefaults(TReportSettingsFile& File, Integer Number, Integer TableKind) {
  // Looked up before anything is written, because the section stores the table's word and not its
  // numeric code.
  const TReportTableInfo* table = ReportTableByKind(TableKind);
  if (table == nullptr) return;
  for (const TNewReport& report : kNewReports) {
    // A kind that has table information but no entry in kNewReports passes through the loop and
    // writes nothing.
    if (report.Table != TableKind) continue;
    const AnsiString section = ReportSection(Number);
    File.WriteString(section, "ReportName", report.Name + UTF8Decode(IntToStr(Number)));
    File.WriteString(section, "ReportTitle", report.Title);
    File.WriteString(section, "ReportTable", table->Word);
    WriteIfGiven(File, section, "ReportSortColumn", report.SortColumn);
    WriteIfGiven(File, section, "ReportSortDirection", report.SortDirection);
    // Must agree with the number of column sections written below; with no columns the key is left
    // out, not written as 0.
    if (!report.Columns.empty())
      File.WriteString(section, "NumOfColumns", UTF8Decode(IntToStr(static_cast<Int64>(report.Columns.size()))));
    if (report.HeaderAndFooter) {
      // The bracketed names are stored as they stand; nothing is filled in at this point.
      File.WriteString(section, "HeaderText", u"[CurrentDate] [CurrentTime] - [ReportTitle]");
      File.WriteString(section, "FooterText", u"Page [PageNumber] of [PageCount]");
    }
    WriteIfGiven(File, section, "StartOfReportText", report.StartText);
    WriteIfGiven(File, section, "EndOfReportText", report.EndText);
    for (std::size_t i = 0; i < report.Columns.size(); ++i) {
      const TNewColumn& column = report.Columns[i];
      // The index counts from 0 and the sections from 1, so the seven finance columns go to
      // sections 1 to 7.
      const AnsiString columnSection = ColumnSection(Number, static_cast<Integer>(i + 1));
      WriteIfGiven(File, columnSection, "ColumnTitle", column.ColumnTitle);
      WriteIfGiven(File, columnSection, "DataField", column.DataField);
      WriteIfGiven(File, columnSection, "ColumnWidth", column.ColumnWidth);
      WriteIfGiven(File, columnSection, "ColumnAlign", column.ColumnAlign);
      WriteIfGiven(File, columnSection, "ColumnTotalize", column.ColumnTotalize);
    }
  }
}
