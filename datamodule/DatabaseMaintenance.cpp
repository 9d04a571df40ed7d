// Tdm's maintenance commands on the open database of the embedded engine:
// the copy into a new file behind the backup command, repair, compact and
// the password change with its encryption.
#include <memory>
#include <vector>

#include "datamodule/PlixDBInterface.h"
#include "datamodule/uDM.h"
#include "engine/components/Database.h"
#include "engine/components/DatabaseParams.h"
#include "engine/components/ZDRTable.h"
#include "engine/foundations/crypto/DatabaseEncryption.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"

namespace {

// Appended to the warnings of repair, compact and password change, which put their own text in
// front of it.
constexpr const char16_t* BackupAdvice =
    u"\n\nIf you haven't made a backup, please Cancel this facility and make a duplicate copy of your database file.";

// The encryption items of the password dialog and their algorithms.
struct TAlgorithmItem {
  // Compared character for character with the algorithm text from the password dialog. A spelling
  // that differs falls through to the default in AlgorithmOfItem.
  const char16_t* Name;
  TZDRCryptoAlgorithm Algorithm;
};
constexpr TAlgorithmItem AlgorithmItems[] = {
    {u"Rijndael 128", craRijndael_128}, {u"Rijndael 256", craRijndael_256},   {u"Blowfish", craBlowfish},
    {u"Twofish 128", craTwofish_128},   {u"Twofish 256", craTwofish_256},     {u"Square", craSquare},
    {u"DES Single 8", craDES_Single_8}, {u"DES Double 8", craDES_Double_8},   {u"DES Double 16", craDES_Double_16},
    {u"DES Triple 8", craDES_Triple_8}, {u"DES Triple 16", craDES_Triple_16}, {u"DES Triple 24", craDES_Triple_24},
};

// A name that is not in the table, an empty one included, gives Rijndael 128 rather than an error,
// so a new password still brings encryption with it.
TZDRCryptoAlgorithm AlgorithmOfItem(const WideString& Item) {
  for (const TAlgorithmItem& item : AlgorithmItems)
    if (Item == item.Name) return item.Algorithm;
  return craRijndael_128;
}

// The progress windows take whole percents: 41.7 becomes 42.
Integer RoundedPercent(Double Progress) { return static_cast<Integer>(Round(Progress)); }

}  // namespace

// ---- reopening --------------------------------------------------------------------

void Tdm::ReopenAfterMaintenance() {
  // Undoes TakeExclusively. Exclusive use is dropped while the database is still closed, so the
  // connection that follows is a shared one, and the tables open only after it. An exception from
  // here goes to the caller, which handles it like a failure of the operation itself.
  TPlixDB& db = *FVxOrg;
  db.EngineDatabase()->OnProgress = nullptr;
  db.SetExclusive(false);
  db.SetConnected(true);
  OpenTablesInActivationOrder(false);
  // The flag follows the Folders table and not the connection: a database that connects without
  // that table being active does not count as open.
  FDatabaseOpen = Table("Folders").GetActive();
}

namespace {

// Lets go of the main database for an operation that needs it alone.
void TakeExclusively(TPlixDB& Db, const std::vector<std::unique_ptr<TPlixDBTable>>& Tables,
                     const TZDRDatabaseProgress& Progress) {
  // The order matters: tables first, then the connection, and exclusive mode only once the
  // database is closed, so that it governs the next opening. ReopenAfterMaintenance is the way
  // back.
  for (const auto& table : Tables) table->SetActive(false);
  Db.SetConnected(false);
  Db.SetExclusive(true);
  Db.EngineDatabase()->OnProgress = Progress;
}

}  // namespace

// ---- progress events ------------------------------------------------------------

void Tdm::aTableProgress(TObject* Sender, Double Progress, bool& Abort) {
  // Called through the target table in CopyDatabaseTo. Without Dialogs there is nobody to cancel,
  // and Abort keeps the value it came with.
  if (Dialogs == nullptr) return;
  TCopyProgressWindow& window = Dialogs->CopyProgress();
  // This carries a cancel into the middle of a table. ProcessMessages below lets the click be
  // handled, and the next progress call then finds the window's flag set and passes it on in
  // Abort.
  Abort = window.Cancelled();
  // Another kind of sender leaves the label alone and still moves the bar.
  auto* table = dynamic_cast<TZDRTable*>(Sender);
  if (table != nullptr) window.SetFirstLabel(table->TableName());
  window.SetTableProgress(RoundedPercent(Progress));
  ProcessMessages();
}

