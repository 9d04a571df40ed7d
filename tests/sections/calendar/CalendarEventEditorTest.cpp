// The calendar's event editor on a real database: every field loaded into
// its control and posted back into its column, the resource fallbacks, the
// seed text of a linked event, the subject colours, the times and the
// all-day switch, closing by modal result and change mark, the store's
// cases of saving, the two silent modes, the pickers, the lead time, the
// reminder sound, the linked files, the window's settings, its pictures, an
// event made through the calendar window that survives a reopen and the
// editor opened by the running program's command.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "CalendarTestSupport.h"
#include "DataModuleTestSupport.h"
#include "controls/PlixControls.h"
#include "controls/plixRegistry.h"
#include "controls/plixTabset.h"
#include "controls/vtree/VirtualTrees.h"
#include "datamodule/AppFolders.h"
#include "datamodule/CalendarStorage.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/VellumixMain.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/scheduler/Scheduler.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "platform/toolbar/TB2Item.h"
#include "platform/vcl/CheckLst.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "sections/calendar/EventEditorLists.h"
#include "sections/calendar/uCalendarEventEditor.h"
#include "sections/calendar/uCalendarForm.h"
#include "sections/notes/uNoteEditForm.h"
#include "tests/support/CaptionFit.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"

namespace fs = std::filesystem;

namespace event_editor_test {

// Texts are compared as UTF-8 std::string, so a failed expectation prints readable text.
std::string U8(const WideString& Text) { return UTF8Encode(Text); }

// The folder named by VX_SCREENSHOTS wins; without it the pictures go to calendar-screenshots
// under the system's temporary folder. create_directories accepts a folder that already exists, so
// repeated calls are fine.
std::string EditorShot(const std::string& Name) {
  const char* dir = std::getenv("VX_SCREENSHOTS");
  const fs::path out = dir != nullptr ? fs::path(dir) : fs::temp_directory_path() / "calendar-screenshots";
  fs::create_directories(out);
  return (out / Name).string();
}

// A TDateTime counts days, with the time of day as the fraction: Monday + 9.0 / 24 is 09:00 on 2
// March 2026 and Monday + 10.5 / 24 is 10:30. The date really is a Monday.
const TDateTime Monday = EncodeDate(2026, 3, 2);

// The captions of a menu's items, "-" for a separator.
std::vector<std::string> Captions(TTBCustomItem* Menu) {
  std::vector<std::string> out;
  for (Integer i = 0; i < Menu->Count(); ++i) {
    TTBCustomItem* item = Menu->Items(i);
    // Hidden items are left out, so the list is what a user would see in the open menu.
    if (!item->Visible()) continue;
    out.push_back(dynamic_cast<TSpTBXSeparatorItem*>(item) != nullptr ? "-" : U8(item->Caption()));
  }
  return out;
}

// Compares the raw caption, so an ampersand in a name must be written doubled, as in "Call &&
// Meet". Unlike Captions it also finds hidden items. The first match wins, and without a match the
// result is nullptr, which the callers use unchecked.
TTBCustomItem* Item(TTBCustomItem* Menu, const std::string& Caption) {
  for (Integer i = 0; i < Menu->Count(); ++i)
    if (U8(Menu->Items(i)->Caption()) == Caption) return Menu->Items(i);
  return nullptr;
}

// A home window whose refresh fails.
class TFailingHome : public THomeWindow {
public:
  // Hiding the panel is the first step of the home refresh, as the log in
  // PostingRefreshesTheHomeWindowOrSaysWhyNot shows, so throwing here fails the refresh before its
  // other steps run.
  void HideSectionAccessPanel() override { throw std::runtime_error("the home window is gone"); }
  void ShowSectionAccessPanel() override {}
  void PostMessage(Cardinal) override {}
  void RepaintSectionHeader() override {}
};

// Hands out its own member by address, so the object has to live for as long as dm->LinkServices
// points to it.
class TFailingHomeServices : public THomeOnlyLinkServices {
public:
  THomeWindow* HomeWindow() override { return &Failing; }
  TFailingHome Failing;
};

// One data module and database for the suite; each test starts from an
// empty calendar, two calendar users, known types, categories and flags.
class CalendarEventEditorTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    const char* templateFile = std::getenv("VX_DEFAULTS_TEMPLATE");
    // Without the template dm stays null. SetUp then skips the test, and TearDown and
    // TearDownTestSuite return early on the same check.
    if (templateFile == nullptr) return;
    VclTest::Begin();
    Folder = new TTestFolder("eventeditor");
    fs::create_directories(*Folder / "System");
    fs::copy_file(templateFile, *Folder / "System/Defaults.ds4");
    fs::copy_file(templateFile, *Folder / "events.vxm");
    // Set before the data module is created, so that whatever looks up the user's configuration
    // folder during the suite lands in the test folder and not in the real one.
    setenv("XDG_CONFIG_HOME", (*Folder / "config").c_str(), 1);
    Dialogs = new TScriptedDialogs;
    dm = new Tdm(nullptr);
    dm->SetFolders(TAppFolders::InFolder(Folder->Path()));
    dm->DataModuleCreate();
    // From here on messages, questions and file dialogs go to the scripted object: tests put
    // answers into it beforehand and read what was asked afterwards.
    dm->Dialogs = Dialogs;
    Open();
    Exec(u"DELETE FROM Resources;");
    Exec(u"INSERT INTO Resources (Caption, ResourceID, Visible, Status, FolderId) VALUES ('Ada', 'ada', TRUE, 0, 1);");
    Exec(u"INSERT INTO Resources (Caption, ResourceID, Visible, Status, FolderId) VALUES ('Bob', 'bob', TRUE, 0, 1);");
    Exec(u"DELETE FROM AppTypes;");
    // Inserted first but with the higher Position, so the type menu has to sort: Travel (1) comes
    // before Call & Meet (2). The ampersand checks that captions double it.
    Exec(u"INSERT INTO AppTypes (Name, Color, Position) VALUES ('Call & Meet', 255, 2);");
    Exec(u"INSERT INTO AppTypes (Name, Color, Position) VALUES ('Travel', 65280, 1);");
    Exec(u"DELETE FROM AppCategories;");
    Exec(u"INSERT INTO AppCategories (Name, Color, Position) VALUES ('Work', 255, 1);");
    Exec(u"DELETE FROM FlagMarkers;");
    // ShowOnHomePage is 1 for this flag and 0 for Blue, which is why only this one carries "[On
    // Home Page]" in the flag menu.
    Exec(u"INSERT INTO FlagMarkers (Name, Position, ShowOnHomePage) VALUES ('Red & Hot', 1, 1);");
    Exec(u"INSERT INTO FlagMarkers (Name, Position, ShowOnHomePage) VALUES ('Blue', 2, 0);");
    // Opened again, the tables and the lookups read the rows above.
    dm->CloseDatabase();
    dm->SchedulerDBStorage().Clear();
    Open();
  }
  static void TearDownTestSuite() {
    if (dm == nullptr) return;
    // The data module still points to the scripted dialogs, so the pointer is dropped before they
    // are deleted further down. The database is closed before its folder goes, which is deleted
    // last.
    dm->Dialogs = nullptr;
    dm->CloseDatabase();
    dm->Hooks = TDataModuleHooks();
    delete dm;
    dm = nullptr;
    delete Dialogs;
    Dialogs = nullptr;
    unsetenv("XDG_CONFIG_HOME");
    VclTest::RunPostedMessages();
    VclTest::End();
    delete Folder;
    Folder = nullptr;
  }
  void SetUp() override {
    if (dm == nullptr) GTEST_SKIP() << "the build made no template of new databases";
    // The settings file keeps the editor's height and recent sounds between windows, so a file
    // left by an earlier test would change what the next editor shows.
    fs::remove(dm->Folders().SettingsFileName());
    // The rows are deleted by plain SQL, which the store does not notice. Clearing the store next
    // drops its events, so none outlives its row.
    Exec(u"DELETE FROM DayViewEvents;");
    dm->SchedulerDBStorage().Clear();
    // Tests that call ClearResources or AddResource leave the store's resource list changed, so it
    // is loaded afresh from the table with Ada and Bob.
    dm->LoadSchedulerResources();
    dm->NewItemText.clear();
    dm->Settings.EnableAlarmForNewEvents = true;
    dm->Settings.PlayPreviewSound = false;
    // This key matches neither 'ada' nor 'bob', so by default the signed-in user has no calendar
    // resource. Tests that need one set the key themselves.
    dm->SignInState().UserResourceKey = u"Administrator";
    Dialogs->Messages.clear();
    Dialogs->Questions.clear();
    Dialogs->Answers.clear();
    Dialogs->OpenFileAnswer.reset();
    Dialogs->OpenDialogs.clear();
    std::error_code error;
    // The error_code overload reports a failure instead of throwing, and the result is ignored on
    // purpose: a test without sounds has no such folder.
    fs::remove_all(dm->Folders().ProgramFolder + "Sounds", error);
  }
  void TearDown() override {
    if (dm == nullptr) return;
    if (Calendar != nullptr) {
      // The data module may hold the same pointer in its section forms. It is cleared before the
      // delete so that nothing reaches the dead window, also when a failed assertion ended the
      // test early.
      if (dm->SectionForms[1] == Calendar) dm->SectionForms[1] = nullptr;
      delete Calendar;
      Calendar = nullptr;
    }
    // Messages the test's windows posted are run here, so that they do not reach the next test.
    VclTest::RunPostedMessages();
  }
  static void Open() {
    dm->Settings.CurrentDatabaseFileName = UTF8Decode(*Folder / "events.vxm");
    // ASSERT_TRUE returns from Open only, not from its caller, so a failed open is reported while
    // the calling function goes on. It also requires Open to return void.
    ASSERT_TRUE(dm->OpenDatabaseByName(dm->Settings.CurrentDatabaseFileName));
  }
  // Writes to the database past the store. Events already loaded keep their old values until the
  // store is cleared, which StoringCoversSimpleSeriesOccurrenceAndRemovedRecurrence uses to detect
  // an unwanted write.
  static void Exec(const WideString& Sql) {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(Sql);
    q.ExecSQL();
  }
  // Returns -1 when no row has the name. The name is pasted into the statement as it stands, so it
  // must not contain a quote.
  static Integer IdOf(const WideString& Table, const WideString& Name) {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(u"SELECT id FROM " + Table + u" WHERE Name = '" + Name + u"';");
    q.Open();
    return q.GetEof() ? -1 : q.GetInteger("id");
  }
  // The stored row of the event, column by column.
  struct TRow {
    bool Found = false;
    WideString Subject, Location, ResourceID, Contact, AlarmFileName, Attachments, FontStyle, Notes;
    TDateTime Start = 0, Finish = 0;
    Integer State = 0, Options = 0, AlarmLeadIndex = 0, GenericType = 0, GenericCategory = 0, flag1 = 0,
            FontColor = 0, BackColor = 0, EventType = 0, ParentID = 0;
  };
  // Reads the table itself and not the store's object, so a check on the result proves that a
  // value was written and not merely set in memory.
  static TRow Row(Integer Id) {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(u"SELECT * FROM DayViewEvents WHERE id = " + AnsiToWide(IntToStr(Id)) + u";");
    q.Open();
    TRow r;
    // A missing row leaves Found false and the other fields at their defaults. The closing test
    // relies on this to tell a deleted event from a kept one.
    if (q.GetEof()) return r;
    r.Found = true;
    r.Subject = q.GetWideString("Subject");
    r.Location = q.GetWideString("Location");
    r.ResourceID = q.GetWideString("ResourceID");
    r.Contact = q.GetWideString("Contact");
    r.AlarmFileName = q.GetWideString("AlarmFileName");
    r.Attachments = q.GetWideString("Attachments");
    r.FontStyle = q.GetWideString("FontStyle");
    r.Notes = q.GetWideString("Notes");
    r.Start = q.GetDateTime("StartDate");
    r.Finish = q.GetDateTime("EndDate");
    r.State = q.GetInteger("State");
    r.Options = q.GetInteger("Options");
    r.AlarmLeadIndex = q.GetInteger("AlarmLeadIndex");
    r.GenericType = q.GetInteger("GenericType");
    r.GenericCategory = q.GetInteger("GenericCategory");
    r.flag1 = q.GetInteger("flag1");
    r.FontColor = q.GetInteger("FontColor");
    r.BackColor = static_cast<Integer>(q.GetFloat("BackColor"));
    r.EventType = q.GetInteger("EventType");
    r.ParentID = q.GetInteger("ParentID");
    return r;
  }
  static Integer RowCount() {
    TPlixDBQuery q(&dm->VxOrg());
    q.SetDatabaseName(dm->VxOrg().DatabaseName());
    q.GetSQL().SetText(u"SELECT COUNT(*) AS n FROM DayViewEvents;");
    q.Open();
    return q.GetInteger("n");
  }
  // A stored calendar event (a row of its own).
  static TSchedulerEvent& Stored(const WideString& Subject, TDateTime Start, TDateTime Finish,
                                 const std::function<void(TSchedulerEvent&)>& More = {}) {
    // The reference is to the store's own object, so a test can read from it what the editor posts
    // later. By the time the call returns the row exists and RecId is set.
    return dm->SchedulerDBStorage().AddEvent([&](TSchedulerEvent& E) {
      E.Subject = Subject;
      E.StartDate = Start;
      E.EndDate = Finish;
      E.ResourceID = u"ada";
      E.RecType = CalendarEventKind;
      // Runs after the defaults, so a test can replace them, for example the resource 'ada' by
      // 'bob' or 'ghost'. The check is needed because the default argument is an empty function,
      // and calling that would throw.
      if (More) More(E);
    });
  }
  // Flag -1 with Notes false gives the normal window. A flag id or Notes true selects a silent
  // mode, in which ShowModal posts and returns 0 without showing anything. The editor works on the
  // passed event itself, so the event has to outlive it.
  static std::unique_ptr<TCalendarEventEditor> Editor(TSchedulerEvent& Event, Integer Flag = -1, bool Notes = false) {
    return TcxSchedulerCustomEditorForm::Create<TCalendarEventEditor>(Event, dm->SchedulerDBStorage(), *dm, Flag,
                                                                      Notes);
  }
  // The editor shown modally; Answer works it and closes it.
  static TModalResult Run(TCalendarEventEditor& Ed, std::function<void(TCalendarEventEditor&)> Answer) {
    // The answer is registered first because ShowModal does not return until the window closes.
    // Answer therefore has to close the window, by "OK", a modal result or a key.
    VclTest::AnswerModal([&Ed, Answer](TCustomForm*) { Answer(Ed); });
    return Ed.ShowModal();
  }
  // A mouse click on the button itself, not a call of btnOkClick, so the whole way from the button
  // to the closing of the window is exercised.
  static void ClickOk(TCalendarEventEditor& Ed) { VclTest::Click(Ed.btnOk, 5, 5); }
  // Adds the two pickers to one moment: a date of Monday and a time of 0.375 give Monday 09:00.
  // Without a time picker the date stands alone, at midnight.
  static TDateTime Shown(TDateTimePicker* DatePicker, TDateTimePicker* TimePicker) {
    return DatePicker->Date() + (TimePicker != nullptr ? TimePicker->Time() : 0);
  }
  static inline TTestFolder* Folder = nullptr;
  static inline TScriptedDialogs* Dialogs = nullptr;
  TCalendarForm* Calendar = nullptr;
};

