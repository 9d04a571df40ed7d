// The add-linked commands over a database of the template, the editors and
// windows faked: the link prompt and its table of current items, the
// creation of each kind with its Links row, and the compose commands.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "CommandFakes.h"
#include "DataModuleTestSupport.h"
#include "datamodule/NavigationTree.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/vcl/ActnList.h"

namespace {

// Stands in for the folder dialog. A test sets the answer beforehand and reads afterwards what the
// command had offered, so one object serves both accepted and cancelled choices.
class TAnsweringChooser : public TFolderChooser {
public:
  bool Execute(TFolderChoice& Choice) override {
    // The choice is copied before the answer is written into it, so Choices holds what the command
    // proposed. With RenameTo set to "Renamed", the recorded name is still "Selected words".
    Choices.push_back(Choice);
    if (Answer < 0) return false;
    Choice.FolderId = Answer;
    if (!RenameTo.empty()) Choice.Name = RenameTo;
    return true;
  }
  std::vector<TFolderChoice> Choices;
  // A negative answer means the user cancelled. That is also the starting state, so a test that
  // expects an item to be made has to set a folder id first.
  Integer Answer = -1;
  WideString RenameTo;
};

using TLinkRow = std::tuple<Integer, Integer, Integer, Integer>;

// Joins one data module to the three fakes through plain pointers. GoogleTest builds a new fixture
// for each test, so neither database rows nor scripted answers carry over from one test to the
// next.
class AddLinkedTest : public ::testing::Test {
protected:
  AddLinkedTest() {
    T.ConnectWithoutActivation(T.CopyOfTemplate("main.vxm"));
    T.SignInAsAdministrator();
    Dm().LinkServices = &Links;
    Dm().CommandWindows = &Windows;
    Dm().FolderChooser = &Chooser;
  }
  ~AddLinkedTest() override {
    // Tests put windows here that are local to their bodies and are gone by the time this runs.
    // Clearing the entries first means that tearing down the data module finds no pointer to them.
    Dm().SectionForms = {};
    // The fakes are declared after T and so are destroyed before it. The data module outlives them
    // for a moment and must not keep their addresses.
    Dm().LinkServices = nullptr;
    Dm().CommandWindows = nullptr;
    Dm().FolderChooser = nullptr;
  }
  Tdm& Dm() { return T.Dm; }
  std::vector<TLinkRow> LinkRows() {
    std::vector<TLinkRow> rows;
    TPlixDBQuery query(&Dm().VxOrg());
    query.SetDatabaseName(Dm().VxOrg().DatabaseName());
    // Ordering by id gives the rows in a fixed order, so a test can compare the whole vector with
    // a literal list.
    query.GetSQL().SetText(u"SELECT FromIdType, FromId, ToIdType, ToId FROM Links ORDER BY id;");
    query.Open();
    for (; !query.GetEof(); query.Next())
      rows.emplace_back(query.GetInteger("FromIdType"), query.GetInteger("FromId"), query.GetInteger("ToIdType"),
                        query.GetInteger("ToId"));
    return rows;
  }
  // The Folders row of that id: its type, parent and name.
  std::tuple<Integer, Integer, std::string> FolderRow(Integer Id) {
    TPlixDBQuery query(&Dm().VxOrg());
    query.SetDatabaseName(Dm().VxOrg().DatabaseName());
    query.GetSQL().SetText(u"SELECT FolderType, ParentId, Name FROM Folders WHERE id = " + AnsiToWide(Num(Id)) + u";");
    query.Open();
    // A missing row gives values no real folder has instead of failing here. The caller's
    // comparison then reports the mismatch with the expected type, parent and name beside it.
    if (query.GetEof()) return {-1, -1, ""};
    return {query.GetInteger("FolderType"), query.GetInteger("ParentId"), UTF8Encode(query.GetWideString("Name"))};
  }
  Integer FolderCount(Integer Type) {
    TPlixDBQuery query(&Dm().VxOrg());
    query.SetDatabaseName(Dm().VxOrg().DatabaseName());
    query.GetSQL().SetText(u"SELECT COUNT(*) AS n FROM Folders WHERE FolderType = " + AnsiToWide(Num(Type)) + u";");
    query.Open();
    // COUNT(*) without grouping returns one row even when nothing matches, so no end-of-data check
    // is needed before reading n.
    return query.GetInteger("n");
  }
  // A contact current in the contacts section.
  void ContactIsCurrent(Integer Id) {
    // The section and the id belong together: section 2 makes the contact the current item.
    // Several commands end in another section, so tests call this again before the next command.
    Dm().CurrentSection = 2;
    Dm().DatabaseState.CurrentContactID = Id;
  }

