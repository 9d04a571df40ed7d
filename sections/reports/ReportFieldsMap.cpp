/*
 * Holds the fixed tables of fields that reports can use, one block per source table, and loads one
 * block at a time into a TReportFieldCatalogue. Fill empties the entry list, finds the block for
 * the table code and passes its rows through AddFieldMap, which settles the caption and keeps the
 * size limit. FieldIndex then searches the loaded list by field text, and FieldCaption builds on
 * it. Both lookups answer for the table filled last, so Fill has to run first and again whenever
 * the source table changes. The same text can mean something else elsewhere: Folders.Name is
 * captioned FolderName for contacts but Planner Name for the planner.
 */
#include "sections/reports/ReportFieldsMap.h"

#include "sections/reports/ReportSettingsFile.h"

namespace {

// One row of the built-in tables. The rows are written as positional brace lists, so the member
// order here is part of the data: reordering the three flags would still compile and silently
// change what every row allows. It holds plain pointers to literals, which lets kSeparator be
// constexpr; WideString copies are made only when a row is loaded.
struct TFieldRow {
  // This text is both the lookup key and the name meant for the SQL, so its spelling and letter
  // case have to stay as they are: a saved definition that names the field finds it only by an
  // exact match. A dotted text such as FlagMarkers.Name is a single key and is never split here.
  const char16_t* Field;
  const char16_t* Caption;  // nullptr: the field text
  // Belongs to the field within its table, not to the name alone: Status is rfkText for tasks but
  // rfkNumber for bookmarks. A kind must therefore be read from the catalogue filled for the
  // report's own table.
  TRepFieldKind Kind;
  // False for each rfkLongText row, and also for DueDuration of tasks and State of events. The
  // flag is only stored and handed on; neither FieldIndex nor FieldCaption looks at it, so code
  // that offers or accepts condition fields has to test it itself.
  bool AllowCondition;
  // True in every row of the tables below, so at present any listed field can become a column. A
  // field that must never be printed is kept out by having no row at all, as with the bookmark
  // password.
  bool AllowColumn;
  // False wherever AllowCondition is false, and for ExtraFields of contacts as well, which may be
  // filtered on but not sorted by.
  bool AllowSort;
};

// Ties a table code to its rows. The order of Rows is what the user sees and also decides the
// entry numbers, because Fill copies them in sequence.
struct TTableFields {
  TReportTableKind Table;
  // Separators are ordinary rows here and use up entry numbers. For contacts, Folders.Name is 1,
  // FlagMarkers.Name is 2, the separator is 3 and FileAs is 4.
  std::vector<TFieldRow> Rows;
};

// Separators become menu separators in the pickers.
constexpr TFieldRow kSeparator = {u"-", nullptr, rfkText, true, true, true};

// Bookmarks leave out Password: a report would print or export the stored
// passwords in the clear.
const std::vector<TTableFields> kCatalogue = {
    {rtkContacts, {
        {u"Folders.Name", u"FolderName", rfkText, true, true, true},
        {u"FlagMarkers.Name", u"FlagName", rfkText, true, true, true},
        kSeparator,
        {u"FileAs", nullptr, rfkText, true, true, true},
        {u"FullName", nullptr, rfkText, true, true, true},
        {u"Title", nullptr, rfkText, true, true, true},
        {u"FirstName", nullptr, rfkText, true, true, true},
        {u"Initials", nullptr, rfkText, true, true, true},
        {u"LastName", nullptr, rfkText, true, true, true},
        {u"MiddleName", nullptr, rfkText, true, true, true},
        {u"Suffix", nullptr, rfkText, true, true, true},
        kSeparator,
        {u"JobTitle", nullptr, rfkText, true, true, true},
        {u"CompanyName", nullptr, rfkText, true, true, true},
        {u"Profession", nullptr, rfkText, true, true, true},
        {u"Department", nullptr, rfkText, true, true, true},
        {u"ComputerNetworkName", nullptr, rfkText, true, true, true},
        {u"NickName", nullptr, rfkText, true, true, true},
        kSeparator,
        {u"PrimaryTelephoneNumber", nullptr, rfkText, true, true, true},
        {u"PrimaryEmailAddress", nullptr, rfkText, true, true, true},
        {u"PrimaryURL", nullptr, rfkText, true, true, true},
        kSeparator,
        {u"Anniversary", u"Anniversary", rfkDateTime, true, true, true},
        {u"Anniversarythisyear", u"Anniversary This Year", rfkDateTime, true, true, true},
        kSeparator,
        {u"Birthday", u"Date of Birth", rfkDateTime, true, true, true},
        {u"Birthdatethisyear", u"Birthday This Year", rfkDateTime, true, true, true},
        {u"agetoday", u"Age(Years)", rfkDateTime, true, true, true},
        {u"ageexact", u"Age(Exact)", rfkDateTime, true, true, true},
        kSeparator,
        {u"ManagerName", nullptr, rfkText, true, true, true},
        {u"AssistantName", nullptr, rfkText, true, true, true},
        kSeparator,
        {u"BusinessAddressStreet", nullptr, rfkText, true, true, true},
        {u"BusinessAddressCity", nullptr, rfkText, true, true, true},
        {u"BusinessAddressState", nullptr, rfkText, true, true, true},
        {u"BusinessAddressPostalCode", nullptr, rfkText, true, true, true},
        {u"BusinessAddressCountry", nullptr, rfkText, true, true, true},
        kSeparator,
        {u"HomeAddressStreet", nullptr, rfkText, true, true, true},
        {u"HomeAddressCity", nullptr, rfkText, true, true, true},
        {u"HomeAddressState", nullptr, rfkText, true, true, true},
        {u"HomeAddressPostalCode", nullptr, rfkText, true, true, true},
        {u"HomeAddressCountry", nullptr, rfkText, true, true, true},
        kSeparator,
        {u"OtherAddressStreet", nullptr, rfkText, true, true, true},
        {u"OtherAddressCity", nullptr, rfkText, true, true, true},
        {u"OtherAddressState", nullptr, rfkText, true, true, true},
        {u"OtherAddressPostalCode", nullptr, rfkText, true, true, true},
        {u"OtherAddressCountry", nullptr, rfkText, true, true, true},
        kSeparator,
        {u"CreationTime", u"Created On", rfkDateTime, true, true, true},
        {u"LastModificationTime", u"Modified On", rfkDateTime, true, true, true},
        kSeparator,
        {u"ExtraFields", u"Extra Fields", rfkText, true, true, false},
        kSeparator,
        {u"Body", u"Notes", rfkLongText, false, true, false},
    }},
    {rtkTasks, {
        {u"Resources.Caption", u"ResourceName", rfkText, true, true, true},
        kSeparator,
        {u"Folders.Name", u"FolderName", rfkText, true, true, true},
        {u"TaskTypes.Name", u"Type", rfkText, true, true, true},
        {u"TaskCategories.Name", u"Category", rfkText, true, true, true},
        {u"FlagMarkers.Name", u"FlagName", rfkText, true, true, true},
        kSeparator,
        {u"Subject", nullptr, rfkText, true, true, true},
        {u"Location", nullptr, rfkText, true, true, true},
        {u"StartDate", u"Start Date", rfkDateTime, true, true, true},
        {u"DueDate", u"Due Date", rfkDateTime, true, true, true},
        {u"DueDuration", u"Due Duration", rfkText, false, true, false},
        {u"CompletedDate", u"Completed Date", rfkDateTime, true, true, true},
        {u"LastActivityDate", u"Last Activity Date", rfkDateTime, true, true, true},
        {u"ReviewDate", u"Review Date", rfkDateTime, true, true, true},
        {u"TickleDate", u"Tickle Date", rfkDateTime, true, true, true},
        {u"Done", u"Done", rfkYesNo, true, true, true},
        {u"Priority", nullptr, rfkText, true, true, true},
        {u"Status", nullptr, rfkText, true, true, true},
        {u"PercentComplete", u"Percent Complete", rfkNumber, true, true, true},
        kSeparator,
        {u"WorkTime", nullptr, rfkText, true, true, true},
        {u"TimeSpent", nullptr, rfkText, true, true, true},
        {u"MileageRequired", u"Mileage Required", rfkText, true, true, true},
        {u"MileageOccurred", u"Mileage Occurred", rfkText, true, true, true},
        {u"Billing", nullptr, rfkText, true, true, true},
        {u"Companies", nullptr, rfkText, true, true, true},
        {u"Individuals", nullptr, rfkText, true, true, true},
        kSeparator,
        {u"CreatedOn", u"Created On", rfkDateTime, true, true, true},
        {u"LastModificationTime", u"Modified On", rfkDateTime, true, true, true},
        kSeparator,
        {u"Notes", u"Notes", rfkLongText, false, true, false},
    }},
    {rtkEvents, {
        {u"Resources.Caption", u"ResourceName", rfkText, true, true, true},
        kSeparator,
        {u"AppTypes.Name", u"Type", rfkText, true, true, true},
        {u"AppCategories.Name", u"Category", rfkText, true, true, true},
        {u"FlagMarkers.Name", u"Flag Marker", rfkText, true, true, true},
        kSeparator,
        {u"Subject", nullptr, rfkText, true, true, true},
        {u"Location", nullptr, rfkText, true, true, true},
        {u"StartDate", u"Start Date", rfkDateTime, true, true, true},
        {u"EndDate", u"End Date", rfkDateTime, true, true, true},
        kSeparator,
        {u"State", u"ShowAs", rfkNumber, false, true, false},
        {u"Options", u"AllDay/Alarm", rfkNumber, true, true, true},
        {u"ReminderDate", u"Reminder", rfkDateTime, true, true, true},
        {u"AlarmLeadIndex", u"Remind Mins Before", rfkNumber, true, true, true},
        {u"RecurrenceInfo", u"Recurrence", rfkLongText, false, true, false},
        kSeparator,
        {u"CreatedOn", u"Created On", rfkDateTime, true, true, true},
        {u"LastModificationTime", u"Modified On", rfkDateTime, true, true, true},
        kSeparator,
        {u"Notes", u"Notes", rfkLongText, false, true, false},
    }},
    {rtkDocuments, {
        {u"Folders.Name", u"Name", rfkText, true, true, true},
        {u"FlagMarkers.Name", u"FlagName", rfkText, true, true, true},
        {u"NoteProperties.DocumentBody", u"Document Body", rfkLongText, false, true, false},
        {u"CreationDate", u"Creation Date", rfkDateTime, true, true, true},
        {u"NoteProperties.ModifiedDate", u"Modified On", rfkDateTime, true, true, true},
    }},
    {rtkJournals, {
        {u"Folders.Name", u"Name", rfkText, true, true, true},
        {u"FlagMarkers.Name", u"FlagName", rfkText, true, true, true},
        {u"DiaryProperties.DocumentBody", u"Document Body", rfkLongText, false, true, false},
        {u"CreationDate", u"Journal Date", rfkDateTime, true, true, true},
        {u"DiaryProperties.ModifiedDate", u"Modified On", rfkDateTime, true, true, true},
    }},
    {rtkBookmarks, {
        {u"Folders.Name", u"FolderName", rfkText, true, true, true},
        {u"FlagMarkers.Name", u"FlagName", rfkText, true, true, true},
        kSeparator,
        {u"Title", nullptr, rfkText, true, true, true},
        {u"URL", nullptr, rfkText, true, true, true},
        kSeparator,
        {u"Email", nullptr, rfkText, true, true, true},
        {u"ContactName", nullptr, rfkText, true, true, true},
        {u"Username", u"Username", rfkText, true, true, true},
        {u"Username2", u"Reference", rfkText, true, true, true},
        kSeparator,
        {u"LastVisit", u"Last Visited", rfkDateTime, true, true, true},
        {u"LastCheck", u"Last Checked", rfkDateTime, true, true, true},
        {u"ExpiryDate", u"Expiry Date", rfkDateTime, true, true, true},
        kSeparator,
        {u"flag2", u"Rating", rfkNumber, true, true, true},
        {u"flag3", u"Num of Visits", rfkNumber, true, true, true},
        {u"Status", u"Status", rfkNumber, true, true, true},
        kSeparator,
        {u"SubmitDate", u"Created On", rfkDateTime, true, true, true},
        {u"LastModificationTime", u"Modified On", rfkDateTime, true, true, true},
        kSeparator,
        {u"Comments", u"Comments", rfkLongText, false, true, false},
    }},
    {rtkPlanner, {
        {u"Folders.Name", u"Planner Name", rfkText, true, true, true},
        {u"Description", nullptr, rfkText, true, true, true},
        {u"StartDate", u"Start Date", rfkDateTime, true, true, true},
        {u"EndDate", u"End Date", rfkDateTime, true, true, true},
        {u"EventCategory", u"Category", rfkText, true, true, true},
        kSeparator,
        {u"Notes", nullptr, rfkText, true, true, true},
    }},
    {rtkNoteboard, {
        {u"FlagMarkers.Name", u"FlagName", rfkText, true, true, true},
        kSeparator,
        {u"TitleText", u"Title", rfkText, true, true, true},
        {u"DescriptionText", u"Note Content", rfkLongText, false, true, false},
    }},
    {rtkMessages, {
        {u"Folders.Name", u"FolderName", rfkText, true, true, true},
        {u"FlagMarkers.Name", u"FlagName", rfkText, true, true, true},
        kSeparator,
        {u"Subject", nullptr, rfkText, true, true, true},
        {u"EmailSentDate", u"Sent on", rfkDateTime, true, true, true},
        {u"EmailRecdDate", u"Received on", rfkDateTime, true, true, true},
        {u"RawSentFrom", u"Sender", rfkText, true, true, true},
        {u"RawSentTo", u"Recipient", rfkText, true, true, true},
        kSeparator,
        {u"CC", u"Carbon Copy", rfkText, true, true, true},
        {u"BCC", u"Blind Carbon Copy", rfkText, true, true, true},
        kSeparator,
        {u"CreationDate", u"Creation Date", rfkDateTime, true, true, true},
        {u"EmailSize", u"Email Size", rfkNumber, true, true, true},
        {u"Priority", u"Priority", rfkNumber, true, true, true},
        {u"HasReadMU", u"IsRead", rfkNumber, true, true, true},
        {u"HasRepliedTo", u"IsReplied", rfkYesNo, true, true, true},
        kSeparator,
        {u"EmailBody.Body", u"Raw Message Source", rfkLongText, false, true, false},
    }},
    {rtkResources, {
        {u"Folders.Name", u"FolderName", rfkText, true, true, true},
        {u"FlagMarkers.Name", u"FlagName", rfkText, true, true, true},
        {u"ResourceTypes.Name", u"Type", rfkText, true, true, true},
        {u"ResourceCategories.Name", u"Category", rfkText, true, true, true},
        kSeparator,
        {u"Caption", u"Name", rfkText, true, true, true},
        {u"ShortDesc", u"Description", rfkText, true, true, true},
        {u"SerialNum", u"Serial/Ref", rfkText, true, true, true},
        {u"Otherref1", u"Location", rfkText, true, true, true},
        kSeparator,
        {u"URL", nullptr, rfkText, true, true, true},
        {u"Email", nullptr, rfkText, true, true, true},
        {u"ContactName", nullptr, rfkText, true, true, true},
        kSeparator,
        {u"StartDate", u"Start Date", rfkDateTime, true, true, true},
        {u"LastVisit", u"Last Visit", rfkDateTime, true, true, true},
        {u"LastCheck", u"Last Check", rfkDateTime, true, true, true},
        {u"ExpiryDate", u"Expiry Date", rfkDateTime, true, true, true},
        {u"Customdate1", u"Date 1", rfkDateTime, true, true, true},
        kSeparator,
        {u"flag2", u"Rating", rfkNumber, true, true, true},
        kSeparator,
        {u"Customnum1", u"Current Level", rfkText, true, true, true},
        {u"Customnum2", u"Last Level", rfkText, true, true, true},
        {u"Customnum3", u"Level 1", rfkText, true, true, true},
        {u"Customnum4", u"Level 2", rfkText, true, true, true},
        {u"Customnum5", u"Level 3", rfkText, true, true, true},
        kSeparator,
        {u"Customvalue1", u"Current Value", rfkText, true, true, true},
        {u"Customvalue2", u"Last Value", rfkText, true, true, true},
        {u"Customvalue3", u"Value 1", rfkText, true, true, true},
        {u"Customvalue4", u"Value 2", rfkText, true, true, true},
        {u"Customvalue5", u"Value 3", rfkText, true, true, true},
        kSeparator,
        {u"Customtext1", u"Text 1", rfkText, true, true, true},
        {u"Customtext2", u"Text 2", rfkText, true, true, true},
        {u"Customtext3", u"Text 3", rfkText, true, true, true},
        {u"Customtext4", u"Text 4", rfkText, true, true, true},
        {u"Customtext5", u"Text 5", rfkText, true, true, true},
        kSeparator,
        {u"CreationDate", u"Created On", rfkDateTime, true, true, true},
        {u"LastModificationTime", u"Modified On", rfkDateTime, true, true, true},
        kSeparator,
        {u"Notes", u"Notes", rfkLongText, false, true, false},
    }},
    {rtkFinance, {
        {u"Resources.Caption", u"ResourceName", rfkText, true, true, true},
        {u"Contacts.FileAs", u"ContactName", rfkText, true, true, true},
        kSeparator,
        {u"Folders.Name", u"FolderName", rfkText, true, true, true},
        {u"FinanceTransTypes.Name", u"Type", rfkText, true, true, true},
        {u"FinanceTransCategories.Name", u"Category", rfkText, true, true, true},
        {u"FlagMarkers.Name", u"FlagName", rfkText, true, true, true},
        kSeparator,
        {u"Description", nullptr, rfkText, true, true, true},
        {u"ItemReference", nullptr, rfkText, true, true, true},
        {u"TransactionRef", nullptr, rfkText, true, true, true},
        {u"FinanceType", nullptr, rfkText, true, true, true},
        {u"TransDate", u"Date", rfkDateTime, true, true, true},
        kSeparator,
        {u"Quantity", u"Quantity", rfkNumber, true, true, true},
        {u"Importance", u"Importance", rfkNumber, true, true, true},
        {u"GrossAmount", u"Gross", rfkAmount, true, true, true},
        {u"TaxAmount", u"Tax", rfkAmount, true, true, true},
        {u"UnitCost", u"Unit Cost", rfkAmount, true, true, true},
        {u"NetAmount", u"Net", rfkAmount, true, true, true},
        kSeparator,
        {u"CustomText1", u"Text 1", rfkText, true, true, true},
        {u"CustomText2", u"Text 2", rfkText, true, true, true},
        {u"CustomText3", u"Text 3", rfkText, true, true, true},
        {u"CustomDate1", u"Date 1", rfkDateTime, true, true, true},
        {u"CustomDate2", u"Date 2", rfkDateTime, true, true, true},
        {u"CustomDate3", u"Date 3", rfkDateTime, true, true, true},
        {u"CustomAmount1", u"Amount 1", rfkAmount, true, true, true},
        {u"CustomAmount2", u"Amount 2", rfkAmount, true, true, true},
        {u"CustomAmount3", u"Amount 3", rfkAmount, true, true, true},
        kSeparator,
        {u"CreationDate", u"Created On", rfkDateTime, true, true, true},
        {u"LastModificationTime", u"Modified On", rfkDateTime, true, true, true},
    }},
};

}  // namespace

