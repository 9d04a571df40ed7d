// The messages section window: the texts and queries of its list as
// tables of cases, then the window itself on a database made from the
// template (fixed folders, settings, loading, counters, folder commands,
// cards, links, pictures) and a run through its controls across a reopen.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "controls/PlixControls.h"
#include "controls/PlixSplitter.h"
#include "controls/cgCellObject.h"
#include "platform/gr32/Color32.h"
#include "controls/plixContactGrid.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/SectionWindows.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/mime/IdMessage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Variant.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/toolbar/TBXToolbars.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/WinApi.h"
#include "sections/mail/MailListRows.h"
#include "sections/mail/uMailsForm.h"
#include "shell/BrowserForm.h"
#include "CommandFakes.h"
#include "tests/datamodule/DataModuleTestSupport.h"
#include "tests/support/ProgramRun.h"
#include "tests/shell/ShellTestSupport.h"

namespace fs = std::filesystem;

namespace {

// A tasks window as far as the folder trees ask it whether its list is
// filtered.
class TFilteringTasks : public TSectionWindow, public TTasksSectionWindow {
public:
  bool Filtered = false;
  bool ListFiltered() const override { return Filtered; }
  void HideAndDisable() override {}
  void RequestClose() override {}
  void Lock() override {}
  void RepaintSectionHeader() override {}
  TBaseVirtualTree* ItemList() override { return nullptr; }
  bool IsItemSource(const TObject*) override { return false; }
  void RemoveItems(const std::vector<Integer>&) override {}
  void LoadFolder(const TFolderNodeData&) override {}
  void ShowTaskDetails(Integer) override {}
};


// ---- the rows' texts ----

TEST(MailListRows, SubjectKeysLoseOnlyAShortPrefix) {
  struct TCase {
    const char16_t* Subject;
    const char16_t* Key;
  };
  // The position of the colon decides. In "Fwd: a" three characters stand before it and the prefix
  // goes; in "Fwd1: a" there are four and the subject stays whole. A colon in first place also
  // counts, so ":x" gives "x". Outer blanks are trimmed even when there is no prefix.
  for (const TCase& c : {TCase{u"Re: x", u"x"}, TCase{u"Fw: Meeting", u"Meeting"}, TCase{u":x", u"x"},
                         TCase{u"Fwd: a", u"a"}, TCase{u"Fwd1: a", u"Fwd1: a"}, TCase{u"Agenda 12: z", u"Agenda 12: z"},
                         TCase{u"Something: y", u"Something: y"}, TCase{u"  plain  ", u"plain"},
                         TCase{u"", u""}})
    EXPECT_EQ(SubjectKey(c.Subject), c.Key) << UTF8Encode(c.Subject);
}

TEST(MailListRows, SizesByTheirRanges) {
  struct TCase {
    Integer Bytes;
    const char16_t* Text;
  };
  // The cases sit on both sides of each limit, and the result is cut, not rounded: 1048575 / 1024
  // is 1023.99, shown as "1023 kb". The largest Integer, one byte short of 2 GB, still reads "1
  // GB". A negative size gives an empty text.
  for (const TCase& c : {TCase{0, u"0 b"}, TCase{1023, u"1023 b"}, TCase{1024, u"1 kb"}, TCase{1048575, u"1023 kb"},
                         TCase{1048576, u"1 MB"}, TCase{1073741823, u"1023 MB"}, TCase{1073741824, u"1 GB"},
                         TCase{2147483647, u"1 GB"}, TCase{-1, u""}})
    EXPECT_EQ(FormatMessageSize(c.Bytes), c.Text) << c.Bytes;
}

TEST(MailListRows, AddressesByTheDisplayMode) {
  // Mode 0 shows the name, 1 the bare address and 2 the stored text as it is. The second argument
  // is the address already taken out of the stored text, which is what mode 0 falls back on when
  // there is no name.
  const WideString stored = u"\"Ann Lee\" <ann@example.org>";
  EXPECT_EQ(MailAddressText(stored, u"ann@example.org", 0), u"Ann Lee");
  EXPECT_EQ(MailAddressText(stored, u"ann@example.org", 1), u"ann@example.org");
  EXPECT_EQ(MailAddressText(stored, u"ann@example.org", 2), stored);
  EXPECT_EQ(MailAddressText(u"bob@example.org", u"bob@example.org", 0), u"bob@example.org") << "no name: the address";
  // The older form with the name in brackets after the address is understood too.
  EXPECT_EQ(MailAddressText(u"bob@example.org (Bob B)", u"bob@example.org", 0), u"Bob B");
}

TEST(MailListRows, DatesAgesAndPriorities) {
  // Today is passed in and not read from the system clock, so the expected texts hold on whatever
  // day the test runs.
  const TDateTime today = EncodeDate(2026, 12, 19);
  const TDateTime morning = today + EncodeTime(9, 30, 0, 0);
  // The third argument asks for the time alone when the message is from today; with it off, the
  // same moment shows date and time. Expected texts come from FormatDateTime itself, so they
  // follow the locale settings in force.
  EXPECT_EQ(MailDateText(morning, false, true, today), UTF8Decode(FormatDateTime("t", morning)));
  EXPECT_EQ(MailDateText(morning, false, false, today), UTF8Decode(FormatDateTime("ddddd t", morning)));
  EXPECT_EQ(MailDateText(today - 3, false, true, today), UTF8Decode(FormatDateTime("ddddd", today - 3)))
      << "midnight: the date alone";
  EXPECT_EQ(MailDateText(today - 3 + EncodeTime(8, 0, 0, 0), true, false, today),
            UTF8Decode(FormatDateTime("t", today - 3 + EncodeTime(8, 0, 0, 0))))
      << "grouped by the column: the time alone";
  // A date value of 1 stands for no usable date and gives an empty text instead of a day long
  // past.
  EXPECT_EQ(MailDateText(1, false, true, today), u"");
  // The difference is one day, two hours and five minutes. Units are put in the singular at 1, and
  // the text ends with a blank, which the expectation includes.
  EXPECT_EQ(MailAgeText(morning, morning + 1 + EncodeTime(2, 5, 0, 0)), u"1 day 2 hours 5 mins ");
  EXPECT_EQ(MailAgeText(morning, morning + EncodeTime(1, 1, 0, 0)), u"1 hour 1 min ");
  // The index is the stored priority. The normal priority 2 is left blank on purpose so that it
  // does not fill the column, and 5, outside the range, is blank too.
  const char16_t* priorities[] = {u"Lowest", u"Low", u"", u"High", u"Highest", u""};
  for (Integer p = 0; p <= 5; ++p) EXPECT_EQ(MailPriorityText(p), priorities[p]) << p;
}

// A row for the tests that need no database. The two loaded flags are set because there is nothing
// here to look the names up in. Sent and received lie on different days and hours, so a column
// that used the wrong date would show it. Read is a bit mask with one bit per mail group.
TMailListRow Message(Integer Id, const char16_t* Subject, bool Attachments, Cardinal Read = 0) {
  TMailListRow row;
  row.Id = Id;
  row.Subject = Subject;
  row.SubjectKey = SubjectKey(Subject);
  row.HasAttachments = Attachments;
  row.HasReadMU = Read;
  row.SentFrom = u"Ann <ann@example.org>";
  row.RawSentFrom = u"ann@example.org";
  row.Size = 2048;
  row.SentDate = EncodeDate(2026, 12, 1) + EncodeTime(10, 0, 0, 0);
  row.ReceivedDate = EncodeDate(2026, 12, 2) + EncodeTime(11, 0, 0, 0);
  row.FolderName = u"General";
  row.FolderNameLoaded = true;
  row.FlagNameLoaded = true;
  return row;
}

TEST(MailListRows, CellsGroupsAndTheirCounts) {
  TMailListView view;
  // Now and Today come from the view, which also carries the printing flag and the grouped column,
  // so a cell's text depends on the row and the view alone.
  view.Now = EncodeDate(2026, 12, 19);
  view.Today = view.Now;
  TMailListRow row = Message(4, u"Re: Plans", true);
  EXPECT_EQ(MailCellText(row, mlcAttachments, view), u"Contains Attachments");
  // Printing changes two texts: the attachment column gets its short form, and a known contact is
  // marked with "* " before the name. On screen the same row shows "Ann" without the mark, as the
  // expectation after Printing is turned off checks.
  view.Printing = true;
  EXPECT_EQ(MailCellText(row, mlcAttachments, view), u"Att.");
  view.ShowKnownContactIcon = true;
  row.IsKnownContact = true;
  EXPECT_EQ(MailCellText(row, mlcFrom, view), u"* Ann");
  view.Printing = false;
  EXPECT_EQ(MailCellText(row, mlcFrom, view), u"Ann");
  EXPECT_EQ(MailCellText(row, mlcSize, view), u"2 kb");
  EXPECT_EQ(MailCellText(row, mlcFolder, view), u"General");
  // A value that already stands in the group row is not repeated in the rows under it, so the
  // folder cell becomes empty as soon as the list is grouped by folder.
  view.GroupColumn = mlcFolder;
  EXPECT_EQ(MailCellText(row, mlcFolder, view), u"") << "the grouped column is the group row's";
  // Received differs from the folder column: the group row gives the day, so the cell keeps the
  // part the group does not tell, the time.
  view.GroupColumn = mlcReceived;
  EXPECT_EQ(MailCellText(row, mlcReceived, view), UTF8Decode(FormatDateTime("t", row.ReceivedDate)))
      << "grouped by received date: the received time";

  // A group row is made from a message row and a column, and carries text in the grouped column
  // only; its subject cell is empty. MailGroupText gives the same kind of text straight from an
  // ordinary message row.
  const TMailListRow group = MailGroupRowFor(row, mlcAttachments);
  EXPECT_TRUE(group.IsGroup());
  view.GroupColumn = mlcAttachments;
  EXPECT_EQ(MailCellText(group, mlcAttachments, view), u"Contains File Attachments");
  EXPECT_EQ(MailCellText(group, mlcSubject, view), u"");
  EXPECT_EQ(MailGroupText(Message(5, u"x", false), mlcAttachments, view), u"No File Attachments");
  EXPECT_EQ(MailGroupText(row, mlcReceived, view), UTF8Decode(FormatDateTime("dddddd", row.ReceivedDate)));
  EXPECT_EQ(MailGroupCountText(1), u"1 message  ");
  EXPECT_EQ(MailGroupCountText(3), u"3 messages  ");
}

TEST(MailListRows, SortingImagesAndReadFilters) {
  // The keys are "apple" and "Banana", so a comes first. By the whole subject "Re: apple" would
  // come after "Banana", and with case respected the capital B would come first.
  TMailListRow a = Message(1, u"Re: apple", false, 1);
  TMailListRow b = Message(2, u"Banana", true, 0);
  EXPECT_LT(CompareMailRows(a, b, mlcSubject), 0) << "by the subject key";
  EXPECT_LT(CompareMailRows(a, b, mlcAttachments), 0) << "without before with";
  // The sizes are now 2048 and 10, so a sorts after b.
  b.Size = 10;
  EXPECT_GT(CompareMailRows(a, b, mlcSize), 0);
  // The age column sorts in the same direction as the sent date: b was sent a day later, so it
  // comes after a in both, although its age is smaller. The received dates are still equal, hence
  // the 0 below.
  b.SentDate = a.SentDate + 1;
  EXPECT_LT(CompareMailRows(a, b, mlcSent), 0);
  EXPECT_LT(CompareMailRows(a, b, mlcAge), 0);
  EXPECT_EQ(CompareMailRows(a, b, mlcReceived), 0);

  struct TImage {
    Integer MailType;
    bool Replied;
    bool Read;
    Integer Image;
  };
  // For type 0 the replied picture wins over the read state: a message replied to but unread shows
  // 250, not 248. Types 2 and 3 have a picture for each read state.
  for (const TImage& c : {TImage{0, false, false, 248}, TImage{0, false, true, 249}, TImage{0, true, false, 250},
                          TImage{1, false, true, 247}, TImage{2, false, true, 60}, TImage{2, false, false, 81},
                          TImage{3, false, true, 535}, TImage{3, false, false, 536}}) {
    // The row is marked read in bit 2 and asked about for mail group 2. A mark in another bit
    // would leave it unread for this group.
    TMailListRow row = Message(3, u"s", false, c.Read ? 1u << 2 : 0u);
    row.MailType = c.MailType;
    row.HasRepliedTo = c.Replied;
    EXPECT_EQ(MailStateImage(row, mlcSubject, 2), c.Image) << c.MailType << c.Replied << c.Read;
  }
  TMailListRow priority = Message(3, u"s", true);
  // The index is the priority, and -1 means no picture. That is the normal priority 2, which has
  // no text either.
  const Integer images[] = {507, 506, -1, 504, 505};
  for (Integer p = 0; p <= 4; ++p) {
    priority.Priority = p;
    EXPECT_EQ(MailStateImage(priority, mlcPriority, 0), images[p]) << p;
  }
  EXPECT_EQ(MailStateImage(priority, mlcAttachments, 0), 234);
  // With no flag set there is no picture. The first flag together with the second or the third has
  // a picture of its own, 244 or 245, instead of one flag hiding the other.
  EXPECT_EQ(MailSenderImage(false, false, false), -1);
  EXPECT_EQ(MailSenderImage(true, false, false), 188);
  EXPECT_EQ(MailSenderImage(false, true, false), 246);
  EXPECT_EQ(MailSenderImage(false, false, true), 243);
  EXPECT_EQ(MailSenderImage(true, true, false), 244);
  EXPECT_EQ(MailSenderImage(true, false, true), 245);

  struct TFilter {
    bool Unread, Read;
    bool PassRead, PassUnread;
  };
  for (const TFilter& f : {TFilter{true, true, true, true}, TFilter{true, false, false, true},
                           TFilter{false, true, true, false}, TFilter{false, false, false, false}}) {
    // The mask 1 << 3 has the bit of group 3 and counts as read; 1 << 2 in the next check belongs
    // to group 2 and counts as unread for group 3. With both filters off nothing passes, and with
    // both on everything does.
    EXPECT_EQ(PassesReadFilter(1u << 3, 3, f.Unread, f.Read), f.PassRead);
    EXPECT_EQ(PassesReadFilter(1u << 2, 3, f.Unread, f.Read), f.PassUnread) << "another group's mark is unread";
  }
}

TEST(MailListRows, TheLoadingQueries) {
  const TDateTime today = EncodeDate(2026, 12, 16);  // a Wednesday
  auto text = [](TDateTime V) { return UTF8Decode(DateTimeToStr(V)); };
  // A range ends at the last millisecond of its day, because the query compares with <=. An end at
  // midnight would leave out the messages of that day.
  auto end = [](TDateTime Day) { return Day + EncodeTime(23, 59, 59, 999); };
  // One folder is compared with =, and the blank before the closing semicolon is part of the
  // expected text: these checks compare whole strings, so a change in spacing fails them.
  TMailListQuery folder;
  folder.FolderId = 5;
  EXPECT_EQ(MailListSQL(folder), u"SELECT EmailList.* FROM EmailList WHERE (EmailList.FolderId=\"5\") ;");
  TMailListQuery three = folder;
  // The folder of the query goes first in the IN list and the selected ids follow as they are.
  // Folder 5 is among them and so appears twice; that does not change which rows an IN finds.
  three.SelectedIds = {3, 5, 9};
  EXPECT_EQ(MailListSQL(three), u"SELECT EmailList.* FROM EmailList WHERE (EmailList.FolderId IN (5,3,5,9)) ;");
  // The root has no folder condition. It leaves out Deleted and Junk by default, each with its own
  // condition, and with both switches off the WHERE disappears altogether.
  TMailListQuery root;
  root.Root = true;
  root.DeletedFolderId = 7;
  root.JunkFolderId = 8;
  EXPECT_EQ(MailListSQL(root), u"SELECT EmailList.* FROM EmailList WHERE (EmailList.FolderId<>\"7\") AND "
                               u"(EmailList.FolderId<>\"8\") ;");
  root.IgnoreDeleted = root.IgnoreJunk = false;
  EXPECT_EQ(MailListSQL(root), u"SELECT EmailList.* FROM EmailList ;");

  struct TTab {
    Integer Tab;
    TDateTime Start, End;
  };
  // Tab 3 is the week from Monday to Sunday: from Wednesday the 16th that is the 14th to the 20th,
  // so its end may lie after today. Tab 4 is the whole month. Tabs 5, 6 and 7 reach back 60, 90
  // and 120 days and end with today.
  for (const TTab& t : {TTab{1, today, end(today)}, TTab{2, today - 1, end(today - 1)},
                        TTab{3, EncodeDate(2026, 12, 14), end(EncodeDate(2026, 12, 20))},
                        TTab{4, EncodeDate(2026, 12, 1), end(EncodeDate(2026, 12, 31))},
                        TTab{5, today - 60, end(today)}, TTab{6, today - 90, end(today)},
                        TTab{7, today - 120, end(today)}}) {
    TDateTime start = 0, stop = 0;
    ASSERT_TRUE(MailFilterRange(t.Tab, today, start, stop));
    EXPECT_DOUBLE_EQ(start, t.Start) << t.Tab;
    EXPECT_DOUBLE_EQ(stop, t.End) << t.Tab;
    TMailListQuery q = folder;
    q.FilterTab = t.Tab;
    q.Today = today;
    // The date column can be chosen. The query r further down leaves it alone and gets the
    // received date, which shows the default. r also has no folder condition, so the date range
    // has to open the WHERE by itself.
    q.FilterDateField = "EmailSentDate";
    EXPECT_EQ(MailListSQL(q), u"SELECT EmailList.* FROM EmailList WHERE (EmailList.FolderId=\"5\") AND "
                              u"(EmailList.EmailSentDate>=\"" + text(t.Start) + u"\") AND (EmailList.EmailSentDate<=\"" +
                                  text(t.End) + u"\") ;")
        << t.Tab;
    TMailListQuery r;
    r.Root = true;
    r.IgnoreDeleted = r.IgnoreJunk = false;
    r.FilterTab = t.Tab;
    r.Today = today;
    EXPECT_EQ(MailListSQL(r), u"SELECT EmailList.* FROM EmailList WHERE (EmailList.EmailRecdDate>=\"" + text(t.Start) +
                                  u"\") AND (EmailList.EmailRecdDate<=\"" + text(t.End) + u"\") ;");
  }
  TDateTime start = 0, stop = 0;
  // Tab 0 has no range. The function says so by returning false, and the caller must not use the
  // two dates then.
  EXPECT_FALSE(MailFilterRange(0, today, start, stop));
  // A Monday starts its own week; a Sunday ends it.
  ASSERT_TRUE(MailFilterRange(3, EncodeDate(2026, 12, 14), start, stop));
  EXPECT_DOUBLE_EQ(start, EncodeDate(2026, 12, 14));
  // A Sunday belongs to the week that began six days before it, so the 20th gives the 14th and not
  // the 21st.
  ASSERT_TRUE(MailFilterRange(3, EncodeDate(2026, 12, 20), start, stop));
  EXPECT_DOUBLE_EQ(start, EncodeDate(2026, 12, 14));
}

// ---- the window on a database ----

class MailsFormTest : public ShellTest {
protected:
  // The data module is made first, because the template is then taken from the test's own folder.
  // The tests work on a copy of it, so they can change rows freely. The scripted dialogs are in
  // place before the database is opened, and the signed-in check makes sure that later rights
  // checks have a user.
  void SetUp() override {
    ShellTest::SetUp();
    MakeProgramDataModule(Folder);
    fs::copy_file(Folder / "System/Defaults.ds4", Folder / "mails.vxm");
    dm->Dialogs = &Dialogs;
    dm->Settings.CurrentDatabaseFileName = UTF8Decode(Folder / "mails.vxm");
    ASSERT_TRUE(dm->OpenDatabaseByName(dm->Settings.CurrentDatabaseFileName));
    ASSERT_TRUE(dm->SignInState().SignedIn);
  }
  // The window goes before the data module, because its destructor still clears its entry there.
  // The dialogs belong to the fixture, so the module's pointer to them is dropped before the
  // module is deleted. The theme colour is global and is set back for the next test.
  void TearDown() override {
    delete Form;
    Form = nullptr;
    if (dm != nullptr) {
      dm->Dialogs = nullptr;
      delete dm;
      dm = nullptr;
    }
    unsetenv("XDG_CONFIG_HOME");
    SetThemeColor(clBtnFace);
    ShellTest::TearDown();
  }
  // Deletes the previous window first, so a test whose window was freed by its own Close must have
  // set Form to null, or it would be deleted twice. The clock is replaced before Show loads a
  // list, which fixes "today" for ages and date tabs. The entry in SectionForms lets the data
  // module find the window.
  TMailsForm& NewForm() {
    delete Form;
    Form = new TMailsForm(nullptr);
    Form->SetBounds(0, 0, 1000, 640);
    Form->Clock = [] { return EncodeDate(2026, 12, 19) + EncodeTime(15, 0, 0, 0); };
    dm->SectionForms[static_cast<size_t>(SectionMessages)] = Form;
    return *Form;
  }
  // The query must name its result column N. No row at all gives -1, so a test that looks up an id
  // can tell a missing row from a real one by checking that the value is above 0.
  Integer Number(const WideString& Sql) {
    TPlixDBQuery query(&dm->VxOrg());
    query.SetDatabaseName(dm->VxOrg().DatabaseName());
    query.GetSQL().SetText(Sql);
    query.Open();
    query.First();
    return query.GetEof() ? -1 : query.GetInteger("N");
  }
  // For statements that return no rows. It works past the data module's open tables, so a test
  // that changes a table this way has to reopen it to see the change there.
  void Run(const WideString& Sql) {
    TPlixDBQuery query(&dm->VxOrg());
    query.SetDatabaseName(dm->VxOrg().DatabaseName());
    query.GetSQL().SetText(Sql);
    query.ExecSQL();
  }
  static WideString N(Int64 V) { return UTF8Decode(IntToStr(V)); }
  // A message row with its body, read by mail group 0 or not.
  Integer AddMessage(Integer FolderId, const WideString& Subject, bool Read, bool Attachments = false,
                     TDateTime Received = EncodeDate(2026, 12, 19) + EncodeTime(9, 0, 0, 0)) {
    // The body is stored first because the list row needs its id, which is read after Post.
    // Neither step touches the folder's counters, so after this call they are out of date until
    // the window loads the folder and repairs them. Tests on the repair depend on that.
    TPlixDBTable& bodies = dm->Table("EmailBody");
    bodies.Append();
    bodies.SetInteger("SizeOfEmail", 300);
    bodies.Post();
    const Integer body = bodies.GetInteger("id");
    TPlixDBTable& list = dm->Table("EmailList");
    list.Append();
    list.SetInteger("FolderId", FolderId);
    list.SetWideString("Subject", Subject);
    list.SetWideString("SentFrom", u"Ann Lee <Ann@Example.org>");
    list.SetWideString("RawSentFrom", u"Ann@Example.org");
    list.SetWideString("SentTo", u"me@example.org");
    list.SetWideString("RawSentTo", u"me@example.org");
    // A hundredth of a day, a little over 14 minutes, lies between sending and receiving.
    list.SetDateTime("EmailSentDate", Received - 0.01);
    list.SetDateTime("EmailRecdDate", Received);
    list.SetInteger("EmailSize", 300);
    list.SetInteger("Priority", 2);
    list.SetBoolean("HasAttachments", Attachments);
    list.SetBoolean("HasRepliedTo", false);
    // Bit 0 is the mark of mail group 0, the group whose counts the tests read.
    list.SetCardinal("HasReadMU", Read ? 1u : 0u);
    list.SetInteger("BodyId", body);
    list.SetInteger("MailType", 0);
    list.SetInteger("FlagId", 0);
    list.SetInteger("SpamIndex", 0);
    list.Post();
    return list.GetInteger("id");
  }
  // Gives null for a folder that is not in the tree, which the deletion test uses as proof that
  // the node is gone.
  TVirtualNode* NodeOf(Integer FolderId) { return dm->FindNodeById(Form->vstMailsTree, FolderId); }
  // The folder must be in the tree, because the node found is used without a check. The pointer is
  // into the tree's own data, so it should be asked for anew after the tree is rebuilt.
  TFolderNodeData* DataOf(Integer FolderId) {
    return Form->vstMailsTree->GetNodeRecord<TFolderNodeData>(NodeOf(FolderId));
  }
  // Selecting the node makes the window load that folder, so the list and its counters can be read
  // right after this call.
  void Choose(Integer FolderId) { dm->SelectNodeById(Form->vstMailsTree, FolderId); }
  // Collects the subjects in the order shown, walking into groups too. Group rows are left out, so
  // the result has the same length whether or not the list is grouped.
  std::vector<WideString> Subjects() {
    std::vector<WideString> subjects;
    for (TVirtualNode* n = Form->vstMailsList->GetFirst(); n != nullptr; n = Form->vstMailsList->GetNext(n))
      if (TMailListRow* row = Form->Row(n); row != nullptr && !row->IsGroup()) subjects.push_back(row->Subject);
    return subjects;
  }
  TTestFolder Folder{"mails"};
  TScriptedDialogs Dialogs;
  TMailsForm* Form = nullptr;
};

TEST_F(MailsFormTest, CreationKeepsTheDesignedDefaultsWithoutASettingsSection) {
  TMailsForm& form = NewForm();
  EXPECT_EQ(MailsForm, &form);
  EXPECT_EQ(form.Caption(), u"Vellumix  - Messages");
  EXPECT_EQ(form.DownloadCacheFolder, dm->Folders().DownloadCacheFolder);
  EXPECT_TRUE(fs::is_directory(form.DownloadCacheFolder));
  // These are the values the window has when nothing was saved: sorted by column 6 in descending
  // order, both read states shown, no grouping.
  EXPECT_EQ(form.vstMailsList->Header()->SortColumn(), 6);
  EXPECT_EQ(form.vstMailsList->Header()->SortDirection(), sdDescending);
  EXPECT_TRUE(form.ShowUnreadMessages);
  EXPECT_TRUE(form.ShowReadMessages);
  EXPECT_EQ(form.PanelLayout, 1);
  EXPECT_EQ(form.GroupColumn, -1);
  EXPECT_EQ(form.FilterDateField, "EmailRecdDate");
  // The view mode decides between cards and list: exactly one of the two is visible, the cards at
  // mode 0.
  EXPECT_EQ(form.CardGrid->Visible(), dm->Settings.CurrentMailListViewMode == 0);
  EXPECT_EQ(form.vstMailsList->Visible(), dm->Settings.CurrentMailListViewMode != 0);
  EXPECT_EQ(form.vstMailsTree->Tag(), 9);
  EXPECT_EQ(dm->FolderTreeViews, &form);
  // Deleting the window must clear both pointers to it, the global one and the one in the data
  // module. Form is set to null at once so that NewForm does not delete it again.
  delete Form;
  Form = nullptr;
  EXPECT_EQ(MailsForm, nullptr);
  EXPECT_EQ(dm->FolderTreeViews, nullptr);

  // A cache folder that cannot be made leaves the path empty; the window
  // still opens.
  TAppFolders folders = dm->Folders();
  // An ordinary file stands where a folder would have to be, so making the cache folder below it
  // fails whatever rights the test runs with.
  std::ofstream(Folder / "blocker") << "a file";
  folders.DownloadCacheFolder = Folder / "blocker/downloadcache/";
  dm->SetFolders(folders);
  // Setting the folders must not close the tables, because the next window builds its tree from
  // this one.
  ASSERT_TRUE(dm->Table("Folders").GetActive());
  EXPECT_EQ(NewForm().DownloadCacheFolder, "");
  EXPECT_NE(Form->vstMailsTree->RootNodeCount(), 0u);
}

TEST_F(MailsFormTest, AWindowThatCannotReadItsDatabaseLeavesNoTraceInTheDataModule) {
  // The database file cut short under the open database (as a file written
  // over it leaves it): the window's folder tree cannot be read and its
  // creation fails; the folder trees' helper and the unit's window must not
  // name the window that never came up.
  fs::resize_file(Folder / "mails.vxm", 888);
  // Kept outside the try block so that the check can come after it. An empty text means that no
  // exception was thrown and the window came up after all.
  std::string failure;
  try {
    NewForm();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // When the constructor throws, the new window's memory is released by the language and the
  // assignment to Form never happens. Setting null here keeps TearDown from deleting anything.
  Form = nullptr;
  ASSERT_FALSE(failure.empty()) << "the window came up on a cut database";
  EXPECT_EQ(dm->FolderTreeViews, nullptr);
  EXPECT_EQ(MailsForm, nullptr);
}

TEST_F(MailsFormTest, ANewDatabaseGetsTheFixedFoldersOnceInTheirOrder) {
  // The range also covers type 1301, so the "General" folder goes along with the fixed ones and
  // the window has to make the whole set. The table is closed and opened again so that it does not
  // go on working with the deleted rows.
  Run(u"DELETE FROM Folders WHERE (FolderType >= 1300) AND (FolderType <= 1370);");
  dm->Table("Folders").SetActive(false);
  dm->Table("Folders").SetActive(true);
  TMailsForm& form = NewForm();
  TPlixDBQuery rows(&dm->VxOrg());
  // Sorting by id gives the folders in the order they were made, so the list compared below checks
  // the order of creation as well as names, types and pictures.
  rows.SetDatabaseName(dm->VxOrg().DatabaseName());
  rows.GetSQL().SetText(
      u"SELECT id, Name, FolderType, ImageIndex, ParentId FROM Folders WHERE (FolderType >= 1300) AND "
      u"(FolderType <= 1370) ORDER BY id;");
  rows.Open();
  std::vector<std::string> made;
  Integer top = -1, general = -1;
  for (rows.First(); !rows.GetEof(); rows.Next()) {
    made.push_back(UTF8Encode(rows.GetWideString("Name")) + " " + IntToStr(rows.GetInteger("FolderType")) + "/" +
                   IntToStr(rows.GetInteger("ImageIndex")));
    // The root is made first and so has the lowest id. Its id is therefore known when the
    // following rows are checked against it as their parent.
    if (rows.GetInteger("FolderType") == 1300) top = rows.GetInteger("id");
    if (rows.GetInteger("FolderType") == 1301) general = rows.GetInteger("id");
    if (rows.GetInteger("FolderType") != 1300) EXPECT_EQ(rows.GetInteger("ParentId"), top);
  }
  rows.Close();
  EXPECT_EQ(made, (std::vector<std::string>{"Messages 1300/26", "Inbox 1310/28", "Outbox 1330/29", "Drafts 1320/34",
                                            "Sent 1340/30", "Deleted 1350/31", "Junk 1360/33", "General 1301/27"}));
  // The new "General" folder becomes the last used mail folder, which is why the window chooses it
  // when it is shown at the end of this test.
  EXPECT_EQ(dm->DatabaseState.LastMailFolderId, general);
  // The tree: the root and its fixed folders; drafts as "Drafts and Templates".
  ASSERT_EQ(form.vstMailsTree->RootNodeCount(), 1u);
  TVirtualNode* root = form.vstMailsTree->RootNode()->Child(0);
  // Eight rows were made; without the root, seven are left as its children. The drafts folder is
  // stored as "Drafts", and only the tree shows the longer name.
  EXPECT_EQ(root->ChildCount(), 7u);
  EXPECT_EQ(form.vstMailsTree->Text(NodeOf(dm->GetTopFolderId(1320)), 0), u"Drafts and Templates");
  EXPECT_EQ(form.vstMailsTree->Text(root, 0), u"Messages");
  // Built again: nothing added.
  form.BuildFolderTree();
  // The tree is built each time a window opens or reloads, so a second build must find the eight
  // folders and not add them again.
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Folders WHERE (FolderType >= 1300) AND (FolderType <= 1370);"), 8);
  // Shown, the current folder ("General") is chosen.
  form.Show();
  EXPECT_EQ(form.CurrentNode.id, general);
}

TEST_F(MailsFormTest, SettingsAreWrittenAtCloseAndReadBack) {
  {
    // The file is written before the window is made, because the window reads its settings while
    // it is created. The block ends the writer's life before that.
    TplixRegistry s(dm->Folders().SettingsFileName());
    s.OpenKey("Mails", true);
    s.WriteInteger("RecordTabs.index", 1);
    s.WriteInteger("FilterTabSortField.index", 1);
    s.WriteInteger("PanelLayoutStyle", 0);
    s.WriteBool("SplitterMailsDet.shrunken", true);
    s.WriteInteger("PanelMailsDet.height", 211);
    s.WriteInteger("groupbycolumn", 2);
    s.WriteBool("ShowReadMessages", false);
    s.WriteInteger("MailsList.Header.SortColumn", 3);
    s.WriteInteger("MailsList.Header.SortDirection", 0);
    s.WriteInteger("MailsList.ListViewColWid.3", 222);
    s.WriteBool("MailsList.ListViewColVis.10", true);
    s.WriteInteger("CardViewDefaultCell_Width", 240);
    s.Close();
  }
  TMailsForm& form = NewForm();
  EXPECT_EQ(form.RecordTabIndex, 1);
  // The stored index 1 selects the sent date as the column for the date tabs; the default is the
  // received date.
  EXPECT_EQ(form.FilterDateField, "EmailSentDate");
  EXPECT_EQ(form.PanelLayout, 0);
  // A collapsed pane has no height of its own to save. The stored 211 is therefore kept as the
  // size to restore, and it must be written back unchanged at close, as the file and the second
  // window show further down.
  EXPECT_TRUE(form.SplitterMailsDet->Collapsed());
  EXPECT_EQ(form.SplitterMailsDet->RestoreSize(), 211) << "a collapsed pane keeps its size to restore";
  EXPECT_EQ(form.GroupColumn, 2);
  EXPECT_FALSE(form.ShowReadMessages);
  EXPECT_EQ(form.vstMailsList->Header()->SortColumn(), 3);
  EXPECT_EQ(form.vstMailsList->Header()->Columns()->Items(3)->Width(), 222);
  EXPECT_TRUE(form.vstMailsList->Header()->Columns()->Items(10)->IsVisible());
  EXPECT_EQ(form.CardGrid->DefaultCellWidth, 240);
  // Two changes made in the open window, a tab and the filter bar switched off, give the close
  // something to save that the file did not hold before.
  form.FilterTabIndex = 4;
  form.actShowFilterInfo->Execute();
  form.Show();
  // Close frees the window later, through a posted message, so the messages have to run before the
  // file is read. After that the pointer is stale and has to be cleared.
  form.Close();
  VclTest::RunPostedMessages();
  Form = nullptr;  // freed by its close

  // The file as another reader sees it: every key of the table.
  const std::string out = Folder / "keys.txt";
  // Python's parser reads the file independently of the program's own reader. It is told to keep
  // the case of the keys and to leave percent signs alone; by default it also rejects a key that
  // stands twice in a section, which would fail the run.
  const std::string script =
      "import configparser,sys\n"
      "c=configparser.ConfigParser(interpolation=None)\n"
      "c.optionxform=str\n"
      "c.read(sys.argv[1])\n"
      "m=c['Mails']\n"
      "open(sys.argv[2],'w').write('\\n'.join(k+'='+m[k] for k in m))\n";
  const std::string py = Folder / "read.py";
  std::ofstream(py) << script;
  // A failed parse ends Python with a status other than 0 and stops the test here. The paths are
  // quoted for the shell.
  ASSERT_EQ(std::system(("python3 '" + py + "' '" + dm->Folders().SettingsFileName() + "' '" + out + "'").c_str()), 0);
  std::ifstream in(out);
  std::map<std::string, std::string> keys;
  for (std::string line; std::getline(in, line);)
    if (const auto eq = line.find('='); eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
  // Each of these keys must be written at close, including those the test never set, so that a
  // settings file made by the first close is complete.
  for (const char* key :
       {"AutoSwitchToMailMessageTab", "ShowFilterInfo", "PanelSectionHeader.visible", "StatusBar.visible",
        "TBXSubmenuItem31.tag", "ShowUnreadMessages", "ShowReadMessages", "FilterJumpBar.visible",
        "FilterJumpBar.Index", "IgnoreDeletedFromRoot", "IgnoreJunkFromRoot", "ShowIconIfKnownContact",
        "ShowIconIfKnownWhitelist", "ShowIconIfKnownBlacklist", "groupbycolumn", "ExpandAllGroups",
        "MailsList.Header.SortColumn", "MailsList.Header.SortDirection", "MailsList.ListViewColWid.0",
        "MailsList.ListViewColPos.10", "MailsList.ListViewColVis.10", "vstMailLinks.Header.SortColumn",
        "vstMailLinks.ListViewColWid.2", "PanelLayoutStyle", "SplitterMailsDet.shrunken", "SplitterMails.shrunken",
        "SplitterAttachments.shrunken", "PanelMailsDet.height", "PanelMailsNav.width", "PanelAttachments.width",
        "CardViewPageMarginLeft", "CardViewPageMarginRight", "CardViewPageMarginTop", "CardViewPageMarginBottom",
        "CardViewCellSpacingH", "CardViewCellSpacingV", "CardViewDefaultCell_Width", "CardViewDefaultCell_Height",
        "CardViewArrangementLayout", "CardViewShowMessage"})
    EXPECT_EQ(keys.count(key), 1u) << key;
  EXPECT_EQ(keys["FilterJumpBar.Index"], "4");
  // The store keeps the spelling of a key it finds regardless of case.
  EXPECT_EQ(keys.count("RecordTabs.Index") + keys.count("RecordTabs.index"), 1u);
  // Looks under the spelling that is there. Reading the other one with [] would add an empty entry
  // to the map.
  EXPECT_EQ(keys.count("RecordTabs.index") ? keys["RecordTabs.index"] : keys["RecordTabs.Index"], "1");
  EXPECT_EQ(keys["PanelMailsDet.height"], "211");
  EXPECT_EQ(keys["groupbycolumn"], "2");
  EXPECT_EQ(keys["MailsList.ListViewColWid.3"], "222");
  EXPECT_EQ(keys["FilterTabSortField.index"], "1") << "read, never written: the value stays as it was";
  EXPECT_EQ(keys.count("SplitterMailsDet.shrunken"), 1u);

  // Read back by a new window.
  TMailsForm& again = NewForm();
  // The new window takes up tab 4 and the hidden filter bar, so what Close wrote can also be read
  // by the program itself.
  EXPECT_EQ(again.FilterTabIndex, 4);
  EXPECT_FALSE(again.actShowFilterInfo->Checked());
  EXPECT_FALSE(again.PanelFilterInfo->Visible());
  EXPECT_EQ(again.SplitterMailsDet->RestoreSize(), 211);
}

TEST_F(MailsFormTest, AFolderLoadsItsRowsCountsAndRepairsTheTreeCounts) {
  TMailsForm& form = NewForm();
  form.Show();
  const Integer inbox = dm->GetTopFolderId(1310);
  const Integer other = dm->GetTopFolderId(1340);
  // The first two of five messages are read and the last has an attachment. This gives 2 read, 3
  // unread and, later, two groups by attachment.
  for (Integer i = 0; i < 5; ++i) AddMessage(inbox, u"Message " + N(i), i < 2, i == 4);
  // A message in another folder shows that the folder's list and counts leave it out; it comes
  // back in the root's total.
  AddMessage(other, u"Elsewhere", false);
  Choose(inbox);
  EXPECT_EQ(form.CurrentNode.id, inbox);
  EXPECT_EQ(form.ItemCount, 5);
  EXPECT_EQ(form.UnreadCount, 3);
  EXPECT_EQ(form.ReadCount, 2);
  EXPECT_EQ(form.NotRepliedCount, 5);
  EXPECT_EQ(form.lblItems->Caption(), u"Items: 5");
  EXPECT_EQ(form.lblUnread->Caption(), u"Unread: 3");
  EXPECT_EQ(form.lblNotReplied->Caption(), u"Not Replied: 5");
  // Five messages of 300 bytes make 1500, shown as "1 kb" because the size text cuts off the rest.
  EXPECT_EQ(form.lblTotalSize->Caption(), u"Total Size: 1 kb");
  // The count repair wrote the counters the list found.
  EXPECT_EQ(Number(u"SELECT NumOfItems AS N FROM Folders WHERE id = " + N(inbox) + u";"), 5);
  // The database row and the tree node are repaired together: 5 messages, 2 of them read by the
  // group. AddMessage left the stored counters alone, so these values can only come from loading
  // the list.
  EXPECT_EQ(Number(u"SELECT numofread_user1 AS N FROM Folders WHERE id = " + N(inbox) + u";"), 2);
  EXPECT_EQ(DataOf(inbox)->NumOfItems, 5);
  form.vstMailsTree->Invalidate();
  // The total with the unread messages in brackets: 5 messages less 2 read gives 3.
  EXPECT_EQ(form.vstMailsTree->Text(NodeOf(inbox), 1), u" 5[3]  ");

  // The read-state filters.
  struct TCase {
    bool Unread, Read;
    size_t Rows;
    const char16_t* Count;
    const char16_t* Description;
  };
  // Each case loads the folder again under its filter and checks rows, count and caption. The last
  // case turns both filters back on, and the rest of the test needs that state.
  for (const TCase& c : {TCase{true, false, 3, u"3", u"Unread Messages"}, TCase{false, true, 2, u"2", u"Read Messages"},
                         TCase{false, false, 0, u"0", u"New Messages"}, TCase{true, true, 5, u"5", u"Messages"}}) {
    form.ShowUnreadMessages = c.Unread;
    form.ShowReadMessages = c.Read;
    form.LoadFolderList(form.CurrentNode);
    EXPECT_EQ(Subjects().size(), c.Rows);
    EXPECT_EQ(form.lblFilterCount->Caption(), c.Count);
    EXPECT_EQ(form.lblFilterDescription->Caption(), c.Description);
  }
  // Grouped by attachments: two groups.
  form.SetGroupColumn(mlcAttachments);
  // With groups on, the top level holds the group rows, so the five messages show up as two root
  // nodes: one with attachments, one without.
  ASSERT_EQ(form.vstMailsList->RootNodeCount(), 2u);
  std::vector<WideString> groups;
  for (Cardinal i = 0; i < 2; ++i) groups.push_back(form.CellText(form.vstMailsList->RootNode()->Child(i), mlcAttachments));
  // The order of the groups is not what is being tested, so the texts are sorted before they are
  // compared.
  std::sort(groups.begin(), groups.end());
  EXPECT_EQ(groups, (std::vector<WideString>{u"Contains File Attachments", u"No File Attachments"}));
  form.SetGroupColumn(-1);

  // The root: every folder but Deleted and Junk, one group per folder.
  Choose(dm->GetTopFolderId(1300));
  // Five messages from the Inbox and the one in the Sent folder.
  EXPECT_EQ(form.ItemCount, 6);
  AddMessage(dm->GetTopFolderId(1350), u"Gone", false);
  form.LoadFolderList(form.CurrentNode);
  EXPECT_EQ(form.ItemCount, 6) << "the Deleted folder stays out";
  // The command turns off the setting that keeps Deleted out of the root, and the list is loaded
  // again at once: 6 + 1 = 7.
  form.actIgnoreDeleteFromRoot->Execute();
  EXPECT_EQ(form.ItemCount, 7);
  form.SetGroupColumn(mlcFolder);
  // Messages now come from three folders, the Inbox, Sent and Deleted, so there are three groups.
  EXPECT_EQ(form.vstMailsList->RootNodeCount(), 3u);
  form.SetGroupColumn(-1);

  // A date tab: today's messages only; the tree is then drawn as filtered.
  Choose(inbox);
  // The sixth message in the Inbox is more than two months old. Tab 1 shows today's five, going by
  // the clock that NewForm fixed.
  AddMessage(inbox, u"Old", false, false, EncodeDate(2026, 10, 1) + EncodeTime(8, 0, 0, 0));
  form.FilterJumpBarChange(1);
  EXPECT_TRUE(form.MailListFiltered());
  // The tasks window, once there, answers for its own list.
  EXPECT_FALSE(form.TasksListFiltered());
  TFilteringTasks tasks;
  TSectionWindow* const before = dm->SectionForms[SectionTasks];
  dm->SectionForms[SectionTasks] = &tasks;
  EXPECT_FALSE(form.TasksListFiltered());
  tasks.Filtered = true;
  EXPECT_TRUE(form.TasksListFiltered());
  dm->SectionForms[SectionTasks] = before;
  EXPECT_EQ(Subjects().size(), 5u);
  EXPECT_EQ(form.lblFilterDescription->Caption(), u"Messages Received Today");
  // The list now holds 5 of 6 messages. Writing that number back as the folder's count would
  // damage it, so the repair is skipped until tab 0 shows the folder in full again; then the node
  // goes to 6.
  EXPECT_EQ(DataOf(inbox)->NumOfItems, 5) << "no repair while a tab filters";
  form.FilterJumpBarChange(0);
  EXPECT_EQ(Subjects().size(), 6u);
  EXPECT_EQ(DataOf(inbox)->NumOfItems, 6);

  // A rights-restricted user sees nothing at the root.
  dm->SignInState().UserRights[102 + 3] = 0;
  // The array holds a right three places after its number, so the index 102 + 3 belongs to right
  // 102. Without that right the root loads no rows at all, not a part of them.
  Choose(dm->GetTopFolderId(1300));
  EXPECT_EQ(form.ItemCount, 0);
  EXPECT_TRUE(Subjects().empty());
}

TEST_F(MailsFormTest, CardsFollowTheRowsAndTheSelectionGoesBothWays) {
  // Mode 0 is the card view. It is set before the window is made, because creation decides which
  // of the two views is visible.
  dm->Settings.CurrentMailListViewMode = 0;
  TMailsForm& form = NewForm();
  form.Show();
  const Integer inbox = dm->GetTopFolderId(1310);
  const Integer a = AddMessage(inbox, u"Unread one", false);
  AddMessage(inbox, u"Read one", true);
  Choose(inbox);
  ASSERT_EQ(form.CardGrid->CellCount(), 2);
  // The card is found by the message's id, since its place in the grid depends on the sorting.
  TcgCellObject* unread = nullptr;
  for (const auto& card : form.CardGrid->Cells())
    if (card->ID == a) unread = card.get();
  ASSERT_NE(unread, nullptr);
  EXPECT_EQ(unread->Title, u"Unread one");
  // An unread message is marked twice on its card, by the colour of the header and by a bold
  // title.
  EXPECT_EQ(unread->HeaderColor, Color32(static_cast<TColor>(0x0075EA)));
  EXPECT_TRUE(unread->TitleFont->Style().Contains(fsBold));
  // The list's selection selects the card; a focused card selects its row.
  TVirtualNode* row = dm->SelectMailNode(form.vstMailsList, a);
  ASSERT_NE(row, nullptr);
  // The row is selected anew and the change handler called directly, so the test checks the way
  // from the list to the cards whatever events the tree sends by itself.
  form.vstMailsList->ClearSelection();
  form.vstMailsList->SetSelected(row, true);
  form.vstMailsListChange(row);
  EXPECT_TRUE(unread->Selected);
  EXPECT_EQ(form.CardGrid->FocusedCell(), unread);
  // Now the other way round. The cards are cleared first so that the other card is the only one
  // selected when the rows are set from them.
  form.CardGrid->SelectAll(false);
  TcgCellObject* other = form.CardGrid->Cell(0) == unread ? form.CardGrid->Cell(1) : form.CardGrid->Cell(0);
  form.CardGrid->SetCellSelected(other, true);
  form.CardGrid->SetFocusedCell(other);
  form.SelectListRowsOfCards();
  EXPECT_EQ(form.vstMailsList->SelectedCount(), 1u);
  EXPECT_EQ(form.Row(form.vstMailsList->FocusedNode())->Id, other->ID);
  // The current message in the data module follows the card too, so commands that work on it act
  // on the message the user sees.
  EXPECT_EQ(dm->DatabaseState.CurrentMailID, other->ID);
  // Selecting a row normally selects its card, so the two directions could set each other off. The
  // card's selection must outlast the change made to the rows.
  EXPECT_TRUE(other->Selected) << "selecting the rows did not call back into the cards";

  ASSERT_TRUE(VclTest::GrabPng(&form, ShotFile("MailsForm_cards.png")));
}

TEST_F(MailsFormTest, FolderCommandsAddRenameMoveAndDeleteWithTheirMessages) {
  TMailsForm& form = NewForm();
  form.Show();
  // The template has no user folder: one is made beside the Inbox first.
  Choose(dm->GetTopFolderId(1310));
  // Adding a folder starts editing its name in the tree. The edit is cancelled so that the folder
  // keeps the name the data module gave it and the next commands do not meet an open editor.
  form.actNavAddFolder->Execute();
  form.vstMailsTree->CancelEditNode();
  const Integer general = Number(u"SELECT id AS N FROM Folders WHERE FolderType = 1301;");
  ASSERT_GT(general, 0);
  Choose(general);
  // The enabled states are worked out on request, so they are refreshed after each choice and
  // before they are read.
  form.UpdateActions();
  const TFolderNodeData* focusedData = form.vstMailsTree->GetNodeRecord<TFolderNodeData>(form.vstMailsTree->FocusedNode());
  ASSERT_NE(focusedData, nullptr);
  EXPECT_EQ(focusedData->id, general);
  EXPECT_EQ(focusedData->FolderType, 1301);
  EXPECT_TRUE(form.actNavRename->Enabled());
  EXPECT_TRUE(form.actNavDelete->Enabled());
  // Added beside the focused folder, named by the data module.
  const Integer before = Number(u"SELECT COUNT(*) AS N FROM Folders WHERE FolderType = 1301;");
  form.actNavAddFolder->Execute();
  form.vstMailsTree->CancelEditNode();
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Folders WHERE FolderType = 1301;"), before + 1);
  // The new folder gets the focus, which is how the test learns which one it is.
  const TFolderNodeData* added = form.vstMailsTree->GetNodeRecord<TFolderNodeData>(form.vstMailsTree->FocusedNode());
  ASSERT_NE(added, nullptr);
  // The id is copied because the pointer leads into the tree's data and should not be used once
  // commands change the tree.
  const Integer addedId = added->id;
  EXPECT_EQ(form.vstMailsTree->FocusedNode()->Parent(), NodeOf(general)->Parent());
  // The fixed folders cannot be renamed or deleted.
  Choose(dm->GetTopFolderId(1310));
  form.UpdateActions();
  EXPECT_FALSE(form.actNavRename->Enabled());
  EXPECT_FALSE(form.actNavDelete->Enabled());

  // A sub folder keeps its parent from being deleted.
  Choose(addedId);
  form.actNavAddSubFolder->Execute();
  form.vstMailsTree->CancelEditNode();
  Choose(addedId);
  // A folder with a sub folder is refused with a message and no question is asked. The folder must
  // still be in the database afterwards.
  form.actNavDeleteExecute();
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].second,
            u"Any Folder that contains sub-items cannot be deleted. You must first delete the sub-items before "
            u"attempting to delete this Folder.");
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Folders WHERE id = " + N(addedId) + u";"), 1);

  // Moving down renumbers the siblings.
  Choose(general);
  // The place is read before the move. Moving is tested only where a sibling stands below, since
  // the command is disabled for the last one.
  const Cardinal place = NodeOf(general)->Index();
  form.UpdateActions();
  if (form.actNavMoveDown->Enabled()) {
    form.actNavMoveDown->Execute();
    EXPECT_EQ(NodeOf(general)->Index(), place + 1);
    TPlixDBTable& folders = dm->Table("Folders");
    ASSERT_TRUE(folders.Locate("id", Variant(general), {}));
    // The stored order counts from 1 and the index from 0. A folder moved from index 2 to 3 is
    // stored as 4, which is place + 2.
    EXPECT_EQ(folders.GetInteger("order"), static_cast<Integer>(place) + 2);
  }

  // Deleting a folder with two messages asks, and takes the messages, their
  // bodies and their links along.
  const Integer m1 = AddMessage(general, u"One", false);
  const Integer m2 = AddMessage(general, u"Two", true);
  // The id of the body is read now, because it can no longer be looked up once the message row is
  // deleted.
  const Integer body = Number(u"SELECT BodyId AS N FROM EmailList WHERE id = " + N(m1) + u";");
  // One link starts at a message and the other ends at one. Deleting the folder has to search both
  // sides of the links, where 51000 is the type used for messages.
  ASSERT_TRUE(dm->AddLink(51000, m1, 1000, 77));
  ASSERT_TRUE(dm->AddLink(1000, 78, 51000, m2));
  Choose(general);
  // The first button is "Do Not Delete", so the first round only checks the question and that the
  // folder survives. The answer is set before the command because the dialog takes it from this
  // list.
  Dialogs.Answers = {mrFirstButton};
  form.actNavDeleteExecute();
  ASSERT_EQ(Dialogs.Questions.size(), 1u);
  // The text contains the number of records found in the folder. The expected name is read from
  // the tree, as the data module chose it.
  EXPECT_EQ(Dialogs.Questions[0].Text,
            form.vstMailsTree->Text(NodeOf(general), 0) + u" (Contains 2 records)\r\n\r\nAre you sure you want to delete this folder and all 2 records "
            u"residing in this folder? Once deleted, you will not be able to retrieve the data.");
  EXPECT_EQ(Dialogs.Questions[0].Buttons, (std::vector<WideString>{u"Do &Not Delete", u"&Delete Folder"}));
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Folders WHERE id = " + N(general) + u";"), 1) << "Do Not Delete";
  // The second button deletes. The folder is chosen again first, then the queries check that its
  // messages, the body and both links are gone.
  Dialogs.Answers = {mrSecondButton};
  Choose(general);
  form.actNavDeleteExecute();
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Folders WHERE id = " + N(general) + u";"), 0);
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM EmailList WHERE FolderId = " + N(general) + u";"), 0);
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM EmailBody WHERE id = " + N(body) + u";"), 0);
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Links WHERE (FromIdType = 51000 AND FromId = " + N(m1) +
                   u") OR (ToIdType = 51000 AND ToId = " + N(m2) + u");"),
            0);
  EXPECT_EQ(NodeOf(general), nullptr);