  // T must stay the first member: it is then built before the fakes and destroyed after them,
  // which the pointers set in the constructor and cleared in the destructor rely on.
  TDataModuleUnderTest T;
  TLoggedLinkServices Links;
  TLoggedCommandWindows Windows;
  TAnsweringChooser Chooser;
};

TEST_F(AddLinkedTest, ThePromptNamesTheNewKindAndTheSelectedItem) {
  ContactIsCurrent(5);
  // Neither -7 is a possible result, so the checks below show that the prompt wrote both outputs
  // and did not just leave them alone.
  Integer kind = -7, id = -7;
  T.Dialogs.Answers = {mrFirstButton};
  EXPECT_EQ(Dm().LinkNewItemPrompt(4000, kind, id), 2000);
  EXPECT_EQ(kind, 2000);
  EXPECT_EQ(id, 5);
  ASSERT_EQ(T.Dialogs.Questions.size(), 1u);
  EXPECT_EQ(T.Dialogs.Questions[0].Kind, TDataModuleMessage::Confirmation);
  EXPECT_EQ(T.Dialogs.Questions[0].Text, u"Would you like to link the new Task to your selected Contact?");
  EXPECT_EQ(T.Dialogs.Questions[0].Buttons, (std::vector<WideString>{u"&Link to Contact", u"&Cancel"}));
  EXPECT_EQ(T.Dialogs.AskedOnce, 1) << "asked with \"Don't show this again.\"";
  // "&Cancel" (or closing the box) creates nothing.
  for (const Integer answer : {mrSecondButton, mrThirdButton}) {
    T.Dialogs.Answers = {answer};
    EXPECT_EQ(Dm().LinkNewItemPrompt(4000, kind, id), 0);
    // On the first pass kind still holds the 2000 of the accepted prompt, so this shows that
    // declining resets the output and does not leave the old kind behind.
    EXPECT_EQ(kind, 0);
  }
}

TEST_F(AddLinkedTest, EveryRowOfTheCurrentItemTableInItsOrder) {
  TDatabaseState& s = Dm().DatabaseState;
  const struct {
    Integer Section;
    // Points into the live state of the data module or of the link fake. The loop writes 17
    // through it to make the item current and 0 to take it away again.
    Integer* Id;
    // Matters for the two finance rows, where one section has two kinds of item. The other rows
    // carry -1.
    Integer FinanceFolderType;
    Integer Kind;
    const char16_t* Noun;
    // Kept apart from the noun because the two can differ: the cell is called "Noteboard Note
    // Block" in the question but "Cell" on the button.
    const char16_t* Button;
  } rows[] = {
      {12, &s.CurrentSpreadSheetID, 1740, 82000, u"Spreadsheet", u"&Link to Spreadsheet"},
      {12, &s.CurrentFinanceTransID, 1760, 81000, u"Transaction", u"&Link to Transaction"},
      {3, &s.CurrentTaskID, -1, 4000, u"Task", u"&Link to Task"},
      {2, &s.CurrentContactID, -1, 2000, u"Contact", u"&Link to Contact"},
      {1, &Links.CalendarEvent, -1, 3000, u"Event", u"&Link to Event"},
      {10, &s.CurrentBookmarkID, -1, 31000, u"Bookmark", u"&Link to Bookmark"},
      {13, &s.CurrentResID, -1, 71000, u"Resource", u"&Link to Resource"},
      {9, &s.CurrentMailID, -1, 51000, u"Mail", u"&Link to Mail"},
      {4, &s.CurrentNoteID, -1, 1000, u"Note", u"&Link to Note"},
      {5, &Links.JournalEntry, -1, 6000, u"Journal", u"&Link to Journal"},
      {6, &s.CurrentNoteboardCellDBId, -1, 20000, u"Noteboard Note Block", u"&Link to Cell"},
      {7, &s.CurrentPlannerEventDBId, -1, 13000, u"Planner Event", u"&Link to Event"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Kind);
    T.Dialogs.Questions.clear();
    Dm().CurrentSection = row.Section;
    Dm().ChosenFolders[12].FolderType = row.FinanceFolderType;
    // Finance: both ids set; the folder type picks the one.
    s.CurrentSpreadSheetID = s.CurrentFinanceTransID = 0;
    // Both ids get 9 and the one under test is then overwritten with 17. If the folder type picked
    // the wrong field, the reference would carry 9 and the id check would fail.
    if (row.Section == 12) s.CurrentSpreadSheetID = s.CurrentFinanceTransID = 9;
    *row.Id = 17;
    TCurrentItemRef ref;
    EXPECT_EQ(Dm().GetCurrentItemRef(ref), row.Kind);
    EXPECT_EQ(ref.Kind, row.Kind);
    EXPECT_EQ(ref.Id, 17);
    EXPECT_TRUE(T.Dialogs.Questions.empty()) << "the reference asks nothing";
    T.Dialogs.Answers = {mrFirstButton};
    Integer kind = 0, id = 0;
    EXPECT_EQ(Dm().LinkNewItemPrompt(1000, kind, id), row.Kind);
    EXPECT_EQ(id, 17);
    ASSERT_EQ(T.Dialogs.Questions.size(), 1u);
    // The same kind has two nouns. As the new item 1000 is a "Document", while as the selected
    // item it is a "Note", so the last row but three asks about linking a Document to a Note.
    EXPECT_EQ(T.Dialogs.Questions[0].Text,
              u"Would you like to link the new Document to your selected " + WideString(row.Noun) + u"?");
    EXPECT_EQ(T.Dialogs.Questions[0].Buttons[0], row.Button);
    // Without its current item the section has none.
    *row.Id = 0;
    // The finance row not under test still holds its 9, so both ids are cleared to leave the
    // section without a current item.
    if (row.Section == 12) s.CurrentSpreadSheetID = s.CurrentFinanceTransID = 0;
    T.Dialogs.Questions.clear();
    EXPECT_EQ(Dm().GetCurrentItemRef(ref), 0);
    EXPECT_EQ(Dm().LinkNewItemPrompt(1000, kind, id), 0);
    EXPECT_TRUE(T.Dialogs.Questions.empty());
  }
  // The spreadsheets folder without a spreadsheet: the transaction does not
  // stand in for it.
  Dm().CurrentSection = 12;
  Dm().ChosenFolders[12].FolderType = 1740;
  // The loop left the spreadsheet id at 0, so folder type 1740 has nothing to offer although a
  // transaction, 4, is set. The expected reference is 0, not 81000.
  s.CurrentFinanceTransID = 4;
  TCurrentItemRef ref;
  EXPECT_EQ(Dm().GetCurrentItemRef(ref), 0);
  // Home, reports, vault and search have no current item.
  for (const Integer section : {0, 11, 14}) {
    Dm().CurrentSection = section;
    EXPECT_EQ(Dm().GetCurrentItemRef(ref), 0) << section;
  }
}

TEST_F(AddLinkedTest, TheSwitchedOffPromptCountsAsYesAndTheTickSwitchesItOff) {
  ContactIsCurrent(5);
  Integer kind = 0, id = 0;
  T.Dialogs.Answers = {mrFirstButton};
  // The first prompt is answered with the box ticked, which is expected to clear
  // ConfirmAddOtherLink. The second call then returns the same 2000 and id 5 without a question.
  T.Dialogs.TickDontShowAgain = true;
  EXPECT_EQ(Dm().LinkNewItemPrompt(4000, kind, id), 2000);
  EXPECT_FALSE(Dm().Settings.ConfirmAddOtherLink);
  T.Dialogs.Questions.clear();
  EXPECT_EQ(Dm().LinkNewItemPrompt(4000, kind, id), 2000);
  EXPECT_EQ(id, 5);
  EXPECT_TRUE(T.Dialogs.Questions.empty());
}

TEST_F(AddLinkedTest, TheReportsSectionAsksNothingAndLinksNothing) {
  Dm().CurrentSection = 8;
  Integer kind = 9, id = 9;
  // -1 is a different answer from 0. A 0 stops the command, while -1 lets it go on and make the
  // item with no link.
  EXPECT_EQ(Dm().LinkNewItemPrompt(4000, kind, id), -1);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(id, 0);
  EXPECT_TRUE(T.Dialogs.Questions.empty());
  // The editors get the prompt's answer, which writes no link.
  Dm().actAddLinkedTaskExecute(nullptr);
  // The logged numbers are the prompt's answer, the selected item's kind and id, and the new
  // item's kind. Here the answer is -1 and there is no selected item, so kind and id are 0.
  EXPECT_EQ(Windows.Log, TCallLog{"linked task -1 0 0 4000"});
  EXPECT_FALSE((TPendingLink{-1, 0, 0, 4000}.WritesLink()));
  EXPECT_TRUE((TPendingLink{2000, 2000, 5, 4000}.WritesLink()));
  // A note made from a report gets no Links row.
  const Integer folder =
      Dm().AddFolderRecord(Dm().GetTopFolderId(200), 201, u"Reports Notes", 2, 0, 1, WideString(), false);
  // A real folder is chosen so that the note does get made. The comparison with the earlier rows
  // then shows that just the link was left out.
  Chooser.Answer = folder;
  const auto before = LinkRows();
  Dm().actAddLinkedNoteExecute(nullptr);
  EXPECT_GT(Dm().DatabaseState.CurrentNoteID, 0);
  EXPECT_EQ(LinkRows(), before);
}

TEST_F(AddLinkedTest, ALinkedNoteGoesUnderTheChosenFolderWithItsLink) {
  const Integer top = Dm().GetTopFolderId(200);
  const Integer folder = Dm().AddFolderRecord(top, 201, u"Projects", 2, 0, 1, WideString(), false);
  TTreeSectionWindow documents(Dm(), 200);
  // Section 4 is where the new note is shown. With a window registered there, the test can look at
  // the tree after the command and check which node has the focus.
  Dm().SectionForms[4] = &documents;
  ContactIsCurrent(5);
  T.Dialogs.Answers = {mrFirstButton};
  Chooser.Answer = folder;
  Links.LogLinksLists = true;
  // Running the action and calling its handler with nullptr are two routes. Through the action the
  // proposed name is the generated one; the nullptr calls further down take NewItemText instead.
  ASSERT_TRUE(Dm().actAddLinkedNote->Execute());
  ASSERT_EQ(Chooser.Choices.size(), 1u);
  EXPECT_EQ(Chooser.Choices[0].SectionTopType, 200);
  EXPECT_EQ(Chooser.Choices[0].ChoosableType, 201);
  EXPECT_TRUE(Chooser.Choices[0].ShowName);
  EXPECT_EQ(Chooser.Choices[0].Name, Dm().MakeNewFolderName(202, 1));
  const Integer note = Dm().DatabaseState.CurrentNoteID;
  ASSERT_GT(note, 0);
  EXPECT_EQ(FolderRow(note), std::make_tuple(202, folder, UTF8Encode(Dm().MakeNewFolderName(202, 1))));
  // The link runs from the selected item to the new one: contact 5 (kind 2000) is the From side
  // and the note (kind 1000) the To side.
  EXPECT_EQ(LinkRows(), (std::vector<TLinkRow>{{2000, 5, 1000, note}}));
  EXPECT_EQ(Dm().CurrentSection, 4);
  // Its node is the documents tree's focused one, under the folder's.
  TBaseVirtualTree* tree = documents.FolderTree();
  ASSERT_NE(tree->FocusedNode(), nullptr);
  EXPECT_EQ(tree->GetNodeRecord<TFolderNodeData>(tree->FocusedNode())->id, note);
  EXPECT_EQ(tree->GetNodeRecord<TFolderNodeData>(tree->FocusedNode()->Parent())->id, folder);
  EXPECT_NE(std::find(Links.Log.begin(), Links.Log.end(), "links list 2"), Links.Log.end())
      << "the links lists are refreshed";

  // From code the name is the text left in the data module; the chooser's
  // edit is kept.
  ContactIsCurrent(6);
  Dm().NewItemText = u"Selected words";
  T.Dialogs.Answers = {mrFirstButton};
  Chooser.RenameTo = u"Renamed";
  Dm().actAddLinkedNoteExecute(nullptr);
  EXPECT_EQ(Chooser.Choices.back().Name, u"Selected words");
  EXPECT_EQ(std::get<2>(FolderRow(Dm().DatabaseState.CurrentNoteID)), "Renamed");
  EXPECT_EQ(LinkRows().size(), 2u);

  // A cancelled choice, or a declined prompt, creates nothing.
  const Integer notes = FolderCount(202);
  Chooser.Answer = -1;
  T.Dialogs.Answers = {mrFirstButton};
  Dm().actAddLinkedNoteExecute(nullptr);
  Chooser.Answer = folder;
  T.Dialogs.Answers = {mrSecondButton};
  Dm().actAddLinkedNoteExecute(nullptr);
  EXPECT_EQ(FolderCount(202), notes);
  EXPECT_EQ(LinkRows().size(), 2u);
  // The three choices are the first note, the renamed one and the cancelled one. The declined
  // prompt adds none, which shows that the question comes before the folder choice.
  EXPECT_EQ(Chooser.Choices.size(), 3u) << "a declined prompt opens no chooser";
}

TEST_F(AddLinkedTest, ALinkedJournalEntryIsDatedToday) {
  ContactIsCurrent(5);
  T.Dialogs.Answers = {mrFirstButton};
  ASSERT_TRUE(Dm().actAddLinkedJournal->Execute());
  const Integer entry = Dm().CurrentJournalID;
  ASSERT_GT(entry, 0);
  EXPECT_EQ(std::get<0>(FolderRow(entry)), 102);
  EXPECT_EQ(std::get<1>(FolderRow(entry)), Dm().GetTopFolderId(100));
  TPlixDBTable& folders = Dm().Table("Folders");
  ASSERT_TRUE(folders.Locate("id", Variant(entry), {}));
  // Trunc drops the time of day from both values, so the check compares calendar days and does not
  // depend on the moment the entry was made.
  EXPECT_EQ(Trunc(folders.GetDateTime("CreationDate")), Trunc(Date()));
  EXPECT_EQ(LinkRows(), (std::vector<TLinkRow>{{2000, 5, 6000, entry}}));
  EXPECT_EQ(Dm().CurrentSection, 5);
}

TEST_F(AddLinkedTest, TheEventPathLinksTheLastEventUnlessTheEditorDidIt) {
  TPlixDBTable& events = Dm().Table("DayViewEvents");
  ContactIsCurrent(5);
  // No event made: the last id is 0 and no link is written.
  ASSERT_EQ(events.GetRecordCount(), 0);
  T.Dialogs.Answers = {mrFirstButton};
  Dm().actAddLinkedAppointmentExecute(nullptr);
  EXPECT_EQ(Windows.Log, TCallLog{"new event"});
  EXPECT_TRUE(LinkRows().empty());
  // The scheduler makes the event, its editor leaves the link.
  Integer made = -1;
  // Runs while the command is still waiting for the window, the one moment when the pending link
  // can be seen. The posted row plays the event the scheduler would add, and its id is kept for
  // the check below.
  Windows.OnNewEvent = [&] {
    EXPECT_TRUE(Dm().PendingEventLinkSet);
    EXPECT_EQ(LinkText(Dm().PendingEventLink), "2000 2000 5 3000");
    events.Append();
    events.Post();
    made = static_cast<Integer>(events.GetLastAutoInc("id"));
  };
  // The command left the calendar current.
  ContactIsCurrent(5);
  T.Dialogs.Answers = {mrFirstButton};
  Dm().actAddLinkedAppointmentExecute(nullptr);
  ASSERT_GT(made, 0);
  EXPECT_EQ(LinkRows(), (std::vector<TLinkRow>{{2000, 5, 3000, made}}));
  EXPECT_FALSE(Dm().PendingEventLinkSet);
  // The editor wrote the link itself and cleared the pending one.
  Windows.OnNewEvent = [&] { Dm().PendingEventLinkSet = false; };
  ContactIsCurrent(5);
  T.Dialogs.Answers = {mrFirstButton};
  Dm().actAddLinkedAppointmentExecute(nullptr);
  // This time no event is added, but the one made before is still the last. Had the command
  // ignored the cleared flag, it would have written a second row for that event.
  EXPECT_EQ(LinkRows().size(), 1u);
  EXPECT_EQ(Dm().CurrentSection, 1);
}

TEST_F(AddLinkedTest, TheEditorsGetThePendingLinkOfTheirKind) {
  // Set once for the whole loop. Each expected line names contact 5 again, so these commands must
  // leave the section and the current contact as they were.
  ContactIsCurrent(5);
  const struct {
    TAction* Action;
    const char* Expected;
  } commands[] = {
      {Dm().actAddLinkedTask, "linked task 2000 2000 5 4000"},
      {Dm().actAddLinkedContact, "linked contact 2000 2000 5 2000"},
      {Dm().actAddLinkedTransaction, "linked transaction 2000 2000 5 81000"},
      {Dm().actAddLinkedBookmark, "linked bookmark 2000 2000 5 31000"},
      {Dm().actAddLinkedResource, "linked resource 2000 2000 5 71000"},
  };
  for (const auto& c : commands) {
    Windows.Log.clear();
    T.Dialogs.Answers = {mrFirstButton};
    EXPECT_TRUE(c.Action->Execute()) << c.Expected;
    EXPECT_EQ(Windows.Log, TCallLog{c.Expected});
    // Declined: no editor.
    Windows.Log.clear();
    T.Dialogs.Answers = {mrSecondButton};
    c.Action->Execute();
    EXPECT_TRUE(Windows.Log.empty()) << c.Expected;
  }
  // The linked message: a new message window carrying the link.
  Dm().Settings.DefaultSubject = u"Hello";
  T.Dialogs.Answers = {mrFirstButton};
  Dm().actAddLinkedMail->Execute();
  ASSERT_EQ(Windows.Mails.size(), 1u);
  EXPECT_EQ(LinkText(Windows.Mails[0].Link), "2000 2000 5 51000");
  EXPECT_EQ(Windows.Mails[0].Subject, u"Hello");
  // With Folders closed nothing is asked or opened.
  Dm().Table("Folders").SetActive(false);
  T.Dialogs.Questions.clear();
  Windows.Log.clear();
  Dm().actAddLinkedTaskExecute(nullptr);
  Dm().actAddLinkedNoteExecute(nullptr);
  Dm().actAddLinkedMailExecute(nullptr);
  EXPECT_TRUE(T.Dialogs.Questions.empty());
  EXPECT_TRUE(Windows.Log.empty());
  // LinkRows reads through a query of its own on the Links table, so it still works while the
  // Folders table is closed.
  EXPECT_TRUE(LinkRows().empty());
}

TEST_F(AddLinkedTest, ADocumentFromCodeIsMadeWithoutALink) {
  const Integer folder =
      Dm().AddFolderRecord(Dm().GetTopFolderId(200), 201, u"Inbox Notes", 2, 0, 1, WideString(), false);
  TTreeSectionWindow documents(Dm(), 200);
  Dm().SectionForms[4] = &documents;
  ContactIsCurrent(5);
  Chooser.Answer = folder;
  // A contact is current, so the linked command would have asked here. This route takes the name
  // and body from its caller, asks nothing and writes no Links row.
  Dm().CreateDocumentNote(u"Minutes", u"The body");
  ASSERT_EQ(Chooser.Choices.size(), 1u);
  EXPECT_EQ(Chooser.Choices[0].Name, u"Minutes");
  const Integer note = Dm().DatabaseState.CurrentNoteID;
  EXPECT_EQ(FolderRow(note), std::make_tuple(202, folder, std::string("Minutes")));
  EXPECT_TRUE(LinkRows().empty());
  EXPECT_TRUE(T.Dialogs.Questions.empty());
  EXPECT_EQ(Dm().CurrentSection, 4);
  TPlixDBTable& properties = Dm().Table("NoteProperties");
  ASSERT_TRUE(properties.Locate("NoteId", Variant(note), {}));
}

// ---- composing -----------------------------------------------------------------------

TEST_F(AddLinkedTest, ComposeTakesTheDefaultsAndTheLastSenderOnlyWhenAsked) {
  TAppSettings& settings = Dm().Settings;
  settings.LastFromAddress = u"me@home.example";
  settings.DefaultSubject = u"Subject line";
  settings.DefaultCC = u"cc@home.example";
  settings.DefaultBCC = u"bcc@home.example";
  // The last sender is stored in both passes. The first pass, with the switch off, must leave From
  // empty, which shows that a stored address alone is not enough.
  for (const bool useLast : {false, true}) {
    settings.UseLastAddress = useLast;
    Windows.Mails.clear();
    Dm().actAddMailExecute(nullptr);
    ASSERT_EQ(Windows.Mails.size(), 1u);
    const TNewMailMessage& m = Windows.Mails[0];
    EXPECT_EQ(m.Caption, u"Vellumix - Compose New Mail Message");
    EXPECT_EQ(m.From, useLast ? u"me@home.example" : u"");
    EXPECT_EQ(m.Subject, u"Subject line");
    EXPECT_EQ(m.CC, u"cc@home.example");
    EXPECT_EQ(m.BCC, u"bcc@home.example");
    EXPECT_FALSE(m.Link.WritesLink());
  }
}

TEST_F(AddLinkedTest, ComposeNewMailNeedsTheRightAndKeepsWhatItIsGiven) {
  TAppSettings& settings = Dm().Settings;
  settings.UseLastAddress = true;
  settings.LastFromAddress = u"me@home.example";
  settings.DefaultSubject = u"Default";
  // With this entry at 0 the call opens no window; at 1 it does. The other settings stay the same
  // between the calls, so the right alone makes the difference.
  Dm().SignInState().UserRights[86 + 3] = 0;
  Dm().ComposeNewMail(u"", u"a@one.example", u"");
  EXPECT_TRUE(Windows.Mails.empty());
  Dm().SignInState().UserRights[86 + 3] = 1;
  // Empty sender and subject are filled from the settings, while the next call's own values must
  // survive. The list of two recipients is expected back as one unchanged string.
  Dm().ComposeNewMail(u"", u"a@one.example, b@two.example", u"");
  Dm().ComposeNewMail(u"other@home.example", u"c@three.example", u"Given");
  ASSERT_EQ(Windows.Mails.size(), 2u);
  EXPECT_EQ(Windows.Mails[0].From, u"me@home.example");
  EXPECT_EQ(Windows.Mails[0].To, u"a@one.example, b@two.example");
  EXPECT_EQ(Windows.Mails[0].Subject, u"Default");
  EXPECT_TRUE(Windows.Mails[0].ForceForeground);
  EXPECT_EQ(Windows.Mails[1].From, u"other@home.example");
  EXPECT_EQ(Windows.Mails[1].Subject, u"Given");
  EXPECT_EQ(Windows.Mails[1].Caption, u"Vellumix - Compose New Mail Message");
  // Without a user, or without a connection, nothing.
  Dm().SignInState().SignedIn = false;
  Dm().ComposeNewMail(u"", u"a@one.example", u"");
  EXPECT_EQ(Windows.Mails.size(), 2u);
}

}  // namespace