// Repair, compact and the password change report here. Unlike aTableProgress this leaves Abort
// untouched, so those operations cannot be cancelled once they have started.
void Tdm::EDatabaseProgress(TObject* /*Sender*/, Double Progress, bool& /*Abort*/) {
  if (Dialogs == nullptr) return;
  Dialogs->EngineProgress().SetPosition(RoundedPercent(Progress));
  ProcessMessages();
}

// ---- copy -------------------------------------------------------------------------

void Tdm::CopyDatabaseTo(const WideString& TargetFileName) {
  TPlixDB& db = *FVxOrg;
  // The copy goes table by table through the engine into a second database instead of duplicating
  // the file, so the main database stays connected throughout.
  if (!db.GetConnected() || db.BackEnd() != pdbEmbedded || db.EngineDatabase() == nullptr) return;
  TZDRDatabase& main = *db.EngineDatabase();

  // The source table finds the open database by its name, and the target finds newDb by "NewDB".
  // That name has to stay the same in both places where it is set.
  auto source = std::make_unique<TZDRTable>(nullptr);
  source->SetDatabaseName(main.DatabaseName());
  source->SetExclusive(true);
  source->SetMemoryTableAllocBy(1000);
  auto target = std::make_unique<TZDRTable>(nullptr);
  target->SetDatabaseName("NewDB");
  target->SetExclusive(true);
  target->SetMemoryTableAllocBy(1000);
  target->OnProgress = [this](TObject* Sender, Double Progress, TZDRTableOperation, bool& Abort) {
    aTableProgress(Sender, Progress, Abort);
  };

  auto newDb = std::make_unique<TZDRDatabase>(nullptr);
  newDb->SetDatabaseName("NewDB");
  newDb->SetExclusive(true);
  newDb->SetSessionName("Default");
  TZDRBackupParamsEditor& backup = newDb->BackupParams();
  backup.SetCompressionAlgorithm(ZDRCompression::caNone);
  backup.SetCompressionMode(1);
  backup.CryptoParams().SetCryptoAlgorithm(craNone);
  backup.CryptoParams().SetCryptoMode(acmCTS);
  backup.CryptoParams().SetKeySize(56);
  backup.CryptoParams().SetPassword(AnsiString());
  backup.CryptoParams().SetUseInitVector(false);
  backup.SetBlockSize(102400);
  // The new database takes over the session limit and the encryption settings, password included,
  // so the copy opens with the same password as the original. They have to be set before
  // CreateDatabase and the connection make use of them.
  newDb->Options().SetMaxSessionCount(main.Options().MaxSessionCount());
  newDb->CryptoParams().SetCryptoAlgorithm(main.CryptoParams().CryptoAlgorithm());
  newDb->CryptoParams().SetCryptoMode(main.CryptoParams().CryptoMode());
  newDb->CryptoParams().SetKeySize(main.CryptoParams().GetKeySize());
  newDb->CryptoParams().SetPassword(main.CryptoParams().Password());
  newDb->CryptoParams().SetUseInitVector(main.CryptoParams().UseInitVector());

  newDb->SetDatabaseFileNameUnicode(TargetFileName);
  // Creating and connecting come before the progress window is shown, so a failure in either ends
  // with one message and no window left behind.
  try {
    if (!newDb->Exists()) newDb->CreateDatabase();
  } catch (const std::exception&) {
    ShowMessage(TDataModuleMessage::Error, u"Unable to create a new database file.");
    return;
  }
  try {
    newDb->SetConnected(true);
  } catch (const std::exception&) {
    ShowMessage(TDataModuleMessage::Error, u"Unable to backup this database file.");
    return;
  }

  TStringList names;
  main.GetTableNames(&names);
  const Integer count = names.Count();
  // Null without Dialogs; the copy then runs unseen, and each use below tests for it.
  TCopyProgressWindow* window = Dialogs != nullptr ? &Dialogs->CopyProgress() : nullptr;
  if (window != nullptr) {
    window->SetTableProgress(0);
    window->SetOverall(0, count);
    window->Show();
  }
  WideString errors;
  for (Integer i = 0; i < count; ++i) {
    // Lets a click on Cancel arrive between two tables; during a table aTableProgress does the
    // same.
    ProcessMessages();
    if (window != nullptr && window->Cancelled()) {
      // Counts as an error, so the closing text is the one for a copy with errors. Tables copied
      // before the cancel stay in the new file.
      errors += u"\nConversion aborted.";
      break;
    }
    const WideString name = UTF8Decode(names.Strings(i));
    if (window != nullptr) window->SetFirstLabel(u"Adding " + name);
    // Only the result of ImportTable can turn this true. A table that does not open, a refused
    // import and an exception thus end alike: the name goes into errors and the loop moves on.
    // With 12 tables and one failure, the bar still reaches 12 and the memo names that one table.
    bool copied = false;
    try {
      // The same two table objects serve the whole list, so each is closed before it gets its next
      // name.
      source->Close();
      source->SetTableName(name);
      source->Open();
      if (source->Active()) {
        if (window != nullptr) window->SetFirstLabel(u"Copying " + name);
        target->Close();
        target->SetTableName(name);
        AnsiString log;
        copied = target->ImportTable(*source, log);
      }
    } catch (const std::exception&) {
      copied = false;
    }
    if (!copied) errors += u"Table '" + name + u"' was skipped ";
    if (window != nullptr) window->SetOverall(i + 1, count);
  }
  // Closed before newDb disconnects below, so that neither table is still open on a database that
  // is going away.
  source->Close();
  target->Close();

  if (window != nullptr) {
    window->SetFirstLabel(u"Finalizing Conversion");
    window->SetTableProgress(100);
    window->SetOverall(count, count);
    // The collected text doubles as the success flag: empty means that each table in the list was
    // copied.
    if (errors.empty()) {
      window->SetMemo(
          u"The copying is complete. A new database has been created in the same folder. Your original database "
          u"is left intact and has not changed.");
      window->SetSecondLabel(u"Complete");
    } else {
      window->SetMemo(u"Errors while copying:\n" + errors + u"\nYour original database is left intact and has not changed.");
      window->SetSecondLabel(u"Completed, but with errors");
    }
    window->SetFirstLabel(u"Created: " + TargetFileName);
    // The window stays up after this method returns, so the user can read the result. With nothing
    // left to cancel, its button now serves to close it.
    window->CancelBecomesClose();
  }
  newDb->SetConnected(false);
}