  // The one-record and empty texts; "ConfirmDeleteItem" off deletes at once.
  Choose(addedId);
  TVirtualNode* sub = form.vstMailsTree->FocusedNode()->ChildCount() > 0 ? form.vstMailsTree->FocusedNode()->Child(0)
                                                                         : nullptr;
  // The sub folder was made earlier in this test; without it the remaining steps would have
  // nothing to work on, so the test stops here.
  ASSERT_NE(sub, nullptr);
  const Integer subId = form.vstMailsTree->GetNodeRecord<TFolderNodeData>(sub)->id;
  AddMessage(subId, u"Only", false);
  Choose(subId);
  Dialogs.Answers = {mrFirstButton};
  form.actNavDeleteExecute();
  // A single record has its own wording, "1 record" and "the 1 record", instead of the plural
  // form.
  EXPECT_NE(Dialogs.Questions.back().Text.find(u" (Contains 1 record)\r\n\r\nAre you sure you want to delete this "
                                               u"folder and the 1 record residing"),
            WideString::npos);
  dm->Settings.ConfirmDeleteItem = false;
  // The number of questions before the command; it must be the same afterwards, as the folder is
  // now deleted without asking.
  const size_t asked = Dialogs.Questions.size();
  Choose(subId);
  form.actNavDeleteExecute();
  EXPECT_EQ(Dialogs.Questions.size(), asked);
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Folders WHERE id = " + N(subId) + u";"), 0);
  dm->Settings.ConfirmDeleteItem = true;
  // With its sub folder gone this folder can be deleted again. It is empty, so the question
  // mentions no records. The first button leaves it in place.
  Choose(addedId);
  Dialogs.Answers = {mrFirstButton};
  form.actNavDeleteExecute();
  EXPECT_NE(Dialogs.Questions.back().Text.find(u"\r\n\r\nAre you sure you want to delete this folder? Once deleted, "
                                               u"you will not be able to retrieve it."),
            WideString::npos);
}

