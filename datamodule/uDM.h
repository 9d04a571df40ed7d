// Tdm: the program's data module, the hub through which the windows reach
// the database. It owns the main database "VxOrg" (the data layer's
// TPlixDB, whose back end is chosen when a database is opened) and keeps the
// protected key/value store of the open database.
//
// The protected values (uDMProtectedValues.cpp) live in the table dbBoss, one
// row per key (MsgId) with the value in WStringValue01, stored as "!" and the
// protected text: the value in the system code page (windows-1252), padded
// with zero bytes to whole 16-byte blocks (an empty value is one block),
// enciphered with AES-128 in CBC mode under the protected-value key (also the
// initialisation vector, ProtectedValueKey.h) and written in Base64. The same
// value always gives the same text: sign-in compares stored passwords so.
// Values stored by earlier versions without the "!" are read as they stand.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "datamodule/DataModuleDialogs.h"
#include "datamodule/DataModuleHooks.h"
#include "datamodule/OpenProgress.h"
#include "platform/rtl/Classes.h"

class TObject;
class TPlixDB;
class TPlixDBTable;

// The name under which the engine knows the main database.
inline constexpr const char* MainDatabaseName = "VxOrg";

// The ids of the fixed folders of the open database (0 while unknown).
struct TFixedFolderIds {
  Integer Unused = 0;        // 1370
  Integer Inbox = 0;         // 1310
  Integer Junk = 0;          // 1360
  Integer Deleted = 0;       // 1350
  Integer Sent = 0;          // 1340
  Integer Outbox = 0;        // 1330
  Integer Drafts = 0;        // 1320
  Integer Bookmarks = 0;     // 1100
  Integer FinanceSales = 0;  // 1760
  Integer FinancePurchases = 0;  // 1770
  Integer FinanceBanking = 0;    // 1780
  Integer FinanceFolder = 0;     // 1790
};

// Who is signed in, with the rights record: bytes 0 to 3 a header (1 after
// every sign-in), then right r (1 to 304) in byte r + 3.
struct TSignInState {
  bool SignedIn = false;
  bool IsAdministrator = false;
  bool IsManager = false;
  Integer UserStatus = 0;
  Integer UserResourceId = 0;
  WideString UserCaption;
  WideString UserResourceKey;
  Integer UserMailIndex = 0;
  Integer UserImageIndex = -1;
  std::array<Byte, 308> UserRights{};
  bool HasRight(Integer Right) const noexcept {
    return Right >= 1 && Right <= 304 && UserRights[static_cast<size_t>(Right) + 3] != 0;
  }
};

// Rights the data module's commands test.
inline constexpr Integer RightAccessCalendar = 1;
inline constexpr Integer RightAccessTasks = 3;
inline constexpr Integer RightRepair = 17;
inline constexpr Integer RightCompact = 18;
inline constexpr Integer RightDeleteMail = 102;
inline constexpr Integer RightBuildSearchIndex = 113;

// A command's state as its update handler sets it.
struct TCommandState {
  bool Enabled = false;
  bool Visible = false;
};

class Tdm : public TComponent {
  VX_CLASS(Tdm, TComponent)

  explicit Tdm(TComponent* AOwner);
  ~Tdm() override;

  // The main database.
  TPlixDB& VxOrg() const noexcept { return *FVxOrg; }
  // The 33 table objects on the main database, one per table but dbBoss
  // (which only queries reach), created with the data module and kept over
  // every open and close.
  const std::vector<std::unique_ptr<TPlixDBTable>>& Tables() const noexcept { return FTables; }
  // The table object of that table name, without regard to case; raises
  // for a name that has none.
  TPlixDBTable& Table(const AnsiString& Name) const;

  // ---- opening a database ----
  // Makes the open-progress window on first use; without a factory no
  // window exists and the three calls below do nothing.
  std::function<std::unique_ptr<TOpenProgressWindow>()> OpenProgressFactory;
  void ShowOpenProgress(const WideString& Caption, Integer Max, Integer Position);
  void StepOpenProgress(const WideString& Text);
  // True when the window exists.
  bool CloseOpenProgress();
  // Right after a connect: every table object gets its engine table (on a
  // server: reads the server's column list), each table the database lacks
  // is created from its statements (an existing one keeps its structure; a
  // server's schema is never touched), and Resources, EmailRules, Folders, EmailList,
  // DayViewEvents and TaskEvents are opened. The progress window steps once
  // with "Opening tables..." and once after each of the 34 tables. Nothing
  // without a connected database; the engine's errors reach the caller, the
  // tables made before one staying.
  void CreateTables();
  // After CreateTables: when "dbStructureVersion" is not the current version,
  // the progress window steps with its text, EmailList and EmailAccounts are
  // closed, the upgrade script runs and the two are opened again; only a
  // script that ran writes the current version (an engine error reaches the
  // caller, and the next open tries again).
  void UpgradeStructure();

  // ---- the calls into other parts, and the user's dialogs ----
  TDataModuleHooks Hooks;
  // Not owned; nullptr leaves questions answered with Cancel.
  TDataModuleDialogs* Dialogs = nullptr;
  // The folder of the executable, where "System/Defaults.ds4" is looked
  // for; the program sets it at start-up.
  WideString ProgramFolder;
  // The user name and password of the default administrator login, used
  // while a database has no administrator login of its own.
  WideString DefaultLogin;

