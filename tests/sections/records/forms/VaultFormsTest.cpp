// The vault's lock, its password and the entry editor on a database made
// from the template: the lock's transitions, unlocking, setting and changing
// the password, stars and copied secrets, the editor's pages and questions,
// the password file import, pictures, a run across a close and a reopen of
// the database, and the built program opening the editor.
#include "tests/sections/records/forms/RecordFormsFixture.h"

#include "controls/uluDynaMess.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TestSupport.h"
#include "platform/win/Files.h"
#include "sections/records/VaultPassword.h"
#include "sections/records/uVaultItemForm.h"
#include "shell/FolderPropertiesForm.h"
#include "shell/ItemEditorWindows.h"
#include "shell/PasswdChangeForm.h"
#include "shell/ShellCommandWindows.h"
#include "tests/sections/records/KeystrelWriter.h"
#include "tests/support/CaptionFit.h"

namespace {

// The same fixed text stands for a two-letter password and a three-letter user name alike, so the
// stars do not give away how long the hidden value is.
constexpr char16_t Stars[] = u"***************";
constexpr Word EnterKey = 13;

// Takes the place of the folder dialog. An Answer of -1 plays the user cancelling: Execute then
// returns false, with -1 written into the choice. Another value is handed over as the chosen
// folder. Asked counts the calls, so a test can also tell that no folder was asked for.
class TVaultFolderChooser : public TFolderChooser {
public:
  Integer Answer = -1;
  Integer Asked = 0;
  bool Execute(TFolderChoice& Choice) override {
    ++Asked;
    Choice.FolderId = Answer;
    return Answer != -1;
  }
};

// Holds one vault window at a time in the base fixture's Form, next to the scripted answers and
// the clock the window works with. Answers have to be queued before the action that opens the
// dialog, because the action does not return until the dialog has closed.
class VaultFormsTest : public RecordFormsTest {
protected:
  void SetUp() override {
    // Set before the base set-up, so hashes made during the test use 1000 rounds. The cost of
    // PBKDF2 grows in step with its rounds, and these tests hash and check passwords many times.
    VaultPasswordIterations = 1000;
    RecordFormsTest::SetUp();
    dm->Dialogs = &Dialogs;
    dm->FolderChooser = &Chooser;
    dm->CommandWindows = &Windows;
    dm->Settings.CurrentPasswordListViewMode = 1;
    // The clock starts above 0 because a VaultLeaveTime of 0 is how the lock test recognises that
    // no leaving time was kept. Time passes for the timed lock when a test adds to Seconds, so no
    // test has to wait.
    Seconds = 1000;
    dm->MonotonicSeconds = [this] { return Seconds; };
    // The vault's root and General folder, as its window's first opening
    // makes them.
    NewForm<TPasswordsForm>().SetUpNavigatorRoot();
    // This window was needed just for its folders. It goes before the test makes its own, which
    // then starts with the settings and the password the test has prepared.
    delete Form;
    Form = nullptr;
    General = FolderOf(1201, u"General");
    ASSERT_GT(General, 0);
  }
  void TearDown() override {
    // An open editor that is not a vault editor casts to null, and deleting null does nothing. The
    // vault editors go first, while the data module they were opened on still exists.
    for (TItemEditorWindow* editor : OpenItemEditorWindows()) delete dynamic_cast<TVaultItemForm*>(editor);
    // dm can be null when the set-up stopped early. The three pointers lead to members of this
    // fixture, so the data module lets go of them before the base class takes the rest down.
    if (dm != nullptr) {
      dm->Dialogs = nullptr;
      dm->FolderChooser = nullptr;
      dm->CommandWindows = nullptr;
    }
    RecordFormsTest::TearDown();
  }
  // The cast is unchecked: call this after NewForm, ShowVault or OpenVault has put a vault window
  // into Form, and not after CloseForm.
  TPasswordsForm& Vault() { return *static_cast<TPasswordsForm*>(Form); }
  TPasswordsForm& ShowVault() {
    TPasswordsForm& vault = NewForm<TPasswordsForm>();
    vault.Show();
    return vault;
  }
  // Shown, with the first show's question (no password yet) answered.
  TPasswordsForm& OpenVault() {
    // The question about a missing password is posted during the show and asked when messages run.
    // Running them here and clearing the list lets a test count its own questions from zero.
    TPasswordsForm& vault = ShowVault();
    VclTest::RunPostedMessages();
    Dialogs.Questions.clear();
    return vault;
  }
  // A failed ASSERT_TRUE leaves this helper but not the test that called it, so the test carries
  // on and may report further failures that stem from this one.
  void SetPassword(const WideString& Password) { ASSERT_TRUE(WriteVaultPassword(*dm, Password)); }
  // Reads the password rows straight from the table, past the password functions. Each row adds
  // its text and a bar: no row gives an empty string, one row with an empty value gives "|", and
  // two rows would give two bars.
  WideString Stored() {
    TPlixDBQuery query(&dm->VxOrg());
    query.SetDatabaseName(dm->VxOrg().DatabaseName());
    query.GetSQL().SetText(u"SELECT WStringValue01 FROM dbBoss WHERE MsgId = 'vltps';");
    query.Open();
    WideString all;
    for (query.First(); !query.GetEof(); query.Next()) all += query.GetWideString("WStringValue01") + u"|";
    return all;
  }
  // The password typed into the lock panel and Enter pressed after a pause.
  void TypeAndEnter(const WideString& Text) {
    // The clock moves 200 ms first because the panel ignores an Enter that comes within 100 ms of
    // the last handled key release. Without the step, two calls in a row could lose the second
    // Enter.
    TPasswordsForm& v = Vault();
    v.edPass->SetText(Text);
    VclTest::AdvanceClock(200);
    VclTest::Key(v.edPass, EnterKey);
  }
  // Answers the password dialog with the three texts and OK; the dialog's
  // own error (empty when it closed) goes to DialogError.
  void AnswerPasswordDialog(const WideString& Existing, const WideString& New, const WideString& Again,
                            bool ErrorBox = false) {
    // Cleared on each call, so an error left by an earlier dialog cannot be taken for this one's.
    DialogError.clear();
    // The handler runs later, inside the modal loop, so it takes the texts by value; the caller's
    // temporaries are gone by then. What the dialog showed is copied into the fixture's members,
    // because the dialog itself may not outlive the action.
    VclTest::AnswerModal([this, Existing, New, Again, ErrorBox](TCustomForm* F) {
      auto* d = dynamic_cast<TPasswdChangeForm*>(F);
      ASSERT_NE(d, nullptr);
      DialogCaption = d->Caption();
      DialogLabel = d->Label3->Caption();
      OptionsShown = d->plixGroupBox1->Visible();
      d->LuEdit1->SetText(Existing);
      d->LuEdit2->SetText(New);
      d->LuEdit3->SetText(Again);
      // The dialog's error box is a second modal window, opened from within the OK click. Its
      // answer must be queued before that click, or nothing would close the box and the click
      // would not return.
      if (ErrorBox)
        VclTest::AnswerModal([this](TCustomForm* Box) {
          if (auto* b = dynamic_cast<TluDynaMess*>(Box)) DialogError = b->MessageLabel->Caption();
          Box->SetModalResult(mrOk);
        });
      d->LuButton2Click(nullptr);
      // When the dialog refuses the input it stays open without a result of mrOk. Cancelling it
      // here ends the modal loop and gives control back to the action under test.
      if (d->ModalResult() != mrOk) d->SetModalResult(mrCancel);
    });
  }
  // Fills the text columns with their own name plus "-old", so Field03 holds "Field03-old". A box
  // wired to the wrong column then shows the wrong name, and a column that a save should leave
  // alone can be recognised afterwards.
  Integer AddItem(Integer Type, const WideString& Name) {
    TPlixDBTable& t = dm->Table("Vault");
    t.Append();
    t.SetInteger("FolderId", General);
    t.SetWideString("Name", Name);
    t.SetInteger("ItemType", Type);
    for (const char* c : {"UserName", "Password", "Password2", "Field01", "Field02", "Field03", "Field04", "Field05",
                          "Field06", "Comments"})
      t.SetWideString(c, UTF8Decode(c) + u"-old");
    t.SetDateTime("CreationDate", EncodeDate(2026, 3, 4));
    t.SetDateTime("ExpiryDate", EncodeDate(2028, 5, 6));
    t.Post();
    return t.GetInteger("id");
  }
  // Gives "<gone>" for a missing row, so that a deleted entry is not mistaken for one whose column
  // is empty.
  WideString Column(Integer Id, const char* Name) {
    TPlixDBTable& t = dm->Table("Vault");
    if (!t.Locate("id", Variant(Id), {})) return u"<gone>";
    return t.GetWideString(Name);
  }
  // Returns the last vault editor in the list, which need not be a new one: when the request opens
  // nothing, an editor that was open before comes back, or null if there is none.
  TVaultItemForm* OpenEditor(Integer Id, Integer Hidden = 0) {
    TEditorRequest request;
    request.Kind = ekVaultItem;
    request.Id = Id;
    request.HidePasswords = Hidden;
    OpenRegisteredEditor(request);
    return Editor();
  }
  TVaultItemForm* Editor() {
    TVaultItemForm* last = nullptr;
    for (TItemEditorWindow* editor : OpenItemEditorWindows())
      if (auto* form = dynamic_cast<TVaultItemForm*>(editor)) last = form;
    return last;
  }
  size_t EditorCount() {
    size_t n = 0;
    // The comparison counts as 1 or 0, so editors of other kinds add nothing.
    for (TItemEditorWindow* editor : OpenItemEditorWindows()) n += dynamic_cast<TVaultItemForm*>(editor) != nullptr;
    return n;
  }
  void SelectAllRows() {
    for (TVirtualNode* n = Vault().vstList->GetFirst(); n != nullptr; n = Vault().vstList->GetNext(n))
      Vault().vstList->SetSelected(n, true);
  }

