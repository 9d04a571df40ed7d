/*
 * Sets up and tears down the data module: one main database, a fixed set of table objects over it,
 * and the hooks, commands and background helpers around them. The constructor makes these objects;
 * once the database is connected, CreateTables makes or describes the tables, and UpgradeStructure
 * then brings them to the current structure version. Both report through an optional progress
 * window and find table objects by name through Table(). The destructor ends threads and
 * connections before it drops the table objects.
 */
#include "datamodule/uDM.h"

#include "controls/richactions/RVActions.h"
#include "controls/richactions/RVSpellForms.h"

#include "datamodule/DatabaseSchema.h"
#include "datamodule/NetworkNotes.h"
#include "platform/net/IdTCPServer.h"
#include "datamodule/PlixDBInterface.h"
#include "datamodule/ProtectedValueKey.h"
#include "platform/richview/RichViewXML.h"
#include "engine/foundations/WideStringList.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Unicode.h"
#include "platform/scheduler/SchedulerDBStorage.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/WideStrings.h"

namespace {

// The table objects in the order the data module makes them.
// clang-format off
constexpr const char* TableObjectNames[] = {
    "Contacts", "FlagMarkers", "PlannerRecs", "Folders", "PlannerProperties", "NoteProperties",
    "MindMapProperties", "DiaryProperties", "Links", "Resources", "DayViewEvents", "CellLinks",
    "MindMapRecs", "AppCategories", "TaskCategories", "AppTypes", "TaskTypes", "PlannerCategories",
    "TaskEvents", "Vault", "Bookmarks", "EmailList", "EmailBody", "EmailAccounts", "EmailRules",
    "pop3UIDL", "FileLinkProperties", "ResourceCategories", "ResourceTypes", "SpreadSheets",
    "FinanceTrans", "FinanceTransTypes", "FinanceTransCategories"};
// clang-format on

// The tables that stay open from the table creation on.
constexpr const char* TablesOpenAfterCreation[] = {"Resources", "EmailRules",    "Folders",
                                                   "EmailList", "DayViewEvents", "TaskEvents"};

}  // namespace

Tdm::Tdm(TComponent* AOwner)
    : TComponent(AOwner),
      DefaultLogin(DefaultAdministratorLogin()),
      FVxOrg(std::make_unique<TPlixDB>(MainDatabaseName)) {
  // Each object is bound to a table name and to the database FVxOrg owns; FTables keeps the order
  // of TableObjectNames, which CreateTables follows.
  for (const char* name : TableObjectNames)
    FTables.push_back(std::make_unique<TPlixDBTable>(FVxOrg.get(), false, name));
  CreateSideDatabases();
  JotletWindows = RegisteredJotletWindows();
  NetworkNoteSending = RegisteredNetworkNoteSending();
  CreateSettingsComponents();
  CreateLookupCaches();
  SetFolders(TAppFolders::ForExecutable());
  // The settings hooks look into Settings on each call, so a setting changed later takes effect
  // without setting the hook again.
  Hooks.AlwaysEmptyTrash = [this] { return Settings.AlwaysEmptyTrash; };
  Hooks.SaveThemeColorPerDatabase = [this] { return Settings.SaveThemeColorPerDatabase; };
  Hooks.LastOpenDatabasePath = [this] { return Settings.LastOpenDatabasePath; };
  Hooks.SetLastOpenDatabasePath = [this](const WideString& Path) { Settings.LastOpenDatabasePath = Path; };
  Hooks.SetCurrentDatabaseFileName = [this](const WideString& Name) { Settings.CurrentDatabaseFileName = Name; };
  Hooks.LoadDatabaseStates = [this](const WideString& Name) { LoadDatabaseStates(Name); };
  Hooks.SaveDatabaseStates = [this](const WideString& Name) { SaveDatabaseStates(Name); };
  Hooks.ResetDatabaseStates = [this] { ResetDatabaseState(); };
  Hooks.CacheFlagMarkers = [this] { CacheFlagMarkers(); };
  Hooks.FreeLookupCaches = [this] { CloseLookupTables(); };
  CreateNetworkNotes();
  CreateReminderTimer();
  CreateCalendarStore();
  CreateMenusAndCommands();
  CreateLinksListMenu();
  CreateFlagMarkerMenu();
  CreateToolsMenus();
  CreateItemCommands();
  CreateFileLinkCommands();
  CreateRichTextMenu();
  CreateAnnotationImages();
  CreateNeverAvailableCommands();
  CreateMailCheck();
  // Last, so that every action made above joins the list.
  CreateJotletCommands();
  CreateThemeCommands();
  CreateUpdateCheck();
  CreateBackupCommands();
  CreateActionList();
  // Without a version page there is no update check to offer.
  actCheckForUpdates->SetVisible(!UpdateVersionPage.empty());
}