// Caption stays a raw pointer, unlike FieldName, so that null can mean "no caption of its own" and
// remain distinct from an empty text, which would be stored as it is. FieldName is not checked for
// being empty or already present. Since SQL field names are drawn from this catalogue, callers
// should pass fixed texts, as Fill does, and not text read from a definition.
void TReportFieldCatalogue::AddFieldMap(const WideString& FieldName, const char16_t* Caption, Integer Kind,
                                        bool AllowCondition, bool AllowColumn, bool AllowSort) {
  // Tested before the append, so the list can reach exactly 100 entries: the call that finds 99
  // still adds, the one that finds 100 returns without any sign to the caller. The longest
  // built-in block, contacts, has 58 rows with its separators; a block that grew past 100 would
  // lose its last rows silently.
  if (Count() >= MaxEntries) return;
  // The braces follow the member order of TDBFieldsMap, caption first and field text second, the
  // reverse of the parameter order. Both are WideString, so swapping them would compile and break
  // every lookup. With a null caption the field text fills both: Subject is stored as Subject and
  // Subject, and a separator gets "-" twice. Appending may move the stored entries, so a reference
  // obtained from Entry must not be held across this call.
  FEntries.push_back({Caption != nullptr ? WideString(Caption) : FieldName, FieldName, Kind, AllowCondition,
                      AllowColumn, AllowSort});
}