TEST_F(MailsFormTest, StoredMessagesJoinTheShownFolderAndLinksAskBeforeTheWeb) {
  TMailsForm& form = NewForm();
  form.Show();
  const Integer inbox = dm->GetTopFolderId(1310);
  AddMessage(inbox, u"First", true);
  Choose(inbox);
  ASSERT_EQ(form.ItemCount, 1);
  // The message is stored while the arguments are worked out, so the row is in the database when
  // the window is told about it. It joins the list without a reload, and the unread count rises
  // with it.
  form.AddStoredMessageToList(inbox, AddMessage(inbox, u"Arrived", false));
  EXPECT_EQ(form.ItemCount, 2);
  EXPECT_EQ(form.UnreadCount, 1);
  EXPECT_EQ(form.vstMailsList->RootNodeCount(), 2u) << "at the top level";
  // A message for a folder that is not shown must not get into the visible list or its counts.
  form.AddStoredMessageToList(dm->GetTopFolderId(1340), AddMessage(dm->GetTopFolderId(1340), u"Sent one", true));
  EXPECT_EQ(form.ItemCount, 2) << "another folder's message changes nothing";
  // The first number is added to the node's item count. The value is read before the call so that
  // only the difference is checked.
  const Integer items = DataOf(inbox)->NumOfItems;
  form.AddToFolderNodeCounts(inbox, 1, 0, 1);
  EXPECT_EQ(DataOf(inbox)->NumOfItems, items + 1);

  // A web link asks first; only the launch button opens it.
  const WideString url = u"https://www.example.org/a/very/long/path/that/goes/on/and/on/index.html";
  // A long link is cut to its first 50 characters and followed by dots, but the host name is given
  // in full, since that is what tells the user where the link leads.
  EXPECT_EQ(TMailsForm::LaunchQuestionText(url),
            url.substr(0, 50) + u"...\r\n\r\nYou are about to go to \"www.example.org\"\r\n\r\nClicking on links from "
                                u"emails to the Web can be a security risk. Are you really sure you want to do this?");
  // The first button is Cancel. No browser may exist afterwards, which also shows that it is made
  // only when a link is really opened.
  Dialogs.Answers = {mrFirstButton};
  form.MailLinkClicked(url);
  ASSERT_EQ(Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Dialogs.Questions[0].Buttons, (std::vector<WideString>{u"&Cancel", u"&Yes, I'm sure. Launch it"}));
  EXPECT_EQ(form.Browser(), nullptr);
  // With the setting off the number of questions stays at 1, the browser is made, and the window
  // changes to its tab. The browser is held to a single tab of its own.
  dm->Settings.AskBeforeLaunchingURLfromemail = false;
  form.MailLinkClicked(url);
  EXPECT_EQ(Dialogs.Questions.size(), 1u);
  ASSERT_NE(form.Browser(), nullptr);
  EXPECT_EQ(form.RecordTabs->TabIndex(), 2);
  EXPECT_EQ(form.Browser()->MaxTabs, 1);
  // A mail address never asks: with the program's own mail it is written to.
  TLoggedLinkServices links;
  // The services only log what they are asked for. Asking is turned on again here, so an unchanged
  // number of questions shows that mail addresses are exempt from it.
  dm->LinkServices = &links;
  dm->Settings.UseMessages = true;
  dm->Settings.AskBeforeLaunchingURLfromemail = true;
  form.MailLinkClicked(u"mailto:ann@example.org");
  EXPECT_EQ(Dialogs.Questions.size(), 1u);
  ASSERT_FALSE(links.Log.empty());
  EXPECT_EQ(links.Log.back(), "mail to ann@example.org");
  // The logging object is local and gone before TearDown deletes the window and the module, so the
  // module must not keep pointing to it.
  dm->LinkServices = nullptr;
}

