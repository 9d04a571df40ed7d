// The Admin menu's maintenance commands: the orphaned mail bodies, the two
// full-text index commands and the download cache with the browsing
// history.
#include <filesystem>
#include <functional>
#include <set>

#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "datamodule/uDownloadDataForm.h"
#include "engine/foundations/WideStringList.h"
#include "platform/db/Params.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"

namespace {

void AssignEnabled(TAction* Action, bool Enabled, bool Visible) {
  Action->SetEnabled(Enabled);
  Action->SetVisible(Visible);
}

constexpr const char16_t* BuildIndexQuestion =
    u"This will build the Full Search Index.\r\n\r\nIt could take a long time, depending on the size of your database. "
    u"You would need to allocate at least an hour. It isn't advisable to use your PC while building the index.";
constexpr const char16_t* UpdateIndexQuestion =
    u"This will update the Full Search Index, based on the last records indexed.\r\n\r\nIt could be faster than "
    u"building the full index, but would still take time, depending on the size of your database. You would need to "
    u"allocate at least 15 minutes. It isn't advisable to use your PC while updating the index.";

// Runs one statement on the database.
void Execute(TPlixDB& Db, const WideString& Sql) {
  TPlixDBQuery query(&Db);
  query.SetDatabaseName(Db.DatabaseName());
  query.GetSQL().SetText(Sql);
  query.ExecSQL();
}

// An open table object shows the rows a statement changed once reopened.
void Reopen(TPlixDBTable& Table) {
  Table.SetActive(false);
  Table.SetActive(true);
}

Integer CountRows(TPlixDB& Db, const WideString& Table) {
  TPlixDBQuery query(&Db);
  query.SetDatabaseName(Db.DatabaseName());
  query.GetSQL().SetText(u"SELECT COUNT(*) AS N FROM " + Table + u";");
  query.Open();
  return query.GetInteger("N");
}

}  // namespace

// ---- orphaned mail bodies ---------------------------------------------------------------

void Tdm::actFixOrphanedRecordsUpdate(TObject*) { AssignEnabled(actFixOrphanedRecords, FSignIn.IsAdministrator, true); }

void Tdm::actFixOrphanedRecordsExecute(TObject*) {
  TPlixDB& db = *FVxOrg;
  if (!db.GetConnected() || !FSignIn.SignedIn || !FSignIn.IsAdministrator) return;
  const Integer answer = Ask(TDataModuleMessage::Warning,
                             u"This will attempt to remove incorrect data in the database. It is advisable to make a "
                             u"backup of the database before attempting to run this utility.",
                             {u"&Start Fixing...", u"&Backup...", u"&Cancel"});
  if (answer == mrSecondButton) {
    actBackupDatabaseExecute(nullptr);
    return;
  }
  if (answer != mrFirstButton) return;

  SetBusyCursor(true);
  try {
    // The bodies some message refers to; a body is deleted only when none
    // does, whatever size it has, so that a message never loses its text.
    std::set<Integer> referenced;
    {
      TPlixDBQuery query(&db);
      query.SetDatabaseName(db.DatabaseName());
      query.GetSQL().SetText(u"SELECT BodyId FROM EmailList;");
      query.Open();
      for (; !query.GetEof(); query.Next()) referenced.insert(query.GetInteger("BodyId"));
    }
    const Integer messages = CountRows(db, u"EmailList");
    const Integer bodies = CountRows(db, u"EmailBody");
    if (messages != bodies) {
      SetMailStatusText(u"Scanning for orphaned records...");
      TPlixDBQuery query(&db);
      query.SetDatabaseName(db.DatabaseName());
      query.GetSQL().SetText(u"SELECT id,MsgId from EmailBody; ");
      query.Open();
      Integer k = 0;
      for (; !query.GetEof(); query.Next()) {
        ++k;
        SetMailStatusText(u"Item " + UTF8Decode(IntToStr(k)) + u" of " + UTF8Decode(IntToStr(bodies)));
        const Integer id = query.GetInteger("id");
        if (referenced.count(id) != 0) continue;
        TPlixDBQuery mark(&db);
        mark.SetDatabaseName(db.DatabaseName());
        mark.GetSQL().SetText(u"UPDATE EmailBody SET SizeOfEmail=0 WHERE id=:id;");
        mark.ParamByName("id")->SetAsInteger(id);
        mark.ExecSQL();
      }
    }
    // "delete from EmailBody where SizeOfEmail=0", less the bodies still
    // referred to.
    std::vector<Integer> orphans;
    {
      TPlixDBQuery query(&db);
      query.SetDatabaseName(db.DatabaseName());
      query.GetSQL().SetText(u"SELECT id FROM EmailBody WHERE SizeOfEmail=0;");
      query.Open();
      for (; !query.GetEof(); query.Next())
        if (const Integer id = query.GetInteger("id"); referenced.count(id) == 0) orphans.push_back(id);
    }
    for (const Integer id : orphans) {
      TPlixDBQuery remove(&db);
      remove.SetDatabaseName(db.DatabaseName());
      remove.GetSQL().SetText(u"DELETE FROM EmailBody WHERE id=:id;");
      remove.ParamByName("id")->SetAsInteger(id);
      remove.ExecSQL();
    }
    if (CountRows(db, u"EmailList") == 0) Execute(db, u"delete from pop3UIDL; ");
    for (const char* table : {"EmailBody", "pop3UIDL"})
      if (Table(table).GetActive()) Reopen(Table(table));
  } catch (const std::exception&) {
    // A failing query is a failed repair, not a finished one.
    ClearMailStatusText();
    SetBusyCursor(false);
    ShowMessage(TDataModuleMessage::Error, u"An unknown error occurred while repairing the database file.");
    return;
  }
  ClearMailStatusText();
  SetBusyCursor(false);
  ShowMessage(TDataModuleMessage::Information,
              u"Repair finished successfully. You may Compact the database now to reduce the database file size on "
              u"disk.");
}