// ---- loading and posting ----

TEST_F(CalendarEventEditorTest, EveryFieldLoadsIntoItsControlAndPostsIntoItsColumn) {
  // The ids are looked up by name because they depend on how the tables numbered the rows inserted
  // in SetUpTestSuite.
  const Integer travel = IdOf(u"AppTypes", u"Travel"), call = IdOf(u"AppTypes", u"Call & Meet");
  const Integer work = IdOf(u"AppCategories", u"Work");
  const Integer red = IdOf(u"FlagMarkers", u"Red & Hot"), blue = IdOf(u"FlagMarkers", u"Blue");
  const AnsiString program = dm->Folders().ProgramFolder;
  fs::create_directories(program + "Sounds");
  std::ofstream(program + "Sounds/chime.wav") << "RIFF";
  TSchedulerEvent& e = Stored(u"Review", Monday + 9.0 / 24, Monday + 10.5 / 24, [&](TSchedulerEvent& E) {
    E.Location = u"Room 4";
    E.ResourceID = u"bob";
    E.GenericType = travel;
    E.GenericCategory = work;
    E.flag1 = red;
    E.State = 3;
    E.BackColor = 0x00FF00;
    E.FontColor = 0x0000FF;
    E.FontStyle = u"BI";
    E.Contact = u"ref 7";
    // One linked file per line, as path, tab and description. The second line has no tab, so it
    // has to load as a description with an empty path. The first path is relative and is expanded
    // against the program folder.
    E.Attachments = u"docs/plan.txt\tThe plan\r\nno tab here\r\n";
    E.AlarmFileName = UTF8Decode(program + "Sounds/chime.wav");
    E.ReminderOn = true;
    E.SetReminderLead(90);
  });
  const Integer id = e.RecId;
  ASSERT_GT(id, 0);
  auto ed = Editor(e);
  EXPECT_EQ(U8(ed->Caption()), "Add/Edit Calendar Event");
  EXPECT_EQ(U8(ed->teSubject->Text()), "Review");
  EXPECT_EQ(U8(ed->teLocation->Text()), "Room 4");
  EXPECT_EQ(U8(ed->cbUser->Caption()), "Bob");
  // The caption shows the resource's name while the hint carries its key, which is what goes into
  // the ResourceID column.
  EXPECT_EQ(U8(ed->cbUser->Hint()), "bob");
  EXPECT_EQ(ed->cbType->Tag(), travel);
  EXPECT_EQ(U8(ed->cbType->Caption()), "Travel");
  EXPECT_EQ(U8(ed->cbClass->Caption()), "Work");
  // In a caption a single ampersand marks the shortcut letter, so one in a name has to be doubled
  // to show as itself.
  EXPECT_EQ(U8(ed->cbFlagMarker->Caption()), "Red && Hot");
  EXPECT_EQ(ed->cbShowTimeAs->Tag(), 3);
  EXPECT_EQ(U8(ed->cbShowTimeAs->Caption()), "Out Of Office");
  EXPECT_EQ(ed->cbShowTimeAs->ImageIndex(), 3);
  EXPECT_EQ(ed->teSubject->Color(), 0x00FF00);
  EXPECT_EQ(ed->teSubject->Font()->Color(), 0x0000FF);
  EXPECT_TRUE(ed->teSubject->Font()->Style().Contains(fsBold));
  EXPECT_TRUE(ed->teSubject->Font()->Style().Contains(fsItalic));
  EXPECT_EQ(U8(ed->cbxContact->Text()), "ref 7");
  EXPECT_EQ(U8(ed->cbSoundFile->Caption()), "chime");
  EXPECT_TRUE(ed->btnAlarmFile->Enabled());
  ASSERT_EQ(ed->Files.size(), 2u);
  EXPECT_EQ(U8(ed->Files[0].Path), program + "docs/plan.txt");
  EXPECT_EQ(U8(ed->Files[1].Path), "");
  EXPECT_EQ(U8(ed->Files[1].Description), "no tab here");
  EXPECT_TRUE(ed->cbReminder->Checked());
  // A lead of 90 minutes reads as 1.5 hours, because 90 is more than one hour but no whole number
  // of them.
  EXPECT_EQ(U8(ed->cbReminderMinutesBeforeStart->Text()), "1.5 hours");
  EXPECT_EQ(Shown(ed->deStart, ed->teStart), Monday + 9.0 / 24);
  // The tolerance of 1e-9 days is under a tenth of a millisecond, room for the rounding of adding
  // a date and a time of day and nothing more.
  EXPECT_NEAR(Shown(ed->deEnd, ed->teEnd), Monday + 10.5 / 24, 1e-9);
  // Filling the controls must not count as a change, or closing an untouched editor would ask
  // whether to save.
  EXPECT_FALSE(ed->Modified());

  // Every control changed through the window, then "OK".
  ASSERT_EQ(Run(*ed, [&](TCalendarEventEditor& E) {
              E.teSubject->SetText(u"Review & plan");
              E.teLocation->SetText(u"Room 5");
              // The menu is opened before an item is looked up in it, as a user would do. The busy
              // state below needs no popup, since its four items are picked by index.
              E.cbType->DoPopup();
              Item(E.cbType, "Call && Meet")->Click();
              E.cbFlagMarker->DoPopup();
              Item(E.cbFlagMarker, "Blue")->Click();
              E.cbShowTimeAs->Items(1)->Click();
              E.cbUser->DoPopup();
              Item(E.cbUser, "Ada")->Click();
              // This handler and the next together take the font style from "BI" to "IS", so one
              // style is switched off, one is added and italic stays.
              E.LuButton7Click(nullptr);
              E.LuButton5Click(nullptr);
              E.cbxContact->SetText(u"ref 8");
              // Takes the sound away; the AlarmFileName column is expected empty below.
              E.SpTBXItem11Click(nullptr);
              E.cbReminderMinutesBeforeStart->SetText(u"2 h");
              E.teEnd->SetTime(11.0 / 24);
              // OnChange is raised by hand after the time is set, so that the editor's own handler
              // runs as it does for a user's edit.
              E.teEnd->OnChange(E.teEnd);
              E.NotesPane->LoadContentFromText(u"Bring the figures");
              ClickOk(E);
            }),
            mrOk);
  const TRow r = Row(id);
  EXPECT_NE(U8(r.Notes).find("Bring the figures"), std::string::npos) << U8(r.Notes);
  ASSERT_TRUE(r.Found);
  EXPECT_EQ(U8(r.Subject), "Review & plan");
  EXPECT_EQ(U8(r.Location), "Room 5");
  EXPECT_EQ(r.GenericType, call);
  EXPECT_EQ(r.GenericCategory, work);
  EXPECT_EQ(r.flag1, blue);
  EXPECT_EQ(r.State, 1);
  EXPECT_EQ(U8(r.ResourceID), "ada");
  EXPECT_EQ(U8(r.FontStyle), "IS");
  EXPECT_EQ(r.FontColor, 0x0000FF);
  EXPECT_EQ(r.BackColor, 0x00FF00);
  EXPECT_EQ(U8(r.Contact), "ref 8");
  EXPECT_EQ(U8(r.AlarmFileName), "");
  // The stored text is normalised on the way through: the relative path comes back in full, and
  // the line without a tab comes back with an empty path in front of one.
  EXPECT_EQ(U8(r.Attachments), program + "docs/plan.txt\tThe plan\r\n\tno tab here\r\n");
  EXPECT_EQ(r.AlarmLeadIndex, 120);
  // Options holds several bits, so only the reminder bit is masked out and compared.
  EXPECT_EQ(r.Options & EventOptionReminderOn, EventOptionReminderOn);
  // Times that went through the database are compared to one second, 1.0 / 86400 of a day.
  EXPECT_NEAR(r.Start, Monday + 9.0 / 24, 1.0 / 86400);
  EXPECT_NEAR(r.Finish, Monday + 11.0 / 24, 1.0 / 86400);
  // Still one row, so saving updated the event and did not insert a second one.
  EXPECT_EQ(RowCount(), 1);
  EXPECT_EQ(dm->SchedulerDBStorage().FindEvent(e.StoreId())->RecType, CalendarEventKind);
}