// FVxOrg is a member and so is destroyed after this body; the table objects were given its plain
// pointer and must be gone by then.
Tdm::~Tdm() {
  ReleaseAnnotationImages();
  // The mail threads end before the tables they store into go.
  StopMailThreads();
  // The note connections end before anything they reach goes.
  IdTCPServer1().SetActive(false);
  DisconnectNoteClient();
  FNotes.reset();
  // The table objects go before the database they work on.
  FPop3Table.reset();
  FFlagMarkerCache.reset();
  for (auto& cache : FLookupCaches) cache.reset();
  FTables.clear();
}

// A linear search that ignores case, so "folders" finds "Folders". An unknown name throws, so
// callers need no null check.
TPlixDBTable& Tdm::Table(const AnsiString& Name) const {
  for (const auto& table : FTables)
    if (AnsiCompareText(table->GetTableName(), Name) == 0) return *table;
  throw Exception("The data module has no table object '" + Name + "'");
}

// The window is made on first use and kept for later calls; without OpenProgressFactory this does
// nothing.
void Tdm::ShowOpenProgress(const WideString& Caption, Integer Max, Integer Position) {
  if (!FOpenProgress && OpenProgressFactory) FOpenProgress = OpenProgressFactory();
  if (FOpenProgress) FOpenProgress->Show(Caption, Max, Position);
}

// Does not make the window itself, so steps that come before the first ShowOpenProgress are
// dropped.
void Tdm::StepOpenProgress(const WideString& Text) {
  if (FOpenProgress) FOpenProgress->Step(Text);
}

// Keeps the object for the next ShowOpenProgress; the result tells whether the object exists, not
// whether it was showing.
bool Tdm::CloseOpenProgress() {
  if (!FOpenProgress) return false;
  FOpenProgress->Close();
  return true;
}

void Tdm::CreateTables() {
  TPlixDB& db = *FVxOrg;
  // Without a connection nothing is made and the caller gets no error.
  if (!db.GetConnected()) return;
  StepOpenProgress(u"Opening tables...");
  const bool embedded = db.BackEnd() == pdbEmbedded;
  for (const auto& table : FTables) {
    if (embedded)
      table->CreateEngineTable();
    else
      table->DescribeServerTable();
  }
  {
    TPlixDBQuery query(&db);
    query.SetDatabaseName(db.DatabaseName());
    // Catches the schema tables that no table object made above. On a server this loop only steps
    // the progress display.
    for (const TSchemaTable& table : SchemaTables()) {
      if (embedded && !db.TableExists(table.Name)) {
        query.GetSQL().SetText(AnsiToWide(SchemaStatements(table)));
        query.ExecSQL();
      }
      StepOpenProgress(WideString());
    }
  }
  // Opened only after the creation loops. Each name listed must also be in TableObjectNames, or
  // Table() throws.
  for (const char* name : TablesOpenAfterCreation) Table(name).SetActive(true);
}

void Tdm::UpgradeStructure() {
  if (!FVxOrg->GetConnected()) return;
  if (ReadProtectedValue(1, u"dbStructureVersion") == CurrentStructureVersion) return;
  StepOpenProgress(u"Optimizing Table Structure... please be patient...");
  TPlixDBTable& emailList = Table("EmailList");
  TPlixDBTable& emailAccounts = Table("EmailAccounts");
  // Both tables are closed while the script runs and opened again whether it succeeds or throws,
  // so both end up open even if EmailAccounts was closed before.
  emailList.SetActive(false);
  emailAccounts.SetActive(false);
  try {
    // The script is written in the embedded engine's dialect. A server
    // refuses it without raising (its schema script already carries the
    // current structure), so it goes to the embedded engine only and a
    // server records the version alone.
    if (FVxOrg->IsEmbedded()) {
      TPlixDBQuery query(FVxOrg.get());
      query.SetDatabaseName(FVxOrg->DatabaseName());
      // The lines are gathered into one SQL text and run by a single ExecSQL.
      for (const WideString& line : StructureUpgradeLines()) query.GetSQL().Add(line);
      query.ExecSQL();
    }
  } catch (...) {
    emailList.SetActive(true);
    emailAccounts.SetActive(true);
    throw;
  }
  emailList.SetActive(true);
  emailAccounts.SetActive(true);
  // Written only after the script has run: if it throws, the old version stays stored and the next
  // call tries again.
  WriteProtectedValue(u"dbStructureVersion", CurrentStructureVersion);
}