// Takes a plain Integer, so any code may arrive, including one that matches no block. Calling it
// again with the same code gives the same entries with the same numbers.
void TReportFieldCatalogue::Fill(Integer TableKind) {
  // Clearing comes before the search, so an unmatched code cannot leave the previous table's
  // fields in place. Without it, contacts followed by tasks would give 58 + 33 = 91 entries,
  // FieldIndex would find the contact rows first, and a third table could run into the limit.
  // References taken from Entry earlier are invalid from here on.
  FEntries.clear();
  // kCatalogue is a namespace-level vector built during program start-up, so Fill must not be
  // called from the static initialiser of another source file, where the vector may not exist yet.
  for (const TTableFields& table : kCatalogue) {
    // The loop does not stop at a match. Each code has one block today; a second block with the
    // same code would be appended after the first, not replace it.
    if (table.Table != TableKind) continue;
    // Entry numbers come purely from this order, so inserting a row shifts all later ones.
    // Anything that outlives a Fill should keep the field text, not the number.
    for (const TFieldRow& row : table.Rows)
      AddFieldMap(row.Field, row.Caption, row.Kind, row.AllowCondition, row.AllowColumn, row.AllowSort);
  }
}

// After Fill an empty result always means "not found", because no row has an empty caption and a
// null one is replaced by the field text. With tasks loaded, StartDate is entry 10 and gives
// "Start Date", while Location has no caption of its own and gives "Location".
WideString TReportFieldCatalogue::FieldCaption(const WideString& Field) const {
  const Integer index = FieldIndex(Field);
  // The test for 0 has to come before Entry: Entry(0) would turn index -1 into a huge unsigned
  // value, and at() would throw std::out_of_range.
  return index > 0 ? Entry(index).Caption : WideString();
}

// A linear search that compares whole texts, letter case included: with contacts loaded, Birthday
// is found and birthday is not. The allow flags play no part, so a number above 0 says that the
// field is listed, not that it may be used as a condition or sort field.
Integer TReportFieldCatalogue::FieldIndex(const WideString& Field) const {
  // An empty text means that no field was chosen. AddFieldMap would accept an entry with an empty
  // field text, and this line keeps such an entry from ever being matched.
  if (Field.empty()) return 0;
  // The vector counts from 0 and the entry numbers from 1, hence the + 1 on return, which Entry
  // takes off again. The first match wins; within each built-in block only the separator text
  // occurs more than once.
  for (std::size_t i = 0; i < FEntries.size(); ++i)
    if (FEntries[i].FieldName == Field) return static_cast<Integer>(i + 1);
  // 0 is free to mean "none" because valid numbers start at 1. Callers have to check for it before
  // passing the result to Entry.
  return 0;
}