TEST_F(CalendarEventEditorTest, TheResourceFallsBackToTheUserThenTheFirstResource) {
  TSchedulerDBStorage& store = dm->SchedulerDBStorage();
  struct TCase {
    const char16_t* EventResource;
    const char16_t* SignedIn;
    bool StoreHasBob;
    const char* Caption;
    const char* Hint;
  };
  // In order: the event's own key wins, and its name is found even though the store's list is
  // empty. Next the signed-in user beats the store's first resource, then that first resource is
  // taken, then there is nothing to take. Last, an unknown key such as "ghost" is not replaced by
  // the signed-in user.
  const TCase cases[] = {{u"bob", u"ada", false, "Bob", "bob"},
                         {u"", u"ada", true, "Ada", "ada"},
                         {u"", u"", true, "Bob", "bob"},
                         {u"", u"", false, "Choose Resource", ""},
                         {u"ghost", u"ada", false, "Choose Resource", ""}};
  for (const TCase& c : cases) {
    store.ClearResources();
    if (c.StoreHasBob) store.AddResource(TSchedulerResource{u"bob", u"Bob"});
    dm->SignInState().UserResourceKey = c.SignedIn;
    TSchedulerEvent& e = store.CreateEvent();
    e.ResourceID = c.EventResource;
    auto ed = Editor(e);
    EXPECT_EQ(U8(ed->cbUser->Caption()), c.Caption) << U8(c.EventResource) << "/" << U8(c.SignedIn);
    EXPECT_EQ(U8(ed->cbUser->Hint()), c.Hint) << U8(c.EventResource) << "/" << U8(c.SignedIn);
    // The editor refers to the event, so it is destroyed before CancelEvent discards the event.
    ed.reset();
    store.CancelEvent(e);
  }
  // Saving without a calendar user says so and keeps the window open.
  store.ClearResources();
  dm->SignInState().UserResourceKey = u"";
  TSchedulerEvent& e = store.CreateEvent();
  auto ed = Editor(e);
  EXPECT_EQ(Run(*ed, [](TCalendarEventEditor& E) {
              ClickOk(E);
              // "OK" without a resource must leave the window up. The test then ends the modal run
              // itself with mrCancel, otherwise Run would not return.
              EXPECT_TRUE(E.Visible());
              E.SetModalResult(mrCancel);
            }),
            mrCancel);
  ASSERT_FALSE(Dialogs->Messages.empty());
  EXPECT_EQ(U8(Dialogs->Messages.front().second),
            "You must choose a Calendar Resource to assign this Event to. If you don't have a Resource, then please "
            "add one in the Resources Section.");
  ed.reset();
  store.CancelEvent(e);
}

TEST_F(CalendarEventEditorTest, ALinkedEventTakesItsSubjectAndNotesFromTheSelection) {
  TSchedulerDBStorage& store = dm->SchedulerDBStorage();
  // The first line becomes the subject and the remaining lines go into the notes, but only for an
  // event that has no subject yet.
  dm->NewItemText = u"Call the bank\r\nask for the form\r\nsign it";
  TSchedulerEvent& fresh = store.CreateEvent();
  auto ed = Editor(fresh);
  EXPECT_EQ(U8(ed->teSubject->Text()), "Call the bank");
  // PostEventValues copies the controls into the event object, so the result can be checked
  // without closing or saving.
  ed->PostEventValues();
  const std::string notes = U8(fresh.Notes);
  EXPECT_NE(notes.find("ask for the form"), std::string::npos) << notes;
  EXPECT_NE(notes.find("sign it"), std::string::npos) << notes;
  ed.reset();
  store.CancelEvent(fresh);
  // An event with a subject keeps its own.
  TSchedulerEvent& named = Stored(u"Own subject", Monday + 0.5, Monday + 0.6);
  // NewItemText is still set at this point, so the unchanged subject and notes show that an event
  // with a subject ignores it.
  auto kept = Editor(named);
  EXPECT_EQ(U8(kept->teSubject->Text()), "Own subject");
  kept->PostEventValues();
  EXPECT_EQ(U8(named.Notes).find("sign it"), std::string::npos);
}

TEST_F(CalendarEventEditorTest, SubjectColoursFollowTheThemeUnlessChosen) {
  const TColor themeWindow = ThemeWindow, themeText = ThemeWindowText;
  struct TCase {
    Integer Stored;
    TColor ShownBack;
    TColor ShownFont;
  };
  // The same stored value can be unset for one use and chosen for the other: clWindow means the
  // theme as background but stays as it is as font colour, and clWindowText the other way round.
  // Zero, which is also black, counts as unset for both.
  const TCase cases[] = {{0, themeWindow, themeText},
                         {SchedulerNoColor, themeWindow, themeText},
                         {SchedulerDefaultColor, themeWindow, SchedulerDefaultColor},
                         {clWindow, themeWindow, clWindow},
                         {clWindowText, clWindowText, themeText},
                         {0x123456, 0x123456, 0x123456}};
  for (const TCase& c : cases) {
    EXPECT_EQ(ShownSubjectBackColor(c.Stored, themeWindow), c.ShownBack) << c.Stored;
    EXPECT_EQ(ShownSubjectFontColor(c.Stored, themeText), c.ShownFont) << c.Stored;
  }
  // The way back: a colour equal to the theme's is stored as SchedulerNoColor, so the event goes
  // on following the theme instead of being fixed to today's colour. Only a differing colour such
  // as 0x123456 is stored as such.
  EXPECT_EQ(StoredSubjectBackColor(themeWindow, themeWindow), SchedulerNoColor);
  EXPECT_EQ(StoredSubjectBackColor(clWindow, themeWindow), SchedulerNoColor);
  EXPECT_EQ(StoredSubjectBackColor(0x123456, themeWindow), 0x123456);
  EXPECT_EQ(StoredSubjectFontColor(themeText, themeText), SchedulerNoColor);
  // Through the window: a chosen colour stays, the reset goes back to the theme.
  TSchedulerEvent& e = Stored(u"Coloured", Monday + 0.5, Monday + 0.6);
  auto ed = Editor(e);
  EXPECT_EQ(ed->teSubject->Color(), themeWindow);
  // The colour dialog is modal, so its answer is registered before the click that opens it.
  VclTest::AnswerColorDialog([](VclTest::TColorDialogView& D) {
    D.ChooseColor(static_cast<TColor>(0x3366CC));
    D.Accept();
  });
  ed->bSubjectBackColorClick(nullptr);
  ed->PostEventValues();
  EXPECT_EQ(e.BackColor, 0x3366CC);
  EXPECT_TRUE(ed->Modified());
  // One reset clears background, font colour and font style together, as the three checks after
  // the next post show.
  ed->LuButton8Click(nullptr);
  ed->PostEventValues();
  EXPECT_EQ(e.BackColor, SchedulerNoColor);
  EXPECT_EQ(e.FontColor, SchedulerNoColor);
  EXPECT_EQ(U8(e.FontStyle), "");
}

// ---- times ----

TEST_F(CalendarEventEditorTest, AllDayTimesShowTheirLastDayAndSaveUnchanged) {
  // An all-day event ends at the midnight after its last day. Stored as Monday to Monday + 1, it
  // therefore shows Monday in both date pickers, and posting adds the day back.
  TSchedulerEvent& e = Stored(u"Holiday", Monday, Monday + 1, [](TSchedulerEvent& E) { E.AllDay = true; });
  const Integer id = e.RecId;
  auto ed = Editor(e);
  EXPECT_EQ(ed->deStart->Date(), Monday);
  EXPECT_EQ(ed->deEnd->Date(), Monday);
  EXPECT_TRUE(ed->cbAllDayEvent->Checked());
  EXPECT_EQ(U8(ed->cbAllDayEvent->Caption()), "All day");
  ed->PostEventValues();
  EXPECT_EQ(e.StartDate, Monday);
  EXPECT_EQ(e.EndDate, Monday + 1);
  ed.reset();
  const TRow r = Row(id);
  EXPECT_EQ(r.Start, Monday);
  EXPECT_EQ(r.Finish, Monday + 1);

  // A three-day event keeps its length when its start moves.
  TSchedulerEvent& trip = Stored(u"Trip", Monday, Monday + 3, [](TSchedulerEvent& E) { E.AllDay = true; });
  auto moved = Editor(trip);
  EXPECT_EQ(moved->deEnd->Date(), Monday + 2);
  // The stored end Monday + 3 shows as Monday + 2. Moving the start by seven days takes the shown
  // end to Monday + 9, which is posted as Monday + 10, so the length is still three days.
  moved->deStart->SetDate(Monday + 7);
  // The handler is called by hand with the changed picker as its sender, since the date was set
  // from code.
  moved->StartDateChanged(moved->deStart);
  EXPECT_EQ(moved->deEnd->Date(), Monday + 9);
  EXPECT_TRUE(moved->Modified());
  moved->PostEventValues();
  EXPECT_EQ(trip.StartDate, Monday + 7);
  EXPECT_EQ(trip.EndDate, Monday + 10);
}