// ---- update handlers ------------------------------------------------------------

TCommandState Tdm::MaintenanceUpdate(Integer Right) const {
  // The shared rule behind the three update handlers below: an open embedded database with an
  // active Folders table, and a signed-in administrator.
  const TPlixDB& db = *FVxOrg;
  bool enabled = db.GetConnected() && db.BackEnd() == pdbEmbedded && db.EngineDatabase() != nullptr &&
                 Table("Folders").GetActive() && FSignIn.SignedIn && FSignIn.IsAdministrator;
  // A Right of 0, as the password command passes, means that being an administrator is enough. A
  // positive number has to pass HasRight as well.
  if (Right > 0) enabled = enabled && FSignIn.HasRight(Right);
  return {enabled, enabled};
}

TCommandState Tdm::actRepairDatabaseUpdate() const { return MaintenanceUpdate(RightRepair); }
TCommandState Tdm::actCompactDatabaseUpdate() const { return MaintenanceUpdate(RightCompact); }
TCommandState Tdm::actSetDatabasePasswordUpdate() const { return MaintenanceUpdate(0); }

// True only for the start button. Choosing Backup runs the backup and still returns false, so the
// user starts the command again afterwards. Without Dialogs, Ask answers with the third button and
// no maintenance begins.
bool Tdm::AskToStartMaintenance(const WideString& Text, const WideString& StartButton) {
  const Integer answer = Ask(TDataModuleMessage::Warning, Text, {StartButton, u"&Backup...", u"&Cancel"});
  if (answer == mrSecondButton && Hooks.BackupDatabase) Hooks.BackupDatabase();
  return answer == mrFirstButton;
}

// ---- repair and compact -----------------------------------------------------------

void Tdm::CloseEngineProgress() const {
  // Takes off the busy cursor as well as the window. The commands switch the two on separately but
  // need just this call to undo both.
  if (Dialogs != nullptr) Dialogs->EngineProgress().Close();
  SetBusyCursor(false);
}

void Tdm::ShowEngineProgress() const {
  if (Dialogs != nullptr) Dialogs->EngineProgress().Show(0);
}