TEST_F(MailsFormTest, RepairsWaitForAMailCheckAndMovesCarryTheCounts) {
  TMailsForm& form = NewForm();
  form.Show();
  const Integer inbox = dm->GetTopFolderId(1310);
  const Integer sent = dm->GetTopFolderId(1340);
  const Integer moved = AddMessage(inbox, u"Move me", true);
  AddMessage(inbox, u"Stay", false);
  // While a check runs the folder's rows are not written.
  dm->MailReceiving = true;
  Choose(inbox);
  // The list itself loads as usual during a check; what waits is the writing of the counters. The
  // stored count is still not 2, while the node already shows the one read message.
  EXPECT_EQ(form.ItemCount, 2);
  EXPECT_NE(Number(u"SELECT NumOfItems AS N FROM Folders WHERE id = " + N(inbox) + u";"), 2);
  EXPECT_EQ(DataOf(inbox)->ReadCounts[0], 1) << "the node still shows what the list found";
  dm->MailReceiving = false;
  // Once the flag is cleared, loading the folder again makes up for the repair that was put off.
  form.LoadFolderList(form.CurrentNode);
  EXPECT_EQ(Number(u"SELECT NumOfItems AS N FROM Folders WHERE id = " + N(inbox) + u";"), 2);

  // The root's total only with the right to see the whole mailbox.
  TVirtualNode* root = form.vstMailsTree->RootNode()->Child(0);
  // rfind with start 0 tests whether the text begins with " All ".
  EXPECT_EQ(form.vstMailsTree->Text(root, 1).rfind(u" All ", 0), 0u);
  // Both the administrator flag and the rights are cleared for this check, and they are put back
  // below, because moving messages and reloading follow in the same test.
  dm->SignInState().IsAdministrator = false;
  // (The tree's handlers test right 99 for the total, the list right 102.)
  dm->SignInState().UserRights[99 + 3] = 0;
  dm->SignInState().UserRights[102 + 3] = 0;
  EXPECT_EQ(form.vstMailsTree->Text(root, 1).find(u"All"), WideString::npos);
  dm->SignInState().UserRights[99 + 3] = 1;
  dm->SignInState().UserRights[102 + 3] = 1;
  dm->SignInState().IsAdministrator = true;

  // A coloured message's card is shaded by -32.
  dm->Settings.CurrentMailListViewMode = 0;
  form.actCardView->Execute();
  TMailListRow* row = form.Row(dm->SelectMailNode(form.vstMailsList, moved));
  ASSERT_NE(row, nullptr);
  // The colour is set on the row in memory alone. Filling the cards again reads it from there, so
  // no database change or reload is needed.
  row->RowColor = 0x00C08040;
  form.FillCardView();
  ASSERT_NE(row->Card, nullptr);
  EXPECT_EQ(row->Card->BodyColor, Color32(ShiftColor(static_cast<TColor>(0x00C08040), -32)));

  // Moving the selected message: its row, both folders' counts.
  form.vstMailsList->ClearSelection();
  // The selection decides what MoveMessages takes along. It was cleared just before, so exactly
  // one message is moved.
  form.vstMailsList->SetSelected(dm->SelectMailNode(form.vstMailsList, moved), true);
  // The count of the target folder before the move, so that the check does not rely on the folder
  // being empty.
  const Integer sentItems = DataOf(sent)->NumOfItems;
  form.MoveMessages(sent, 0);
  EXPECT_EQ(Number(u"SELECT FolderId AS N FROM EmailList WHERE id = " + N(moved) + u";"), sent);
  // One of two messages is left in the Inbox. The moved one was its only read message, so the
  // Inbox's read count drops from 1 to 0 as well.
  EXPECT_EQ(Number(u"SELECT NumOfItems AS N FROM Folders WHERE id = " + N(inbox) + u";"), 1);
  EXPECT_EQ(DataOf(sent)->NumOfItems, sentItems + 1);
  EXPECT_EQ(DataOf(inbox)->NumOfItems, 1);
  EXPECT_EQ(DataOf(inbox)->ReadCounts[0], 0);

  // The reload request rebuilds the tree and chooses the current folder.
  PostMessage(form.Handle(), WM_RELOAD_SECTION, 0, 0);
  // A posted message waits in the queue until the queue is run; checking before that would look at
  // the old tree.
  VclTest::RunPostedMessages();
  EXPECT_EQ(form.vstMailsTree->RootNodeCount(), 1u);
  EXPECT_EQ(form.CurrentNode.id, inbox);
}