TEST_F(CalendarEventEditorTest, TimesShowInTheSchedulersZoneAndFormat) {
  // The scheduler shows times an hour ahead of the stored ones: the editor
  // shows them so and stores them back unshifted.
  TSchedulerEvent& e = Stored(u"Zoned", Monday + 9.0 / 24, Monday + 10.0 / 24);
  const Integer id = e.RecId;
  dm->Settings.CalUse24HourFormat = true;
  auto ed = Editor(e);
  EXPECT_EQ(ed->teStart->Format(), "HH:mm");
  // An offset of one hour turns the stored 09:00 to 10:00 into a shown 10:00 to 11:00. Saving has
  // to take the hour off again, or each edit would move the event.
  ed->DisplayOffset = 1.0 / 24;
  EXPECT_EQ(Run(*ed, [](TCalendarEventEditor& E) {
              EXPECT_NEAR(E.teStart->Time(), 10.0 / 24, 1e-9);
              EXPECT_NEAR(E.teEnd->Time(), 11.0 / 24, 1e-9);
              // Only the subject is changed, so any shift in the stored times would come from the
              // conversion and not from an edit.
              E.teSubject->SetText(u"Zoned, renamed");
              ClickOk(E);
            }),
            mrOk);
  const TRow r = Row(id);
  EXPECT_EQ(U8(r.Subject), "Zoned, renamed");
  EXPECT_NEAR(r.Start, Monday + 9.0 / 24, 1.0 / 86400);
  EXPECT_NEAR(r.Finish, Monday + 10.0 / 24, 1.0 / 86400);
  dm->Settings.CalUse24HourFormat = false;
  EXPECT_EQ(Editor(e)->teEnd->Format(), "h:mm AMPM");
  // SetUp does not restore this setting, so the test leaves it at 24 hours for whatever runs next.
  dm->Settings.CalUse24HourFormat = true;
}

TEST_F(CalendarEventEditorTest, TheAllDaySwitchMovesTimesAndTheDefaultBusyState) {
  struct TCase {
    Integer State;
    Integer After;
  };
  // Only busy (2) turns into free (0) when a meeting becomes all-day. Tentative (1) and out of
  // office (3) are kept, because they differ from the default and so count as chosen.
  for (const TCase& c : {TCase{2, 0}, TCase{1, 1}, TCase{3, 3}}) {
    TSchedulerEvent& e = Stored(u"Meeting", Monday + 10.0 / 24, Monday + 11.0 / 24,
                                [&](TSchedulerEvent& E) { E.State = c.State; });
    auto ed = Editor(e);
    ed->cbAllDayEvent->SetChecked(true);
    EXPECT_EQ(ed->cbShowTimeAs->Tag(), c.After) << c.State;
    EXPECT_FALSE(ed->teStart->Visible());
    ed->PostEventValues();
    // 10:00 to 11:00 widens to the whole day: the start drops to midnight and the end rises to the
    // next one.
    EXPECT_EQ(e.StartDate, Monday);
    EXPECT_EQ(e.EndDate, Monday + 1);
    EXPECT_TRUE(e.AllDay);
  }
  // Switched off: 08:00 to 08:30, and free goes back to busy.
  TSchedulerEvent& day = Stored(u"Day", Monday, Monday + 1, [](TSchedulerEvent& E) { E.AllDay = true; });
  auto ed = Editor(day);
  ed->cbAllDayEvent->SetChecked(false);
  EXPECT_EQ(ed->cbShowTimeAs->Tag(), 2);
  EXPECT_TRUE(ed->teStart->Visible());
  ed->PostEventValues();
  // 8.0 / 24 is a third of a day and has no exact binary form, hence the tolerance here, while the
  // midnights above are compared exactly.
  EXPECT_NEAR(day.StartDate, Monday + 8.0 / 24, 1e-9);
  EXPECT_NEAR(day.EndDate, Monday + 8.5 / 24, 1e-9);
}

TEST_F(CalendarEventEditorTest, AnEndBeforeTheStartOrAConflictKeepsTheWindowOpen) {
  TSchedulerEvent& e = Stored(u"Backwards", Monday + 10.0 / 24, Monday + 11.0 / 24);
  auto ed = Editor(e);
  ed->teEnd->SetTime(9.0 / 24);
  ed->OnEventTimeChanged(ed->teEnd);
  // The button only sets the modal result. The refusal comes from FormCloseQuery, which is why
  // that is called separately with its own canClose.
  ed->btnOkClick(nullptr);
  EXPECT_EQ(ed->ModalResult(), mrOk);
  bool canClose = true;
  ed->FormCloseQuery(ed.get(), canClose);
  EXPECT_FALSE(canClose);
  ASSERT_EQ(Dialogs->Messages.size(), 1u);
  EXPECT_EQ(U8(Dialogs->Messages[0].second), "The end date you entered occurs before the start date.");
  ed->teEnd->SetTime(12.0 / 24);
  // canClose goes in as false from the refused attempt and has to come out true, so the handler
  // must set the flag both ways. An end of 12:00 now lies after the 10:00 start.
  ed->FormCloseQuery(ed.get(), canClose);
  EXPECT_TRUE(canClose);
  ed.reset();
  // With overlapping forbidden, a time over another event disables "OK".
  Stored(u"Other", Monday + 14.0 / 24, Monday + 15.0 / 24);
  TSchedulerEvent& mine = Stored(u"Mine", Monday + 12.0 / 24, Monday + 13.0 / 24);
  auto check = Editor(mine);
  // Forbidding overlaps brings up the information panel with the button that finds a free time.
  // The text beside it stays hidden while there is no conflict.
  check->SetOverlapAllowed(false);
  EXPECT_TRUE(check->btnOk->Enabled());
  EXPECT_TRUE(check->pnlInformation->Visible());
  EXPECT_TRUE(check->btnFindTime->Visible());
  EXPECT_FALSE(check->lbInformation->Visible());
  // 12:00 to 14:30 runs into the other event, which starts at 14:00, so "OK" goes off. The later
  // end of 13:30 clears it, and "OK" has to come back.
  check->teEnd->SetTime(14.5 / 24);
  check->OnEventTimeChanged(check->teEnd);
  EXPECT_FALSE(check->btnOk->Enabled());
  check->teEnd->SetTime(13.5 / 24);
  check->OnEventTimeChanged(check->teEnd);
  EXPECT_TRUE(check->btnOk->Enabled());
}

TEST_F(CalendarEventEditorTest, FindAvailableTimeMovesTheEventPastAClash) {
  Stored(u"Busy hour", Monday + 9.0 / 24, Monday + 10.0 / 24);
  TSchedulerEvent& e = Stored(u"Movable", Monday + 9.0 / 24, Monday + 9.5 / 24);
  auto ed = Editor(e);
  // The event already lies over the busy hour, so the conflict shows as soon as overlaps are
  // forbidden, with no edit in between.
  ed->SetOverlapAllowed(false);
  EXPECT_FALSE(ed->btnOk->Enabled());
  VclTest::Click(ed->btnFindTime, 5, 5);
  const TDateTime start = Shown(ed->deStart, ed->teStart), finish = Shown(ed->deEnd, ed->teEnd);
  // The test asks only for a start at or after 10:00, where the busy hour ends, and for the half
  // hour to keep its length. It does not fix which free slot is taken.
  EXPECT_GE(start, Monday + 10.0 / 24 - 1e-9);
  EXPECT_NEAR(finish - start, 0.5 / 24, 1e-9);
  EXPECT_TRUE(ed->btnOk->Enabled());
}

TEST_F(CalendarEventEditorTest, TheRecurrenceButtonRunsTheRecurrenceEditor) {
  TSchedulerEvent& e = Stored(u"Weekly", Monday + 9.0 / 24, Monday + 10.0 / 24);
  auto ed = Editor(e);
  // Without the recurrence editor the button says so and changes nothing.
  EventRecurrenceEditor = nullptr;
  ed->btnRecurrenceClick(nullptr);
  ASSERT_EQ(Dialogs->Messages.size(), 1u);
  EXPECT_EQ(U8(Dialogs->Messages[0].second), "The recurrence editor is not part of the program yet.");
  EXPECT_FALSE(ed->Modified());
  // An editor that makes the event a weekly series an hour later.
  EventRecurrenceEditor = [](TSchedulerEvent& Event, bool, bool, bool& Changed) {
    // The stand-alone editor works on the event in place and reports through Changed as well as
    // its result. Here it turns the event into a series and moves it by an hour, so the window has
    // to reload its times.
    Event.EventType = etPattern;
    Event.Recurrence.RecurKind = 1;
    Event.Recurrence.WeekdaySet = 1 << 1;
    // floor drops the time of day, as the pattern's start is a date.
    Event.Recurrence.PatternStart = std::floor(Event.StartDate);
    Event.StartDate += 1.0 / 24;
    Event.EndDate += 1.0 / 24;
    Changed = true;
    return true;
  };
  ed->btnRecurrenceClick(nullptr);
  // The hook is global, so it is taken out again before the checks; a failing one cannot leave it
  // behind for other tests.
  EventRecurrenceEditor = nullptr;
  EXPECT_TRUE(ed->PatternTouched);
  EXPECT_TRUE(ed->SeriesMode);
  EXPECT_TRUE(ed->Modified());
  EXPECT_NEAR(ed->teStart->Time(), 10.0 / 24, 1e-9);
  // In series mode the description of the pattern takes the place of the date and time controls.
  EXPECT_TRUE(ed->pnlRecurrenceInfo->Visible());
  EXPECT_FALSE(ed->pnlTime->Visible());
  EXPECT_NE(U8(ed->lbRecurrencePattern->Caption()).find("Occurs"), std::string::npos)
      << U8(ed->lbRecurrencePattern->Caption());
  // Runs the saving part of closing directly, without showing the window.
  ed->FinishEditing(mrOk);
  EXPECT_EQ(Row(e.RecId).EventType, etPattern);
}

// ---- closing ----