// Sender only selects the wording: null means the program itself proposes the repair, anything
// else that the user asked for it.
void Tdm::actRepairDatabaseExecute(TObject* Sender) {
  TPlixDB& db = *FVxOrg;
  // The engine database stays after a remote open; a server database is
  // not the engine's to repair.
  if (!db.GetConnected() || db.BackEnd() != pdbEmbedded || db.EngineDatabase() == nullptr || !FSignIn.SignedIn)
    return;
  const WideString text =
      (Sender != nullptr ? WideString(u"This will attempt to fix index errors and incorrect data in the database. ")
                         : WideString(u"It appears your database requires a repair to fix index errors and incorrect "
                                      u"data in the database. ")) +
      u"It is advisable to make a backup of the database before attempting to run this repair." + BackupAdvice;
  if (!AskToStartMaintenance(text, u"&Start Repair...")) return;

  // Set before the database is closed and cleared after it has been opened again or the attempt to
  // do so has failed; both outcomes below run on to the reset at the end.
  FMaintenanceRunning = true;
  SetBusyCursor(true);
  ShowEngineProgress();
  try {
    TakeExclusively(db, FTables, [this](TObject* S, Double P, TZDRDatabaseOperation, bool& A) {
      EDatabaseProgress(S, P, A);
    });
    AnsiString log;
    // A false result is not an exception: the database is reopened in either case and only the
    // message differs.
    const bool repaired = db.EngineDatabase()->RepairDatabase(log, false);
    // Done before the message appears, so the windows have an open database behind them while the
    // user reads.
    ReopenAfterMaintenance();
    CloseEngineProgress();
    ShowMessage(TDataModuleMessage::Information,
                repaired ? WideString(u"Repair finished successfully.")
                         : WideString(u"Unrepairable errors were found. It is advisable to revert to your last backup."));
  } catch (const std::exception&) {
    // An exception from the reopening lands here too, not only one from the repair. ReopenQuietly
    // then makes another attempt and does not throw database errors any further.
    CloseEngineProgress();
    ShowMessage(TDataModuleMessage::Error,
                u"Error occurred while repairing the database file. Original database is restored.");
    ReopenQuietly();
  }
  FMaintenanceRunning = false;
}

void Tdm::ReopenQuietly() {
  // The engine leaves the original file in place when an operation fails;
  // a reopen that fails as well leaves the database closed, and the open
  // flag says so.
  try {
    ReopenAfterMaintenance();
  } catch (const std::exception&) {
    FDatabaseOpen = false;
  }
}

void Tdm::actCompactDatabaseExecute() {
  TPlixDB& db = *FVxOrg;
  // The search index is a second embedded database, known only through this hook. If it is not
  // available, the main file is not compacted either.
  TPlixDB* index = Hooks.FullTextIndexDatabase ? Hooks.FullTextIndexDatabase() : nullptr;
  if (!db.GetConnected() || db.BackEnd() != pdbEmbedded || db.EngineDatabase() == nullptr || index == nullptr ||
      index->EngineDatabase() == nullptr || !FSignIn.SignedIn)
    return;
  if (!AskToStartMaintenance(WideString(u"This will attempt to make your database file smaller. It is advisable to "
                                        u"make a backup of the database before attempting to run this utility.") +
                                 BackupAdvice, u"&Start Compacting...")) return;

  // Used by both passes, first for the main database and then for the index.
  const TZDRDatabaseProgress progress = [this](TObject* S, Double P, TZDRDatabaseOperation, bool& A) {
    EDatabaseProgress(S, P, A);
  };
  FMaintenanceRunning = true;
  SetBusyCursor(true);
  ShowEngineProgress();
  // The main database is compacted and reopened before the index is touched. A failure here ends
  // the command, so this path has to reset the running flag itself.
  try {
    TakeExclusively(db, FTables, progress);
    db.EngineDatabase()->CompactDatabase();
    ReopenAfterMaintenance();
    CloseEngineProgress();
  } catch (const std::exception&) {
    CloseEngineProgress();
    ShowMessage(TDataModuleMessage::Error,
                u"Error occurred while compacting the database file. Original database is restored.");
    ReopenQuietly();
    FMaintenanceRunning = false;
    return;
  }

  // The end of the first pass took away the cursor and the window, so both are put up again, with
  // the bar back at 0.
  SetBusyCursor(true);
  ShowEngineProgress();
  try {
    // The lexicon goes off before the index disconnects, the same order as in CloseDatabase, and
    // comes on again only when the connection is back.
    if (Hooks.SetFullTextLexiconActive) Hooks.SetFullTextLexiconActive(false);
    index->SetConnected(false);
    index->SetExclusive(true);
    index->EngineDatabase()->OnProgress = progress;
    index->EngineDatabase()->CompactDatabase();
    index->EngineDatabase()->OnProgress = nullptr;
    index->SetExclusive(false);
    index->SetConnected(true);
    if (Hooks.SetFullTextLexiconActive) Hooks.SetFullTextLexiconActive(true);
    CloseEngineProgress();
    ShowMessage(TDataModuleMessage::Information, u"Compacting has finished.");
  } catch (const std::exception&) {
    // Repeated here because an exception skips the line that clears the handler after a successful
    // pass.
    index->EngineDatabase()->OnProgress = nullptr;
    CloseEngineProgress();
    ShowMessage(TDataModuleMessage::Error,
                u"Error occurred while compacting the search index file. Original index is restored.");
  }
  FMaintenanceRunning = false;
}