TEST_F(MailsFormTest, HeaderSortingDisplayCommandsAndRecordTabs) {
  dm->Settings.CurrentMailListViewMode = 1;
  TMailsForm& form = NewForm();
  form.Show();
  const Integer inbox = dm->GetTopFolderId(1310);
  // The messages are added in an order that is neither by date nor by subject, so a list left
  // unsorted would not match the expectations.
  AddMessage(inbox, u"Re: banana", false, false, EncodeDate(2026, 12, 18) + EncodeTime(9, 0, 0, 0));
  AddMessage(inbox, u"apple", false, false, EncodeDate(2026, 12, 17) + EncodeTime(9, 0, 0, 0));
  AddMessage(inbox, u"Cherry", false, false, EncodeDate(2026, 12, 19) + EncodeTime(9, 0, 0, 0));
  Choose(inbox);
  EXPECT_EQ(Subjects(), (std::vector<WideString>{u"Cherry", u"Re: banana", u"apple"})) << "received, newest first";
  // A new column keeps the direction; the same column again turns it.
  form.HeaderClick(mlcSubject);
  EXPECT_EQ(Subjects(), (std::vector<WideString>{u"Cherry", u"Re: banana", u"apple"})) << "by subject key";
  // Ascending by key gives apple, banana, cherry. Case is ignored, or the capital C would come
  // first, and "Re: " is left out, or that message would come last.
  form.HeaderClick(mlcSubject);
  EXPECT_EQ(Subjects(), (std::vector<WideString>{u"apple", u"Re: banana", u"Cherry"}));
  EXPECT_EQ(form.vstMailsList->Header()->SortDirection(), sdAscending);

  // The same row is read under the three address modes in turn. The address alone comes out in
  // lower case although it is stored in mixed case; the full form keeps the stored spelling.
  TVirtualNode* first = form.vstMailsList->GetFirst();
  form.actShowMailListAddrOnly->Execute();
  EXPECT_EQ(form.CellText(first, mlcFrom), u"ann@example.org");
  form.actShowMailListFullAddress->Execute();
  EXPECT_EQ(form.CellText(first, mlcFrom), u"Ann Lee <Ann@Example.org>");
  form.actShowMailListNameOnly->Execute();
  EXPECT_EQ(form.CellText(first, mlcFrom), u"Ann Lee");
  // The three commands exclude each other, so the chosen one must be checked and another not after
  // the refresh.
  form.UpdateActions();
  EXPECT_TRUE(form.actShowMailListNameOnly->Checked());
  EXPECT_FALSE(form.actShowMailListAddrOnly->Checked());
  // The command switches the setting over, whichever way it stood, so it is compared with its
  // value before.
  const bool timeOnly = dm->Settings.MailListShowOnlyTimeIfToday;
  form.actShowOnlyTimeIfToday->Execute();
  EXPECT_NE(dm->Settings.MailListShowOnlyTimeIfToday, timeOnly);

  // The record tabs' menu: tabs 1 on, the current one its default.
  form.RecordTabs->SetTabIndex(1);
  // The menu is built as it opens, so the handler is called before the items are looked at. Tab 0
  // has no entry, so item 0 stands for tab 1 and item 1 for tab 2.
  form.smRecordTabsPopup();
  ASSERT_EQ(form.smRecordTabs->Count(), 2);
  EXPECT_EQ(form.smRecordTabs->Items(0)->Caption(), u"All &Related Links");
  EXPECT_FALSE(form.smRecordTabs->Items(0)->Enabled());
  EXPECT_TRUE(form.smRecordTabs->Items(1)->Checked());
  // The click hides tab 2, while the page of the current tab stays visible.
  form.smRecordTabs->Items(1)->Click();
  EXPECT_FALSE(form.RecordTabs->AdvTabs()->Items(2)->Visible());
  EXPECT_TRUE(form.PanelTab2->Visible());
  // Position 1 puts the tabs at the bottom edge.
  form.SetRecordTabsPosition(1);
  EXPECT_EQ(form.RecordTabs->Align(), alBottom);
  EXPECT_EQ(form.RecordTabs->Height(), 24);
}

