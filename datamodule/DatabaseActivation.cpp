// Tdm's last part of every open: the structure brought up to date, every
// table object opened under its progress caption, the fixed folders looked
// up, the per-database state and the full-text index, and the sign-in.
#include <map>
#include <string>
#include <vector>

#include "datamodule/DatabaseSchema.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/foundations/WideStringList.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"

namespace {

// Table is the name under which Table() finds the table object, so it must match exactly; Caption
// is just what the user reads.
struct TActivation {
  const char16_t* Caption;
  const char* Table;
};

// The table objects in the order an open activates them, with the caption
// each shows ("Speadsheets" is the program's own spelling).
// clang-format off
constexpr TActivation Activations[] = {
    {u"Activating Folders...", "Folders"},
    {u"Activating Contacts...", "Contacts"},
    {u"Activating Planners...", "PlannerProperties"},
    {u"Activating Planner records...", "PlannerRecs"},
    {u"Activating Relational links...", "Links"},
    {u"Activating Documents...", "NoteProperties"},
    {u"Activating Journals...", "DiaryProperties"},
    {u"Activating Noteboards...", "MindMapProperties"},
    {u"Activating Note Blocks...", "MindMapRecs"},
    {u"Activating Block lines...", "CellLinks"},
    {u"Activating Resources...", "Resources"},
    {u"Activating Speadsheets...", "SpreadSheets"},
    {u"Activating Finances...", "FinanceTrans"},
    {u"Activating Calendar events...", "DayViewEvents"},
    {u"Activating Flags...", "FlagMarkers"},
    {u"Activating Calendar Categories...", "AppCategories"},
    {u"Activating Calendar Types...", "AppTypes"},
    {u"Activating Task Types...", "TaskTypes"},
    {u"Activating Task Categories...", "TaskCategories"},
    {u"Activating Planner Categories...", "PlannerCategories"},
    {u"Activating Tasks...", "TaskEvents"},
    {u"Activating Vault...", "Vault"},
    {u"Activating Bookmarks...", "Bookmarks"},
    {u"Activating Messages...", "EmailList"},
    {u"Activating Message detail...", "EmailBody"},
    {u"Activating Message Accounts...", "EmailAccounts"},
    {u"Activating Message Rules...", "EmailRules"},
    {u"Activating Message Read Cache...", "pop3UIDL"},
    {u"Activating Resource Types...", "ResourceTypes"},
    {u"Activating Resource Categories...", "ResourceCategories"},
    {u"Activating File Links...", "FileLinkProperties"},
    {u"Activating Finance Types...", "FinanceTransTypes"},
    {u"Activating Finance Categories...", "FinanceTransCategories"},
};
// clang-format on

// The tables an open makes sure of before the structure check.
constexpr const char* OpenedFirst[] = {"Bookmarks", "DayViewEvents", "FinanceTrans", "Resources"};

// The fixed folders in the order an open looks them up.
struct TFixedFolder {
  // Pairs a FolderType with the member of FFixedFolders that receives the folder's id. A new fixed
  // folder needs just the member and a row in the list below.
  Integer FolderType;
  Integer TFixedFolderIds::*Id;
};
constexpr TFixedFolder FixedFolderTypes[] = {
    {1370, &TFixedFolderIds::Unused},        {1310, &TFixedFolderIds::Inbox},
    {1360, &TFixedFolderIds::Junk},          {1350, &TFixedFolderIds::Deleted},
    {1340, &TFixedFolderIds::Sent},          {1330, &TFixedFolderIds::Outbox},
    {1320, &TFixedFolderIds::Drafts},        {1100, &TFixedFolderIds::Bookmarks},
    {1760, &TFixedFolderIds::FinanceSales},  {1770, &TFixedFolderIds::FinancePurchases},
    {1780, &TFixedFolderIds::FinanceBanking}, {1790, &TFixedFolderIds::FinanceFolder},
};

// The status of a resource that administers the database.
constexpr Integer AdministratorStatus = 1;
// The built-in administrator's status.
constexpr Integer BuiltInAdministratorStatus = 40;

}  // namespace

// Without progress the same tables are opened in the same order, silently.
void Tdm::OpenTablesInActivationOrder(bool WithProgress) {
  for (const TActivation& activation : Activations) {
    if (WithProgress) StepOpenProgress(activation.Caption);
    Table(activation.Table).SetActive(true);
  }
}