  // Records the messages and questions the code raises and replies from its Answers. The lists
  // grow through a test, which is why tests clear them before counting again.
  TScriptedDialogs Dialogs;
  TVaultFolderChooser Chooser;
  TShellCommandWindows Windows;
  UInt64 Seconds = 0;
  Integer General = 0;
  WideString DialogError, DialogCaption, DialogLabel;
  // Starts as true so that expecting false also shows that the dialog's handler has run.
  bool OptionsShown = true;
};

// ---- the lock -------------------------------------------------------------

TEST_F(VaultFormsTest, TheLockFollowsCreationFirstShowLeavingAndMinimising) {
  // Creation: locked unless the timed lock runs and the vault was left less
  // than the time-out ago.
  SetPassword(u"pw");
  struct TCreation {
    bool Timed;
    UInt64 Away;
    bool Locked;
  };
  // With a time-out of 30, 29 seconds away leaves the new window open and 30 locks it, so the
  // limit itself already counts as too long. Without the timed lock, 5 seconds away still gives a
  // locked window.
  for (const TCreation& c : {TCreation{false, 5, true}, TCreation{true, 29, false}, TCreation{true, 30, true}}) {
    dm->Settings.VaultLockTimed = c.Timed;
    dm->Settings.VaultTimeout_value = 30;
    dm->VaultLeaveTime = Seconds;
    Seconds += c.Away;
    TPasswordsForm& v = NewForm<TPasswordsForm>();
    EXPECT_EQ(v.Locked, c.Locked) << c.Timed << " " << c.Away;
  }
  // A window closed with its database leaves no stamp for the next one.
  dm->Settings.VaultLockTimed = true;
  // The timed lock is on and the clock stands still from here to the next window. Had closing left
  // a stamp, that window would find itself 0 seconds away, under the limit of 30, and open
  // unlocked.
  TPasswordsForm& v = ShowVault();
  TypeAndEnter(u"pw");
  ASSERT_FALSE(v.Locked);
  CloseForm();
  EXPECT_EQ(dm->VaultLeaveTime, 0u);
  EXPECT_TRUE(NewForm<TPasswordsForm>().Locked) << "reopened at once, yet locked";

  // Leaving the section and coming back, as the data module drives it.
  dm->Settings.VaultLockAlways = false;
  // The section changes below act on this same window, so its lock has to follow the switches and
  // cannot come from a fresh creation.
  TPasswordsForm& w = ShowVault();
  TypeAndEnter(u"pw");
  ASSERT_FALSE(w.Locked);
  dm->EnterSection(SectionVault);
  dm->EnterSection(SectionBookmarks);
  Seconds += 29;
  dm->EnterSection(SectionVault);
  EXPECT_FALSE(w.Locked) << "29 seconds away";
  // A second absence, this time of 30 seconds. Together with the 29 before, it checks both sides
  // of the limit on a window that stays alive, as the creation cases did for new windows.
  dm->EnterSection(SectionBookmarks);
  Seconds += 30;
  dm->EnterSection(SectionVault);
  EXPECT_TRUE(w.Locked) << "30 seconds away";
  EXPECT_TRUE(w.PanelAccess->Visible());
  TypeAndEnter(u"pw");
  // The timed lock goes off and the clock is not moved again, so the lock expected below can come
  // from leaving the section alone.
  dm->Settings.VaultLockTimed = false;
  dm->Settings.VaultLockAlways = true;
  dm->EnterSection(SectionBookmarks);
  EXPECT_TRUE(w.Locked) << "leaving with VaultLockAlways";
}

TEST_F(VaultFormsTest, WithoutAPasswordTheVaultOpensAndOffersToSetOne) {
  dm->Settings.ConfirmVaultPasswordIsNeeded = true;
  TPasswordsForm& v = ShowVault();
  EXPECT_FALSE(v.Locked);
  EXPECT_FALSE(v.PanelAccess->Visible());
  EXPECT_TRUE(Dialogs.Questions.empty()) << "asked once the show is over";
  // The question waits in the message queue until here; before this call the list is still empty
  // although the window is already shown.
  VclTest::RunPostedMessages();
  ASSERT_EQ(Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Dialogs.Questions[0].Text.rfind(u"You have not set a password for your Vault section.", 0), 0u);
  EXPECT_EQ(Dialogs.Questions[0].Buttons, (std::vector<WideString>{u"&Set Password...", u"&Cancel"}));
  // Lock Vault asks the same instead of locking; "Don't show this again."
  // ends the questions.
  Dialogs.TickDontShowAgain = true;
  v.actLockVault->Execute();
  EXPECT_FALSE(v.Locked);
  EXPECT_EQ(Dialogs.Questions.size(), 2u);
  EXPECT_FALSE(dm->Settings.ConfirmVaultPasswordIsNeeded);
  v.actLockVault->Execute();
  // With the question switched off and no password set, neither way of locking has an effect: no
  // question is added and the vault stays open. Locking it would leave a lock that no password
  // opens.
  v.Lock();
  VclTest::RunPostedMessages();
  EXPECT_EQ(Dialogs.Questions.size(), 2u);
  EXPECT_FALSE(v.Locked);
  // The data module's lock asks once its switch is over.
  dm->Settings.ConfirmVaultPasswordIsNeeded = true;
  // Two locks before the messages run lead to a single question, so the count goes from 2 to 3 and
  // not to 4.
  v.Lock();
  v.Lock();
  EXPECT_EQ(Dialogs.Questions.size(), 2u);
  VclTest::RunPostedMessages();
  EXPECT_EQ(Dialogs.Questions.size(), 3u);
  // "Set Password..." opens the dialog.
  dm->Settings.ConfirmVaultPasswordIsNeeded = true;
  Dialogs.TickDontShowAgain = false;
  // Both answers are queued before the action: the first button of the question, then the texts
  // for the password dialog which that button opens.
  Dialogs.Answers.push_back(mrFirstButton);
  AnswerPasswordDialog(u"", u"new", u"new");
  v.actLockVault->Execute();
  EXPECT_EQ(DialogCaption, u"Vellumix - Assign or Change Vault Password");
  EXPECT_TRUE(VaultPasswordIsSet(*dm));
  EXPECT_FALSE(v.Locked) << "setting a password does not lock";
  v.actLockVault->Execute();
  EXPECT_TRUE(v.Locked);
}

TEST_F(VaultFormsTest, UnlockingComparesTheTypedTextExactly) {
  // The outer spaces are dropped when the password is set, but not from what is typed later. So
  // "Open Sesame" opens the vault, while the very text given here does not.
  SetPassword(u"  Open Sesame ");
  const Integer id = AddVaultItem(General, u"Bank", 30, u"amy", u"pw");
  (void)id;
  TPasswordsForm& v = ShowVault();
  ASSERT_TRUE(v.Locked);
  EXPECT_TRUE(v.PanelAccess->Visible());
  EXPECT_EQ(v.edPass->PasswordChar(), u'*');
  EXPECT_EQ(v.plixButton1->Caption(), u"&OK");
  EXPECT_EQ(v.plixGroupBox1->Caption(), u" Enter Vault Password ");
  // While locked every command of the window is off.
  v.UpdateActions();
  for (TAction* a : v.Actions) {
    const AnsiString name = a->Name();
    if (name == "actHidePasswords" || name == "actSaveComments") {
      EXPECT_FALSE(a->Enabled()) << name;
      continue;
    }
    // A result of 0 from rfind with start 0 means that the name begins with that text, so whole
    // families of toggles are skipped by their prefix.
    if (name.rfind("actTogglePanel", 0) == 0 || name.rfind("actCardViewArrange", 0) == 0 ||
        name == "actCardViewShowImage")
      continue;  // panel and layout toggles follow the panels, not the lock
    EXPECT_FALSE(a->Enabled()) << name;
  }
  // The lock command disappears while the vault is locked, whereas the copy command stays in view
  // and is merely disabled.
  EXPECT_FALSE(v.actLockVault->Visible());
  EXPECT_TRUE(v.actCopyPlainPasswords->Visible());

  struct TCase {
    const char16_t* Typed;
    bool ByEnter;
    bool Opens;
  };
  // The refused texts cover a difference in case, spaces on both sides and a single space at the
  // end. The right text is then tried with Enter and with the button, so both ways of submitting
  // are seen to fail and to succeed.
  const TCase cases[] = {
      {u"open sesame", false, false}, {u"  Open Sesame ", true, false}, {u"Open Sesame ", false, false},
      {u"Open Sesame", true, true},   {u"Open Sesame", false, true},
  };
  for (const TCase& c : cases) {
    // A successful case leaves the vault open, so each round locks it again before typing.
    v.Lock();
    ASSERT_TRUE(v.Locked);
    Dialogs.Messages.clear();
    if (c.ByEnter) {
      TypeAndEnter(c.Typed);
    } else {
      v.edPass->SetText(c.Typed);
      v.plixButton1->Click();
    }
    EXPECT_EQ(v.Locked, !c.Opens) << UTF8Encode(c.Typed);
    if (c.Opens) {
      EXPECT_TRUE(Dialogs.Messages.empty());
      EXPECT_TRUE(v.edPass->Text().empty());
      EXPECT_FALSE(v.PanelAccess->Visible());
      // The entry's title appears without the folder being chosen again: unlocking itself fills
      // the list.
      EXPECT_EQ(Titles(), (std::vector<WideString>{u"Bank"}));
    } else {
      ASSERT_EQ(Dialogs.Messages.size(), 1u);
      // The two ways of submitting have their own wording for a wrong password, so the expected
      // text depends on how the case was sent.
      EXPECT_EQ(Dialogs.Messages[0].second, c.ByEnter ? u"Incorrect password. Please try again."
                                                      : u"The password you have entered is incorrect.");
    }
  }
  // An empty box does nothing; an Enter within 100 ms of the last handled
  // key release is ignored, one 100 ms later is not.
  v.Lock();
  Dialogs.Messages.clear();
  v.plixButton1->Click();
  EXPECT_TRUE(Dialogs.Messages.empty());
  v.edPass->SetText(u"wrong");
  VclTest::AdvanceClock(200);
  // This key release starts the 100 ms pause. The Enter 99 ms later is dropped, which the missing
  // message proves: had the text "wrong" been checked, there would be a complaint.
  VclTest::Key(v.edPass, 'A');
  VclTest::AdvanceClock(99);
  VclTest::Key(v.edPass, EnterKey);
  EXPECT_TRUE(Dialogs.Messages.empty()) << "ignored";
  v.edPass->SetText(u"Open Sesame");
  VclTest::AdvanceClock(101);
  VclTest::Key(v.edPass, EnterKey);
  EXPECT_FALSE(v.Locked);
  // Locking wipes what the window showed.
  v.Lock();
  // The list and the card grid are checked apart because each holds its own copy of what was
  // shown; clearing one would leave the entries visible in the other.
  EXPECT_EQ(v.vstList->RootNodeCount(), 0u);
  EXPECT_TRUE(v.Grid->Cells().empty());
}

TEST_F(VaultFormsTest, AReversiblyStoredPasswordStillOpensAndBecomesAHash) {
  ASSERT_TRUE(dm->WriteProtectedValue(u"vltps", u"legacy"));
  // The leading "!" marks the reversible form, so the test is sure to start from an old value and
  // not from a hash.
  ASSERT_EQ(Stored().substr(0, 1), u"!");
  TPasswordsForm& v = ShowVault();
  ASSERT_TRUE(v.Locked);
  TypeAndEnter(u"legacy");
  EXPECT_FALSE(v.Locked);
  // The first successful unlock has replaced the stored value with a hash. The second unlock below
  // is then checked against that hash, which shows that the conversion kept the same password.
  EXPECT_EQ(Stored().rfind(u"$pbkdf2-sha256$", 0), 0u) << UTF8Encode(Stored());
  v.Lock();
  TypeAndEnter(u"legacy");
  EXPECT_FALSE(v.Locked);
}

// ---- the password ---------------------------------------------------------

TEST_F(VaultFormsTest, SetOrChangeThePasswordWithItsChecks) {
  // No password exists yet, so the window opens unlocked and the change command can be used at
  // once.
  TPasswordsForm& v = ShowVault();
  VclTest::RunPostedMessages();
  Dialogs.Questions.clear();
  struct TCase {
    const char16_t *Existing, *New, *Again;
    const char16_t* DialogError;  // the dialog's own, empty when it closed
    const char16_t* WindowMessage;
    const char16_t* Unlocks;  // the password afterwards, empty for none
  };
  // The cases run in order on one database and each builds on the one before. "first" and "First"
  // differ, so case counts. An existing password of "x" is refused while none is set. " first " is
  // stored without its spaces, then a wrong existing password changes nothing, "second" replaces
  // it, and two empty new texts remove it.
  const TCase cases[] = {
      {u"", u"first", u"First", u"Both of the NEW passwords must be the same.", nullptr, nullptr},
      {u"x", u"first", u"first", u"You must enter the EXISTING password in order to make any changes.", nullptr,
       nullptr},
      {u"", u" first ", u" first ", u"", u"New Vault password was set successfully.", u"first"},
      {u"wrong", u"second", u"second", u"You must enter the EXISTING password in order to make any changes.",
       nullptr, u"first"},
      {u"first", u"second", u"second", u"", u"New Vault password was set successfully.", u"second"},
      {u"second", u"", u"", u"", u"New Vault password was set successfully.", u""},
  };
  for (const TCase& c : cases) {
    Dialogs.Messages.clear();
    // An expected dialog error also means that an error box will open, so the same field decides
    // whether an answer for that box is queued.
    AnswerPasswordDialog(c.Existing, c.New, c.Again, *c.DialogError != u'\0');
    v.actChangeVaultPassword->Execute();
    EXPECT_EQ(DialogCaption, u"Vellumix - Assign or Change Vault Password");
    EXPECT_EQ(DialogLabel, u"Vault");
    EXPECT_FALSE(OptionsShown);
    EXPECT_EQ(DialogError, c.DialogError) << UTF8Encode(c.New);
    if (c.WindowMessage != nullptr) {
      ASSERT_EQ(Dialogs.Messages.size(), 1u);
      EXPECT_EQ(Dialogs.Messages[0].second, c.WindowMessage);
    } else {
      EXPECT_TRUE(Dialogs.Messages.empty());
    }
    // Null stands for no password having been set so far, and an empty text for one that has just
    // been removed. The two are kept apart because a removal leaves a row behind, which is checked
    // below.
    if (c.Unlocks == nullptr) {
      EXPECT_FALSE(VaultPasswordIsSet(*dm));
      continue;
    }
    const WideString stored = Stored();
    if (*c.Unlocks == u'\0') {
      EXPECT_FALSE(VaultPasswordIsSet(*dm)) << "an empty password removes it";
      // The row stays and its value becomes empty, which Stored shows as a lone bar. A deleted row
      // would give an empty string.
      EXPECT_EQ(stored, u"|");
      continue;
    }
    EXPECT_EQ(stored.rfind(u"$pbkdf2-sha256$", 0), 0u);
    EXPECT_EQ(stored.find(c.Unlocks), WideString::npos) << "never stored in the clear";
    // The first bar is also the last character, so the changes replaced the one row and did not
    // add more.
    EXPECT_EQ(stored.find(u'|'), stored.size() - 1) << "one row";
    EXPECT_TRUE(CheckVaultPassword(*dm, c.Unlocks));
  }
  // The window's own second check, for a dialog that let a mismatch through.
  SetPassword(u"third");
  Dialogs.Messages.clear();
  // Sets mrOk directly instead of clicking the dialog's button, so the dialog's own checks do not
  // run and the texts reach the checks in the window.
  auto pass = [](const WideString& E, const WideString& N, const WideString& A) {
    VclTest::AnswerModal([E, N, A](TCustomForm* F) {
      auto* d = dynamic_cast<TPasswdChangeForm*>(F);
      d->LuEdit1->SetText(E);
      d->LuEdit2->SetText(N);
      d->LuEdit3->SetText(A);
      d->SetModalResult(mrOk);
    });
  };
  pass(u"third", u"a", u"b");
  v.actChangeVaultPassword->Execute();
  pass(u"nope", u"a", u"a");
  v.actChangeVaultPassword->Execute();
  ASSERT_EQ(Dialogs.Messages.size(), 2u);
  EXPECT_EQ(Dialogs.Messages[0].second,
            u"Both of the NEW Vault passwords must be the same. The existing Vault password has not been changed.");
  EXPECT_EQ(Dialogs.Messages[1].second, u"You must enter the EXISTING Vault password in order to change it to a new "
                                        u"one. The existing Vault password has not been changed.");
  // Neither refused change has touched the stored password.
  EXPECT_TRUE(CheckVaultPassword(*dm, u"third"));
  // Without a database the password cannot be written.
  Dialogs.Messages.clear();
  pass(u"", u"z", u"z");
  // The connection is cut after the answer is queued and before the command runs, so the failure
  // happens in the vault's own database work. It is restored at the end because the fixture still
  // has to close down.
  dm->VxOrg().SetConnected(false);
  v.actChangeVaultPassword->Execute();
  ASSERT_FALSE(Dialogs.Messages.empty());
  // Compares the last message, so others may come before it.
  EXPECT_EQ(Dialogs.Messages.back().second, u"Error occurred on changing the Vault password.");
  dm->VxOrg().SetConnected(true);
}

// ---- stars and copies -----------------------------------------------------

TEST_F(VaultFormsTest, StarsHideSecretsAndCopiesJoinThePlainValues) {
  AddVaultItem(General, u"A", 0, u"ann", u"pa");
  // Row B has neither user name nor password. The copies below skip it: three selected rows give
  // "pa" and "pc" with one line break between them, and no blank line for B.
  AddVaultItem(General, u"B", 0, u"", u"");
  AddVaultItem(General, u"C", 0, u"cy", u"pc");
  TPasswordsForm& v = ShowVault();
  Choose(General);
  ASSERT_EQ(Titles(), (std::vector<WideString>{u"A", u"B", u"C"}));
  v.UpdateActions();
  EXPECT_FALSE(v.actCopyPlainPasswords->Enabled()) << "nothing selected";
  EXPECT_TRUE(v.actHidePasswords->Enabled());
  EXPECT_TRUE(v.actLockVault->Visible());
  v.actHidePasswords->Execute();
  ASSERT_TRUE(v.HidePasswords());
  TVirtualNode* first = v.vstList->GetFirst();
  for (Integer column : {3, 4}) EXPECT_EQ(v.CellText(first, column), Stars) << column;
  // The preview call takes a field name but no row, so the current entry is set to the first row
  // beforehand.
  dm->CurrentVaultItemID = v.Row(first)->Id;
  EXPECT_EQ(v.GetPreviewFieldText(u"Password"), Stars);
  SelectAllRows();
  v.UpdateActions();
  EXPECT_TRUE(v.actCopyPlainPasswords->Enabled());
  v.actCopyPlainPasswords->Execute();
  EXPECT_EQ(Clipboard()->AsText(), u"pa\r\npc") << "plain values behind the stars";
  v.actCopyPlainUsernames->Execute();
  EXPECT_EQ(Clipboard()->AsText(), u"ann\r\ncy");
  // A new editor starts masked; the copied secret leaves the clipboard when
  // the vault locks.
  SetPassword(u"pw");
  bool hidden = false;
  // The answer comes back through the argument, while the return value is checked on its own. This
  // is the way to ask, from outside the window, whether new editors should start masked.
  ASSERT_TRUE(Windows.VaultHidesPasswords(hidden));
  EXPECT_TRUE(hidden);
  dm->CurrentVaultID = General;
  v.actAddRecord->Execute();
  TVaultItemForm* editor = Editor();
  ASSERT_NE(editor, nullptr);
  for (TEdit* box : editor->SecretBoxes()) EXPECT_EQ(box->PasswordChar(), u'*');
  // Eleven secret boxes plus one user-name box on each of the seven pages make 18.
  EXPECT_EQ(editor->SecretBoxes().size(), 18u) << "eleven secrets and the seven user-name boxes";
  // Typed but not saved. The text must still be there after locking and unlocking, which holds
  // because the lock hides the editor and does not close it.
  editor->Box(0, "Password")->Edit->SetText(u"typed");
  v.Lock();
  EXPECT_TRUE(Clipboard()->AsText().empty());
  EXPECT_FALSE(editor->Visible()) << "hidden while locked";
  TypeAndEnter(u"pw");
  EXPECT_TRUE(editor->Visible());
  EXPECT_EQ(editor->Box(0, "Password")->Edit->Text(), u"typed") << "nothing lost";
}

// ---- the editor -----------------------------------------------------------

TEST_F(VaultFormsTest, EachPageLoadsAndSavesItsColumns) {
  OpenVault();
  for (Integer page = 0; page < 7; ++page) {
    // A page has two numbers: its place from 0 to 6, used for Boxes and Pages, and its Code, which
    // is what the ItemType column stores.
    const TVaultPageDef& def = VaultPages()[static_cast<size_t>(page)];
    const Integer id = AddItem(def.Code, u"Item");
    TVaultItemForm* e = OpenEditor(id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->PageIndex(), page);
    EXPECT_EQ(e->Modified, false);
    for (Integer p = 0; p < 7; ++p) EXPECT_EQ(e->Pages[static_cast<size_t>(p)]->Visible(), p == page);
    for (auto& box : e->Boxes[static_cast<size_t>(page)]) {
      EXPECT_EQ(box.Edit->Text(), UTF8Decode(box.Def->Column) + u"-old") << page << box.Def->Column;
      box.Edit->SetText(UTF8Decode(box.Def->Column) + u"-new");
    }
    EXPECT_EQ(e->DateAdded[static_cast<size_t>(page)]->Date(), EncodeDate(2026, 3, 4));
    // A date of 0 means no expiry, and it has to arrive in the table as exactly 0.0 and not as the
    // date the row had before.
    e->ExpiryDate[static_cast<size_t>(page)]->SetDateTime(0);
    EXPECT_TRUE(e->Modified);
    e->OkButton->Click();
    // The editor goes away through a posted message, so it is still counted until the messages
    // have run.
    VclTest::RunPostedMessages();
    EXPECT_EQ(EditorCount(), 0u);
    for (const char* c : {"UserName", "Password", "Password2", "Field01", "Field02", "Field03", "Field04", "Field05",
                          "Field06", "Comments"}) {
      bool shown = false;
      // A column without a box on this page must keep its "-old" text. The save therefore writes
      // the columns of the shown page and does not blank the others. The names are compared with
      // strcmp because the pointers may differ for equal text.
      for (const TVaultBoxDef& b : def.Boxes) shown = shown || std::strcmp(b.Column, c) == 0;
      EXPECT_EQ(Column(id, c), UTF8Decode(c) + (shown ? u"-new" : u"-old")) << page << " " << c;
    }
    TPlixDBTable& t = dm->Table("Vault");
    ASSERT_TRUE(t.Locate("id", Variant(id), {}));
    EXPECT_EQ(t.GetDateTime("ExpiryDate"), 0.0);
    // AddItem leaves this column unset, so a real date here can only have come from the save.
    EXPECT_GT(t.GetDateTime("LastModificationTime"), 1.0);
    EXPECT_EQ(t.GetInteger("ItemType"), def.Code);
  }
}

TEST_F(VaultFormsTest, TypesLabelsMaskingLinksAndNotes) {
  OpenVault();
  // Type 99 opens on General and is saved as 0; a Banking entry changed to
  // General keeps its fields.
  const Integer odd = AddItem(99, u"Odd");
  TVaultItemForm* e = OpenEditor(odd);
  EXPECT_EQ(e->PageIndex(), 0);
  EXPECT_EQ(e->SpTBXSubmenuItem1->Caption(), u"General");
  e->OkButton->Click();
  VclTest::RunPostedMessages();
  EXPECT_EQ(Number(u"SELECT ItemType AS N FROM Vault WHERE id = " + UTF8Decode(IntToStr(odd)) + u";"), 0);
  const Integer bank = AddItem(30, u"Bank");
  e = OpenEditor(bank);
  EXPECT_EQ(e->SpTBXSubmenuItem1->Caption(), u"Banking");
  // Takes a type code and not a page number; here both happen to be 0, while the code 70 used
  // elsewhere leads to page 6.
  e->mb1Click(0);
  EXPECT_EQ(e->PageIndex(), 0);
  EXPECT_TRUE(e->Modified) << "a type change is a change";
  e->Box(0, "Comments")->Edit->SetText(u"misc");
  e->OkButton->Click();
  VclTest::RunPostedMessages();
  // These values were entered under Banking. They stay in the row after the change of type, so
  // switching the entry back would bring them into view again.
  for (const char* c : {"Field01", "Field02", "Field03", "Field04", "Field05"})
    EXPECT_EQ(Column(bank, c), UTF8Decode(c) + u"-old");
  EXPECT_EQ(Column(bank, "Comments"), u"misc");

  // No dates: "Modified on" day 0, no "Created on".
  TPlixDBTable& t = dm->Table("Vault");
  // Built by hand and not with AddItem, which would fill in the very dates this case needs to be
  // missing.
  t.Append();
  t.SetInteger("FolderId", General);
  t.SetWideString("Name", u"Imported");
  t.SetInteger("ItemType", 70);
  t.SetWideString("Field04", u"https://site.example");
  t.SetInteger("flag5", 0);
  t.Post();
  const Integer imported = t.GetInteger("id");
  e = OpenEditor(imported);
  EXPECT_EQ(e->lblModified->Caption(), UTF8Decode(FormatDateTime("\"Modified on\" t, dddddd", 0)));
  EXPECT_TRUE(e->lblCreated->Caption().empty());
  EXPECT_EQ(e->ColorPicker->SelectedColor(), static_cast<Integer>(clNone)) << "0 is automatic";
  // Link buttons follow their boxes and go to the dispatcher.
  TVaultItemForm::TBox* site = e->Box(6, "Field04");
  TVaultItemForm::TBox* mail = e->Box(6, "Field01");
  EXPECT_TRUE(site->Link->Enabled());
  EXPECT_FALSE(mail->Link->Enabled());
  mail->Edit->SetText(u"a@b.example");
  EXPECT_TRUE(mail->Link->Enabled());
  // A local object that records what would be opened. The data module's pointer to it is cleared
  // right after the click, because the object dies with this test while the data module lives on
  // into the tear-down.
  TNotingBrowsers browsers;
  dm->Browsers = &browsers;
  site->Link->Click();
  dm->Browsers = nullptr;
  ASSERT_FALSE(browsers.Browser.Opened.empty());
  EXPECT_EQ(browsers.Browser.Opened.back(), "https://site.example");
  // "***" masks the eleven secret boxes and the user-name boxes, and shows them again.
  e->plixButton1->Click();
  for (TEdit* box : e->SecretBoxes()) EXPECT_EQ(box->PasswordChar(), u'*');
  e->plixButton1->Click();
  for (TEdit* box : e->SecretBoxes()) EXPECT_EQ(box->PasswordChar(), u'\0');
  // Counts the boxes marked as masked in the page definitions. User-name boxes are not among them,
  // although the stars button covers them too, hence 11 here against 18 in SecretBoxes.
  size_t masked = 0;
  for (auto& page : e->Boxes)
    for (auto& box : page) masked += box.Def->Masked;
  EXPECT_EQ(masked, 11u);
  // Notes are saved as the pane's document.
  e->RecordTabs->SetTabIndex(1);
  e->RecordTabsChange(1);
  EXPECT_TRUE(e->PanelNotes->Visible());
  e->NotesPane->rve->InsertText(u"note text");
  e->OkButton->Click();
  VclTest::RunPostedMessages();
  // The column holds a whole document with the text inside it, so the test searches for the text
  // and does not compare the two.
  EXPECT_NE(Column(imported, "Notes").find(u"note text"), WideString::npos);
}

TEST_F(VaultFormsTest, SavingAsksForANameAndAFolderAndClosingAsks) {
  OpenVault();
  // No folder is focused and none is current, so the editor has nothing to start from and must ask
  // on saving.
  Form->vstTree->SetFocusedNode(nullptr);
  dm->CurrentVaultID = -1;
  TEditorRequest request;
  request.Kind = ekVaultItem;
  OpenRegisteredEditor(request);
  TVaultItemForm* e = Editor();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Caption(), u"Add/Edit Vault Item");
  EXPECT_EQ(e->eb_ItemFolder->Caption(), u"Choose a folder");
  EXPECT_EQ(e->DateAdded[3]->Date(), Date());
  // Taken before the refused saves, so the count further down shows that those wrote nothing and
  // the last one added exactly one row.
  const Integer before = dm->Table("Vault").GetRecordCount();
  // The name is checked before the folder: the chooser has been asked once after the second click,
  // so this first click did not reach it.
  e->OkButton->Click();
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].second, u"You must enter a name or description.");
  e->RzMultiEdit1->SetText(u"Mail");
  Chooser.Answer = -1;
  e->OkButton->Click();
  EXPECT_EQ(Chooser.Asked, 1);
  EXPECT_EQ(EditorCount(), 1u) << "a cancelled folder keeps the editor";
  // The close question: "Do Not Cancel" keeps it, "Cancel Changes" closes.
  Dialogs.Answers = {mrSecondButton};
  e->CancelButton->Click();
  VclTest::RunPostedMessages();
  ASSERT_EQ(Dialogs.Questions.size(), 1u);
  EXPECT_EQ(Dialogs.Questions[0].Text, u"This record hasn't been saved. Are you sure you want to cancel changes?");
  EXPECT_EQ(EditorCount(), 1u);
  Chooser.Answer = General;
  e->OkButton->Click();
  VclTest::RunPostedMessages();
  EXPECT_EQ(EditorCount(), 0u);
  EXPECT_EQ(dm->Table("Vault").GetRecordCount(), before + 1);
  const Integer id = Number(u"SELECT id AS N FROM Vault WHERE Name = 'Mail';");
  EXPECT_EQ(Number(u"SELECT FolderId AS N FROM Vault WHERE id = " + UTF8Decode(IntToStr(id)) + u";"), General);
  EXPECT_EQ(Column(id, "EntryID").size(), 36u);

  // The same entry twice: one editor, brought to the front.
  dm->CurrentVaultItemID = id;
  dm->actEditPassword->Execute();
  dm->actEditPassword->Execute();
  EXPECT_EQ(EditorCount(), 1u);
  // A row deleted meanwhile: the save says so and writes nothing.
  e = Editor();
  e->RzMultiEdit1->SetText(u"Renamed");
  {
    // Deletes the row through its own query, behind the open editor's back, as another window
    // might.
    TPlixDBQuery gone(&dm->VxOrg());
    gone.SetDatabaseName(dm->VxOrg().DatabaseName());
    gone.GetSQL().SetText(u"DELETE FROM Vault WHERE id = " + UTF8Decode(IntToStr(id)) + u";");
    gone.ExecSQL();
  }
  Dialogs.Messages.clear();
  e->OkButton->Click();
  VclTest::RunPostedMessages();
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].second, u"Unable to save this record because it no longer exists in the database.");
  EXPECT_EQ(EditorCount(), 0u);
  // The new name is nowhere in the table, so the save did not bring the deleted entry back as a
  // new row.
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Vault WHERE Name = 'Renamed';"), 0);
  // Only changed: closes without a question; the window settings are kept.
  const Integer other = AddItem(0, u"Other");
  e = OpenEditor(other);
  // Moving the window does not count as a change to the entry, so Cancel asks nothing. The width
  // of 660 is written on closing and the next editor opens with it.
  e->SetBounds(30, 40, 660, 620);
  Dialogs.Questions.clear();
  e->CancelButton->Click();
  VclTest::RunPostedMessages();
  EXPECT_TRUE(Dialogs.Questions.empty());
  TplixRegistry s(Settings());
  ASSERT_TRUE(s.OpenKey("VaultItemDetails", false));
  EXPECT_EQ(s.ReadInteger("MainWindow.Width"), 660);
  EXPECT_FALSE(s.ReadBool("MainWindow.Maximized"));
  e = OpenEditor(other);
  EXPECT_EQ(e->Width(), 660);
  // OpenEditor returns the last open editor, so getting the same one back means that no window was
  // added for the unknown id.
  EXPECT_EQ(OpenEditor(99999), e) << "a missing row opens nothing";
}

