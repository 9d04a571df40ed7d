// Resource users signing in through Tdm::SignIn, the sign-in and sign-out
// commands, and the calendar load a sign-in with the calendar right runs, on
// databases of the schema in sign-in mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CalendarTestSupport.h"
#include "DataModuleTestSupport.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "platform/vcl/ActnList.h"

namespace {

// Adds resource users to a copy of a template database in sign-in mode, signs in through the data
// module and compares the sign-in state, the commands and the calendar store. Rows are written
// with an encrypted password and optional byte records for rights and folders, which SignIn turns
// into the state's rights and folder list. For a resource user SignIn leaves SignedIn false, so
// the sign-out fixture sets it itself. That fixture also writes its hooks' calls into the log of
// the link services, so one list shows the order across both.
struct TResourceRow {
  WideString UserName;
  WideString Password;
  Integer Status = 3;
  WideString ResourceID;
  WideString Caption;
  WideString Email;
  Integer MailGroup = 0;
  Integer ImageIndex = 0;
  AnsiString Rights;
  AnsiString Folders;
  WideString TimeBlockLinks;
};

// Rights 1 (calendar) and 3 (tasks) and 40 granted in a record of that size.
AnsiString RightsRecord(size_t Size, std::initializer_list<Integer> Granted) {
  // The flag of a right sits at byte right + 3: right 1 is byte 4, and right 304 is byte 307, the
  // last of a 308-byte record. Bytes 0 to 3 stay zero, and a right that does not fit the size is
  // left out.
  AnsiString bytes(Size, '\0');
  for (Integer right : Granted)
    if (static_cast<size_t>(right) + 3 < Size) bytes[static_cast<size_t>(right) + 3] = 1;
  return bytes;
}

class SignInTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Dm().OpenDatabaseFile(under.CopyOfTemplate("signin.vxm")));
    // Sign-in mode with a stored administrator login of its own.
    Dm().WriteProtectedValue(u"dbmode", u"signin");
    Dm().WriteProtectedValue(u"dbau", u"boss");
    // The password is encrypted before it is stored as a protected value; the mode and the user
    // name are passed as they are.
    Dm().WriteProtectedValue(u"dbap", AnsiToWide(Dm().EncryptProtectedValue(u"secret")));
    // Done after the values are written, so each test begins with nobody signed in.
    Dm().ResetSignIn();
    Dm().LinkServices = &Links;
  }
  // Links is declared after the module and destroyed before it, so the module must let go of the
  // pointer here.
  void TearDown() override { Dm().LinkServices = nullptr; }

  Tdm& Dm() { return under.Dm; }
  // Leaves the table on the new row, which the administrator test uses to edit it again. Returns
  // the id of that row.
  Integer AddResource(const TResourceRow& Row) {
    TPlixDBTable& resources = Dm().Table("Resources");
    resources.Append();
    resources.SetWideString("UserName", Row.UserName);
    resources.SetWideString("Password", AnsiToWide(Dm().EncryptProtectedValue(Row.Password)));
    resources.SetInteger("Status", Row.Status);
    resources.SetWideString("ResourceID", Row.ResourceID);
    resources.SetWideString("Caption", Row.Caption);
    resources.SetWideString("Email", Row.Email);
    resources.SetInteger("eMailGroupNumber", Row.MailGroup);
    resources.SetInteger("ImageIndex", Row.ImageIndex);
    resources.SetWideMemo("TimeBlockLinks", Row.TimeBlockLinks);
    // An empty record is not written at all, so the field stays unset instead of holding zero
    // bytes.
    if (!Row.Rights.empty()) WriteBlobBytes(resources, "ItemSettings", Row.Rights);
    if (!Row.Folders.empty()) WriteBlobBytes(resources, "FolderSettings", Row.Folders);
    resources.Post();
    // The id comes from the auto-increment, so it is read after Post.
    return static_cast<Integer>(resources.GetLastAutoInc("id"));
  }

  TDataModuleUnderTest under;
  THomeOnlyLinkServices Links;
};