TEST_F(CalendarEventEditorTest, ClosingAsksByResultAndChange) {
  struct TCase {
    const char* Name;
    TModalResult Result;
    bool Change;
    Integer Answer;            // 0 for no question
    const char* Question;
    TModalResult Returned;
    bool Saved;
    bool Deleted;
  };
  const char* save = "This Event has changed. Do you want to save the changes?";
  // Cancelling asks only after a change, and choosing to save turns the result into mrOk. Deleting
  // asks only after a change too, while an untouched event goes at once. "OK" saves without a
  // question in either case.
  const TCase cases[] = {
      {"cancel unchanged", mrCancel, false, 0, "", mrCancel, false, false},
      {"cancel, save", mrCancel, true, mrFirstButton, save, mrOk, true, false},
      {"cancel, do not save", mrCancel, true, mrSecondButton, save, mrCancel, false, false},
      {"delete unchanged", mrAbort, false, 0, "", mrAbort, false, true},
      {"delete changed, delete", mrAbort, true, mrFirstButton, "Delete this Event?", mrAbort, false, true},
      {"ok", mrOk, true, 0, "", mrOk, true, false},
  };
  for (const TCase& c : cases) {
    Dialogs->Questions.clear();
    Dialogs->Answers.clear();
    if (c.Answer != 0) Dialogs->Answers.push_back(c.Answer);
    // Each case gets an event of its own, because some cases delete theirs. The subject tells the
    // outcome: "After" when saved, "Before" when the change was dropped.
    TSchedulerEvent& e = Stored(u"Before", Monday + 0.5, Monday + 0.6);
    const Integer id = e.RecId;
    auto ed = Editor(e);
    // Cancelling goes through the Escape key in the subject field, so the test also covers the key
    // reaching the window from a focused control.
    const TModalResult result = Run(*ed, [&](TCalendarEventEditor& E) {
      if (c.Change) E.teSubject->SetText(u"After");
      if (c.Result == mrOk) ClickOk(E);
      else if (c.Result == mrAbort) E.btnDeleteClick(nullptr);
      else VclTest::Key(E.teSubject, VK_ESCAPE);
    });
    EXPECT_EQ(result, c.Returned) << c.Name;
    if (c.Answer != 0) {
      ASSERT_EQ(Dialogs->Questions.size(), 1u) << c.Name;
      EXPECT_EQ(U8(Dialogs->Questions[0].Text), c.Question) << c.Name;
    } else {
      EXPECT_TRUE(Dialogs->Questions.empty()) << c.Name;
    }
    ed.reset();
    const TRow r = Row(id);
    EXPECT_EQ(r.Found, !c.Deleted) << c.Name;
    if (r.Found) EXPECT_EQ(U8(r.Subject), c.Saved ? "After" : "Before") << c.Name;
  }
  // "&Cancel" in the question keeps the window; so does "Do Not Delete".
  TSchedulerEvent& e = Stored(u"Kept", Monday + 0.5, Monday + 0.6);
  Dialogs->Questions.clear();
  // The answers are used in order: the third button for the save question, then the second for the
  // delete question.
  Dialogs->Answers = {mrThirdButton, mrSecondButton};
  auto ed = Editor(e);
  ed->teSubject->SetText(u"Changed");
  bool canClose = true;
  ed->SetModalResult(mrCancel);
  ed->FormCloseQuery(ed.get(), canClose);
  EXPECT_FALSE(canClose);
  // A refused close also resets the result to mrNone, because a result left standing would end the
  // modal run all the same.
  EXPECT_EQ(ed->ModalResult(), mrNone);
  ed->btnDeleteClick(nullptr);
  ed->FormCloseQuery(ed.get(), canClose);
  EXPECT_FALSE(canClose);
  ASSERT_EQ(Dialogs->Questions.size(), 2u);
  EXPECT_EQ(Dialogs->Questions[0].Buttons, (std::vector<WideString>{u"&Save Changes", u"Do &Not Save", u"&Cancel"}));
  EXPECT_EQ(Dialogs->Questions[1].Buttons, (std::vector<WideString>{u"&Delete", u"Do &Not Delete", u"&Cancel"}));
  EXPECT_EQ(Dialogs->Questions[1].Kind, TDataModuleMessage::Warning);
  // Cancel with the save button disabled (a conflict) closes unasked.
  ed->SetOverlapAllowed(false);
  Stored(u"Clash", Monday + 0.5, Monday + 0.6);
  ed->OnChanged(nullptr);
  ASSERT_FALSE(ed->btnOk->Enabled());
  ed->SetModalResult(mrCancel);
  ed->FormCloseQuery(ed.get(), canClose);
  EXPECT_TRUE(canClose);
  // Still the two questions from above: with "OK" disabled there is nothing that could be saved,
  // so asking would be pointless.
  EXPECT_EQ(Dialogs->Questions.size(), 2u);
  ed.reset();
  // Saving from the question without a calendar user.
  TSchedulerEvent& orphan = Stored(u"Orphan", Monday + 0.5, Monday + 0.6, [](TSchedulerEvent& E) {
    E.ResourceID = u"ghost";
  });
  dm->SignInState().UserResourceKey = u"";
  // With neither a known key on the event, a signed-in user nor a resource in the store, the save
  // chosen in the question has no calendar to go to. It is refused with an error and the window
  // stays.
  dm->SchedulerDBStorage().ClearResources();
  Dialogs->Answers = {mrFirstButton};
  Dialogs->Messages.clear();
  auto lost = Editor(orphan);
  lost->teSubject->SetText(u"Changed");
  lost->SetModalResult(mrCancel);
  lost->FormCloseQuery(lost.get(), canClose);
  EXPECT_FALSE(canClose);
  ASSERT_EQ(Dialogs->Messages.size(), 1u);
  EXPECT_EQ(U8(Dialogs->Messages[0].second), "You must choose a Resource to assign this Event to.");
  EXPECT_EQ(Dialogs->Messages[0].first, TDataModuleMessage::Error);
}

// ---- storing ----

TEST_F(CalendarEventEditorTest, StoringCoversSimpleSeriesOccurrenceAndRemovedRecurrence) {
  TSchedulerDBStorage& store = dm->SchedulerDBStorage();
  // A new event is the store's created one.
  TSchedulerEvent& fresh = store.CreateEvent();
  fresh.StartDate = Monday + 9.0 / 24;
  fresh.EndDate = Monday + 10.0 / 24;
  fresh.ResourceID = u"ada";
  auto ed = Editor(fresh);
  ed->teSubject->SetText(u"New one");
  ed->FinishEditing(mrOk);
  // The created event itself enters the store, not a copy. Its RecId is positive only once its row
  // has been written.
  EXPECT_EQ(ed->StoredEvent(), &fresh);
  EXPECT_TRUE(fresh.Posted());
  EXPECT_GT(fresh.RecId, 0);
  ed.reset();

  // A series: the pattern takes the values; with the pattern touched its
  // exceptions go.
  TSchedulerEvent& pattern = Stored(u"Daily", Monday + 8.0 / 24, Monday + 8.25 / 24, [](TSchedulerEvent& E) {
    E.EventType = etPattern;
    E.Recurrence.PatternStart = Monday;
    E.Recurrence.OccurrenceLimit = 5;
  });
  // The store unrolls the series for the asked range, and the one day from Monday + 1 to Monday +
  // 2 holds exactly one occurrence.
  TSchedulerEventList list = store.EventsBetween(Monday + 1, Monday + 2);
  ASSERT_EQ(list.Count(), 1);
  // A copy is edited, since the occurrence is computed from the pattern and has no row. Saving
  // turns it into an event of type etCustom whose ParentID is the pattern's RecId, and the pattern
  // itself is left alone.
  TSchedulerEvent occurrence = list[0];
  auto one = Editor(occurrence);
  one->teSubject->SetText(u"Moved once");
  one->FinishEditing(mrOk);
  TSchedulerEvent* changed = one->StoredEvent();
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ(changed->EventType, etCustom);
  EXPECT_EQ(changed->ParentID, pattern.RecId);
  EXPECT_EQ(Row(changed->RecId).EventType, etCustom);
  one.reset();
  ASSERT_TRUE(store.HasExceptions(pattern));

  TSchedulerEvent copy = pattern;
  auto series = Editor(copy);
  // Both marks are set by hand to the state the recurrence button leaves behind. SeriesMode sends
  // the values to the pattern, and PatternTouched drops the changed occurrences, which may no
  // longer fit the new pattern.
  series->SeriesMode = true;
  series->PatternTouched = true;
  series->teSubject->SetText(u"Daily standup");
  series->FinishEditing(mrOk);
  // The editor worked on a copy, yet the stored event is the pattern itself: saving finds the
  // original and writes the values into it.
  EXPECT_EQ(series->StoredEvent(), &pattern);
  EXPECT_EQ(U8(pattern.Subject), "Daily standup");
  EXPECT_FALSE(store.HasExceptions(pattern));
  EXPECT_EQ(U8(Row(pattern.RecId).Subject), "Daily standup");
  series.reset();

  // The recurrence removed: the series becomes one simple event.
  TSchedulerEvent plain = pattern;
  auto removed = Editor(plain);
  // The type is changed on the copy after the editor was made, as when the recurrence is removed
  // while the window is open. Nothing in the window noticed it, so the change mark is set by hand
  // on the next line.
  plain.EventType = etNone;
  removed->SetModified(true);
  removed->FinishEditing(mrOk);
  EXPECT_EQ(removed->StoredEvent(), &pattern);
  EXPECT_EQ(pattern.EventType, etNone);
  EXPECT_EQ(Row(pattern.RecId).EventType, etNone);
  removed.reset();

  // Nothing changed: nothing is written.
  // Nothing changed in the base window: nothing is written.
  TSchedulerEvent& still = Stored(u"Still", Monday + 0.5, Monday + 0.6);
  // The row is changed behind the store's back. Had the editor written the event, the subject
  // would be "Still" again, so the surviving "outside" proves that it wrote nothing.
  Exec(u"UPDATE DayViewEvents SET Subject = 'outside' WHERE id = " + AnsiToWide(IntToStr(still.RecId)) + u";");
  auto quiet = TcxSchedulerCustomEditorForm::Create<TcxSchedulerEventEditorForm>(still, store, *dm, -1, false);
  quiet->FinishEditing(mrOk);
  EXPECT_EQ(U8(Row(still.RecId).Subject), "outside");
}

TEST_F(CalendarEventEditorTest, TheSilentModesPostWithoutAWindow) {
  const Integer red = IdOf(u"FlagMarkers", u"Red & Hot");
  TSchedulerEvent& e = Stored(u"Flag me", Monday + 9.0 / 24, Monday + 10.0 / 24, [](TSchedulerEvent& E) {
    E.Location = u"Hall";
    E.State = 1;
    E.ReminderOn = false;
    E.Contact = u"c";
  });
  // The row is read before the silent post, so that the comparison after it shows the flag as the
  // one difference among the listed columns.
  const TRow before = Row(e.RecId);
  auto ed = Editor(e, red);
  // In a silent mode ShowModal saves at once and returns 0, so no modal answer has to be
  // registered here.
  EXPECT_EQ(ed->ShowModal(), 0);
  EXPECT_FALSE(ed->Visible());
  const TRow after = Row(e.RecId);
  EXPECT_EQ(after.flag1, red);
  EXPECT_EQ(after.Subject, before.Subject);
  EXPECT_EQ(after.Location, before.Location);
  EXPECT_EQ(after.State, before.State);
  EXPECT_EQ(after.Options, before.Options);
  EXPECT_EQ(after.Contact, before.Contact);
  EXPECT_EQ(after.Start, before.Start);
  EXPECT_EQ(after.Finish, before.Finish);
  EXPECT_EQ(after.ResourceID, before.ResourceID);
  EXPECT_EQ(after.AlarmLeadIndex, before.AlarmLeadIndex);
  ed.reset();

  // The calendar's notes pane becomes the event's notes.
  Calendar = new TCalendarForm(nullptr);
  Calendar->SetBounds(0, 0, 900, 600);
  Calendar->Show();
  Calendar->NoteEdit->LoadContentFromText(u"From the calendar pane");
  // Flag -1 leaves the flag alone and Notes true selects the other silent mode, which reads the
  // text from the calendar's NoteEdit.
  auto notes = Editor(e, -1, true);
  EXPECT_EQ(notes->ShowModal(), 0);
  EXPECT_NE(U8(Row(e.RecId).Notes).find("From the calendar pane"), std::string::npos);
}