// ---- the password file import --------------------------------------------

TEST_F(VaultFormsTest, APasswordFileAddsItsFoldersAndEntries) {
  TPasswordsForm& v = ShowVault();
  VclTest::RunPostedMessages();
  TFixture f;
  f.Settings = GetKeystrelSettings();
  TFixtureEntry dated;
  dated.ItemType = 30;
  dated.Name = "Bank";
  dated.UserName = "acct";
  dated.Password = "1234";
  // The half keeps a time of day in the value, noon, so an import that cut the date down to whole
  // days would fail the comparison below.
  dated.CreationDate = 45000.5;
  dated.ExpiryDate = 1.0;
  dated.Notes = "a note";
  dated.Fields[0] = "Teller";
  TFixtureEntry plain;
  plain.Name = "Plain";
  // The number after each name is its depth. A folder of depth 2 goes under the nearest depth 1
  // folder before it: Two under One, Four under Three. Five is back at depth 1 and so lands beside
  // One and Three.
  f.Folders = {{"One", 1, {dated, plain}, {}}, {"Two", 2, {plain}, {}}, {"Three", 1, {}, {}},
               {"Four", 2, {}, {}}, {"Five", 1, {}, {}}};
  const AnsiString file = (Folder / "passwords.kpw");
  WriteFileContent(file, WriteKeystrel(f).Bytes);

  // A file that cannot be found gives false and stops there; the folder and entry counts further
  // down are those of the real file alone.
  EXPECT_FALSE(v.ImportPasswordFile((Folder / "missing.kpw")));
  ASSERT_TRUE(v.ImportPasswordFile(file));
  const Integer top = RootOf(1200);
  auto parent = [&](const char16_t* Name) {
    return Number(u"SELECT ParentId AS N FROM Folders WHERE FolderType = 1201 AND Name = '" + WideString(Name) + u"';");
  };
  const Integer one = FolderOf(1201, u"One");
  const Integer three = FolderOf(1201, u"Three");
  EXPECT_EQ(parent(u"One"), top);
  EXPECT_EQ(parent(u"Two"), one);
  EXPECT_EQ(parent(u"Three"), top);
  EXPECT_EQ(parent(u"Four"), three);
  EXPECT_EQ(parent(u"Five"), top);
  TPlixDBTable& t = dm->Table("Vault");
  ASSERT_TRUE(t.Locate("Name", Variant(WideString(u"Bank")), {}));
  EXPECT_EQ(t.GetInteger("FolderId"), one);
  EXPECT_EQ(t.GetInteger("ItemType"), 30);
  EXPECT_EQ(t.GetWideString("Password"), u"1234");
  EXPECT_EQ(t.GetWideString("Field01"), u"Teller");
  EXPECT_EQ(t.GetDateTime("CreationDate"), 45000.5);
  EXPECT_EQ(t.GetDateTime("ExpiryDate"), 0.0) << "only above 1.0";
  EXPECT_EQ(t.GetWideString("Notes"), u"a note");
  EXPECT_EQ(t.GetWideString("EntryID").size(), 36u);
  // The same entry sits in One and in Two, and equal names are not merged, so there are two rows.
  // One also holds Bank, which makes its stored item count 2 as well.
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Vault WHERE Name = 'Plain';"), 2);
  EXPECT_EQ(Number(u"SELECT NumOfItems AS N FROM Folders WHERE id = " + UTF8Decode(IntToStr(one)) + u";"), 2);
  // Twice makes everything twice; nothing while locked.
  ASSERT_TRUE(v.ImportPasswordFile(file));
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Folders WHERE FolderType = 1201 AND Name = 'One';"), 2);
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Vault WHERE Name = 'Plain';"), 4);
  // The import must also refuse by itself when called directly, since a locked window's disabled
  // commands do not stand in the way of such a call. The count stays at 4.
  SetPassword(u"pw");
  v.Lock();
  EXPECT_FALSE(v.ImportPasswordFile(file));
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Vault WHERE Name = 'Plain';"), 4);
  // The command: its dialog, then the navigator rebuilt.
  TypeAndEnter(u"pw");
  WideString caption;
  std::vector<WideString> types;
  // Queued before the click, which does not return until the file dialog is closed. Caption and
  // file types are copied out here because the dialog's view is gone afterwards.
  VclTest::AnswerFileDialog([&](VclTest::TFileDialogView& D) {
    caption = D.Caption();
    types = D.FileTypes();
    D.TypeFileName(UTF8Decode(file));
    D.Accept();
  });
  v.SpTBXItem38->Click();
  EXPECT_EQ(caption, u"Vellumix  - Import Keystrel Passwords");
  ASSERT_FALSE(types.empty());
  EXPECT_EQ(types[0].find(u"Keystrel Passwords file"), 0u);
  // Two entries named Plain per import, and this is the third successful one; the refused import
  // while locked added none.
  EXPECT_EQ(Number(u"SELECT COUNT(*) AS N FROM Vault WHERE Name = 'Plain';"), 6);
  EXPECT_NE(v.vstTree->FocusedNode(), nullptr);
  // The folder is remembered with its closing separator, since adding the bare file name gives
  // back the full path.
  EXPECT_EQ(dm->Settings.LastImportTextPath + u"passwords.kpw", UTF8Decode(file));
}