TEST_F(SignInTest, ResourceUsersSignInByNameAndProtectedPassword) {
  const AnsiString rights = RightsRecord(308, {1, 3, 40});
  AddResource({u"ann", u"pw1", 3, u"ANN", u"Ann", u"ann@example.org", 4, 7, rights, {}, {}});
  AddResource({u"O'Brien", u"it's", 2, u"OB", u"Mr O'Brien", {}, 0, 2, rights, {}, {}});
  AddResource({u"zero", u"pw", 0, u"Z", u"Nobody", {}, 0, 0, rights, {}, {}});
  AddResource({u"pat", u"pw", 1, u"PAT", u"Pat", {}, 0, 0, {}, {}, {}});
  struct TCase {
    const char16_t* User;
    const char16_t* Password;
    bool SignsIn;
    const char16_t* Caption;
  };
  // Name and password must both match in case. The quote in "O'Brien" and the OR condition in the
  // last case have to be taken as part of the name: the first finds its row, the second finds
  // none.
  const TCase cases[] = {
      {u"ann", u"pw1", true, u"Ann"},
      {u"ann", u"PW1", false, u""},
      {u"Ann", u"pw1", false, u""},
      {u"O'Brien", u"it's", true, u"Mr O'Brien"},
      {u"zero", u"pw", false, u""},  // status 0 may not sign in
      {u"pat", u"pw", true, u"Pat"},
      {u"boss", u"secret", true, u"Administrator"},  // the stored administrator login, no row
      {u"ann' OR '1'='1", u"x", false, u""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(UTF8Encode(WideString(c.User) + u"/" + c.Password));
    // Clears the caption of the previous case, since a refused sign-in is expected to show an
    // empty one.
    Dm().ResetSignIn();
    EXPECT_EQ(Dm().SignIn(c.User, c.Password), c.SignsIn);
    EXPECT_EQ(Dm().SignInState().UserCaption, c.Caption);
  }
}

TEST_F(SignInTest, TheSignedInRowGivesTheIdentityAndItsRecords) {
  // A value set beforehand shows whether the sign-in replaces it.
  Dm().DatabaseState.CurrentResourceID = u"KEPT";
  const Integer id = AddResource({u"ann", u"pw1", 3, u"ANN", u"Ann", u"ann@example.org", 4, 7,
                                  RightsRecord(308, {1, 3, 40}), Int32Bytes({12, 0, -1, 7}), u"|BOB|CAROL|"});
  ASSERT_TRUE(Dm().SignIn(u"ann", u"pw1"));
  const TSignInState& s = Dm().SignInState();
  EXPECT_FALSE(s.SignedIn) << "the caller marks a resource user signed in";
  EXPECT_FALSE(s.IsAdministrator);
  EXPECT_FALSE(s.IsManager);
  EXPECT_EQ(s.UserStatus, 3);
  EXPECT_EQ(Dm().UserResourceId, id);
  EXPECT_EQ(s.UserCaption, u"Ann");
  EXPECT_EQ(s.UserEmail, u"ann@example.org");
  EXPECT_EQ(s.UserResourceKey, u"ANN");
  EXPECT_EQ(s.UserMailIndex, 4);
  EXPECT_EQ(s.UserImageIndex, 7);
  EXPECT_EQ(s.UserTimeBlockLinks, u"|BOB|CAROL|");
  // The record made above has zeros in its first four bytes, so this 1 is not copied from them.
  EXPECT_EQ(s.UserRights[0], 1) << "the header";
  // Goes through all 304 flags, so a shift by one byte would show: only bytes 4, 6 and 43 of the
  // record are set.
  for (Integer right = 1; right <= 304; ++right)
    EXPECT_EQ(s.HasRight(right), right == 1 || right == 3 || right == 40) << right;
  // From 12, 0, -1, 7 the entries 0 and -1 are skipped, and a closing -1 is added after the rest.
  EXPECT_EQ(s.GrantedFolders, (std::vector<Integer>{12, 7, -1}));
  EXPECT_EQ(Dm().UserFolderIndex(12), 0);
  EXPECT_EQ(Dm().UserFolderIndex(7), 1);
  // The closing -1 sits at index 2 of the list, but it is no folder, so looking it up gives "not
  // found" like 0 does.
  EXPECT_EQ(Dm().UserFolderIndex(-1), -1);
  EXPECT_EQ(Dm().UserFolderIndex(0), -1);
  EXPECT_EQ(Dm().DatabaseState.CurrentResourceID, u"ANN") << "a user's calendar is his own";
  TPlixDBTable& resources = Dm().Table("Resources");
  ASSERT_TRUE(resources.Locate("id", Variant(id), {}));
  // Day 1.0 is the end of 1899, so anything above it shows that the sign-in wrote a real visit
  // time.
  EXPECT_GT(resources.GetDateTime("LastVisit"), 1.0);
}

TEST_F(SignInTest, RecordsOfTheWrongSizeAndManagersAndTheLastRowWins) {
  // Two rows of the same login: the last one read wins.
  AddResource({u"sam", u"pw", 2, u"S1", u"First", {}, 0, 0, RightsRecord(308, {1}), Int32Bytes({5}), {}});
  // The length is given because the bytes contain zeros, which would end a plain literal early.
  AddResource({u"sam", u"pw", 2, u"S2", u"Second", {}, 0, 0, RightsRecord(307, {1, 3}), AnsiString("\x05\x00\x00", 3),
               {}});
  Dm().DatabaseState.CurrentResourceID = u"KEPT";
  ASSERT_TRUE(Dm().SignIn(u"sam", u"pw"));
  const TSignInState& s = Dm().SignInState();
  // The first row had right 1 and folder 5. Neither may remain once the second row has been read,
  // as the checks below show.
  EXPECT_EQ(s.UserCaption, u"Second");
  EXPECT_TRUE(s.IsManager);
  EXPECT_EQ(s.UserStatus, 2);
  for (Integer right = 1; right <= 304; ++right) EXPECT_FALSE(s.HasRight(right)) << "a 307-byte record grants nothing";
  EXPECT_EQ(s.GrantedFolders, (std::vector<Integer>{-1})) << "three bytes grant no folder";
  EXPECT_EQ(Dm().UserFolderIndex(5), -1);
  EXPECT_EQ(Dm().DatabaseState.CurrentResourceID, u"KEPT") << "a manager keeps the calendar's resource";
}

TEST_F(SignInTest, AnAdministratorRowGetsEveryRightAndTheCalendarLoads) {
  std::vector<std::string> loads;
  // The hook notes its call, so the test can check that the load asks for the reminders once.
  Dm().Hooks.LoadTaskReminders = [&] { loads.push_back("task reminders"); };
  TPlixDBTable& events = Dm().Table("DayViewEvents");
  events.Append();
  events.SetWideString("Subject", u"stored");
  events.SetDateTime("StartDate", EncodeDate(2026, 3, 2));
  events.Post();
  TPlixDBTable& tasks = Dm().Table("TaskEvents");
  tasks.Append();
  tasks.SetWideString("Subject", u"task");
  tasks.SetDateTime("StartDate", EncodeDate(2026, 3, 3));
  tasks.SetBoolean("Done", false);
  tasks.Post();
  // Status 1 makes the user an administrator, with neither a rights nor a folder record in the
  // row.
  AddResource({u"pat", u"pw", 1, u"PAT", u"Pat", {}, 0, 0, {}, {}, {}});
  // AddResource left the cursor on the new row, so Edit changes that one. It does not set Visible
  // itself, which is why it is done here before the calendar load.
  Dm().Table("Resources").Edit();
  Dm().Table("Resources").SetBoolean("Visible", true);
  Dm().Table("Resources").Post();

  ASSERT_TRUE(Dm().SignIn(u"pat", u"pw"));
  const TSignInState& s = Dm().SignInState();
  EXPECT_TRUE(s.IsAdministrator);
  // The rights come from the status: 1 to 301 are on except the one for building the search index,
  // and 302 to 304 stay off.
  for (Integer right = 1; right <= 304; ++right)
    EXPECT_EQ(s.HasRight(right), right <= 301 && right != RightBuildSearchIndex) << right;
  // The whole load: resources, events, the task overlay asked for.
  TSchedulerDBStorage& store = Dm().SchedulerDBStorage();
  ASSERT_EQ(store.ResourceCount(), 1);
  EXPECT_EQ(store.Resources(0).ResourceID, u"PAT");
  std::vector<Integer> kinds;
  for (Integer i = 0; i < store.EventCount(); ++i) kinds.push_back(store.Events(i).RecType);
  // The calendar event comes first and the task after it, one entry for each row stored above.
  EXPECT_EQ(kinds, (std::vector<Integer>{CalendarEventKind, TaskEventKind}));
  EXPECT_EQ(loads, (std::vector<std::string>{"task reminders"}));
  EXPECT_FALSE(Dm().CalendarLoading);
}

TEST_F(SignInTest, WithoutTheCalendarRightNothingLoads) {
  // Right 3 without right 1: the sign-in succeeds, but the stored event must not reach the
  // calendar store.
  AddResource({u"ann", u"pw1", 3, u"ANN", u"Ann", {}, 0, 0, RightsRecord(308, {3}), {}, {}});
  TPlixDBTable& events = Dm().Table("DayViewEvents");
  events.Append();
  events.SetWideString("Subject", u"stored");
  events.Post();
  ASSERT_TRUE(Dm().SignIn(u"ann", u"pw1"));
  EXPECT_EQ(Dm().SchedulerDBStorage().EventCount(), 0);
}

TEST_F(SignInTest, SignInCommandShowsThePanelWhileNobodyIsSignedIn) {
  Dm().actSignIn->Update();
  EXPECT_TRUE(Dm().actSignIn->Enabled());
  EXPECT_TRUE(Dm().actSignIn->Visible());
  EXPECT_EQ(UTF8Encode(Dm().actSignIn->Caption()), "Sign In");
  Dm().actSignIn->Execute();
  Dm().HideHomeAccessPanel();
  EXPECT_EQ(Links.Log, (std::vector<std::string>{"show panel", "hide panel"}));

  // Once somebody is signed in the command stays visible but is disabled.
  under.SignInAsAdministrator();
  Dm().actSignIn->Update();
  EXPECT_FALSE(Dm().actSignIn->Enabled());
  EXPECT_TRUE(Dm().actSignIn->Visible());
  // The log is emptied as well, so the two entries from above cannot hide a call made without a
  // home window.
  Links.HasHome = false;
  Links.Log.clear();
  Dm().actSignIn->Execute();
  Dm().HideHomeAccessPanel();
  EXPECT_TRUE(Links.Log.empty()) << "without a home window nothing is shown";

  // The command also needs an open database, not just a missing user.
  Dm().CloseDatabase();
  Dm().actSignIn->Update();
  EXPECT_FALSE(Dm().actSignIn->Enabled());
}

class SignOutTest : public SignInTest {
protected:
  // The base setup comes first, because the row needs the open database. Ann is signed in before
  // the hooks are set, so her sign-in leaves none of their entries in the log.
  void SetUp() override {
    SignInTest::SetUp();
    AddResource({u"ann", u"pw1", 3, u"ANN", u"Ann Smith", {}, 0, 0, RightsRecord(308, {1, 3}), Int32Bytes({4}), {}});
    SignInAnn();
    Dm().Hooks.SaveDatabaseStates = [this](const WideString&) { Links.Log.push_back("save states"); };
    // The result decides whether the sign-out goes on: false stands for a window that refuses to
    // close. Refuse is read at the time of the call, so a test can change it between runs.
    Dm().Hooks.CloseSectionForms = [this](bool All) {
      Links.Log.push_back(All ? "close all" : "close sections");
      return !Refuse;
    };
    Dm().Hooks.RepaintMiniBar = [this] { Links.Log.push_back("repaint minibar"); };
  }
  // Can be called again after a sign-out to restore the starting point. Section 3 is set so that a
  // return to 0 can be seen.
  void SignInAnn() {
    Dm().ResetSignIn();
    ASSERT_TRUE(Dm().SignIn(u"ann", u"pw1"));
    Dm().SignInState().SignedIn = true;
    Dm().CurrentSection = 3;
  }
  bool Refuse = false;
};

TEST_F(SignOutTest, TheCommandNamesTheUserAndIsOffForTheAdministrator) {
  Dm().actSignOut->Update();
  EXPECT_TRUE(Dm().actSignOut->Enabled());
  EXPECT_TRUE(Dm().actSignOut->Visible());
  EXPECT_EQ(UTF8Encode(Dm().actSignOut->Caption()), "Sign Out");
  EXPECT_EQ(UTF8Encode(Dm().actSignOut->Hint()),
            "Sign out Ann Smith\r\n\r\nSigns out but doesn't close the current database");
  under.SignInAsAdministrator();
  Dm().actSignOut->Update();
  EXPECT_FALSE(Dm().actSignOut->Enabled());
  EXPECT_FALSE(Dm().actSignOut->Visible());
  EXPECT_EQ(Dm().actSignOut->Hint(), u"");
  // With the question switched off, nothing but the disabled state can keep the administrator
  // signed in here.
  Dm().Settings.ConfirmSignOut = false;
  Dm().actSignOut->Execute();
  EXPECT_TRUE(Dm().SignInState().SignedIn) << "a disabled command does nothing";
  EXPECT_TRUE(Links.Log.empty());
}

TEST_F(SignOutTest, AnsweredQuestionsAndRefusingWindows) {
  struct TCase {
    const char* Name;
    bool Confirm;
    std::vector<Integer> Answers;
    bool TickDontShow;
    bool Refuse;
    bool SignedOut;
    bool ConfirmAfter;
    size_t Questions;
  };
  // Ticking "don't show again" on a confirmed question turns the setting off for later. In the
  // last case no question is asked, and it is the closing hook that stops the sign-out.
  const TCase cases[] = {
      {"cancelled", true, {mrSecondButton}, false, false, false, true, 1},
      {"confirmed", true, {mrFirstButton}, false, false, true, true, 1},
      {"confirmed, never again", true, {mrFirstButton}, true, false, true, false, 1},
      {"not asked", false, {}, false, false, true, false, 0},
      {"a window refuses", false, {}, false, true, false, false, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The cases share one module, so each starts by signing Ann in again and emptying the log and
    // the questions.
    SignInAnn();
    Links.Log.clear();
    under.Dialogs.Questions.clear();
    under.Dialogs.Answers.assign(c.Answers.begin(), c.Answers.end());
    under.Dialogs.TickDontShowAgain = c.TickDontShow;
    Dm().Settings.ConfirmSignOut = c.Confirm;
    Refuse = c.Refuse;
    Dm().actSignOut->Execute();
    // Must stop the test on a mismatch, because the first question is read right after.
    ASSERT_EQ(under.Dialogs.Questions.size(), c.Questions);
    if (c.Questions > 0) {
      EXPECT_EQ(under.Dialogs.Questions[0].Text, u"Are you sure you want to sign out?");
      EXPECT_EQ(under.Dialogs.Questions[0].Buttons, (std::vector<WideString>{u"&Sign Out", u"&Cancel"}));
    }
    EXPECT_EQ(Dm().Settings.ConfirmSignOut, c.ConfirmAfter);
    const TSignInState& s = Dm().SignInState();
    EXPECT_EQ(s.SignedIn, !c.SignedOut);
    if (c.SignedOut) {
      // The states are saved before the sections close, and the panel is shown last. "close
      // sections" rather than "close all" means the hook got false.
      EXPECT_EQ(Links.Log, (std::vector<std::string>{"save states", "close sections", "repaint header",
                                                      "repaint minibar", "show panel"}));
      EXPECT_EQ(Dm().CurrentSection, 0);
      // Rights, identity and folders are gone: a rule testing a right alone
      // is off now.
      EXPECT_FALSE(s.HasRight(1));
      EXPECT_FALSE(s.HasRight(3));
      EXPECT_TRUE(s.GrantedFolders.empty());
      EXPECT_TRUE(s.UserResourceKey.empty());
      EXPECT_TRUE(s.UserCaption.empty());
      EXPECT_EQ(Dm().UserResourceId, 0);
    } else {
      // After a cancelled question or a refusing window the user keeps rights, identity and
      // section as if nothing had been chosen.
      EXPECT_TRUE(s.HasRight(1));
      EXPECT_EQ(s.UserResourceKey, u"ANN");
      EXPECT_EQ(Dm().CurrentSection, 3);
    }
  }
}

}  // namespace
