// The sign-in of resource users, the sign-in and sign-out commands and the
// home window's sign-in panel.
#include "controls/plixRegistry.h"
#include "datamodule/BlobBytes.h"
#include "datamodule/LinkDispatcher.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/ActnList.h"

namespace {

// The statuses that may sign in: administrator, manager, user.
constexpr Integer StatusAdministrator = 1;
constexpr Integer StatusManager = 2;
constexpr Integer StatusUser = 3;
// A rights record of exactly this many bytes is copied; one of another length is ignored and
// leaves the rights at zero.
constexpr size_t RightsRecordSize = 308;

}  // namespace

// Looks the name and password up in Resources and copies the matching row into FSignIn. It gives
// false without a connection or when no row has an accepted status, and then FSignIn stays as it
// was. Should several rows match, the last accepted one wins. FSignIn.SignedIn, which the action
// rules below test, is not set here.
bool Tdm::SignInResourceUser(const WideString& UserName, const WideString& Password) {
  if (!FVxOrg->GetConnected()) return false;
  TPlixDBQuery query(FVxOrg.get());
  query.SetDatabaseName(FVxOrg->DatabaseName());
  // Both values go as parameters: a name may hold any character.
  const WideString open = AnsiToWide(FVxOrg->OpenQuote()), close = AnsiToWide(FVxOrg->CloseQuote());
  query.GetSQL().SetText(u"SELECT * FROM Resources WHERE (" + open + u"Username" + close + u" = :Username) AND (" +
                         open + u"Password" + close + u" = :Password);");
  query.ParamByName("Username")->SetAsWideString(UserName);
  // The column is compared with the encrypted text, so a match needs the same password to encrypt
  // to the same value every time.
  query.ParamByName("Password")->SetAsWideString(AnsiToWide(EncryptProtectedValue(Password)));
  query.Open();
  bool signedIn = false;
  for (; !query.GetEof(); query.Next()) {
    const Integer status = query.GetInteger("Status");
    // A row with another status is passed over, and the search goes on to the next match.
    if (status != StatusAdministrator && status != StatusManager && status != StatusUser) continue;
    FSignIn.IsAdministrator = status == StatusAdministrator;
    FSignIn.IsManager = status == StatusManager;
    FSignIn.UserStatus = status;
    UserResourceId = query.GetInteger("id");
    FSignIn.UserCaption = query.GetWideString("Caption");
    FSignIn.UserEmail = query.GetWideString("Email");
    FSignIn.UserResourceKey = query.GetWideString("ResourceID");
    FSignIn.UserMailIndex = query.GetInteger("eMailGroupNumber");
    FSignIn.UserImageIndex = query.GetInteger("ImageIndex");
    // An administrator's row does not touch rights, time block links or granted folders; they keep
    // what they held before.
    if (status == StatusManager || status == StatusUser) {
      // Cleared first, so that a record of the wrong size cannot leave an earlier user's rights
      // standing.
      FSignIn.UserRights.fill(0);
      const AnsiString rights = ReadBlobBytes(query, "ItemSettings");
      if (rights.size() == RightsRecordSize)
        for (size_t i = 0; i < RightsRecordSize; ++i) FSignIn.UserRights[i] = static_cast<Byte>(rights[i]);
      FSignIn.UserTimeBlockLinks = query.GetWideMemo("TimeBlockLinks");
      FSignIn.GrantedFolders = GrantedFoldersOf(ReadBlobBytes(query, "FolderSettings"));
    }
    // An ordinary user starts on their own resource; for the other two the current resource stays
    // as it is.
    if (status == StatusUser) DatabaseState.CurrentResourceID = FSignIn.UserResourceKey;
    signedIn = true;
  }
  return signedIn;
}

void Tdm::HideHomeAccessPanel() {
  THomeWindow* home = LinkServices != nullptr ? LinkServices->HomeWindow() : nullptr;
  if (home != nullptr) home->HideSectionAccessPanel();
}

void Tdm::actSignInUpdate(TObject*) {
  actSignIn->SetEnabled(Table("Folders").GetActive() && !FSignIn.SignedIn);
  actSignIn->SetVisible(true);
}

// Only shows the panel; checking the name and password is left to SignInResourceUser.
void Tdm::actSignInExecute(TObject*) {
  THomeWindow* home = LinkServices != nullptr ? LinkServices->HomeWindow() : nullptr;
  if (home != nullptr) home->ShowSectionAccessPanel();
}

// The user whose key is "Administrator" gets no sign-out command. The action is hidden, not just
// greyed, whenever it is disabled.
void Tdm::actSignOutUpdate(TObject*) {
  const bool enabled =
      Table("Folders").GetActive() && FSignIn.SignedIn && FSignIn.UserResourceKey != u"Administrator";
  actSignOut->SetEnabled(enabled);
  actSignOut->SetHint(enabled ? u"Sign out " + FSignIn.UserCaption +
                                    u"\r\n\r\nSigns out but doesn't close the current database"
                              : WideString());
  actSignOut->SetVisible(enabled);
}

void Tdm::actSignOutExecute(TObject* Sender) {
  // The rule is evaluated afresh, because the enabled state may date from before the last change
  // of user or database.
  actSignOutUpdate(Sender);
  if (!actSignOut->Enabled()) return;
  if (Settings.ConfirmSignOut) {
    bool showAgain = true;
    const Integer answer =
        Dialogs != nullptr ? Dialogs->AskOnce(TDataModuleMessage::Confirmation, u"Are you sure you want to sign out?",
                                              {u"&Sign Out", u"&Cancel"}, showAgain)
                           : mrThirdButton;
    // Without a dialog service the answer is mrThirdButton, so nobody is signed out unasked.
    if (answer != mrFirstButton) return;
    Settings.ConfirmSignOut = showAgain;
  }
  // States are saved while the section forms are still open and the user still known. A refusal by
  // the next hook abandons the sign-out but not this save.
  if (Hooks.SaveDatabaseStates) Hooks.SaveDatabaseStates(UTF8Decode(FVxOrg->GetDatabaseFileName()));
  if (Hooks.CloseSectionForms && !Hooks.CloseSectionForms(false)) return;
  // Rights, identity and granted folders go with the user: a command whose
  // rule tests a right alone must not stay enabled for nobody.
  ResetSignIn();
  SwitchToSection(0);
  THomeWindow* home = LinkServices != nullptr ? LinkServices->HomeWindow() : nullptr;
  if (home != nullptr) home->RepaintSectionHeader();
  if (Hooks.RepaintMiniBar) Hooks.RepaintMiniBar();
  if (home != nullptr) home->ShowSectionAccessPanel();
}