// ---- pictures and a reopen --------------------------------------------------

TEST_F(VaultFormsTest, PicturesOfTheLockTheStarsAndEachEditorPage) {
  AddVaultItem(General, u"Online bank", 30, u"1234", u"secret");
  AddVaultItem(General, u"Mail account", 0, u"ann", u"hidden");
  // Set before the window is made, so it opens locked for the first picture.
  SetPassword(u"pw");
  TPasswordsForm& v = ShowVault();
  VclTest::RunPostedMessages();
  v.Repaint();
  EXPECT_TRUE(VclTest::GrabPng(&v, ShotFile("PasswordsForm_locked.png")));
  TypeAndEnter(u"pw");
  v.actHidePasswords->Execute();
  Choose(General);
  v.Repaint();
  EXPECT_TRUE(VclTest::GrabPng(&v, ShotFile("PasswordsForm_stars.png")));
  const Integer id = AddItem(30, u"Every page");
  TVaultItemForm* e = OpenEditor(id);
  ASSERT_NE(e, nullptr);
  for (Integer page = 0; page < 7; ++page) {
    // Changes the type of the one open entry and so walks through all seven pages without opening
    // seven editors.
    e->mb1Click(VaultPages()[static_cast<size_t>(page)].Code);
    e->Repaint();
    // Both checks return the captions they object to, so an empty list passes and a failure prints
    // which captions are cut off or lie over each other.
    EXPECT_EQ(caption_fit::Clipped(e), std::vector<std::string>()) << page;
    EXPECT_EQ(caption_fit::Overlaps(e), std::vector<std::string>()) << page;
    EXPECT_TRUE(VclTest::GrabPng(e, ShotFile("VaultItemForm_page" + std::to_string(page) + ".png"))) << page;
  }
}