  // ---- opening, creating and closing (DatabaseOpen.cpp) ----
  // False for an empty name; otherwise ConnectDatabase of the local file.
  bool OpenDatabaseFile(const WideString& FileName);
  bool OpenDatabaseByName(const WideString& FileName);
  // Refused (false) while a database is open. A local file that cannot be
  // read or is no database of the engine gives false without a message; an
  // encrypted one asks for its password when it needs one. After a connect
  // the tables are created and activated, whose errors reach the caller.
  // Reserved is not used.
  bool ConnectDatabase(const WideString& FileName, bool Local, const AnsiString& DatabaseName,
                       const AnsiString& Host, Integer Port, Integer Reserved, const AnsiString& Password,
                       const AnsiString& UserName, bool Compression);
  // Does nothing harmful without an open database; stops, the database
  // staying open, when a section window refuses to close.
  void CloseDatabase();
  // Deletes the messages of the deleted-messages folder with their bodies.
  void EmptyDeletedMessages();
  void actCreateDatabaseExecute();
  TCommandState actCloseDatabaseUpdate() const;
  // The database-open flag.
  bool DatabaseOpen() const noexcept { return FDatabaseOpen; }

  // ---- activation (DatabaseActivation.cpp) ----
  // The last part of an open: the upgrade, the columns later versions use,
  // every table object opened, the fixed folders, the per-database state,
  // the full-text index and the sign-in. Always true; errors reach the
  // caller.
  bool UpgradeAndActivateTables();
  // Adds each column of AddedColumns() that its table lacks.
  void AddMissingColumns();
  // The id of the first Folders row of that folder type; 0 when the table
  // object is closed or there is none.
  Integer GetTopFolderId(Integer FolderType);
  const TFixedFolderIds& FixedFolders() const noexcept { return FFixedFolders; }
  // The calendar-overlay task filter: 200 slots, -1 ending the used ones.
  std::vector<Integer> CalendarOverlayTaskFilter = std::vector<Integer>(200, -1);
  bool CalendarOverlayOn = false;

  // ---- sign-in ----
  // The built-in administrator with the default login (while the database
  // has no administrator login) or with the stored one, else a resource
  // user. False without a connected database or with both texts empty.
  bool SignIn(const WideString& UserName, const WideString& Password);
  const TSignInState& SignInState() const noexcept { return FSignIn; }
  TSignInState& SignInState() noexcept { return FSignIn; }
  void ResetSignIn();

  // ---- maintenance (DatabaseMaintenance.cpp) ----
  // Copies every table of the open database into a new database file.
  void CopyDatabaseTo(const WideString& TargetFileName);
  // True while a repair or compact runs.
  bool MaintenanceRunning() const noexcept { return FMaintenanceRunning; }
  void aTableProgress(TObject* Sender, Double Progress, bool& Abort);
  void EDatabaseProgress(TObject* Sender, Double Progress, bool& Abort);
  // Sender is nullptr when the calendar loader asks for a repair.
  void actRepairDatabaseExecute(TObject* Sender);
  TCommandState actRepairDatabaseUpdate() const;
  void actCompactDatabaseExecute();
  TCommandState actCompactDatabaseUpdate() const;
  void actSetDatabasePasswordExecute();
  TCommandState actSetDatabasePasswordUpdate() const;

  // ---- protected values ----
  // The value stored under Key: kind 1 (a text value) is the only kind;
  // empty for another kind, without a connected database or a row of that
  // key. With several rows the last one read wins. A protected value is
  // deciphered and trimmed of characters below 33 at both ends (the zero
  // padding among them); a plain one is given as it stands.
  WideString ReadProtectedValue(Integer Kind, const WideString& Key);
  // Stores "!" and the protected text of Value in every row of Key, or in a
  // new row when none has it; false only without a connected database. An
  // empty Value is stored the same way and reads back empty.
  bool WriteProtectedValue(const WideString& Key, const WideString& Value);
  // The protected text of Text (Base64, without the "!").
  AnsiString EncryptProtectedValue(const WideString& Text) const;
  // Text Base64-decoded and deciphered, the zero padding included (callers
  // trim it, or show it in an edit, which ends at the first zero).
  WideString DecryptProtectedValue(const AnsiString& Text) const;

private:
  void ShowMessage(TDataModuleMessage Kind, const WideString& Text) const;
  Integer Ask(TDataModuleMessage Kind, const WideString& Text, const std::vector<WideString>& Buttons) const;
  void ProcessMessages() const;
  void SetBusyCursor(bool On) const;
  void SignInBuiltInAdministrator();
  // After a repair, compact or password change: non-exclusive, connected,
  // the 33 table objects opened in their activation order.
  void ReopenAfterMaintenance();
  // ReopenAfterMaintenance, a failure leaving the database closed.
  void ReopenQuietly();
  void ShowEngineProgress() const;
  // The warning before a maintenance command, with the start button, "&Backup..."
  // (which runs the backup command) and "&Cancel"; true for the start button.
  bool AskToStartMaintenance(const WideString& Text, const WideString& StartButton);
  // The bar at its maximum, the window closed, the cursor back to normal.
  void CloseEngineProgress() const;
  void OpenTablesInActivationOrder(bool WithProgress);
  TCommandState MaintenanceUpdate(Integer Right) const;

  std::unique_ptr<TPlixDB> FVxOrg;
  std::vector<std::unique_ptr<TPlixDBTable>> FTables;
  std::unique_ptr<TOpenProgressWindow> FOpenProgress;
  bool FDatabaseOpen = false;
  bool FMaintenanceRunning = false;
  TFixedFolderIds FFixedFolders;
  TSignInState FSignIn;
};