TEST_F(MailsFormTest, PicturesOfBothLayoutsAndTheList) {
  dm->Settings.CurrentMailListViewMode = 1;
  TMailsForm& form = NewForm();
  form.Show();
  const Integer inbox = dm->GetTopFolderId(1310);
  AddMessage(inbox, u"Re: Quarterly figures", false, true);
  AddMessage(inbox, u"Lunch on Friday?", true);
  AddMessage(inbox, u"Fw: Travel plans", false);
  Choose(inbox);
  // One row is selected so that the pictures also show how a selection is drawn.
  form.vstMailsList->SetSelected(form.vstMailsList->GetFirst(), true);
  // The program's own palette, then the light one.
  ASSERT_TRUE(VclTest::GrabPng(&form, ShotFile("MailsForm_list_vertical.png")));
  // The colour is global, and the window takes it over only with ApplyTheme, so both calls are
  // needed before the second picture.
  SetThemeColor(clBtnFace);
  form.ApplyTheme();
  ASSERT_TRUE(VclTest::GrabPng(&form, ShotFile("MailsForm_list_vertical_light.png")));
  // Layout 0 puts the details below the list; layout 1, tried after it, has the list on the left.
  // The switch back shows that the panels can be arranged anew in both directions.
  form.SetPanelLayout(0);
  EXPECT_EQ(form.PanelMailsDet->Align(), alBottom);
  ASSERT_TRUE(VclTest::GrabPng(&form, ShotFile("MailsForm_list_horizontal.png")));
  form.SetPanelLayout(1);
  EXPECT_EQ(form.PanelMailCards->Align(), alLeft);
}

