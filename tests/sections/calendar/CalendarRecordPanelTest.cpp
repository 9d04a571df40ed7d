// The calendar's record panel for every kind it shows: the card fields of
// the overlaid items as tables, then on one database the selection steps,
// the cards and comments per kind, saving comments, the link, edit and
// go-to-tab commands, dropped files, the card pictures, screenshots, and a
// contact's comments written in the window that survive a reopen.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "CalendarSuiteDatabase.h"
#include "CalendarTestSupport.h"
#include "controls/PlixControls.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/CalendarStorage.h"
#include "datamodule/ItemLinks.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/utils/vx_utils.h"
#include "platform/htmlview/RvHtmlImporter.h"
#include "platform/richview/RichView.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Variant.h"
#include "platform/scheduler/Scheduler.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Graphics.h"
#include "datamodule/PrintPreviewHost.h"
#include "sections/calendar/CalendarCardFields.h"
#include "sections/calendar/CalendarEventCommands.h"
#include "sections/calendar/cxSchedulerEventEditor.h"
#include "sections/calendar/CalendarRecordPanel.h"
#include "sections/calendar/uCalendarForm.h"
#include "sections/notes/uNoteEditForm.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/PrintDialogs.h"
#include "platform/vcl/Printers.h"
#include "sections/records/uResourceItemEditor2Form.h"
#include "sections/reports/printing/uPrintPrev.h"
#include "tests/support/PdfPeer.h"
#include "tests/support/ProgramRun.h"
#include "platform/richview/RVPrint.h"

namespace fs = std::filesystem;