void Tdm::AddMissingColumns() {
  TPlixDB& db = *FVxOrg;
  // The added columns are written in the engine's type words; a server
  // database gets its columns from its own schema script.
  if (!db.GetConnected() || db.BackEnd() != pdbEmbedded) return;
  // The map sorts its tables by name, so this list keeps the order in which AddedColumns() first
  // mentions them.
  std::vector<std::string> order;
  std::map<std::string, std::vector<TSchemaColumn>> byTable;
  for (const TAddedColumn& added : AddedColumns()) {
    if (byTable.find(added.Table) == byTable.end()) order.push_back(added.Table);
    byTable[added.Table].push_back(added.Column);
  }
  for (const std::string& name : order) {
    // All the missing columns of a table are gathered first, so that one statement adds them and
    // the table is rebuilt once, not once per column.
    std::vector<TSchemaColumn> missing;
    {
      // Only the table's definitions are read: opening it would make a
      // field object for each of its columns, at every open of a database.
      TPlixDBTable probe(&db, false, name);
      probe.CreateEngineTable();
      for (const TSchemaColumn& column : byTable[name])
        if (!probe.DefinesColumn(column.Name)) missing.push_back(column);
    }
    // A database already up to date leaves here for every table, so the check can run at each open
    // without altering anything.
    if (missing.empty()) continue;
    // The table is rebuilt, so its table object lets go of it meanwhile.
    TPlixDBTable& object = Table(name);
    // The object is reopened only if it was open before; the others are opened later, in
    // activation order.
    const bool wasActive = object.GetActive();
    object.SetActive(false);
    {
      TPlixDBQuery query(&db);
      query.SetDatabaseName(db.DatabaseName());
      query.GetSQL().SetText(AnsiToWide(AddColumnsStatement(name, missing)));
      query.ExecSQL();
    }
    if (wasActive) object.SetActive(true);
  }
}

// Gives 0 when the table is closed or has no such folder, and callers read 0 as not known. A
// successful search moves the current record of the shared Folders table.
Integer Tdm::GetTopFolderId(Integer FolderType) {
  TPlixDBTable& folders = Table("Folders");
  if (!folders.GetActive()) return 0;
  if (!folders.Locate("FolderType", Variant(FolderType), {})) return 0;
  return folders.GetInteger("id");
}

// The order matters: the structure is settled before the bulk of the tables open, the folders are
// looked up once their table is active, and the sign-in comes last because it uses the tables and
// the index.
bool Tdm::UpgradeAndActivateTables() {
  for (const char* name : OpenedFirst) Table(name).SetActive(true);
  UpgradeStructure();
  // Done before the tables are activated, so that their objects are opened on the completed
  // columns.
  AddMissingColumns();
  OpenTablesInActivationOrder(true);

  StepOpenProgress(WideString());
  // The database counts as open once its Folders table is active.
  FDatabaseOpen = Table("Folders").GetActive();

  StepOpenProgress(u"Preloading data cache...");
  // The hooks are optional and may be unset, so each is tested before it is called.
  if (Hooks.CacheFlagMarkers) Hooks.CacheFlagMarkers();

  // A folder that is not found is stored as 0, which also wipes an id left over from the database
  // opened before.
  for (const TFixedFolder& folder : FixedFolderTypes) FFixedFolders.*folder.Id = GetTopFolderId(folder.FolderType);

  StepOpenProgress(WideString());
  if (Hooks.LoadDatabaseStates) Hooks.LoadDatabaseStates(UTF8Decode(FVxOrg->GetDatabaseFileName()));
  StepOpenProgress(WideString());

  StepOpenProgress(u"Opening Full Text Index...");
  if (Hooks.OpenFullTextIndex) Hooks.OpenFullTextIndex();

  StepOpenProgress(u"Final Stage of opening database...");
  // Whoever was signed in to the previous database is forgotten before a sign-in to this one is
  // tried.
  ResetSignIn();
  if (Hooks.SaveThemeColorPerDatabase && Hooks.SaveThemeColorPerDatabase() && Hooks.ApplyFontsToAllForms)
    Hooks.ApplyFontsToAllForms();

  if (ReadProtectedValue(1, u"dbmode") == u"signin") {
    bool administratorExists = false;
    {
      TPlixDBQuery query(FVxOrg.get());
      query.SetDatabaseName(FVxOrg->DatabaseName());
      query.GetSQL().SetText(u"SELECT id,Status FROM Resources;");
      query.Open();
      // The loop ends at the first administrator found.
      for (; !query.GetEof() && !administratorExists; query.Next())
        administratorExists = query.GetInteger("Status") == AdministratorStatus;
    }
    if (!administratorExists) {
      // A database that lost its last administrator leaves sign-in mode.
      WriteProtectedValue(u"dbau", WideString());
      // The three values are emptied together because SignIn accepts the default login only when
      // all of them are empty.
      WriteProtectedValue(u"dbap", WideString());
      WriteProtectedValue(u"dbmode", WideString());
    }
  }
  // The mode is read again, as the block above may just have cleared it. In sign-in mode nobody is
  // signed in here, and a later call of SignIn has to do it.
  if (ReadProtectedValue(1, u"dbmode") != u"signin") SignIn(DefaultLogin, DefaultLogin);

  CloseOpenProgress();
  return true;
}