// Through the window's own controls, across a close and a reopen of the
// database: a folder made and named in the tree, a message file stored in
// the Inbox, both found again.
TEST_F(MailsFormTest, AFolderAndAStoredMessageSurviveAReopen) {
  TMailsForm& form = NewForm();
  form.Show();
  const Integer inbox = dm->GetTopFolderId(1310);
  Choose(inbox);
  // The navigator toolbar's first button is "Add New Folder".
  TTBCustomItem* addButton = form.tbNavigator->Items()->Items(0);
  ASSERT_EQ(addButton->Action(), form.actNavAddFolder);
  form.UpdateActions();
  ASSERT_TRUE(addButton->Enabled());
  addButton->Click();
  // The click has to leave the name editor open. The text is put into it as a user would type it,
  // and ending the edit saves it, which the query by name proves.
  ASSERT_TRUE(form.vstMailsTree->IsEditing());
  form.vstMailsTree->DefaultEditor()->SetText(u"Receipts");
  ASSERT_TRUE(form.vstMailsTree->EndEditNode());
  const Integer receipts =
      Number(u"SELECT id AS N FROM Folders WHERE (FolderType = 1301) AND (Name = \"Receipts\");");
  ASSERT_GT(receipts, 0);

  const std::string eml = Folder / "note.eml";
  // The stream is a temporary object that ends with this statement, so the file is written and
  // closed before it is read.
  std::ofstream(eml) << "From: Ann Lee <ann@example.org>\r\nTo: me@example.org\r\nSubject: Filed from disk\r\n"
                        "Date: Fri, 18 Dec 2026 10:00:00 +0000\r\nMessage-ID: <one@example.org>\r\n\r\nHello.\r\n";
  TIdMessage message;
  ASSERT_TRUE(dm->StoreMessageFromFile(inbox, -1, false, 0, message, 0, eml));
  // The new folder had the focus, so choosing the Inbox is a real change and loads the list with
  // the stored message.
  Choose(inbox);
  EXPECT_EQ(Subjects(), (std::vector<WideString>{u"Filed from disk"}));
  form.Close();
  VclTest::RunPostedMessages();
  Form = nullptr;

  // The file name is copied before the database is closed, so opening it again does not depend on
  // what closing does to the setting.
  const WideString file = dm->Settings.CurrentDatabaseFileName;
  dm->CloseDatabase();
  ASSERT_FALSE(dm->DatabaseOpen());
  ASSERT_TRUE(dm->OpenDatabaseByName(file));
  TMailsForm& again = NewForm();
  again.Show();
  // The folder's id from before the close must lead to a node in the new window's tree, and its
  // name must be the typed one.
  ASSERT_NE(NodeOf(receipts), nullptr);
  EXPECT_EQ(again.vstMailsTree->Text(NodeOf(receipts), 0), u"Receipts");
  Choose(inbox);
  EXPECT_EQ(Subjects(), (std::vector<WideString>{u"Filed from disk"}));
}

}  // namespace