TEST_F(CalendarEventEditorTest, PostingRefreshesTheHomeWindowOrSaysWhyNot) {
  THomeOnlyLinkServices services;
  dm->LinkServices = &services;
  TSchedulerEvent& e = Stored(u"Posted", Monday + 0.5, Monday + 0.6);
  auto ed = Editor(e);
  ed->PostEventValues();
  EXPECT_TRUE(ed->Modified());
  // The log pins the order of the refresh: the panel is hidden, then the message is posted, then
  // the header is repainted.
  EXPECT_EQ(services.Log, (std::vector<std::string>{"hide panel", "post " + std::to_string(WM_HOME_REFRESH),
                                                     "repaint header"}));
  TFailingHomeServices failing;
  dm->LinkServices = &failing;
  auto bad = Editor(e);
  bad->PostEventValues();
  // The exception does not leave PostEventValues. It is turned into a message that ends with the
  // exception's own text, and the change mark stays off.
  EXPECT_FALSE(bad->Modified());
  ASSERT_EQ(Dialogs->Messages.size(), 1u);
  EXPECT_EQ(U8(Dialogs->Messages[0].second), "Can't post data\r\nthe home window is gone");
  EXPECT_EQ(U8(e.Subject), "Posted");
  // The two service objects are locals of this test, so the data module must let go of them before
  // they are destroyed.
  dm->LinkServices = nullptr;
}

// ---- pickers ----

TEST_F(CalendarEventEditorTest, TheMenusListTheirTablesAndMarkTheChoice) {
  const Integer red = IdOf(u"FlagMarkers", u"Red & Hot");
  TSchedulerEvent& e = Stored(u"Menus", Monday + 0.5, Monday + 0.6, [&](TSchedulerEvent& E) { E.flag1 = red; });
  auto ed = Editor(e);
  ed->cbType->DoPopup();
  // The types follow their Position and not the order of insertion, framed by the entry for
  // editing the table and by "Cancel".
  EXPECT_EQ(Captions(ed->cbType),
            (std::vector<std::string>{"Add or Edit Event Types", "-", "Travel", "Call && Meet", "-", "Cancel"}));
  EXPECT_EQ(ed->cbType->Items(0)->ImageIndex(), 138);
  ed->cbClass->DoPopup();
  EXPECT_EQ(Captions(ed->cbClass),
            (std::vector<std::string>{"Add or Edit Event Categories", "-", "Work", "-", "Cancel"}));
  ed->cbFlagMarker->DoPopup();
  EXPECT_EQ(Captions(ed->cbFlagMarker), (std::vector<std::string>{"Flag Markers", "-", "Not Flagged",
                                                                 "Red && Hot [On Home Page]", "Blue", "-", "Cancel"}));
  // The current choice is marked with tboDefault, the option that shows an item in bold.
  EXPECT_TRUE(Item(ed->cbFlagMarker, "Red && Hot [On Home Page]")->Options().Contains(tboDefault));
  Item(ed->cbFlagMarker, "Not Flagged")->Click();
  EXPECT_EQ(ed->cbFlagMarker->Tag(), 0);
  EXPECT_EQ(U8(ed->cbFlagMarker->Caption()), "Not Flagged");
  ed->cbUser->DoPopup();
  EXPECT_EQ(Captions(ed->cbUser), (std::vector<std::string>{"Ada", "Bob", "-", "Cancel"}));
  // The items stand in the order of the State values 0 to 3, so an item's index is the value it
  // sets.
  EXPECT_EQ(Captions(ed->cbShowTimeAs), (std::vector<std::string>{"Free", "Tentative", "Busy", "Out of Office"}));
  ed->cbShowTimeAs->Items(0)->Click();
  EXPECT_EQ(U8(ed->cbShowTimeAs->Caption()), "Free");
  EXPECT_EQ(ed->cbShowTimeAs->ImageIndex(), 0);
  EXPECT_TRUE(ed->Modified());
  // Type 0 reads "Choose Type" again.
  ed->cbType->DoPopup();
  Item(ed->cbType, "Travel")->Click();
  EXPECT_EQ(U8(ed->cbType->Caption()), "Travel");
}

TEST_F(CalendarEventEditorTest, TheLeadTimeComboReadsAndWritesDurations) {
  TSchedulerEvent& e = Stored(u"Lead", Monday + 0.5, Monday + 0.6);
  auto ed = Editor(e);
  TComboBox* combo = ed->cbReminderMinutesBeforeStart;
  ASSERT_EQ(combo->Items()->Count(), 30);
  EXPECT_EQ(U8(combo->Items()->Strings(0)), "0 minutes");
  EXPECT_EQ(U8(combo->Items()->Strings(7)), "2 hours");
  EXPECT_EQ(U8(combo->Items()->Strings(29)), "16 weeks");
  struct TCase {
    const char16_t* Typed;
    const char* Canonical;
    Integer Minutes;
    Integer Nearest;
  };
  // A value between two entries is shown as it is, with no entry taken.
  const TCase cases[] = {{u"2 h", "2 hours", 120, 7}, {u"90", "1.5 hours", 90, -1}, {u" 1 W", "1 week", 10080, 23},
                         {u"14", "14 minutes", 14, -1}};
  // Opening the list puts the typed text into its standard form: "90" without a unit counts as
  // minutes and becomes "1.5 hours", while " 1 W" loses its space and becomes "1 week", 7 * 1440 =
  // 10080 minutes.
  for (const TCase& c : cases) {
    combo->SetText(c.Typed);
    ed->cbReminderMinutesBeforeStartPropertiesPopup(combo);
    EXPECT_EQ(U8(combo->Text()), c.Canonical) << U8(c.Typed);
    EXPECT_EQ(combo->ItemIndex(), c.Nearest) << U8(c.Typed);
    ed->PostLeadTime();
    EXPECT_EQ(e.ReminderLeadMinutes, c.Minutes) << U8(c.Typed);
    // The reminder's moment is the start less the lead in days. For "2 h" that is 120 / 1440 of a
    // day before noon, so 10:00.
    EXPECT_NEAR(e.ReminderDate, e.StartDate - c.Minutes / 1440.0, 1e-9);
  }
  combo->SetText(u"soon");
  EXPECT_FALSE(ed->cbReminderMinutesBeforeStartPropertiesValidate());
  ASSERT_EQ(Dialogs->Messages.size(), 1u);
  EXPECT_EQ(U8(Dialogs->Messages[0].second), "You must enter a valid number.");
  ed->PostLeadTime();
  // The text "soon" cannot be read as a duration, so posting leaves the last good lead, 14
  // minutes, in place.
  EXPECT_EQ(e.ReminderLeadMinutes, 14);
  // The combo follows the reminder check.
  ed->cbReminder->SetChecked(false);
  EXPECT_FALSE(combo->Enabled());
  ed->cbReminder->SetChecked(true);
  EXPECT_TRUE(combo->Enabled());
  // A new event's check follows the setting, an existing one keeps its own.
  dm->Settings.EnableAlarmForNewEvents = false;
  // An event that was created but not yet stored counts as new. Its check follows the setting even
  // against the event's own ReminderOn, and both directions are tried.
  TSchedulerEvent& fresh = dm->SchedulerDBStorage().CreateEvent();
  fresh.ReminderOn = true;
  EXPECT_FALSE(Editor(fresh)->cbReminder->Checked());
  dm->Settings.EnableAlarmForNewEvents = true;
  fresh.ReminderOn = false;
  EXPECT_TRUE(Editor(fresh)->cbReminder->Checked());
  dm->SchedulerDBStorage().CancelEvent(fresh);
  e.ReminderOn = false;
  EXPECT_FALSE(Editor(e)->cbReminder->Checked());
}

TEST_F(CalendarEventEditorTest, TheSoundMenuOffersRecentAndFolderSounds) {
  const AnsiString program = dm->Folders().ProgramFolder;
  fs::create_directories(program + "Sounds");
  // The capitals in bell.WAV check that the extension is matched without regard to case, and
  // notes.txt that other files are ignored.
  for (const char* name : {"gong.wav", "bell.WAV", "alarm.wav", "notes.txt"})
    std::ofstream(program + "Sounds/" + name) << "RIFF";
  TSchedulerEvent& e = Stored(u"Sound", Monday + 0.5, Monday + 0.6, [&](TSchedulerEvent& E) {
    E.AlarmFileName = UTF8Decode(program + "Sounds/gong.wav");
  });
  auto ed = Editor(e);
  ed->cbSoundFile->DoPopup();
  // The event's own sound, gong, already stands among the recent ones, so it is left out of the
  // folder's list, which is sorted by name.
  EXPECT_EQ(Captions(ed->smiSoundFiles), (std::vector<std::string>{"alarm", "bell"}));
  std::vector<TTBCustomItem*> recent;
  ed->MRUSoundFilesItem->GetShownItems(recent);
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_EQ(U8(recent[0]->Caption()), "gong");
  ed->smiSoundFiles->Items(0)->Click();
  EXPECT_EQ(U8(ed->cbSoundFile->Caption()), "alarm");
  // The picked sound goes to the front of the recent list. It therefore drops out of the folder's
  // list at the next popup, which leaves only bell.
  EXPECT_EQ(U8(ed->MRUSoundFiles->Items().front()), program + "Sounds/alarm.wav");
  ed->cbSoundFile->DoPopup();
  EXPECT_EQ(Captions(ed->smiSoundFiles), (std::vector<std::string>{"bell"}));
  // From the file dialog, then none.
  Dialogs->OpenFileAnswer = UTF8Decode(program + "Sounds/bell.WAV");
  ed->SpTBXItem9Click(nullptr);
  ASSERT_EQ(Dialogs->OpenDialogs.size(), 1u);
  EXPECT_EQ(U8(Dialogs->OpenDialogs[0].Filter), "Sound files (*.wav)|*.wav");
  EXPECT_EQ(U8(Dialogs->OpenDialogs[0].InitialFolder), program + "Sounds");
  // The hint keeps the full path, while the caption shows only the file's name without its
  // extension.
  EXPECT_EQ(U8(ed->cbSoundFile->Hint()), program + "Sounds/bell.WAV");
  EXPECT_TRUE(ed->btnAlarmFile->Enabled());
  ed->SpTBXItem11Click(nullptr);
  EXPECT_EQ(U8(ed->cbSoundFile->Caption()), "Choose Sound");
  EXPECT_FALSE(ed->btnAlarmFile->Enabled());
  ed->PostEventValues();
  EXPECT_EQ(U8(e.AlarmFileName), "");
  // At most twenty recent sounds; "Clear History" empties them.
  for (Integer i = 0; i < 25; ++i) ed->MRUSoundFiles->Add(UTF8Decode(program + "s" + std::to_string(i) + ".wav"));
  // Twenty-five additions leave twenty entries, so the list is cut as it grows.
  EXPECT_EQ(ed->MRUSoundFiles->Count(), 20);
  ed->SpTBXItem8Click(nullptr);
  EXPECT_EQ(ed->MRUSoundFiles->Count(), 0);
}