// ---- sign-in ------------------------------------------------------------------

void Tdm::ResetSignIn() {
  // Assigning a fresh state drops all the rights along with the user.
  FSignIn = TSignInState();
  UserResourceId = 0;
}

void Tdm::SignInBuiltInAdministrator() {
  FSignIn.SignedIn = true;
  FSignIn.IsAdministrator = true;
  FSignIn.IsManager = false;
  FSignIn.UserStatus = BuiltInAdministratorStatus;
  // This administrator has no record in Resources; the 0 makes SignIn skip the note of the last
  // visit.
  UserResourceId = 0;
  FSignIn.UserCaption = u"Administrator";
  FSignIn.UserResourceKey = u"Administrator";
  FSignIn.UserMailIndex = 0;
  FSignIn.UserImageIndex = -1;
}

// Tries the default login on a database without stored login values, otherwise the users kept as
// resources and then the stored login. A failed attempt returns before rights are set or data is
// loaded.
bool Tdm::SignIn(const WideString& UserName, const WideString& Password) {
  if (!FVxOrg->GetConnected()) return false;
  // One of the two may be empty, but not both.
  if (UserName.empty() && Password.empty()) return false;
  const WideString mode = ReadProtectedValue(1, u"dbmode");
  const WideString login = ReadProtectedValue(1, u"dbau");
  const WideString loginPassword = ReadProtectedValue(1, u"dbap");
  const bool defaultLogin = mode.empty() && login.empty() && loginPassword.empty();
  bool signedIn = false;
  if (defaultLogin && !DefaultLogin.empty() && UserName == DefaultLogin && Password == DefaultLogin) {
    SignInBuiltInAdministrator();
    signedIn = true;
  } else {
    if (Hooks.SignInResourceUser) signedIn = Hooks.SignInResourceUser(UserName, Password);
    // Asked only when the hook has not accepted the user. The password typed is encrypted first,
    // because it is compared with the stored value in that form.
    if (!signedIn && !login.empty() && UserName == login &&
        AnsiToWide(EncryptProtectedValue(Password)) == loginPassword) {
      SignInBuiltInAdministrator();
      signedIn = true;
    }
  }
  if (!signedIn) return false;

  // Right n is kept in slot n + 3, so right 1 is in slot 4 and right 301 in slot 304. The first
  // four slots lie outside this numbering and are set on their own below, for every user.
  if (FSignIn.IsAdministrator)
    for (Integer right = 1; right <= 301; ++right) FSignIn.UserRights[static_cast<size_t>(right) + 3] = 1;
  FSignIn.UserRights[0] = 1;
  FSignIn.UserRights[1] = FSignIn.UserRights[2] = FSignIn.UserRights[3] = 0;
  // The right to build the index stands only while the index database is connected. A user who did
  // not have it gains nothing here.
  if (FSignIn.HasRight(RightBuildSearchIndex)) {
    TPlixDB* index = Hooks.FullTextIndexDatabase ? Hooks.FullTextIndexDatabase() : nullptr;
    FSignIn.UserRights[RightBuildSearchIndex + 3] = index != nullptr && index->GetConnected() ? 1 : 0;
  }

  // Only a user with a Resources record gets the visit noted, and a closed table or a missing
  // record does not fail the sign-in.
  if (UserResourceId > 0) {
    TPlixDBTable& resources = Table("Resources");
    if (resources.GetActive() && resources.Locate("id", Variant(UserResourceId), {})) {
      resources.Edit();
      resources.SetDateTime("LastVisit", Now());
      resources.Post();
    }
  }
  // During an open the states were already loaded once before anyone was signed in; this load runs
  // with the user known.
  if (Hooks.LoadDatabaseStates) Hooks.LoadDatabaseStates(UTF8Decode(FVxOrg->GetDatabaseFileName()));
  // Calendar and reminders are loaded just for users who may see them.
  if (FSignIn.HasRight(RightAccessCalendar) && Hooks.LoadCalendar) Hooks.LoadCalendar();
  if (FSignIn.HasRight(RightAccessTasks) && Hooks.LoadTaskReminders) Hooks.LoadTaskReminders();
  return true;
}