// The built program: with "StartInSection" 1 the browser window opens, the
// messages command opens the section's tab with this window in it, and the
// program's close saves the window's settings.
TEST(MailsFormProgram, TheMessagesTabOfTheRunningProgramShowsTheWindow) {
  TTestFolder folder("mailsprogram");
  const std::string picture = ShotFile("MailsForm_program.png");
  // A picture left by an earlier run would pass the size check below, so it is removed first.
  // Nothing happens when there is none.
  fs::remove(picture);
  const TProgramRun run = RunProgramOnCommand(folder, "actGoToMail", picture);
  // An empty folder name means the program was not run at all, which is told apart here from a run
  // that failed with a status.
  ASSERT_FALSE(run.Folder.empty()) << "VX_PROGRAM names the built program";
  ASSERT_EQ(run.Status, 0) << run.Output;
  // An empty tab page (the window shown outside it) is a picture of a few kB.
  EXPECT_GT(fs::file_size(picture), 20000u) << run.Output;
  TplixRegistry settings((run.Folder / "VellumixSettings.ini").string());
  EXPECT_TRUE(settings.KeyExists("Mails")) << "the window was made and closed with the program";
  // The key is opened without being made, so the check fails if the program did not write it. The
  // saved tab must be the address of the messages section.
  ASSERT_TRUE(settings.OpenKey("BrowserWindowTabs", false));
  EXPECT_EQ(settings.ReadString("Tab.2"), "vellumix://messages");
}