TEST_F(CalendarEventEditorTest, LinkedFilesAreAddedRemovedAndMoved) {
  const AnsiString program = dm->Folders().ProgramFolder;
  TSchedulerEvent& e = Stored(u"Files", Monday + 0.5, Monday + 0.6);
  auto ed = Editor(e);
  // The commands on this tab are TBXItem31 to add, 32 to open, 33 to remove, 34 to move up and 35
  // to move down. With an empty list there is nothing to open or remove.
  EXPECT_FALSE(ed->TBXItem32->Enabled());
  EXPECT_FALSE(ed->TBXItem33->Enabled());
  for (const char* name : {"a.txt", "sub/b.txt", "c.txt"}) {
    Dialogs->OpenFileAnswer = UTF8Decode(program + name);
    ed->TBXItem31Click(nullptr);
  }
  ASSERT_EQ(ed->Files.size(), 3u);
  // A file picked under the program folder is kept relative to it, which lets the folder move with
  // its links. Paths loaded from an event are shown in full instead.
  EXPECT_EQ(U8(ed->Files[1].Path), "sub/b.txt");
  EXPECT_EQ(U8(Dialogs->OpenDialogs[0].Filter), "All Files (*.*)|*.*");
  // A new entry goes to the end and takes the focus. As the last of three it can move up but not
  // down.
  EXPECT_EQ(ed->FocusedFile(), 2);
  EXPECT_TRUE(ed->TBXItem34->Enabled());
  EXPECT_FALSE(ed->TBXItem35->Enabled());
  EXPECT_EQ(ed->vstExtra->RootNodeCount(), 3u);
  // The list's first column counts from 1, while Files and FocusedFile count from 0. The name and
  // the folder stand in columns of their own.
  EXPECT_EQ(U8(ed->vstExtra->Text(ed->vstExtra->GetFirst(), 0)), "1");
  TVirtualNode* second = ed->vstExtra->GetNext(ed->vstExtra->GetFirst());
  EXPECT_EQ(U8(ed->vstExtra->Text(second, 2)), "b.txt");
  EXPECT_EQ(U8(ed->vstExtra->Text(second, 3)), "sub/");
  ed->TBXItem34Click(nullptr);
  EXPECT_EQ(U8(ed->Files[1].Path), "c.txt");
  EXPECT_EQ(ed->FocusedFile(), 1);
  ed->TBXItem35Click(nullptr);
  EXPECT_EQ(U8(ed->Files[2].Path), "c.txt");
  // Removing asks; "No" keeps the entry.
  Dialogs->Answers = {mrSecondButton, mrFirstButton};
  // The first scripted answer is "No" and the second "Yes", so only the second click shortens the
  // list.
  ed->TBXItem33Click(nullptr);
  EXPECT_EQ(ed->Files.size(), 3u);
  ed->TBXItem33Click(nullptr);
  ASSERT_EQ(ed->Files.size(), 2u);
  EXPECT_EQ(U8(Dialogs->Questions[0].Text), "Are you sure you want to remove the selected item from the list?");
  EXPECT_EQ(Dialogs->Questions[0].Buttons, (std::vector<WideString>{u"&Yes", u"&No"}));
  // The removed entry was the last one, index 2, so the focus falls back to the new last entry,
  // index 1.
  EXPECT_EQ(ed->FocusedFile(), 1);
  EXPECT_TRUE(ed->Modified());
  ed->PostEventValues();
  EXPECT_EQ(U8(e.Attachments), "a.txt\t\r\nsub/b.txt\t\r\n");
  // A script is not started from its link.
  std::ofstream(program + "run.sh") << "#!/bin/sh\n";
  // The execute permission makes the file one that the system would run, and opening its link has
  // to be refused with a message.
  fs::permissions(program + "run.sh", fs::perms::owner_all);
  Dialogs->OpenFileAnswer = UTF8Decode(program + "run.sh");
  ed->TBXItem31Click(nullptr);
  Dialogs->Messages.clear();
  ed->TBXItem32Click(nullptr);
  ASSERT_EQ(Dialogs->Messages.size(), 1u);
  EXPECT_NE(U8(Dialogs->Messages[0].second).find("not opened"), std::string::npos);
}

TEST_F(CalendarEventEditorTest, TheFilesListFollowsAModelOfItsEntries) {
  // Adds, removes, moves and focus changes at random against a plain list;
  // after each step the entries, the focus and the commands' states agree.
  const AnsiString program = dm->Folders().ProgramFolder;
  TSchedulerEvent& e = Stored(u"Random files", Monday + 0.5, Monday + 0.6);
  auto ed = Editor(e);
  std::vector<std::string> model;
  Integer focus = -1, next = 0;
  // A fixed seed makes the sequence repeatable, so a failing step number can be run again.
  std::srand(1061);
  for (Integer step = 0; step < 300; ++step) {
    const Integer op = std::rand() % 5;
    const Integer size = static_cast<Integer>(model.size());
    // An empty list forces an addition, so the other operations have at least one entry and a
    // valid focus to work on.
    if (op == 0 || size == 0) {
      const std::string name = "f" + std::to_string(next++) + ".txt";
      Dialogs->OpenFileAnswer = UTF8Decode(program + name);
      ed->TBXItem31Click(nullptr);
      model.push_back(name);
      focus = static_cast<Integer>(model.size()) - 1;
    } else if (op == 1) {
      focus = std::rand() % size;
      ed->FocusFile(focus);
    } else if (op == 2) {
      Dialogs->Answers = {mrFirstButton};
      ed->TBXItem33Click(nullptr);
      model.erase(model.begin() + focus);
      // The focus keeps its index, so the following entry slides into it, unless the last one was
      // removed. Removing index 2 of three gives min(2, 1) = 1, and removing the only entry gives
      // min(0, -1) = -1, no focus.
      focus = std::min<Integer>(focus, static_cast<Integer>(model.size()) - 1);
    } else if (op == 3) {
      // The command is also called on the first entry, where the model stays as it is, so this
      // covers that moving past the top does nothing. The downward move below does the same at the
      // end.
      ed->TBXItem34Click(nullptr);
      if (focus > 0) {
        std::swap(model[focus], model[focus - 1]);
        --focus;
      }
    } else {
      ed->TBXItem35Click(nullptr);
      if (focus + 1 < static_cast<Integer>(model.size())) {
        std::swap(model[focus], model[focus + 1]);
        ++focus;
      }
    }
    std::vector<std::string> shown;
    for (const TLinkedFile& f : ed->Files) shown.push_back(U8(f.Path));
    // ASSERT and not EXPECT, since after the first difference all later steps would differ as
    // well.
    ASSERT_EQ(shown, model) << "step " << step;
    ASSERT_EQ(ed->FocusedFile(), focus) << "step " << step;
    ASSERT_EQ(ed->vstExtra->RootNodeCount(), model.size()) << "step " << step;
    ASSERT_EQ(ed->TBXItem33->Enabled(), focus >= 0) << "step " << step;
    ASSERT_EQ(ed->TBXItem34->Enabled(), focus > 0) << "step " << step;
    ASSERT_EQ(ed->TBXItem35->Enabled(), focus >= 0 && focus + 1 < static_cast<Integer>(model.size()))
        << "step " << step;
  }
  ed->PostEventValues();
  std::string text;
  for (const std::string& name : model) text += name + "\t\r\n";
  EXPECT_EQ(U8(e.Attachments), text);
}

TEST(CalendarEventEditorLists, LinkedFileTextsRoundTrip) {
  const AnsiString program = "/opt/vx/";
  struct TCase {
    const char16_t* Text;
    std::vector<TLinkedFile> Files;
  };
  // Reading trims spaces around path and description but keeps those inside a name. It accepts a
  // bare line feed and a last line without a break, and it resolves "..": from /opt/vx/,
  // "../up.txt" becomes /opt/up.txt.
  const TCase cases[] = {
      {u"", {}},
      {u"a.txt\tfirst\r\n", {{u"/opt/vx/a.txt", u"first"}}},
      {u"  /tmp/x y.doc \t  spaced  \r\nplain line\r\n",
       {{u"/tmp/x y.doc", u"spaced"}, {u"", u"plain line"}}},
      {u"../up.txt\t\nlast\tno end", {{u"/opt/up.txt", u""}, {u"/opt/vx/last", u"no end"}}},
  };
  for (const TCase& c : cases) EXPECT_EQ(ParseLinkedFiles(c.Text, program), c.Files) << U8(c.Text);
  const std::vector<TLinkedFile> files = {{u"/opt/vx/a.txt", u"one"}, {u"", u"two"}};
  EXPECT_EQ(U8(LinkedFilesText(files)), "/opt/vx/a.txt\tone\r\n\ttwo\r\n");
  // A path under the program folder becomes relative, one outside it climbs with "..", and one
  // that is already relative comes back unchanged.
  EXPECT_EQ(RelativeProgramPath("/opt/vx/docs/a.txt", program), "docs/a.txt");
  EXPECT_EQ(RelativeProgramPath("/opt/other/a.txt", program), "../other/a.txt");
  EXPECT_EQ(RelativeProgramPath("docs/a.txt", program), "docs/a.txt");
  EXPECT_EQ(ExpandProgramPath("docs/./a.txt", program), "/opt/vx/docs/a.txt");
  EXPECT_EQ(U8(SoundCaption(u"/x/Sounds/door bell.wav")), "door bell");
}

// ---- settings and pictures ----