// ---- full-text index --------------------------------------------------------------------

void Tdm::actBuildIndexTasksUpdate(TObject*) {
  AssignEnabled(actBuildIndexTasks, FSignIn.HasRight(RightBuildSearchIndex), true);
}

void Tdm::actBuildIndexTasksExecute(TObject*) {
  // The link "vxsys://BuildFTindex" runs this too, whatever the command's
  // state: the right is tested here.
  if (!FSignIn.HasRight(RightBuildSearchIndex)) return;
  if (Ask(TDataModuleMessage::Warning, BuildIndexQuestion, {u"&Start Indexing...", u"&Cancel"}) != mrFirstButton)
    return;
  if (Hooks.RebuildFullTextIndex) Hooks.RebuildFullTextIndex();
}

void Tdm::actIncrementalIndexUpdate(TObject*) {
  const bool open = FVxOrg->GetConnected() || Table("Folders").GetActive();
  // Never shown: the quick index stays out of the menus.
  AssignEnabled(actIncrementalIndex, open && FSignIn.SignedIn && FSignIn.HasRight(RightBuildSearchIndex), false);
}

void Tdm::actIncrementalIndexExecute(TObject*) {
  if (!FSignIn.HasRight(RightBuildSearchIndex)) return;
  if (Ask(TDataModuleMessage::Warning, UpdateIndexQuestion, {u"&Start Indexing...", u"&Cancel"}) != mrFirstButton)
    return;
  if (Hooks.UpdateFullTextIndex) Hooks.UpdateFullTextIndex();
}

// ---- download cache and history ---------------------------------------------------------

void Tdm::actClearDownloadCacheExecute(TObject*) {
  if ((!Downloads().GetActive() || !History().GetActive()) && !OpenHistoryDatabase()) return;
  if (!Downloads().GetActive() || !History().GetActive()) return;
  if (Ask(TDataModuleMessage::Warning,
          u"This will remove all the temporary cached files and cookies that are downloaded in the process of "
          u"browsing the Web and viewing Email.\r\n\r\n ",
          {u"&Clear Cache...", u"&Cancel"}) != mrFirstButton)
    return;
  // The status text and the cursor come back also when an error goes on
  // to the caller.
  struct TRestore {
    Tdm& Dm;
    std::function<void()> Restore;
    ~TRestore() { Restore(); }
  };
  SetMailStatusText(u"Clearing Download Cache ... ");
  SetBusyCursor(true);
  {
    TRestore restore{*this, [this] {
                       ClearMailStatusText();
                       SetBusyCursor(false);
                     }};
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path cache(Folders().DownloadCacheFolder);
    if (fs::is_directory(cache, error)) {
      for (fs::directory_iterator it(cache, error), end; !error && it != end; it.increment(error)) {
        std::error_code ignored;
        // Plain files only: folders and links stay, and a file that cannot
        // be deleted stays too.
        if (it->is_regular_file(ignored) && !it->is_symlink(ignored)) fs::remove(it->path(), ignored);
      }
    }
    SetMailStatusText(u"Clearing Downloads History ...");
    Execute(WebHistory(), u"DELETE FROM Downloads;");
    Reopen(Downloads());
    SetMailStatusText(u"Clearing Visited Links ...");
    Execute(WebHistory(), u"DELETE FROM History;");
    Reopen(History());
    SetMailStatusText(u"Clearing History ...");
    SetMailStatusText(u"Clearing Cookies ...");
    // The browser part knows where its runtime keeps the cookies.
    if (Hooks.ClearBrowserCookies) Hooks.ClearBrowserCookies();
  }
  ShowMessage(TDataModuleMessage::Information, u"Cache and History has been cleared.");
}

// ---- the download manager ----------------------------------------------------------------

Integer Tdm::ShowDownloadDataForm(const std::vector<AnsiString>& Lines, bool AutoRun) {
  TDownloadDataForm form(nullptr, Folders());
  form.LogMessage = [this](const WideString& Text) { LogDatabaseMessage(Text); };
  form.AutoRun = AutoRun;
  form.SetURLs(Lines);
  return form.ShowModal() == mrOk ? mrOk : mrCancel;
}