TEST_F(VaultFormsTest, AnEntryMadeInTheEditorSurvivesAReopenBehindThePassword) {
  TPasswordsForm& v = ShowVault();
  VclTest::RunPostedMessages();
  AnswerPasswordDialog(u"", u"Tr0ub4dor", u"Tr0ub4dor");
  v.actChangeVaultPassword->Execute();
  ASSERT_TRUE(VaultPasswordIsSet(*dm));
  v.actLockVault->Execute();
  ASSERT_TRUE(v.Locked);
  TypeAndEnter(u"Tr0ub4dor");
  ASSERT_FALSE(v.Locked);
  Choose(General);
  v.actAddRecord->Execute();
  TVaultItemForm* e = Editor();
  ASSERT_NE(e, nullptr);
  // The button's Tag carries the id of the chosen folder. It was filled from the folder selected
  // in the vault, so this save does not need the chooser.
  EXPECT_EQ(e->eb_ItemFolder->Tag(), General) << "the folder shown in the vault";
  VclTest::TypeText(e->RzMultiEdit1, u"Router");
  e->mb1Click(70);
  VclTest::TypeText(static_cast<TWinControl*>(e->Box(6, "UserName")->Edit), u"admin");
  VclTest::TypeText(static_cast<TWinControl*>(e->Box(6, "Password")->Edit), u"s3cr3t-pass");
  e->OkButton->Click();
  VclTest::RunPostedMessages();
  ASSERT_EQ(EditorCount(), 0u);
  // The list already shows the new entry, so the save has refreshed the window without the folder
  // being chosen again.
  EXPECT_EQ(Titles(), (std::vector<WideString>{u"Router"}));
  CloseForm();

  // Read while the database is open, for use in reopening the same file after it is closed.
  const WideString file = dm->Settings.CurrentDatabaseFileName;
  dm->CloseDatabase();
  ASSERT_TRUE(dm->OpenDatabaseByName(file));
  EXPECT_EQ(Stored().find(u"Tr0ub4dor"), WideString::npos);
  TPasswordsForm& again = ShowVault();
  ASSERT_TRUE(again.Locked);
  Choose(General);
  EXPECT_TRUE(Titles().empty()) << "nothing shows while locked";
  // Differs from the password in the first letter's case alone. After the reopen the typed text is
  // checked against the stored hash, and this near miss must still fail.
  TypeAndEnter(u"tr0ub4dor");
  ASSERT_TRUE(again.Locked);
  TypeAndEnter(u"Tr0ub4dor");
  ASSERT_FALSE(again.Locked);
  Choose(General);
  ASSERT_EQ(Titles(), (std::vector<WideString>{u"Router"}));
  TVirtualNode* row = again.vstList->GetFirst();
  // The row holds the readable password once the vault is unlocked, so what was typed in the
  // editor has come through the save, the close and the reopen unchanged.
  EXPECT_EQ(again.Row(row)->Password, u"s3cr3t-pass");
  EXPECT_EQ(again.Row(row)->UserName, u"admin");
}

}  // namespace

// The built program: the vault's "Add Password" opens the entry editor.
TEST(VaultFormsProgram, TheProgramOpensTheEntryEditorFromTheVault) {
  TTestFolder folder("vaultprogram");
  const std::string picture = ShotFile("VaultItemForm_program.png");
  // Removes a picture left by an earlier run, so the size check at the end can only be met by a
  // file that this run has written.
  fs::remove(picture);
  const TProgramRun run =
      RunProgramOnCommand(folder, "actAddNewPassword VELLUMIX_SNAPSHOT_WINDOW='" + picture + "'", "");
  ASSERT_FALSE(run.Folder.empty()) << "VX_PROGRAM names the built program";
  ASSERT_EQ(run.Status, 0) << run.Output;
  // A missing file makes file_size throw, which the test framework reports as a failure, so this
  // line covers both a missing picture and one too small to show a window.
  EXPECT_GT(fs::file_size(picture), 1000u) << run.Output;
}