namespace {

// Expectations compare UTF-8 std::string rather than WideString, so a failing check prints
// readable text. RpW is the way back, used to build WideString names and SQL from narrow literals.
std::string Rp8(const WideString& Text) { return UTF8Encode(Text); }
WideString RpW(const std::string& Text) { return UTF8Decode(Text); }

// A row of any of the overlaid items' tables, as a map.
class TRpRow : public TEventCardRow {
public:
  // A column's type is the map that holds it. A test makes a column exist by putting a value in
  // one of the four maps, so a name found in none of them stands for a column the table lacks.
  std::map<std::string, WideString> Texts;
  std::map<std::string, TDateTime> Dates;
  std::map<std::string, Integer> Ints;
  std::map<std::string, double> Floats;
  bool HasColumn(const AnsiString& Name) const override {
    // Presence is asked of the four maps together, so a column set to 0 or to empty text still
    // exists. "Nickname", found in no map, is what brings up the "Unknown Field:Nickname" answer
    // further down.
    return Texts.count(Name) || Dates.count(Name) || Ints.count(Name) || Floats.count(Name);
  }
  bool IsDateTimeColumn(const AnsiString& Name) const override { return Dates.count(Name) > 0; }
  bool IsFloatColumn(const AnsiString& Name) const override { return Floats.count(Name) > 0; }
  double Float(const AnsiString& Name) const override {
    auto it = Floats.find(Name);
    return it != Floats.end() ? it->second : 0.0;
  }
  WideString Text(const AnsiString& Name) const override {
    if (auto it = Texts.find(Name); it != Texts.end()) return it->second;
    // A number can also be read as text, through FloatToStr, but a text column of the same name
    // wins. Dates and integers have no such fallback and read as an empty string here.
    if (auto it = Floats.find(Name); it != Floats.end()) return RpW(FloatToStr(it->second));
    return WideString();
  }
  TDateTime DateTime(const AnsiString& Name) const override {
    auto it = Dates.find(Name);
    // An absent date reads as 0, the same value the tests store for "no date", so a column that is
    // missing and one that is unset look alike through this call. HasColumn tells them apart.
    return it != Dates.end() ? it->second : 0;
  }
  Integer Int(const AnsiString& Name) const override {
    auto it = Ints.find(Name);
    return it != Ints.end() ? it->second : 0;
  }
  // There is no map for booleans: a flag is an integer column, so {"Done", 1} reads as true, and
  // both 0 and a missing column read as false.
  bool Bool(const AnsiString& Name) const override { return Int(Name) != 0; }
  AnsiString Bytes(const AnsiString&) const override { return {}; }
  WideString LookupName(const AnsiString& Table, Integer Id) const override {
    // The name is built from its own arguments, such as "Folders#9" for id 9 of Folders, so a
    // wrong table or id would show in the result.
    return RpW(Table + "#" + std::to_string(Id));
  }
  Integer LookupColor(const AnsiString&, Integer) const override { return 0; }
};

std::string RpContact(const TRpRow& Row, const char* Name, TDateTime Today) {
  // Keeps just the text of the value. Tests that also care about the Markup flag call
  // TCalendarCardFields::Contact themselves.
  return Rp8(TCalendarCardFields::Contact(Row, RpW(Name), Today).Text);
}

TEST(CalendarCardFields, DueTextsCountWholeDays) {
  // The argument is the number of days still to go, negative once the day has passed. 0, 1 and -1
  // have wordings of their own; the other cases put the count without its sign into the sentence,
  // so -3 gives "Over by 3 days."
  const std::pair<Integer, const char*> cases[] = {{0, "Due today."},      {1, "Due tomorrow."},
                                                   {2, "Due in 2 days."},  {40, "Due in 40 days."},
                                                   {-1, "Due yesterday."}, {-3, "Over by 3 days."}};
  for (const auto& [days, text] : cases) EXPECT_EQ(Rp8(TCalendarCardFields::DueText(days)), text) << days;
}

// Today carries 18:00 (0.75 of a day) and the first birthday carries noon, so the count has to
// drop both time parts. From 27 February 18:00 to 28 February noon is only 0.75 of a day, yet the
// answer must be "Due tomorrow." In this common year 9 March is 1 + 9 = 10 days away.
TEST(CalendarCardFields, ContactDatesAgesAndDueTexts) {
  // A common year: the 29 February birthday moves to 28 February.
  const TDateTime today = EncodeDate(2027, 2, 27) + 0.75;
  struct TCase {
    TDateTime Birthday;
    const char* Due;
  } cases[] = {
      {EncodeDate(2000, 2, 29) + 0.5, "Due tomorrow."},
      {EncodeDate(1990, 2, 27), "Due today."},
      {EncodeDate(1990, 2, 26), "Due yesterday."},
      {EncodeDate(1990, 2, 20), "Over by 7 days."},
      {EncodeDate(1990, 3, 9), "Due in 10 days."},
  };
  for (const TCase& c : cases) {
    TRpRow row;
    // Both columns get the same date, so one expected due text serves BirthdayDue and
    // AnniversaryDue.
    row.Dates = {{"Birthday", c.Birthday}, {"Anniversary", c.Birthday}};
    EXPECT_EQ(RpContact(row, "BirthdayDue", today), c.Due) << Rp8(RpW(DateToStr(c.Birthday)));
    EXPECT_EQ(RpContact(row, "AnniversaryDue", today), c.Due);
    // The expected texts come from the same helpers the program has, given today without its time.
    // This checks which dates are passed on, not the wording of an age or an anniversary.
    EXPECT_EQ(RpContact(row, "Age", today), AgeTextBetween(c.Birthday, std::floor(today)));
    EXPECT_EQ(RpContact(row, "Zodiac", today), ZodiacSign(c.Birthday));
    EXPECT_EQ(RpContact(row, "AnniversaryType", today), AnniversaryTextBetween(c.Birthday, std::floor(today)));
  }
  // No birthday: the date fields are empty; other names read columns.
  TRpRow none;
  none.Dates = {{"Birthday", 0}};
  none.Texts = {{"FullName", u"Ann & Bo"}};
  // The row has a Birthday of 0 and no Anniversary column whatsoever. Both must come out as empty
  // text and not as an age counted from day 0 or an unknown field.
  for (const char* field : {"Age", "Zodiac", "BirthdayDue", "AnniversaryDue", "Birthday"})
    EXPECT_EQ(RpContact(none, field, today), "") << field;
  EXPECT_EQ(RpContact(none, "FullName", today), "Ann & Bo");
  EXPECT_EQ(RpContact(none, "Nickname", today), "Unknown Field:Nickname");
}

TEST(CalendarCardFields, ContactListsBecomeTableRowsWithTheirLinks) {
  TRpRow row;
  // A list column holds one entry per CRLF line, as label, tab, value. Of these four entries
  // "Home" has no value and the third has no label; both are dropped, which leaves the two rows
  // for Work and Mobile expected below.
  row.Texts = {{"TelephoneNumbers", u"Work\t555 01\r\nHome\t\r\n\tnolabel\r\nMobile\t777"},
               {"EmailAddresses", u"Main\tann@example.org"},
               {"URLs", u"Site\thttp://a.example/?x=1&y=\"2\""},
               {"ExtraFields", u""}};
  // The lambda holds the row by reference, so the ExtraFields text put in later is seen by the
  // next call. The date 0 stands in for today, which these list fields have no use for.
  const auto field = [&](const char* Name) { return TCalendarCardFields::Contact(row, RpW(Name), 0); };
  const TPreviewCardValue phones = field("TelephoneNumbers");
  // Markup is set here because the text consists of tags. A plain field such as FullName above
  // comes back with its ampersand as it stands.
  EXPECT_TRUE(phones.Markup);
  EXPECT_EQ(Rp8(phones.Text),
            "<tr><td width=120 bgcolor=\"3dLight\"><DIV align=right>Work</DIV></td><td bgcolor=\"Window\">"
            "<a href=\"dial://555 01\">555 01</a></td></tr>"
            "<tr><td width=120 bgcolor=\"3dLight\"><DIV align=right>Mobile</DIV></td><td bgcolor=\"Window\">"
            "<a href=\"dial://777\">777</a></td></tr>");
  EXPECT_NE(Rp8(field("EmailAddresses").Text).find("<a href=\"mailto:ann@example.org\">ann@example.org</a>"),
            std::string::npos);
  EXPECT_NE(Rp8(field("URLs").Text).find("href=\"http://a.example/?x=1&amp;y=&quot;2&quot;\""), std::string::npos)
      << "the target is escaped for its attribute";
  // No extra field: one row of blanks keeps the table's shape.
  EXPECT_EQ(Rp8(field("ExtraFields").Text),
            "<tr><td width=120 bgcolor=\"3dLight\"><DIV align=right> </DIV></td><td bgcolor=\"Window\"> </td></tr>");
  // An extra field gets no link, but its value is still escaped: without that, <42> would be read
  // as a tag and vanish from the table.
  row.Texts["ExtraFields"] = u"Shoe\t<42>";
  EXPECT_NE(Rp8(field("ExtraFields").Text).find("<td bgcolor=\"Window\">&lt;42&gt;</td>"), std::string::npos);
}

TEST(CalendarCardFields, FinanceAmountsRatesAndNames) {
  TRpRow row;
  // The first round has Quantity and NetAmount at 0, the two divisors behind UnitCost and
  // TaxPercentage. Both fields must then show a zero amount and not the result of a division by
  // zero.
  row.Floats = {{"Quantity", 0},      {"NetAmount", 0},   {"TaxAmount", 0},      {"GrossAmount", 120.5},
                {"CustomAmount1", 20}, {"CustomAmount2", 100.5}, {"TaxPercent", 7}};
  row.Texts = {{"CustomText1", u"Post"}, {"CustomText2", u"Card"}, {"CustomText3", u"Paid"},
               {"ItemReference", u"R-7"}, {"Description", u"Chairs"}};
  row.Ints = {{"flag01", 3}, {"TransType", 0}, {"TransCategory", 4}, {"folderid", 9}, {"ResourceId", 2},
              {"ContactId", 5}};
  row.Dates = {{"TransDate", EncodeDate(2026, 5, 4)}, {"CustomDate1", 0}};
  std::vector<std::string> asked;
  // Stands in for the database lookups. It notes each request as Table.Column#Id, so the test can
  // check what was asked for, and answers with an ampersand in the name, so that escaping shows
  // where the result becomes markup.
  const TCardLookup lookup = [&](const AnsiString& Table, const AnsiString& Column, Integer Id) {
    asked.push_back(Table + "." + Column + "#" + std::to_string(Id));
    return RpW(Column + "&" + std::to_string(Id));
  };
  const auto field = [&](const char* Name) { return Rp8(TCalendarCardFields::Finance(row, RpW(Name), lookup).Text); };
  const std::string zero = Rp8(TCalendarCardFields::Money(0));
  EXPECT_EQ(zero, FloatToStrF(0.0, ffCurrency, 18, 2));
  EXPECT_EQ(field("UnitCost"), zero) << "no quantity";
  EXPECT_EQ(field("TaxPercentage"), FloatToStrF(0.0, ffNumber, 18, 2) + "%");
  // The sign of GrossAmount decides which of the two fields is filled. At 120.5 it is a deposit
  // and the withdrawal stays empty; further down -112.35 turns this round.
  EXPECT_EQ(field("DepositAmount"), Rp8(TCalendarCardFields::Money(120.5)));
  EXPECT_EQ(field("WithdrawalAmount"), "");
  // The paid and outstanding amounts are read from CustomAmount1 and CustomAmount2, 20 and 100.5
  // here. They are not worked out from the gross amount.
  EXPECT_EQ(field("AmountPaid"), Rp8(TCalendarCardFields::Money(20)));
  EXPECT_EQ(field("AmountOutstanding"), Rp8(TCalendarCardFields::Money(100.5)));
  // TaxPercent is a stored column and goes through the general rule for float columns, so 7 shows
  // as money. TaxPercentage, with the longer name, is the derived one and ends in a percent sign.
  EXPECT_EQ(field("TaxPercent"), Rp8(TCalendarCardFields::Money(7))) << "a float column reads as currency";
  EXPECT_EQ(field("QuantityInt"), "0");
  EXPECT_EQ(field("DispatchMethod") + field("PaymentMethod") + field("PaymentStatus") + field("PaymentReference"),
            "PostCardPaidR-7");
  EXPECT_EQ(field("TransDate"), DateTimeToShortText(EncodeDate(2026, 5, 4)));
  EXPECT_EQ(field("CustomDate1"), "");
  EXPECT_EQ(field("Status"), "Unknown Field:Status");
  row.Floats["Quantity"] = 4;
  row.Floats["NetAmount"] = 100;
  row.Floats["TaxAmount"] = 12.345;
  row.Floats["GrossAmount"] = -112.35;
  // The net amount is divided by the quantity: 100 / 4 = 25.
  EXPECT_EQ(field("UnitCost"), Rp8(TCalendarCardFields::Money(25)));
  // The tax is taken as a share of the net amount: 12.345 of 100 is 12.345 percent, shown with two
  // decimals as 12.35%.
  EXPECT_EQ(field("TaxPercentage"), FloatToStrF(12.35, ffNumber, 18, 2) + "%");
  EXPECT_EQ(field("DepositAmount"), "");
  // A withdrawal keeps its minus sign. The check after it makes sure that the text of the positive
  // amount would differ, so this one cannot pass by accident.
  EXPECT_EQ(field("WithdrawalAmount"), Rp8(TCalendarCardFields::Money(-112.35)));
  EXPECT_NE(field("WithdrawalAmount"), Rp8(TCalendarCardFields::Money(112.35)));
  // Names of the rows the transaction refers to; none for an id of 0.
  asked.clear();
  EXPECT_EQ(field("FlagMarkerName"), "Name&3");
  EXPECT_EQ(field("TransTypeName"), "");
  EXPECT_EQ(field("TransCategoryName"), "Name&4");
  EXPECT_EQ(field("FolderName"), "Name&9");
  EXPECT_EQ(field("ResourceName"), "Caption&2");
  EXPECT_EQ(field("ContactName"), "FileAs&5");
  // Six names were read but five lookups were made: TransType is 0, and an id of 0 gives an empty
  // name without asking. The order is that of the checks above.
  EXPECT_EQ(asked, (std::vector<std::string>{"FlagMarkers.Name#3", "FinanceTransCategories.Name#4", "Folders.Name#9",
                                             "Resources.Caption#2", "Contacts.FileAs#5"}));
  // One field gathers six columns of the contact, joined by <br/>. Since the result is markup, the
  // ampersand from the lookup must arrive as &amp; in each part, while ContactName above kept it
  // plain.
  const TPreviewCardValue address = TCalendarCardFields::Finance(row, u"ContactNameAddress", lookup);
  EXPECT_TRUE(address.Markup);
  EXPECT_EQ(Rp8(address.Text),
            "FileAs&amp;5<br/>BusinessAddressStreet&amp;5<br/>BusinessAddressCity&amp;5<br/>"
            "BusinessAddressState&amp;5<br/>BusinessAddressPostalCode&amp;5<br/>BusinessAddressCountry&amp;5");
}

TEST(CalendarCardFields, TheTaskDueTextTruncatesTowardZero) {
  const TDateTime today = EncodeDate(2026, 6, 10);
  // Now is 09:00 and the first three due times are at 15:00, so the differences are fractions.
  // Yesterday 15:00 is -0.75 day and truncates to 0, "Due today."; two days ago is -1.75 and gives
  // -1, "Due yesterday."; tomorrow is 1.25 and gives 1. Rounding down instead would shift the past
  // ones by a day. Midnight five days ago is -5.375, which gives 5 days overdue.
  const TDateTime now = today + 9.0 / 24;
  struct TCase {
    TDateTime Due;
    const char* Text;
  } cases[] = {{today - 1 + 15.0 / 24, "Due today."},
               {today - 2 + 15.0 / 24, "Due yesterday."},
               {today + 1 + 15.0 / 24, "Due tomorrow."},
               {today - 5, "Overdue by 5 days."},
               {0, "Open"}};
  for (const TCase& c : cases) {
    TRpRow row;
    row.Dates = {{"DueDate", c.Due}, {"ReminderDate", now}};
    row.Ints = {{"Done", 0}};
    EXPECT_EQ(Rp8(TCalendarCardFields::Task(row, u"Due.Msg", now).Text), c.Text);
    // With the reminder at exactly now there is no time left to tell, so the text is empty rather
    // than a count of zero.
    EXPECT_EQ(Rp8(TCalendarCardFields::Task(row, u"ReminderLeft", now).Text), "") << "a reminder at this moment";
    EXPECT_EQ(Rp8(TCalendarCardFields::Task(row, u"DevOrg.Version", now).Text), "Vellumix 1.2");
  }
  TRpRow done;
  // This row has no DueDate column. Done is enough to settle the message, whatever the due date
  // may be.
  done.Ints = {{"Done", 1}};
  EXPECT_EQ(Rp8(TCalendarCardFields::Task(done, u"Due.Msg", now).Text), "Task is Closed");
  EXPECT_EQ(Rp8(TCalendarCardFields::Task(done, u"Done.Text", now).Text), "Closed");
}

TEST(CalendarEventSearch, OperatorsIgnoreCaseAndEndsWithIsASuffix) {
  using S = TCalendarEventSearch;
  // The pairs cover the edges of matching. "abab" ends with "ab" although the first hit is at the
  // start, so the suffix has to be compared at the end of the text. A term longer than its text
  // does not match, an accented capital folds like a plain one, an empty term finds nothing, and
  // neither does an operator outside the three known ones.
  struct TCase {
    const char16_t* Text;
    const char16_t* Term;
    Integer Operator;
    bool Match;
  } cases[] = {
      {u"Team Meeting", u"meet", S::soContains, true},  {u"Team Meeting", u"meet", S::soStartsWith, false},
      {u"Team Meeting", u"TEAM", S::soStartsWith, true}, {u"Team Meeting", u"ING", S::soEndsWith, true},
      {u"abab", u"ab", S::soEndsWith, true},             {u"abab", u"ab", S::soStartsWith, true},
      {u"abc", u"ab", S::soEndsWith, false},             {u"ab", u"abab", S::soEndsWith, false},
      {u"Éclair", u"écl", S::soStartsWith, true},        {u"anything", u"", S::soContains, false},
      {u"x", u"x", 7, false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(S::Matches(c.Text, c.Term, c.Operator), c.Match) << Rp8(c.Text) << " / " << Rp8(c.Term) << " "
                                                               << c.Operator;
  EXPECT_EQ(Rp8(S::CommentsText(u"plain notes")), "plain notes");
}

TEST(CalendarEventSearch, FindTakesStartOrderAndGoesOnAfterTheHit) {
  using S = TCalendarEventSearch;
  const TDateTime monday = EncodeDate(2026, 3, 2);
  std::vector<TCalendarSearchEvent> events = {{monday + 1, 4, u"Meet later", u""},
                                              {monday + 0.5, 9, u"Meet noon", u"room 2"},
                                              {monday + 0.375, 12, u"Meet nine", u""},
                                              {monday + 0.5, 3, u"Lunch", u"meet Bo"}};
  // Without a previous hit the search begins at the earliest start. The events are listed out of
  // order on purpose: the 09:00 one stands third, yet it must be found first. The result is an
  // index into the list, or -1.
  const Integer first = S::Find(events, S::sfSubject, S::soStartsWith, u"meet", nullptr);
  ASSERT_GE(first, 0);
  EXPECT_EQ(Rp8(events[static_cast<std::size_t>(first)].Subject), "Meet nine");
  // The hit is held as a copy and handed back to Find to say where to go on, so the test does not
  // depend on the old index still pointing to the same event.
  const TCalendarSearchEvent hit = events[static_cast<std::size_t>(first)];
  const Integer next = S::Find(events, S::sfSubject, S::soStartsWith, u"meet", &hit);
  EXPECT_EQ(Rp8(events[static_cast<std::size_t>(next)].Subject), "Meet noon") << "the same day, later";
  const TCalendarSearchEvent second = events[static_cast<std::size_t>(next)];
  EXPECT_EQ(Rp8(events[static_cast<std::size_t>(S::Find(events, S::sfSubject, S::soStartsWith, u"meet", &second))]
                    .Subject),
            "Meet later");
  // One start: the store's order decides.
  EXPECT_TRUE(S::CompareEventStarts(events[1], events[2]));
  EXPECT_EQ(Rp8(events[static_cast<std::size_t>(S::Find(events, S::sfComments, S::soContains, u"MEET", nullptr))]
                    .Subject),
            "Lunch");
  EXPECT_EQ(S::Find(events, S::sfComments, S::soContains, u"nowhere", nullptr), -1);
  // Field 5 is neither the subject nor the comments. The term would match several subjects, so -1
  // shows that an unknown field does not fall back to one of them.
  EXPECT_EQ(S::Find(events, 5, S::soContains, u"meet", nullptr), -1) << "no field, nothing searched";
}

// ---- on one database ----

// The view's text, its tables' cells included.
std::string RpViewText(TCustomRichView* View) { return Rp8(View->GetPlainText()); }

std::string RpShot(const std::string& Name) {
  // Pictures go to the folder named by VX_SCREENSHOTS, or to one under the system's temporary
  // folder when that is not set. The folder is made here, so callers can write to the returned
  // path at once.
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const fs::path out = dir != nullptr ? fs::path(dir) : fs::temp_directory_path() / "calendar-screenshots";
  fs::create_directories(out);
  return (out / Name).string();
}

// The chooser of the link commands, answering with a fixed item.
class TRpChooser : public TItemChooser {
public:
  // Returning true stands for a user who picked an item and confirmed. Asked counts how often the
  // chooser was called.
  bool Choose(Integer& FolderType, Integer& RecordId) override {
    ++Asked;
    FolderType = Type;
    RecordId = Id;
    return true;
  }
  // SetUp puts a fresh chooser in place for each test, with Id back at -1, so a test that links
  // something must name the item first.
  Integer Type = 302, Id = -1, Asked = 0;
};

// An open editor reduced to what the commands need: the kind and id it is found by, and a counter
// in place of coming to the front, so a test can tell which of several was picked.
class TRpEditor : public TItemEditorWindow {
public:
  TRpEditor(TItemEditorKind K, Integer I) : Kind(K), Id(I) {}
  TItemEditorKind EditorKind() const override { return Kind; }
  Integer EditedId() const override { return Id; }
  void BringToFront() override { ++Fronted; }
  TItemEditorKind Kind;
  Integer Id;
  Integer Fronted = 0;
};

// The program's windows as the commands reach them: the editors open, and
// the editors asked for.
class TRpWindows : public TCommandWindows {
public:
  // The pointers lead into the Open vector and hold until that vector is changed. The tests assign
  // Open as a whole before they run a command.
  std::vector<TItemEditorWindow*> ItemEditors() override {
    std::vector<TItemEditorWindow*> out;
    for (TRpEditor& e : Open) out.push_back(&e);
    return out;
  }
  // The request is noted and nothing is opened. It is not added to Open either, so a test that
  // wants the editor to count as open has to put it there itself.
  void OpenItemEditor(TItemEditorKind Kind, Integer Id, const bool*) override { Opened.push_back({Kind, Id}); }
  void OpenNewTaskEditor() override {}
  bool VaultHidesPasswords(bool&) override { return false; }
  void CloseMiniBar() override {}
  void ShowImportExportWizard(Integer, const WideString&) override {}
  void ShowSearchWindow() override {}
  void ShowTaxRatesDialog(bool) override {}
  void ShowCustomHomePageDialog() override {}
  WideString ShowScratchpad() override { return {}; }
  std::vector<TRpEditor> Open;
  std::vector<std::pair<TItemEditorKind, Integer>> Opened;
};

// The calendar day of most tests. The window's clock is set to 10:00 of this day, which keeps
// texts such as "Due in 5 days." the same whenever the tests run.
const TDateTime RpDay = EncodeDate(2026, 4, 7);

class CalendarRecordPanelTest : public ::testing::Test {
protected:
  // When Begin fails no database is opened, and SetUp skips the tests on finding dm null. The
  // resolver and the cards below are shared by the suite and set up once.
  static void SetUpTestSuite() {
    if (!Db.Begin("calendarrecordpanel", "panel.vxm")) return;
    // The cards name the theme's colours, as the program's pages do.
    RvHtmlSetColorNameResolver([](const WideString& Name, TRVColor& Color) {
      // The card tables name colours such as 3dLight and Window. A name the theme does not know
      // returns false and leaves the colour untouched; a known one is turned into plain RGB.
      TColor c = 0;
      if (!ThemeColorByName(UTF8Encode(Name), c)) return false;
      Color = ColorToRGB(c);
      return true;
    });
    // The cards the program carries, where the window looks for them.
    if (const char* program = std::getenv("VX_PROGRAM")) {
      // The card templates come from the folder of the built program named by VX_PROGRAM and are
      // copied to the same relative path under the database's system folder. Without that variable
      // nothing is copied.
      const fs::path from = fs::path(program).parent_path() / "System/PreviewCards";
      const fs::path to = fs::path(dm->Folders().SystemFolder) / "System/PreviewCards";
      for (const char* card : {"Event/Details.html", "Task/CalendarDetails.html", "Contact/CalendarDetails.html",
                               "Resources/CalendarDetails.html", "Journal/CalendarDetails.html",
                               "Finance/CalendarDetails.html"}) {
        fs::create_directories((to / card).parent_path());
        fs::copy_file(from / card, to / card, fs::copy_options::overwrite_existing);
      }
    }
  }
  static void TearDownTestSuite() {
    // The resolver is set for the whole process, so it is taken away again before other suites
    // run.
    RvHtmlSetColorNameResolver({});
    Db.End();
  }
  void SetUp() override {
    if (dm == nullptr) GTEST_SKIP() << "the build made no template of new databases";
    // A test may save the window's layout and search choices. Removing the settings first keeps
    // them from reaching the next test's window.
    fs::remove(dm->Folders().SettingsFileName());
    // The tests share one database, so the rows left by the previous test are deleted. Resources
    // is not among these tables: the calendar user ada stays, along with whatever a test wrote
    // into her notes.
    for (const char16_t* table : {u"DayViewEvents", u"Links", u"TaskEvents", u"Contacts", u"FinanceTrans"})
      Exec(WideString(u"DELETE FROM ") + table + u";");
    // The rows went by plain SQL, past the scheduler's store, so the events it still holds are
    // dropped too and the calendar users are loaded afresh.
    dm->SchedulerDBStorage().Clear();
    dm->LoadSchedulerResources();
    TSignInState& state = dm->SignInState();
    state.SignedIn = true;
    // Each test starts with every right granted and takes single ones away through Deny.
    state.UserRights.fill(1);
    state.UserResourceKey = u"ada";
    dm->DatabaseState.CurrentResourceID = u"ada";
    dm->SelectedCalendarEventId = -1;
    Db.ClearMessages();
    dm->ItemChooser = &Chooser;
    dm->CommandWindows = &Windows;
    Chooser = TRpChooser();
    Windows.Open.clear();
    Windows.Opened.clear();
    Marked.clear();
    Indexed.clear();
    // Both hooks capture this, the fixture object of one test, which ends with that test while dm
    // lives on. TearDown therefore has to clear them.
    dm->Hooks.MarkTableChanged = [this](const AnsiString& Table, TDateTime) { Marked.push_back(Table); };
    dm->Hooks.IndexRecordText = [this](const AnsiString& Table, Integer Id, bool) {
      Indexed.push_back(Table + "#" + std::to_string(Id));
    };
    // Mode 1 makes a save report the record to the index hook. The comments test switches to 0 to
    // see that the hook then stays quiet.
    dm->Settings.IndexBuildMode = 1;
  }
  void TearDown() override {
    // TearDown runs after a skipped SetUp as well, and dm is null in that case.
    if (dm == nullptr) return;
    // The window goes first, while the chooser, the command windows and the hooks it may still
    // reach are in place.
    CloseForm();
    dm->ItemChooser = nullptr;
    dm->CommandWindows = nullptr;
    dm->Hooks.MarkTableChanged = nullptr;
    dm->Hooks.IndexRecordText = nullptr;
  }
  static void Exec(const WideString& Sql) { TCalendarSuiteDatabase::Exec(Sql); }
  // Reads one number from the first row. The statement must name its result column n, which also
  // lets it serve for MAX(id) or a stored field, not just for counts.
  static Integer Count(const WideString& Sql) {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(Sql);
    q.Open();
    return q.GetInteger("n");
  }
  // Taken right after an insert, the highest id is that of the new row. Calling it after a second
  // insert into the same table would give the wrong record.
  static Integer LastId(const WideString& Table) { return Count(u"SELECT MAX(id) AS n FROM " + Table + u";"); }
  static WideString Column(const char* Table, Integer Id, const char* Name) {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(RpW(std::string("SELECT ") + Name + " AS v FROM " + Table + " WHERE id = " + std::to_string(Id) +
                           ";"));
    q.Open();
    // A missing row gives "(none)", so a failed check can tell it from a row whose column is
    // empty.
    return q.GetEof() ? WideString(u"(none)") : q.GetWideString("v");
  }
  // Builds the window in a fixed state: size, clock, one-day view of RpDay. It deletes the window
  // made before, so references to that one are dead after this call. Overlaid items are added
  // before it in the tests, so that they are there when the window first shows.
  TCalendarForm& NewForm() {
    CloseForm();
    Form = new TCalendarForm(nullptr);
    Form->SetBounds(0, 0, 1100, 640);
    Form->Clock = [] { return RpDay + 10.0 / 24; };
    // The data module finds the calendar window through this slot. CloseForm has to empty it
    // again, or it would point to a deleted window.
    dm->SectionForms[1] = Form;
    Form->Show();
    Form->cxScheduler1->GoToDate(RpDay, vmDay);
    Form->Show1DayCalendar->Execute();
    Form->cxScheduler1->ViewDay().TopRow = 16;
    // Work the window has posted to itself while opening is carried out now, so a test does not
    // look at a half-finished panel.
    VclTest::RunPostedMessages();
    return *Form;
  }
  void CloseForm() {
    if (Form == nullptr) return;
    // The slot is emptied before the delete, and just when it still holds this window.
    if (dm->SectionForms[1] == Form) dm->SectionForms[1] = nullptr;
    delete Form;
    Form = nullptr;
    VclTest::RunPostedMessages();
  }
  // An item of the kind laid over the calendar at the hour, with its id.
  static TSchedulerEvent& AddItem(const WideString& Subject, Integer Kind, Integer Id, double Hour,
                                  const WideString& User = u"ada") {
    // The event is filled in by the callback, so the store receives it complete. An hour of 9
    // gives an event from 09:00 to 10:00 on RpDay.
    TSchedulerEvent& e = dm->SchedulerDBStorage().AddEvent([&](TSchedulerEvent& E) {
      E.Subject = Subject;
      E.StartDate = RpDay + Hour / 24;
      E.EndDate = RpDay + (Hour + 1) / 24;
      E.RecType = Kind;
      E.ResourceID = User;
    });
    // An overlaid item carries the id of the record it stands for. A calendar event has a row of
    // its own in DayViewEvents, so the Id argument is ignored for it and the tests pass 0.
    if (Kind != CalendarEventKind) e.RecId = Id;
    return e;
  }
  // Picks an event by its subject as a user would by clicking it, which runs the panel's selection
  // steps. The subject must be on the visible day; otherwise a failure is noted, but the test goes
  // on with the old selection.
  void Select(const WideString& Subject) {
    for (TSchedulerEvent* e : Form->cxScheduler1->VisibleEvents())
      if (e->Subject == Subject) {
        // Selecting works on a copy, because changing the selection runs handlers that may alter
        // the shown events while the pointer is in use.
        const TSchedulerEvent copy = *e;
        Form->cxScheduler1->UnselectEvents();
        Form->cxScheduler1->SelectEvent(copy);
        return;
      }
    ADD_FAILURE() << "not shown: " << Rp8(Subject);
  }
  // The tabs count from 0: detail, comments, links, tasks.
  void Tab(Integer Index) { Form->RecordPanel->GoToTabClick(Index); }
  // The subject of the first selected event, empty for none.
  std::string SelectedSubject() const {
    const std::vector<TSchedulerEvent*> events = Form->cxScheduler1->SelectedEvents();
    return events.empty() ? std::string() : Rp8(events.front()->Subject);
  }
  // No event selected, a time of the first calendar user's column: the
  // panel holds that user.
  static void SelectCalendarUser(TCalendarForm& F) {
    F.cxScheduler1->UnselectEvents();
    // With the current user cleared, the one the panel shows has to come from the column of the
    // selected time, here column 0.
    dm->DatabaseState.CurrentResourceID.clear();
    F.cxScheduler1->SetSelection(RpDay + 0.5, RpDay + 0.52, 0);
    F.cxScheduler1SelectionChanged(nullptr);
  }
  std::string Caption(Integer Tab) const { return Rp8(Form->RecordTabs->AdvTabs()->Items(Tab)->Caption()); }
  // The texts go into the statement as they are, so a name with an apostrophe would break it.
  // Birthday 0 means none, and the phone number is what later tests look for on the contact card.
  // The contact does not appear on the calendar until AddItem lays it over.
  static Integer AddContact(const WideString& Name, const WideString& Body = u"") {
    Exec(u"INSERT INTO Contacts (FileAs, FullName, JobTitle, Body, Birthday, TelephoneNumbers) VALUES ('" + Name +
         u"', '" + Name + u"', 'Engineer', '" + Body + u"', 0, 'Work\t555 0100');");
    return LastId(u"Contacts");
  }
  static Integer AddTask(const WideString& Subject) {
    Exec(u"INSERT INTO TaskEvents (Subject, Notes, Done, Status, Priority) VALUES ('" + Subject +
         u"', '', FALSE, 'In Progress', 'Urgent');");
    return LastId(u"TaskEvents");
  }
  static Integer AddFinance(const WideString& Description) {
    Exec(u"INSERT INTO FinanceTrans (Description, Quantity, NetAmount, TaxAmount, GrossAmount) VALUES ('" +
         Description + u"', 0, 0, 0, 250);");
    return LastId(u"FinanceTrans");
  }
  // The signed-in user loses a right (the rights are kept from index 4).
  static void Deny(Integer Right) { dm->SignInState().UserRights[static_cast<std::size_t>(Right) + 3] = 0; }
  // Looks through the messages kept since the last ClearMessages for this exact text, so a test
  // that expects a message a second time clears them in between.
  bool Said(const char* Text) const {
    for (const WideString& m : Db.Dialogs->MessageTexts())
      if (Rp8(m) == Text) return true;
    return false;
  }
  // These three are static because the suite opens the database once and dm keeps pointers to the
  // chooser and the windows. The members below them belong to a single test.
  static inline TCalendarSuiteDatabase Db;
  static inline TRpChooser Chooser;
  static inline TRpWindows Windows;
  // What the two hooks reported, in order: the tables marked as changed, and the records to be
  // indexed as Table#Id.
  std::vector<std::string> Marked, Indexed;
  // Owned by the fixture: made in NewForm and deleted in CloseForm. Null means there is no window.
  TCalendarForm* Form = nullptr;
};

TEST_F(CalendarRecordPanelTest, EachKindSetsItsIdsAndCaptionsAndClearsTheOthers) {
  const Integer contact = AddContact(u"Ann Lee");
  const Integer task = AddTask(u"Write report");
  const Integer finance = AddFinance(u"Rent");
  AddItem(u"Standup", CalendarEventKind, 0, 9);
  AddItem(u"Write report", TaskEventKind, task, 11);
  AddItem(u"Birthday: Ann Lee", ContactDateKind, contact, 12);
  AddItem(u"Diary", JournalEntryKind, 77, 13);
  AddItem(u"Rent", FinanceTransactionKind, finance, 14);
  TCalendarForm& f = NewForm();
  struct TStep {
    const char16_t* Subject;
    Integer Kind;
    const char* Caption;
  } steps[] = {{u"Birthday: Ann Lee", ContactDateKind, "C&ontact"},
               {u"Write report", TaskEventKind, "Tas&k"},
               {u"Diary", JournalEntryKind, "&Journal"},
               {u"Rent", FinanceTransactionKind, "&Finance"},
               {u"Standup", CalendarEventKind, "&Event"}};
  // Successive steps select items of different kinds, so an id left over from the step before
  // would show up as a value other than -1.
  for (const TStep& step : steps) {
    Select(step.Subject);
    EXPECT_EQ(f.SelectedKind, step.Kind) << Rp8(step.Subject);
    EXPECT_EQ(Caption(0), step.Caption);
    EXPECT_EQ(Caption(2), "&Links");
    // Of these five ids the selected kind's own is set and the other four must be -1. The event's
    // id lives in dm, not in the window.
    const Integer ids[] = {f.SelectedContactId, f.SelectedTaskId, f.SelectedJournalId, f.SelectedFinanceId,
                           dm->SelectedCalendarEventId};
    // The journal item's 77 is a made-up id without a diary row, which shows that the ids are
    // taken from the overlaid item itself. The calendar event's id is that of its newly stored
    // row.
    const Integer expected[] = {step.Kind == ContactDateKind ? contact : -1, step.Kind == TaskEventKind ? task : -1,
                                step.Kind == JournalEntryKind ? 77 : -1, step.Kind == FinanceTransactionKind ? finance : -1,
                                step.Kind == CalendarEventKind ? LastId(u"DayViewEvents") : -1};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(ids[i], expected[i]) << Rp8(step.Subject) << " id " << i;
  }
  // The card of each: the contact's from its template.
  Select(u"Standup");
  Select(u"Birthday: Ann Lee");
  EXPECT_NE(RpViewText(f.rveAppDet).find("Ann Lee"), std::string::npos) << RpViewText(f.rveAppDet);
  EXPECT_NE(RpViewText(f.rveAppDet).find("555 0100"), std::string::npos);
  // Nothing selected: the panel is empty and captioned for no item.
  f.cxScheduler1->UnselectEvents();
  EXPECT_EQ(f.SelectedKind, -1);
  EXPECT_EQ(f.SelectedContactId, -1);
  EXPECT_EQ(Caption(0), "&Detail");
  EXPECT_EQ(Caption(2), "&Links");
  EXPECT_EQ(RpViewText(f.rveAppDet), "");
  EXPECT_EQ(f.CommentsItemId, -1);
}

TEST_F(CalendarRecordPanelTest, TheSameContactLoadsOnceATaskEveryTimeAndUsersFollowTheResource) {
  const Integer contact = AddContact(u"Bo Chen");
  const Integer task = AddTask(u"Plan trip");
  AddItem(u"Birthday: Bo Chen", ContactDateKind, contact, 9);
  AddItem(u"Plan trip", TaskEventKind, task, 11);
  TCalendarForm& f = NewForm();
  Select(u"Birthday: Bo Chen");
  ASSERT_NE(RpViewText(f.rveAppDet).find("Bo Chen"), std::string::npos);
  // The view is emptied behind the window's back. If text is there after the next selection
  // change, the record was loaded again; if the view stays empty, the load was passed over.
  f.rveAppDet->Clear();
  f.cxScheduler1EventSelectionChanged(nullptr);
  EXPECT_EQ(RpViewText(f.rveAppDet), "") << "the same contact again is not loaded again";
  Select(u"Plan trip");
  ASSERT_NE(RpViewText(f.rveAppDet).find("Plan trip"), std::string::npos) << RpViewText(f.rveAppDet);
  f.rveAppDet->Clear();
  f.cxScheduler1EventSelectionChanged(nullptr);
  EXPECT_NE(RpViewText(f.rveAppDet).find("Plan trip"), std::string::npos) << "a task is loaded every time";
  // A task of a calendar user that is not there: no user id, but its
  // ResourceID becomes the current one.
  TdvResData* ada = dm->FindResourceByResourceID(u"ada");
  ASSERT_NE(ada, nullptr);
  // The user is changed directly on the shown event, and the handler is then called by hand, since
  // the selection itself has not changed.
  f.cxScheduler1->SelectedEvents().front()->ResourceID = u"nobody";
  f.cxScheduler1EventSelectionChanged(nullptr);
  EXPECT_EQ(f.SelectedCalendarUserId, -1);
  EXPECT_EQ(Rp8(dm->DatabaseState.CurrentResourceID), "nobody");
  // UpdateRecordTabs shows the kind's record again.
  f.rveAppDet->Clear();
  f.UpdateRecordTabs();
  EXPECT_NE(RpViewText(f.rveAppDet).find("Plan trip"), std::string::npos);
}

TEST_F(CalendarRecordPanelTest, TheLinksTabListsAndCountsAndTheLinkCommandsRefuseASecondLink) {
  const Integer contact = AddContact(u"Cy Dunn");
  for (Integer i = 0; i < 5; ++i) AddTask(u"Linked " + RpW(std::to_string(i)));
  // The five tasks were inserted one after another, so the first has the last id minus 4.
  const Integer firstTask = LastId(u"TaskEvents") - 4;
  // One row per link, from the contact with type 2000 to a task with type 4000. The links of a
  // calendar event further down are counted under type 3000.
  for (Integer i = 0; i < 5; ++i)
    Exec(u"INSERT INTO Links (FromId, FromIdType, ToId, ToIdType) VALUES (" + RpW(std::to_string(contact)) +
         u", 2000, " + RpW(std::to_string(firstTask + i)) + u", 4000);");
  const Integer other = AddContact(u"Di Eve");
  AddItem(u"Birthday: Cy Dunn", ContactDateKind, contact, 9);
  AddItem(u"Birthday: Di Eve", ContactDateKind, other, 11);
  AddItem(u"Review", CalendarEventKind, 0, 13);
  TCalendarForm& f = NewForm();
  // The links tab is in front before an item is selected, so the list is filled along with the
  // selection.
  Tab(2);
  Select(u"Birthday: Cy Dunn");
  EXPECT_EQ(Caption(2), "&Links (5)");
  Integer nodes = 0;
  for (TVirtualNode* n = f.vstAppLinks->GetFirst(); n != nullptr; n = f.vstAppLinks->GetNext(n)) ++nodes;
  // The list also holds a node for the group, so the number of nodes can exceed the links. The
  // caption counts just the links, hence exactly 5 there and at least 5 here.
  EXPECT_GE(nodes, 5) << "five links under their group";
  Select(u"Birthday: Di Eve");
  EXPECT_EQ(Caption(2), "&Links");
  // Link the contact to a task: once stored, twice refused, the list
  // refreshed either way.
  Chooser.Id = firstTask;
  // An action works out whether it is enabled in its Update, so the test calls that first. Reading
  // Enabled alone would give the state of an earlier moment.
  f.RecordPanel->actLinkContact->Update();
  ASSERT_TRUE(f.RecordPanel->actLinkContact->Enabled());
  f.RecordPanel->actLinkContact->Execute();
  EXPECT_EQ(Caption(2), "&Links (1)");
  f.RecordPanel->actLinkContact->Execute();
  EXPECT_TRUE(Said("This Related Link already exists between these two records. Therefore, a new link has not "
                   "been created."));
  // Counted for this contact alone, as the other contact's five links are still in the table. One
  // row after two runs means the second was refused.
  EXPECT_EQ(Count(u"SELECT COUNT(*) AS n FROM Links WHERE FromId = " + RpW(std::to_string(other)) +
                  u" AND FromIdType = 2000;"),
            1);
  EXPECT_EQ(Caption(2), "&Links (1)");
  // Without right 23 the link commands are off and hidden.
  Deny(23);
  for (TAction* a : {f.RecordPanel->actLinkContact, f.RecordPanel->actLinkTask, f.RecordPanel->actLinkAppointment}) {
    a->Update();
    EXPECT_FALSE(a->Enabled());
    EXPECT_FALSE(a->Visible());
  }
  // Files dropped on the list are linked to the current event.
  dm->SignInState().UserRights.fill(1);
  Select(u"Review");
  const Integer event = dm->SelectedCalendarEventId;
  ASSERT_GT(event, 0);
  THomeOnlyLinkServices links;
  // The services hold the address of the local event id, not its value, so the variable has to
  // live as long as dm may use them.
  links.CalendarEventId = &event;
  dm->LinkServices = &links;
  dm->CurrentSection = 1;
  // The test creates no such document: what gets linked is the path. The drop goes to the event
  // because the calendar is the current section and the event is selected.
  f.RecordPanel->DropFiles({RpW((fs::path(Db.Folder->Path()) / "dropped.txt").string())});
  // The services are a local object, so dm lets go of them before the test ends.
  dm->LinkServices = nullptr;
  dm->CurrentSection = 0;
  EXPECT_EQ(Count(u"SELECT COUNT(*) AS n FROM Links WHERE FromIdType = 3000 AND FromId = " +
                  RpW(std::to_string(event)) + u";"),
            1);
}

TEST_F(CalendarRecordPanelTest, CommentsLoadPerKindSaveWithTheirStampsAndFollowTheRights) {
  const Integer contact = AddContact(u"Eli Fox", u"Call after six");
  const Integer task = AddTask(u"Send invoice");
  const Integer finance = AddFinance(u"Lunch");
  Exec(u"UPDATE Resources SET Notes = 'Ada notes' WHERE ResourceID = 'ada';");
  AddItem(u"Birthday: Eli Fox", ContactDateKind, contact, 9);
  AddItem(u"Send invoice", TaskEventKind, task, 11);
  AddItem(u"Lunch", FinanceTransactionKind, finance, 13);
  TCalendarForm& f = NewForm();
  Tab(1);
  Select(u"Birthday: Eli Fox");
  EXPECT_EQ(f.CommentsItemId, contact);
  EXPECT_EQ(f.CommentsItemKind, ContactDateKind);
  EXPECT_NE(RpViewText(f.NoteEdit->rve).find("Call after six"), std::string::npos) << RpViewText(f.NoteEdit->rve);
  EXPECT_FALSE(f.NoteEdit->rve->ReadOnly());
  f.RecordPanel->actSaveComments->Update();
  EXPECT_FALSE(f.RecordPanel->actSaveComments->Visible()) << "nothing changed yet";
  f.NoteEdit->LoadContentFromText(u"Call before noon");
  // The text is loaded by code, not typed, so the test sets the modified flag itself. Save depends
  // on that flag.
  f.NoteEdit->SetIsModified(true);
  f.RecordPanel->actSaveComments->Update();
  ASSERT_TRUE(f.RecordPanel->actSaveComments->Enabled());
  f.RecordPanel->actSaveComments->Execute();
  EXPECT_NE(Rp8(Column("Contacts", contact, "Body")).find("Call before noon"), std::string::npos);
  // Comparing the whole list also shows that the table was marked once and no other table with it.
  EXPECT_EQ(Marked, std::vector<std::string>{"Contacts"});
  EXPECT_EQ(Indexed, std::vector<std::string>{"Contacts#" + std::to_string(contact)});
  EXPECT_FALSE(f.NoteEdit->IsModified());
  // The task's notes: saved, stamped and the overlay rebuilt.
  Marked.clear();
  Indexed.clear();
  dm->Settings.IndexBuildMode = 0;
  Select(u"Send invoice");
  EXPECT_EQ(f.CommentsItemKind, TaskEventKind);
  f.NoteEdit->LoadContentFromText(u"Net 30");
  f.NoteEdit->SetIsModified(true);
  f.RecordPanel->SaveComments();
  EXPECT_NE(Rp8(Column("TaskEvents", task, "Notes")).find("Net 30"), std::string::npos);
  EXPECT_EQ(Marked, std::vector<std::string>{"TaskEvents"});
  EXPECT_TRUE(Indexed.empty()) << "the index follows saves only in mode 1";
  // The flag is down again after the save has rebuilt the overlay, so later selection changes are
  // not taken for part of a load.
  EXPECT_FALSE(dm->CalendarLoading);
  // A finance transaction has no comments: the pane stays empty, Save hidden.
  Select(u"Lunch");
  EXPECT_EQ(f.CommentsItemId, -1);
  EXPECT_EQ(RpViewText(f.NoteEdit->rve), "");
  f.RecordPanel->actSaveComments->Update();
  EXPECT_FALSE(f.RecordPanel->actSaveComments->Visible());
  // Without right 35 a contact's comments are read-only and Save hidden.
  Deny(35);
  Select(u"Birthday: Eli Fox");
  EXPECT_EQ(f.CommentsItemId, contact);
  EXPECT_TRUE(f.NoteEdit->rve->ReadOnly());
  // The flag is forced on so that an unchanged text cannot be the reason why Save is hidden. What
  // remains is the missing right.
  f.NoteEdit->SetIsModified(true);
  f.RecordPanel->actSaveComments->Update();
  EXPECT_FALSE(f.RecordPanel->actSaveComments->Visible());
  f.RecordPanel->actEditContact->Update();
  EXPECT_FALSE(f.RecordPanel->actEditContact->Enabled());
}

TEST_F(CalendarRecordPanelTest, EventJournalAndCalendarUserCommentsSaveToTheirRows) {
  const Integer top = dm->GetTopFolderId(100);
  ASSERT_GT(top, 0);
  // A real journal entry is needed here, unlike the bare id 77 used for selection, because saving
  // writes to the entry's row in DiaryProperties.
  const Integer entry = dm->AddFolderRecord(top, 102, u"Holiday", 0, Now(), 1, WideString(), false);
  AddItem(u"Holiday", JournalEntryKind, entry, 8);
  AddItem(u"Review", CalendarEventKind, 0, 10);
  TCalendarForm& f = NewForm();
  Tab(1);
  // The event's notes go through the editor, which posts without showing.
  Select(u"Review");
  const Integer event = dm->SelectedCalendarEventId;
  ASSERT_EQ(f.CommentsItemKind, CalendarEventKind);
  f.NoteEdit->LoadContentFromText(u"Bring the slides");
  f.NoteEdit->SetIsModified(true);
  f.RecordPanel->actSaveComments->Update();
  ASSERT_TRUE(f.RecordPanel->actSaveComments->Enabled());
  f.RecordPanel->actSaveComments->Execute();
  EXPECT_NE(Rp8(Column("DayViewEvents", event, "Notes")).find("Bring the slides"), std::string::npos);
  // The journal entry's body, as the journal stores it.
  Select(u"Holiday");
  ASSERT_EQ(f.CommentsItemId, entry);
  ASSERT_EQ(f.CommentsItemKind, JournalEntryKind);
  f.NoteEdit->LoadContentFromText(u"Sunny all week");
  f.NoteEdit->SetIsModified(true);
  Marked.clear();
  f.RecordPanel->SaveComments();
  EXPECT_EQ(Marked, std::vector<std::string>{"DiaryProperties"});
  // The body is stored as a document, so the test checks that it has a size and leaves the wording
  // to the reload that follows.
  EXPECT_GT(Count(u"SELECT DocumentSize AS n FROM DiaryProperties WHERE DiaryId = " + RpW(std::to_string(entry)) +
                  u";"),
            0);
  // The pane is emptied first. Text that returns with UpdateRecordTabs can then have come from the
  // stored row alone.
  f.NoteEdit->LoadContentFromText(u"");
  f.UpdateRecordTabs();
  EXPECT_NE(RpViewText(f.NoteEdit->rve).find("Sunny all week"), std::string::npos) << "read back from the row";
  // The calendar user's notes, through the user's header.
  TdvResData* ada = dm->FindResourceByResourceID(u"ada");
  ASSERT_NE(ada, nullptr);
  SelectCalendarUser(f);
  ASSERT_EQ(f.SelectedKind, CalendarUserKind);
  EXPECT_EQ(Caption(0), "&Resource");
  ASSERT_EQ(f.CommentsItemId, ada->Id);
  f.NoteEdit->LoadContentFromText(u"Works from home on Fridays");
  f.NoteEdit->SetIsModified(true);
  f.RecordPanel->SaveComments();
  EXPECT_NE(Rp8(Column("Resources", ada->Id, "Notes")).find("Works from home on Fridays"), std::string::npos);
  // The search bar's choices are kept with the window's layout.
  f.EventCommands->SetSearchField(TCalendarEventSearch::sfComments);
  f.EventCommands->SetSearchOperator(TCalendarEventSearch::soEndsWith);
  f.EventCommands->cbAppFieldsSearchTerm->SetText(u"week");
  f.SaveSettings();
  // NewForm deletes the first window, so f must not be used from here on. The second window can
  // know the search choices just from the saved settings.
  TCalendarForm& again = NewForm();
  EXPECT_EQ(again.EventCommands->SearchField, TCalendarEventSearch::sfComments);
  EXPECT_EQ(again.EventCommands->SearchOperator, TCalendarEventSearch::soEndsWith);
  EXPECT_EQ(Rp8(again.EventCommands->cbAppFieldsSearchTerm->Text()), "week");
}

TEST_F(CalendarRecordPanelTest, EditCommandsBringAnOpenEditorForwardOrOpenOneOrSayTheRecordIsGone) {
  const Integer contact = AddContact(u"Gus Hall");
  AddItem(u"Birthday: Gus Hall", ContactDateKind, contact, 9);
  // An id 100 above the contact's has no row, which makes this an overlaid item whose record is
  // gone.
  AddItem(u"Birthday: gone", ContactDateKind, contact + 100, 11);
  TCalendarForm& f = NewForm();
  Select(u"Birthday: Gus Hall");
  f.RecordPanel->actEditContact->Update();
  ASSERT_TRUE(f.RecordPanel->actEditContact->Enabled());
  f.RecordPanel->actEditContact->Execute();
  ASSERT_EQ(Windows.Opened.size(), 1u);
  EXPECT_EQ(Windows.Opened[0], std::make_pair(ekContact, contact));
  // The resource editor has the same id as the contact, so the match must go by kind as well as
  // id. Two contact editors show which of them is chosen.
  Windows.Open = {TRpEditor(ekContact, contact), TRpEditor(ekResource, contact), TRpEditor(ekContact, contact)};
  f.RecordPanel->actEditContact->Execute();
  EXPECT_EQ(Windows.Opened.size(), 1u) << "no second editor";
  EXPECT_EQ(Windows.Open[2].Fronted, 1) << "the last open one comes forward";
  EXPECT_EQ(Windows.Open[0].Fronted, 0);
  Select(u"Birthday: gone");
  f.RecordPanel->actEditContact->Execute();
  EXPECT_TRUE(Said("Unable to edit this record because it no longer exists in the database."));
  // The calendar user's editor by the same rule.
  TdvResData* ada = dm->FindResourceByResourceID(u"ada");
  ASSERT_NE(ada, nullptr);
  // The id is set directly instead of selecting the user's column, as the command works from this
  // member.
  f.SelectedCalendarUserId = ada->Id;
  f.actEditSelectedUser->Update();
  EXPECT_TRUE(f.actEditSelectedUser->Enabled());
  f.actEditSelectedUser->Execute();
  EXPECT_EQ(Windows.Opened.back(), std::make_pair(ekResource, ada->Id));
  Deny(26);
  f.actEditSelectedUser->Update();
  EXPECT_FALSE(f.actEditSelectedUser->Visible());
}

TEST_F(CalendarRecordPanelTest, TheGoToTabMenuListsTheTabsAndThePictureHasAPlaceholder) {
  TCalendarForm& f = NewForm();
  f.RecordPanel->GoToTabPopup();
  TSpTBXSubmenuItem& menu = *f.RecordPanel->sbmGoToTab;
  // The menu has five entries, of which the four tabs are read by name below. The second popup
  // expects five again: without emptying the menu first it would have grown.
  ASSERT_EQ(menu.Count(), 5);
  std::vector<std::string> captions;
  for (Integer i = 0; i < 4; ++i) captions.push_back(Rp8(menu.Items(i)->Caption()));
  EXPECT_EQ(captions, (std::vector<std::string>{"&Detail", "Co&mments", "&Links", "Ta&sks"}));
  // The default mark shows the tab now in front. It moves to the third entry once that has been
  // clicked and the menu is filled again.
  EXPECT_TRUE(menu.Items(0)->Options().Contains(tboDefault));
  EXPECT_FALSE(menu.Items(2)->Options().Contains(tboDefault));
  menu.Items(2)->Click();
  EXPECT_EQ(f.RecordTabs->TabIndex(), 2);
  EXPECT_EQ(f.PanelRecordTabs->Tag(), 2);
  EXPECT_TRUE(f.PanelTab3->Visible());
  f.RecordPanel->GoToTabPopup();
  EXPECT_EQ(menu.Count(), 5) << "emptied before it is filled";
  EXPECT_TRUE(menu.Items(2)->Options().Contains(tboDefault));
  // A contact without a picture: white, transparent, its border dotted.
  std::unique_ptr<TGraphic> picture;
  f.RecordPanel->ImageRequired(u"|~img=ContactImage~|", 40, 30, picture);
  ASSERT_NE(picture, nullptr);
  auto* box = dynamic_cast<TBitmap*>(picture.get());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Width(), 40);
  EXPECT_EQ(box->Height(), 30);
  EXPECT_TRUE(box->Transparent());
  EXPECT_EQ(ColorToRGB(box->Canvas()->Pixel(20, 15)), 0xFFFFFF);
  Integer dark = 0;
  // Counts the pixels of the top edge that are not white. Out of 40, no border would give 0 and a
  // solid one 40, so a number between 5 and 35 means dots.
  for (Integer x = 0; x < 40; ++x) dark += ColorToRGB(box->Canvas()->Pixel(x, 0)) != 0xFFFFFF;
  EXPECT_GT(dark, 5);
  EXPECT_LT(dark, 35) << "dotted, not solid";
}

TEST_F(CalendarRecordPanelTest, ScreenshotsOfTheEventTaskAndContactCards) {
  const Integer contact = AddContact(u"Ivy Jones");
  TPlixDBTable& contacts = dm->Table("Contacts");
  ASSERT_TRUE(contacts.Locate("id", Variant(contact), {}));
  contacts.Edit();
  // The window's clock stands at 7 April 2026, so a birthday on 12 April is five days off. The
  // contact card must say "Due in 5 days." at the end.
  contacts.SetDateTime("Birthday", EncodeDate(1996, 4, 12));
  contacts.SetWideString("EmailAddresses", u"Home\tivy@example.org");
  contacts.Post();
  const Integer task = AddTask(u"Book the venue");
  TSchedulerEvent& event = AddItem(u"Team Meeting", CalendarEventKind, 0, 9);
  event.Location = u"Room 4";
  // The location was set after the event had been stored, so it has to be posted again to reach
  // the table.
  dm->SchedulerDBStorage().PostEvent(event);
  AddItem(u"Book the venue", TaskEventKind, task, 11);
  AddItem(u"Birthday: Ivy Jones", ContactDateKind, contact, 13);
  TCalendarForm& f = NewForm();
  const std::pair<const char16_t*, const char*> shots[] = {{u"Team Meeting", "calendar-panel-event.png"},
                                                           {u"Book the venue", "calendar-panel-task.png"},
                                                           {u"Birthday: Ivy Jones", "calendar-panel-contact.png"}};
  for (const auto& [subject, file] : shots) {
    Select(subject);
    VclTest::RunPostedMessages();
    EXPECT_EQ(RpViewText(f.rveAppDet).find("cannot be found"), std::string::npos) << RpViewText(f.rveAppDet);
    // Looks for the subject after its first space: "Ivy Jones" from "Birthday: Ivy Jones",
    // "Meeting" from "Team Meeting". This way the prefix of the overlay, which is no part of the
    // contact, is not expected on the card.
    EXPECT_NE(RpViewText(f.rveAppDet).find(Rp8(subject).substr(Rp8(subject).find(' ') + 1)), std::string::npos)
        << RpViewText(f.rveAppDet);
    ASSERT_TRUE(VclTest::GrabPng(&f, RpShot(file)));
  }
  // The contact came last in the list, so the view still shows its card.
  const std::string card = RpViewText(f.rveAppDet);
  EXPECT_NE(card.find("Due in 5 days."), std::string::npos) << card;
  EXPECT_NE(card.find("ivy@example.org"), std::string::npos) << card;
}

TEST_F(CalendarRecordPanelTest, AContactsCommentsWrittenInTheWindowSurviveAReopen) {
  // The data module lays birthdays over this year's calendar.
  const TDateTime today = std::trunc(Date());
  Word year = 0, month = 0, day = 0;
  DecodeDate(today, year, month, day);
  const Integer contact = AddContact(u"Kim Lowe");
  TPlixDBTable& contacts = dm->Table("Contacts");
  ASSERT_TRUE(contacts.Locate("id", Variant(contact), {}));
  contacts.Edit();
  // The birthday gets today's day and month so that its overlay falls on today. 1990 had no 29
  // February, and encoding that date would fail, hence the step back to the 28th.
  contacts.SetDateTime("Birthday", EncodeDate(1990, month, day == 29 && month == 2 ? 28 : day));
  contacts.Post();
  dm->Settings.OverlayBirthdaysOnCalendar = true;
  // Here the overlay comes from the data module reading the Contacts table, not from AddItem. The
  // setting above has to be on first.
  dm->LoadContactDatesIntoCalendar();
  TCalendarForm& f = NewForm();
  // NewForm opens on RpDay, while this birthday lies on the real current day.
  f.cxScheduler1->GoToDate(today, vmDay);
  VclTest::RunPostedMessages();
  TSchedulerEvent* overlay = nullptr;
  for (TSchedulerEvent* e : f.cxScheduler1->VisibleEvents())
    if (e->RecType == ContactDateKind && e->RecId == contact) overlay = e;
  ASSERT_NE(overlay, nullptr) << "the birthday is laid over the calendar";
  // Click the overlay, then the Comments tab, type and save.
  f.cxScheduler1->MakeEventVisible(*overlay);
  const TRect r = f.cxScheduler1->EventRect(*overlay);
  // A real click in the middle of the event, so the mouse path is tested too. The event was
  // scrolled into view first, or its rectangle could lie outside the window.
  VclTest::Click(f.cxScheduler1, r.Left + r.Width() / 2, r.Top + r.Height() / 2);
  ASSERT_EQ(f.SelectedContactId, contact);
  f.RecordTabs->SetTabIndex(1);
  // The change handler is called by hand after the index is set, as a click on the tab would do.
  f.RecordTabsChange(1);
  ASSERT_EQ(f.CommentsItemId, contact);
  // Typed key by key into the editor, so the modified flag must come up without help. The other
  // comments tests set it themselves.
  VclTest::TypeText(f.NoteEdit->rve, u"Likes green tea");
  ASSERT_TRUE(f.NoteEdit->IsModified());
  f.RecordPanel->actSaveComments->Update();
  f.RecordPanel->actSaveComments->Execute();
  ASSERT_TRUE(VclTest::GrabPng(&f, RpShot("calendar-panel-contact-comments.png")));
  CloseForm();
  // With the window deleted and the database closed, nothing in memory can supply the text. What
  // is read after the reopen was truly saved.
  dm->CloseDatabase();
  ASSERT_TRUE(Db.Open());
  dm->LoadSchedulerResources();
  // The reopened data module starts without the overlaid dates, so they are laid over the calendar
  // again for the new window to find.
  dm->LoadContactDatesIntoCalendar();
  EXPECT_NE(Rp8(Column("Contacts", contact, "Body")).find("Likes green tea"), std::string::npos);
  TCalendarForm& again = NewForm();
  again.cxScheduler1->GoToDate(today, vmDay);
  again.RecordTabs->SetTabIndex(1);
  again.RecordTabsChange(1);
  for (TSchedulerEvent* e : again.cxScheduler1->VisibleEvents())
    if (e->RecType == ContactDateKind && e->RecId == contact) {
      const TSchedulerEvent copy = *e;
      again.cxScheduler1->SelectEvent(copy);
    }
  EXPECT_NE(RpViewText(again.NoteEdit->rve).find("Likes green tea"), std::string::npos)
      << RpViewText(again.NoteEdit->rve);
}

TEST_F(CalendarRecordPanelTest, SearchFindsInTheShownMonthsAndFindNextGoesOnTheSameDay) {
  AddItem(u"Team Meeting", CalendarEventKind, 0, 9);
  AddItem(u"Meeting notes", CalendarEventKind, 0, 14);
  TSchedulerEvent& lunch = AddItem(u"Lunch", CalendarEventKind, 0, 12);
  lunch.Notes = u"meet Bo at noon";
  dm->SchedulerDBStorage().PostEvent(lunch);
  TCalendarForm& f = NewForm();
  TCalendarEventCommands& c = *f.EventCommands;
  c.actFindFirst->Update();
  EXPECT_FALSE(c.actFindFirst->Enabled()) << "no search text";
  // Enter in the search edit runs Find First.
  c.cbAppFieldsSearchTerm->AcceptText(u"meet");
  c.actFindFirst->Update();
  c.actFindNext->Update();
  EXPECT_TRUE(c.actFindFirst->Enabled());
  EXPECT_TRUE(c.actFindNext->Enabled());
  const auto selected = [this] { return SelectedSubject(); };
  // Accepting the text has already run the search, without an Execute in the test. The 09:00 event
  // comes before the one at 14:00.
  EXPECT_EQ(selected(), "Team Meeting");
  c.actFindNext->Execute();
  EXPECT_EQ(selected(), "Meeting notes") << "a second event of the same day";
  Db.ClearMessages();
  // Lunch has "meet" in its notes but not in its subject, so after two hits a subject search has
  // nothing left and says so.
  c.actFindNext->Execute();
  EXPECT_TRUE(Said("No matching result was found."));
  // The comments of the events.
  c.SetSearchField(TCalendarEventSearch::sfComments);
  c.SetSearchOperator(TCalendarEventSearch::soStartsWith);
  EXPECT_EQ(Rp8(c.cbAppSearchOperator->Caption()), "Starts with");
  c.actFindFirst->Execute();
  EXPECT_EQ(selected(), "Lunch");
  // A month the navigators do not show is not searched.
  f.cxScheduler1->GoToDate(RpDay + 120, vmDay);
  // RpDay plus 120 days is 5 August, so April is no longer among the months on show. The events
  // still exist, yet the same search must now find none.
  Db.ClearMessages();
  c.actFindFirst->Execute();
  EXPECT_TRUE(Said("No matching result was found."));
}

TEST_F(CalendarRecordPanelTest, CutCopyAndPasteWriteTheEventsTable) {
  AddItem(u"Standup", CalendarEventKind, 0, 9);
  AddItem(u"Retro", CalendarEventKind, 0, 15);
  TCalendarForm& f = NewForm();
  TCalendarEventCommands& c = *f.EventCommands;
  TcxScheduler& s = *f.cxScheduler1;
  c.actCopyAppointment->Update();
  EXPECT_FALSE(c.actCopyAppointment->Enabled()) << "nothing selected";
  Select(u"Standup");
  c.actCopyAppointment->Update();
  ASSERT_TRUE(c.actCopyAppointment->Enabled());
  c.actCopyAppointment->Execute();
  c.actPasteAppointment->Update();
  ASSERT_TRUE(c.actPasteAppointment->Enabled());
  s.UnselectEvents();
  // The paste goes to the selected time, here the next day from 10:00, and a second Standup row
  // shows that it reached the table.
  s.SetSelection(RpDay + 1 + 10.0 / 24, RpDay + 1 + 10.5 / 24, -1);
  c.actPasteAppointment->Execute();
  EXPECT_EQ(Count(u"SELECT COUNT(*) AS n FROM DayViewEvents WHERE Subject = 'Standup';"), 2);
  // Without right 32 the cut does nothing; with it no question is asked.
  Deny(32);
  Select(u"Retro");
  // Execute is called without an Update before it, so the right has to be checked when the command
  // runs and not merely by greying it out.
  c.actCutAppointment->Execute();
  EXPECT_EQ(Count(u"SELECT COUNT(*) AS n FROM DayViewEvents WHERE Subject = 'Retro';"), 1);
  dm->SignInState().UserRights.fill(1);
  Db.ClearMessages();
  c.actCutAppointment->Execute();
  EXPECT_TRUE(Db.Dialogs->Questions.empty()) << "a cut asks nothing";
  EXPECT_FALSE(f.Cutting);
  EXPECT_EQ(Count(u"SELECT COUNT(*) AS n FROM DayViewEvents WHERE Subject = 'Retro';"), 0);
  s.SetSelection(RpDay + 2 + 10.0 / 24, RpDay + 2 + 10.5 / 24, -1);
  c.actPasteAppointment->Execute();
  CloseForm();
  dm->CloseDatabase();
  // The counts after a reopen come from the stored rows. Retro is back to one because it was
  // pasted after its cut had removed it.
  ASSERT_TRUE(Db.Open());
  dm->LoadSchedulerResources();
  EXPECT_EQ(Count(u"SELECT COUNT(*) AS n FROM DayViewEvents WHERE Subject = 'Standup';"), 2);
  EXPECT_EQ(Count(u"SELECT COUNT(*) AS n FROM DayViewEvents WHERE Subject = 'Retro';"), 1) << "pasted after the cut";
}

TEST_F(CalendarRecordPanelTest, SetRecurrenceStoresAPatternAndCancelLeavesTheEvent) {
  AddItem(u"Gym", CalendarEventKind, 0, 7);
  TCalendarForm& f = NewForm();
  TCalendarEventCommands& c = *f.EventCommands;
  Select(u"Gym");
  const Integer id = dm->SelectedCalendarEventId;
  ASSERT_GT(id, 0);
  c.actEditRecurrence->Update();
  ASSERT_TRUE(c.actEditRecurrence->Enabled());
  // The editor is a replaceable function shared by the process. It is kept here and put back
  // before the stored result is checked.
  const TEventRecurrenceEditor saved = EventRecurrenceEditor;
  bool answer = false;
  Integer asked = 0;
  EventRecurrenceEditor = [&](TSchedulerEvent& Event, bool WarnExceptions, bool ReadOnly, bool& Changed) {
    ++asked;
    EXPECT_TRUE(WarnExceptions);
    EXPECT_FALSE(ReadOnly);
    Event.EventType = etPattern;
    Event.Recurrence.RecurKind = 0;
    Event.Recurrence.OccurrenceLimit = 5;
    Event.Recurrence.PatternStart = std::trunc(Event.StartDate);
    Changed = true;
    return answer;
  };
  c.actEditRecurrence->Execute();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Count(u"SELECT EventType AS n FROM DayViewEvents WHERE id = " + RpW(std::to_string(id)) + u";"), 0)
      << "cancelled: the event as it was";
  answer = true;
  Select(u"Gym");
  c.actEditRecurrence->Execute();
  EventRecurrenceEditor = saved;
  EXPECT_EQ(Count(u"SELECT EventType AS n FROM DayViewEvents WHERE id = " + RpW(std::to_string(id)) + u";"), 1);
  TSchedulerDBStorage& store = dm->SchedulerDBStorage();
  Integer occurrences = 0;
  // The span of ten days is wider than the five occurrences, so the count of 5 comes from the
  // pattern's limit and not from the end of the search.
  for (TSchedulerEvent* e : store.EventsBetween(RpDay, RpDay + 10))
    if (e->Subject == u"Gym") ++occurrences;
  EXPECT_EQ(occurrences, 5);
  Deny(32);
  c.actEditRecurrence->Update();
  EXPECT_FALSE(c.actEditRecurrence->Enabled());
}

// What the print preview is handed, in place of the preview window.
class TRpPrintHost : public TPrintPreviewHost {
public:
  void AddTreeAsTable(TVirtualStringTree*) override { Log.push_back("tree"); }
  // The views and controls are borrowed from the window. They are kept to compare addresses, so
  // the tests can tell that the live card or editor itself was handed over.
  void AddRichView(TCustomRichView* Source, bool) override {
    Log.push_back("view");
    Views.push_back(Source);
  }
  void PreviewControlImage(TControl* Control) override {
    Log.push_back("control");
    Controls.push_back(Control);
  }
  void AddPicture(std::unique_ptr<TBitmap>) override { Log.push_back("picture"); }
  std::vector<std::string> Log;
  std::vector<TCustomRichView*> Views;
  std::vector<TControl*> Controls;
};

TEST_F(CalendarRecordPanelTest, PrintingNeedsAPrinterAndHandsTheCardTheCommentsOrTheScheduler) {
  const Integer contact = AddContact(u"Max Neal", u"Prefers mornings");
  AddItem(u"Birthday: Max Neal", ContactDateKind, contact, 9);
  TCalendarForm& f = NewForm();
  TCalendarEventCommands& c = *f.EventCommands;
  Select(u"Birthday: Max Neal");
  // Stands in for asking the system, so the test can run with and without a printer on any
  // machine.
  dm->PrinterInstalled = [] { return false; };
  TRpPrintHost host;
  std::vector<Integer> modes;
  bool flagInside = false;
  // Takes the place of the preview window: it notes the mode, reads the printing flag while the
  // job is under way, and lets the fill step hand its content to the host.
  SetPrintPreviewRunner([&](Tdm&, TComponent*, Integer Mode, const TPrintFillStep& Fill) {
    modes.push_back(Mode);
    flagInside = dm->Printing;
    Fill(host);
  });
  c.PrintDetails(0);
  c.PrintScheduler(1);
  EXPECT_EQ(Db.Dialogs->MessageTexts(),
            (std::vector<WideString>{u"A default printer must be defined first. Please consult the Windows help on "
                                     u"setting up a default printer.",
                                     u"A default printer must be defined first. Please consult the Windows help on "
                                     u"setting up a default printer."}));
  EXPECT_TRUE(modes.empty()) << "nothing reaches the preview";
  dm->PrinterInstalled = [] { return true; };
  c.PrintDetails(0);
  // Printing the details or the comments also brings the matching tab to the front, so what is
  // printed has been loaded.
  EXPECT_EQ(f.RecordTabs->TabIndex(), 0);
  c.PrintComments(1);
  EXPECT_EQ(f.RecordTabs->TabIndex(), 1);
  EXPECT_NE(RpViewText(f.NoteEdit->rve).find("Prefers mornings"), std::string::npos);
  c.PrintScheduler(0);
  // The number given to each print command must reach the preview as its mode: 0 for the card, 1
  // for the comments, 0 for the scheduler.
  EXPECT_EQ(modes, (std::vector<Integer>{0, 1, 0}));
  EXPECT_EQ(host.Log, (std::vector<std::string>{"view", "view", "control"}));
  ASSERT_EQ(host.Views.size(), 2u);
  EXPECT_EQ(host.Views[0], static_cast<TCustomRichView*>(f.rveAppDet));
  EXPECT_EQ(host.Views[1], static_cast<TCustomRichView*>(f.NoteEdit->rve));
  ASSERT_EQ(host.Controls.size(), 1u);
  EXPECT_EQ(host.Controls[0], static_cast<TControl*>(f.cxScheduler1));
  EXPECT_TRUE(flagInside);
  EXPECT_FALSE(dm->Printing);
  // A print that fails still clears the flag.
  SetPrintPreviewRunner([](Tdm&, TComponent*, Integer, const TPrintFillStep&) { throw std::runtime_error("jam"); });
  // The exception must reach the caller, and the flag must still come down. Left up, it would tell
  // the program that a print is going on for good.
  EXPECT_THROW(c.PrintScheduler(1), std::runtime_error);
  EXPECT_FALSE(dm->Printing);
  SetPrintPreviewRunner({});
  dm->PrinterInstalled = nullptr;
  // The picture the preview pages take: the scheduler as seen.
  TBitmap shot;
  f.cxScheduler1->PaintTo(shot);
  EXPECT_GT(shot.Width(), 200);
  ASSERT_TRUE(VclTest::GrabPng(f.cxScheduler1, RpShot("calendar-print-scheduler.png")));
}

// The card, the comments and the calendar printed through the real preview
// to a PDF file, read back by poppler's tools; the preview shows the card.
TEST_F(CalendarRecordPanelTest, PrintedCardCommentsAndCalendarReadBackFromThePdf) {
  const Integer contact = AddContact(u"Quentin Marsh", u"Bring the blueprints");
  AddItem(u"Birthday: Quentin Marsh", ContactDateKind, contact, 9);
  TCalendarForm& f = NewForm();
  TCalendarEventCommands& c = *f.EventCommands;
  Select(u"Birthday: Quentin Marsh");
  RegisterPrintPreview();
  const std::string pdf = (fs::path(Db.Folder->Path()) / "calendar.pdf").string();
  VclTest::InstallPdfPrinter(pdf);
  // Runs one print command from start to finish and returns the text of the resulting PDF, so the
  // checks read what is on the paper and not what was handed over.
  const auto printed = [&](void (TCalendarEventCommands::*Print)(Integer)) {
    // The earlier result is removed first, so a PDF found afterwards comes from this very print.
    // If none appears, "(no file)" turns up in the failure text.
    fs::remove(pdf);
    // The answer is set up beforehand because the dialog opens inside the print command, which
    // does not return until it is closed.
    VclTest::AnswerPrintDialog([](VclTest::TPrintDialogView& D) { D.Accept(); });
    (c.*Print)(1);
    EXPECT_FALSE(dm->Printing);
    return fs::exists(pdf) ? pdfpeer::Text(pdf, 1, pdfpeer::Pages(pdf)) : std::string("(no file)");
  };
  const std::string card = printed(&TCalendarEventCommands::PrintDetails);
  EXPECT_NE(card.find("Quentin Marsh"), std::string::npos) << card;
  EXPECT_NE(card.find("555 0100"), std::string::npos) << card;
  // The card and the comments belong to the same contact, so each print is also checked for the
  // other's text.
  EXPECT_EQ(card.find("Bring the blueprints"), std::string::npos) << "the card, not the comments";
  const std::string comments = printed(&TCalendarEventCommands::PrintComments);
  EXPECT_NE(comments.find("Bring the blueprints"), std::string::npos) << comments;
  EXPECT_EQ(comments.find("555 0100"), std::string::npos) << comments;
  // The calendar prints as its picture: a page holding an image and ink.
  printed(&TCalendarEventCommands::PrintScheduler);
  ASSERT_GE(pdfpeer::Pages(pdf), 1);
  const std::string images = pdfpeer::Run("pdfimages -list " + pdfpeer::Quote(pdf) + " 2>/dev/null");
  EXPECT_NE(images.find("image"), std::string::npos) << images;
  const pdfpeer::Picture page = pdfpeer::Render(pdf, 1, 30);
  ASSERT_GT(page.Width, 0);
  Integer dark = 0;
  // Every second pixel in both directions is enough to tell a drawn page from a blank one.
  for (Integer y = 0; y < page.Height; y += 2)
    for (Integer x = 0; x < page.Width; x += 2) {
      const std::vector<int> px = page.At(x, y);
      // A pixel counts as dark when its three channels add up to less than 300 of the possible
      // 765.
      if (px[0] + px[1] + px[2] < 300) ++dark;
    }
  EXPECT_GT(dark, 20) << "the scheduler's lines and texts";

  // The preview window itself, with the card's page.
  Integer pages = 0;
  // The preview is modal and holds up PrintDetails until it is closed, so its checks run in this
  // answer. The page count is carried out through a captured variable, and cancel ends the window.
  VclTest::AnswerModal([&](TCustomForm* F) {
    auto* preview = dynamic_cast<TPrintPrev*>(F);
    ASSERT_NE(preview, nullptr);
    pages = preview->RVPrint1->PagesCount();
    preview->SetBounds(0, 0, 900, 700);
    EXPECT_TRUE(VclTest::GrabPng(preview, RpShot("calendar-print-preview.png")));
    F->SetModalResult(mrCancel);
  });
  fs::remove(pdf);
  c.PrintDetails(0);
  EXPECT_GE(pages, 1);
  EXPECT_FALSE(fs::exists(pdf)) << "a preview closed unprinted prints nothing";
  // The runner and the test printer serve the whole process, so both are taken out again.
  SetPrintPreviewRunner({});
  VclTest::RemoveTestPrinter();
  fs::remove(pdf);

  // The built program's calendar prints "as you see it" into its preview.
  TTestFolder program("calendarprintprogram");
  // The program started below inherits this variable. It is removed right after the run so that
  // later programs do not print to the same place.
  setenv("VELLUMIX_SNAPSHOT_PRINTER", (program / "printed.pdf").c_str(), 1);
  const TProgramRun run = RunProgramOnCommand(program, "actGoToCalendar,SpTBXItem76", "");
  unsetenv("VELLUMIX_SNAPSHOT_PRINTER");
  ASSERT_FALSE(run.Folder.empty()) << "VX_PROGRAM names the built program";
  ASSERT_EQ(run.Status, 0) << run.Output;
  const std::string picture = RpShot("calendar-program-print-preview.png");
  fs::copy_file(program / "bar.png", picture, fs::copy_options::overwrite_existing);
  // The picture is of the preview window, not of the program's bar.
  std::ifstream png(picture, std::ios::binary);
  // The first 24 bytes of a PNG hold its width in bytes 16 to 19 and its height in 20 to 23,
  // highest byte first. The two low bytes of each are enough for sizes below 65536.
  unsigned char header[24] = {};
  ASSERT_TRUE(png.read(reinterpret_cast<char*>(header), sizeof header));
  EXPECT_GT(header[18] << 8 | header[19], 400) << "width";
  EXPECT_GT(header[22] << 8 | header[23], 400) << "height";
}

// Ctrl+F3 runs Find First from the menu; the resource editor reaches the
// window through its view while the window exists.
TEST_F(CalendarRecordPanelTest, CtrlF3FindsFirstAndTheResourceEditorRefreshesTheWindow) {
  AddItem(u"Design review", CalendarEventKind, 0, 9);
  AddItem(u"Review lunch", CalendarEventKind, 0, 12);
  TCalendarForm& f = NewForm();
  TCalendarEventCommands& c = *f.EventCommands;
  EXPECT_EQ(c.actFindFirst->ShortCut(), ShortCut(0x72, scCtrl));
  // 0x72 is the key code of F3: alone it means Find Next, with Ctrl it means Find First.
  EXPECT_EQ(c.actFindNext->ShortCut(), 0x72);
  bool inMenu = false;
  for (Integer i = 0; i < f.smEdit->Count(); ++i) inMenu = inMenu || f.smEdit->Items(i)->Action() == c.actFindFirst;
  EXPECT_TRUE(inMenu) << "the edit menu offers Find First";
  c.cbAppFieldsSearchTerm->SetText(u"review");
  const auto selected = [this] { return SelectedSubject(); };
  // With nothing found yet the first Find Next takes the 09:00 event and the second goes on to the
  // one at 12:00. Ctrl+F3 then has to step back, which shows that it starts over.
  c.actFindNext->Execute();
  c.actFindNext->Execute();
  EXPECT_EQ(selected(), "Review lunch");
  // The key goes to the scheduler, which has no search of its own, so the shortcut has to be
  // carried on to the command.
  VclTest::Key(f.cxScheduler1, 0x72, {ssCtrl});
  EXPECT_EQ(selected(), "Design review") << "Ctrl+F3 starts from the first again";

  // The resource editor knows the window just through this global pointer. It leads to an object
  // owned by the record panel and is null again once the window is deleted.
  ASSERT_EQ(ResourceCalendarView, f.RecordPanel->ResourceView.get());
  TSchedulerDBStorage& store = dm->SchedulerDBStorage();
  // The new name and colour must reach the scheduler's store at once, without reloading the
  // calendar users.
  ResourceCalendarView->UpdateResource(u"ada", u"Ada Lovell", 0x00FF00);
  bool renamed = false;
  for (Integer i = 0; i < store.ResourceCount(); ++i)
    if (store.Resources(i).ResourceID == u"ada") {
      EXPECT_EQ(Rp8(store.Resources(i).Name), "Ada Lovell");
      EXPECT_EQ(store.Resources(i).Color, 0x00FF00);
      renamed = true;
    }
  EXPECT_TRUE(renamed);
  // The calendar user shown in the panel follows the editor's save.
  TdvResData* ada = dm->FindResourceByResourceID(u"ada");
  ASSERT_NE(ada, nullptr);
  SelectCalendarUser(f);
  ASSERT_EQ(f.SelectedKind, CalendarUserKind);
  Tab(1);
  Exec(u"UPDATE Resources SET Notes = 'Back on Monday' WHERE id = " + RpW(std::to_string(ada->Id)) + u";");
  // The notes were changed by SQL, past the window, and the pane is emptied. The new text can then
  // appear solely because the update reads the row again.
  f.NoteEdit->LoadContentFromText(u"");
  ResourceCalendarView->UpdateRecordTabs();
  EXPECT_EQ(Caption(0), "&Resource");
  EXPECT_NE(RpViewText(f.NoteEdit->rve).find("Back on Monday"), std::string::npos) << "reloaded after the save";
  // SetUp does not empty the Resources table, so the test clears the notes it wrote itself.
  Exec(u"UPDATE Resources SET Notes = '' WHERE id = " + RpW(std::to_string(ada->Id)) + u";");
  CloseForm();
  EXPECT_EQ(ResourceCalendarView, nullptr) << "the window gone, the editor calls nobody";
}

}  // namespace