TEST_F(CalendarEventEditorTest, TheWindowKeepsItsPlaceAndRecentSounds) {
  const AnsiString program = dm->Folders().ProgramFolder;
  fs::create_directories(program + "Sounds");
  for (const char* name : {"one.wav", "two.wav"}) std::ofstream(program + "Sounds/" + name) << "RIFF";
  TSchedulerEvent& e = Stored(u"Settings", Monday + 0.5, Monday + 0.6);
  auto ed = Editor(e);
  ed->SetBounds(40, 30, 640, 520);
  ed->MRUSoundFiles->Add(UTF8Decode(program + "Sounds/one.wav"));
  ed->MRUSoundFiles->Add(UTF8Decode(program + "Sounds/two.wav"));
  // This file is never created. It is saved with the others as the newest, but has to be missing
  // from the list the next editor loads.
  ed->MRUSoundFiles->Add(UTF8Decode(program + "Sounds/gone.wav"));
  EXPECT_EQ(Run(*ed, [](TCalendarEventEditor& E) { E.SetModalResult(mrCancel); }), mrCancel);
  ed.reset();
  {
    TplixRegistry s(dm->Folders().SettingsFileName());
    // Passing false means that the key is not created when absent, so success proves that the
    // closed editor wrote it.
    ASSERT_TRUE(s.OpenKey("CalEventEditor", false));
    EXPECT_EQ(s.ReadInteger("Height"), 520);
    EXPECT_EQ(s.ReadInteger("mruAlarms.Count"), 3);
    // The newest sound has number 0, and paths under the program folder are stored relative to it.
    EXPECT_EQ(s.ReadString("mruAlarm0"), "Sounds/gone.wav");
    EXPECT_EQ(s.ReadString("mruAlarm1"), "Sounds/two.wav");
    EXPECT_FALSE(s.ValueExists("Width"));
    s.CloseKey();
    EXPECT_TRUE(s.OpenKey("CalEventEditor\\Toolbar_tbSound", false));
    s.CloseKey();
    EXPECT_TRUE(s.OpenKey("CalEventEditorNoteEdit", false));
  }
  auto again = Editor(e);
  EXPECT_EQ(again->Height(), 520);
  // A file that is gone is not offered again; the order stays.
  std::vector<std::string> recent;
  for (const WideString& f : again->MRUSoundFiles->Items()) recent.push_back(U8(f));
  EXPECT_EQ(recent, (std::vector<std::string>{program + "Sounds/two.wav", program + "Sounds/one.wav"}));
}

TEST_F(CalendarEventEditorTest, HelpOpensTheEventsTopic) {
  // No reader listens or lies beside the program: the topic is handed over
  // through the reader's store.
  dm->HelpParamsFile = *Folder / "help.ini";
  // Neither the socket nor the reader's folder exists, so the help call cannot reach a reader
  // directly and has to leave its request in the parameter file read below.
  dm->HelpSocketPath = *Folder / "no-help-socket";
  dm->HelpReaderFolder = *Folder / "no-reader";
  TSchedulerEvent& e = Stored(u"Help", Monday + 0.5, Monday + 0.6);
  auto ed = Editor(e);
  VclTest::Click(ed->ButtonHelp, 5, 5);
  TplixRegistry store(dm->HelpParamsFile);
  ASSERT_TRUE(store.OpenKey("Software\\Harlaxon\\Folioscope\\", false));
  EXPECT_EQ(store.ReadString("LastParams"), "-goto \"Managing Events\"");
}

TEST_F(CalendarEventEditorTest, BothTabsArePictured) {
  TSchedulerEvent& e = Stored(u"Quarterly review", Monday + 9.0 / 24, Monday + 10.5 / 24, [](TSchedulerEvent& E) {
    E.Location = u"Room 4";
    E.ReminderOn = true;
    E.SetReminderLead(15);
    E.Attachments = u"/tmp/agenda.pdf\tAgenda\r\n/tmp/figures.ods\tFigures\r\n";
  });
  auto ed = Editor(e);
  ed->SetBounds(0, 0, 660, 600);
  ed->Show();
  // Posted messages are run before anything is measured or pictured, so that pending layout and
  // painting are finished.
  VclTest::RunPostedMessages();
  EXPECT_TRUE(ed->pnlTime->Visible());
  EXPECT_TRUE(ed->pnlReminder->Visible());
  EXPECT_FALSE(ed->btnDelete->Visible());
  // The scheduler shares no events between users: no resources panel.
  EXPECT_FALSE(ed->pnlResource->Visible());
  EXPECT_TRUE(ed->pnlInformation->Visible());
  EXPECT_FALSE(ed->lbInformation->Visible());
  // No caption of either page is cut off.
  EXPECT_EQ(caption_fit::Clipped(ed.get()), std::vector<std::string>());
  // Comparing with an empty list, rather than checking for emptiness, makes a failure print the
  // captions concerned.
  EXPECT_EQ(caption_fit::Overlaps(ed.get()), std::vector<std::string>());
  const std::string details = EditorShot("event-editor.png");
  ASSERT_TRUE(VclTest::GrabPng(ed.get(), details));
  // The size is a coarse guard against a blank picture, which would compress to very little; it
  // does not judge the contents.
  EXPECT_GT(fs::file_size(details), 3000u);
  ed->RecordTabs->SetTabIndex(1);
  // The handler is called by hand after the index is set from code, so that the second page is
  // brought up.
  ed->RecordTabsChange(1);
  VclTest::RunPostedMessages();
  EXPECT_TRUE(ed->PanelTab2->Visible());
  EXPECT_EQ(caption_fit::Clipped(ed.get()), std::vector<std::string>());
  EXPECT_EQ(caption_fit::Overlaps(ed.get()), std::vector<std::string>());
  const std::string files = EditorShot("event-editor-files.png");
  ASSERT_TRUE(VclTest::GrabPng(ed.get(), files));
  EXPECT_GT(fs::file_size(files), 2000u);
  ed->Hide();
}

// ---- end to end ----

TEST_F(CalendarEventEditorTest, AnEventMadeInTheCalendarIsThereAfterAReopen) {
  Calendar = new TCalendarForm(nullptr);
  Calendar->SetBounds(0, 0, 1100, 640);
  // Registers the window as the data module's calendar section. The entry has to be cleared
  // whenever the window is deleted, here before the reopen and otherwise in TearDown.
  dm->SectionForms[1] = Calendar;
  Calendar->Show();
  VclTest::RunPostedMessages();
  // The built-in administrator has no calendar of its own: the new event
  // goes to the chosen user's.
  dm->SignInState().UserResourceKey = u"ada";
  TcxScheduler& s = *Calendar->cxScheduler1;
  s.GoToDate(Monday, vmDay);
  Calendar->Show1DayCalendar->Execute();
  // Scrolls the day so that the 10:00 cell is in view. The height check on its rectangle below
  // fails if it is not.
  s.ViewDay().TopRow = 18;
  VclTest::RunPostedMessages();
  TSchedulerDBStorage& store = dm->SchedulerDBStorage();
  Integer ada = -1;
  // The day view has a column for each resource, so Ada's index in the store is needed to find her
  // cell. It stays -1 if she is not there.
  for (Integer i = 0; i < store.ResourceCount(); ++i)
    if (store.Resources(i).ResourceID == u"ada") ada = i;
  ASSERT_GE(ada, 0);
  const TRect ten = s.CellRect(Monday + 10.0 / 24, ada);
  ASSERT_GT(ten.Height(), 0);
  bool opened = false;
  // Registered before the double click, because the click opens the editor modally and returns
  // only after it has closed.
  VclTest::AnswerModal([&](TCustomForm* Form) {
    auto* ed = dynamic_cast<TCalendarEventEditor*>(Form);
    ASSERT_NE(ed, nullptr);
    opened = true;
    VclTest::TypeText(ed->teSubject, u"Dentist");
    // Clicking a check that is already on would switch it off, so it is clicked only when needed.
    if (!ed->cbReminder->Checked()) VclTest::Click(ed->cbReminder, 4, 4);
    // The combo already holds a lead time, so it is emptied first and the typed text stands alone.
    ed->cbReminderMinutesBeforeStart->SetText(WideString());
    VclTest::TypeText(ed->cbReminderMinutesBeforeStart, u"15 minutes");
    VclTest::Click(ed->btnOk, 5, 5);
  });
  VclTest::DoubleClick(&s, ten.Left + ten.Width() / 2, ten.Top + ten.Height() / 2);
  ASSERT_TRUE(opened);
  ASSERT_EQ(RowCount(), 1);
  // The window shows the store's events, so it goes before the database is closed and the store
  // cleared. After the reopen the event can only come from the file.
  delete Calendar;
  Calendar = nullptr;
  dm->SectionForms[1] = nullptr;
  dm->CloseDatabase();
  dm->SchedulerDBStorage().Clear();
  Open();
  TPlixDBQuery q(&dm->VxOrg());
  q.SetDatabaseName(dm->VxOrg().DatabaseName());
  q.GetSQL().SetText(u"SELECT * FROM DayViewEvents;");
  q.Open();
  ASSERT_FALSE(q.GetEof());
  EXPECT_EQ(U8(q.GetWideString("Subject")), "Dentist");
  EXPECT_EQ(q.GetInteger("AlarmLeadIndex"), 15);
  EXPECT_EQ(q.GetInteger("Options") & EventOptionReminderOn, EventOptionReminderOn);
  EXPECT_NEAR(q.GetDateTime("StartDate"), Monday + 10.0 / 24, 1.0 / 86400);
  // A new window over the reopened database checks the last step, from the stored row back to an
  // event on screen.
  Calendar = new TCalendarForm(nullptr);
  Calendar->SetBounds(0, 0, 1100, 640);
  Calendar->Show();
  Calendar->cxScheduler1->GoToDate(Monday, vmDay);
  std::vector<std::string> shown;
  for (TSchedulerEvent* ev : Calendar->cxScheduler1->VisibleEvents()) shown.push_back(U8(ev->Subject));
  EXPECT_EQ(shown, std::vector<std::string>{"Dentist"});
}

}  // namespace event_editor_test

// The built program: "Add New Event" opens the editor over the calendar tab.
TEST(CalendarEventEditorProgram, TheAddEventCommandOpensTheEditor) {
  TTestFolder folder("eventeditorprogram");
  const TProgramRun run = RunProgramOnCommand(folder, "actAddNewAppointment", "");
  // An empty folder means that the program was not run at all; the message names the variable that
  // has to point to it.
  ASSERT_FALSE(run.Folder.empty()) << "VX_PROGRAM names the built program";
  ASSERT_EQ(run.Status, 0) << run.Output;
  const fs::path picture = folder / "bar.png";
  ASSERT_TRUE(fs::exists(picture)) << run.Output;
  EXPECT_GT(fs::file_size(picture), 3000u) << run.Output;
  const std::string kept = event_editor_test::EditorShot("event-editor-program.png");
  // The picture is copied to the screenshots' folder under its own name. Overwriting is allowed,
  // since copy_file would otherwise fail on the file of an earlier run.
  fs::copy_file(picture, kept, fs::copy_options::overwrite_existing);
}