// ---- password ---------------------------------------------------------------------

void Tdm::actSetDatabasePasswordExecute() {
  TPlixDB& db = *FVxOrg;
  if (!db.GetConnected() || db.BackEnd() != pdbEmbedded || db.EngineDatabase() == nullptr || !FSignIn.SignedIn)
    return;
  // Stays usable after TakeExclusively disconnects, since that closes the database but keeps the
  // engine object.
  TZDRDatabase& engine = *db.EngineDatabase();
  if (!AskToStartMaintenance(WideString(u"This will enable you to change the password of your database file. It is "
                                        u"advisable to make a backup of the database before attempting to run this "
                                        u"utility.") +
                                 BackupAdvice, u"Change &Password") || Dialogs == nullptr) return;

  WideString current = UTF8Decode(engine.CryptoParams().Password());
  // The engine's default password was not chosen by the user, so it counts as none: the dialog
  // gets an empty text, and an empty existing password is the right answer.
  if (engine.CryptoParams().Password() == EngineDefaultPassword()) current.clear();
  TPasswordChange change;
  if (!Dialogs->AskPasswordChange(u"Vellumix - Database Password Options and Encryption",
                                  UTF8Decode(db.GetDatabaseFileName()), current, change))
    return;
  // The entries are checked while the database is still open, so a typing error costs a message
  // and no closing or reopening.
  if (change.NewPassword != change.RepeatedPassword) {
    ShowMessage(TDataModuleMessage::Error, u"Both of the NEW passwords must be the same.");
    return;
  }
  if (change.ExistingPassword != current) {
    ShowMessage(TDataModuleMessage::Error, u"You must enter the EXISTING password in order to make any changes.");
    return;
  }
  // An unchanged password ends the command without a message. The algorithm picked in the dialog
  // therefore takes effect only together with a new password.
  if (change.NewPassword == current) return;

  // The engine is handed a complete set of options. The current values are carried over, since one
  // left out would go in as the default of a fresh editor.
  auto options = std::make_unique<TZDROptionsEditor>();
  options->SetMaxSessionCount(engine.Options().MaxSessionCount());
  options->SetPageSize(engine.Options().PageSize());
  options->SetExtentPageCount(engine.Options().ExtentPageCount());
  options->SetRandomSearchRetryCount(engine.Options().RandomSearchRetryCount());
  auto crypto = std::make_unique<TZDRCryptoParamsEditor>();
  crypto->SetPassword(UTF8Encode(change.NewPassword));
  // An empty new password takes the encryption off, whatever algorithm is selected.
  crypto->SetCryptoAlgorithm(change.NewPassword.empty() ? craNone : AlgorithmOfItem(change.Algorithm));

  SetBusyCursor(true);
  ShowEngineProgress();
  bool changed = false;
  try {
    TakeExclusively(db, FTables, [this](TObject* S, Double P, TZDRDatabaseOperation, bool& A) {
      EDatabaseProgress(S, P, A);
    });
    changed = engine.ChangeDatabaseSettings(options.get(), crypto.get());
  } catch (const std::exception&) {
    ShowMessage(TDataModuleMessage::Error, u"Error occurred while Encrypting the database file.");
    changed = false;
  }
  if (changed) {
    try {
      // The file now has the new encryption, so the engine object must be given the new settings
      // before the reopening; with the old password it could not read the file.
      engine.CryptoParams().Assign(crypto.get());
      ReopenAfterMaintenance();
      CloseEngineProgress();
      ShowMessage(TDataModuleMessage::Information, u"Database options have been set successfully.");
      return;
    } catch (const std::exception&) {
      changed = false;
    }
  }
  // Reached after an exception, a refused change and a failed reopening alike; the successful path
  // has already returned.
  CloseEngineProgress();
  ShowMessage(TDataModuleMessage::Error, u"Error occurred on changing the password.");
  // The file keeps its old settings after a failed change: open it again
  // with them rather than leave the windows on a closed database.
  ReopenQuietly();
}
