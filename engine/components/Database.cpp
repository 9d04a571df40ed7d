/*
 * Connects a database component to an engine session, and creates, deletes and renames the
 * database behind it. Open goes through the owning session, which may lend an engine session that
 * another component already has; otherwise one is built from the component's settings and
 * connected. Disconnect undoes this in a fixed order: handlers and session are told, datasets
 * close, borrowers let go, and only then is the engine session freed. FEngineSession decides
 * whether the component counts as connected, FHandleBorrowed whether the pointer may be freed
 * here, and FRefCount is written here under FLock. Creating and renaming need a disconnected
 * component; deleting or renaming a file first looks for other users.
 */
#include "engine/components/Database.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>

#include "engine/components/DatabaseFileUse.h"
#include "engine/components/Session.h"
#include "engine/foundations/ReadWriteThreadSync.h"
#include "engine/foundations/WideStringList.h"
#include "engine/foundations/ZDRException.h"
#include "engine/foundations/crypto/DatabaseEncryption.h"
#include "engine/sessions/LocalSession.h"
#include "engine/storage/disk/RollbackJournal.h"
#include "engine/storage/table/DatabaseData.h"
#include "platform/db/DataSet.h"
#include "platform/db/DatabaseError.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Strings.h"
#include "platform/win/Errors.h"
#include "platform/win/Files.h"
#include "platform/win/Kernel.h"

namespace {

// Each check appends its own number, so a message tells which one raised it: " 2" is
// CheckDisconnected, " 3" ValidateName and " 4" CheckInactive.
const char* const SDatabaseOpen = "Cannot perform this operation on an open database";

// How long DeleteDatabase keeps trying while the file is open somewhere, and
// how long it waits between two attempts.
constexpr Cardinal DeleteRetryTime = 120000;
// Goes to Sleep, so it is in milliseconds.
constexpr Cardinal DeleteRetryPause = 20;
// How long a rename waits for a commit of another handle still holding the
// journal (the file is known to be free, so only a unit that is ending).
constexpr Integer RenameJournalTimeout = 10000;

// Two hex digits for each byte of a pointer, so 16 digits in a 64-bit process and 8 in a 32-bit
// one.
AnsiString AddressText(const void* Object) {
  return IntToHex64(reinterpret_cast<std::uintptr_t>(Object), static_cast<Integer>(sizeof(void*) * 2));
}

// True from construction, false again when the scope ends.
class TFlagHold {
public:
  // The flag must outlive the hold, which keeps a reference to it. The destructor writes false
  // rather than the earlier value, so a nested hold on the same flag would clear it too early;
  // Disconnect tests the flag before it takes one.
  explicit TFlagHold(bool& Flag) : FFlag(Flag) { FFlag = true; }
  ~TFlagHold() { FFlag = false; }
  TFlagHold(const TFlagHold&) = delete;
  TFlagHold& operator=(const TFlagHold&) = delete;

private:
  bool& FFlag;
};

// A name that no registered database component of any session has.
AnsiString NewDefaultDatabaseName() {
  TZDRSessionList& list = Sessions();
  for (;;) {
    const AnsiString name = MakeUniqueName("ZodederadDB_");
    bool taken = false;
    // Both loops test taken, so the first match ends the search and the outer loop asks for
    // another name. Empty slots in the session list are skipped.
    for (Integer i = 0; !taken && i < list.Count(); ++i)
      if (TZDRSession* session = list.Items(i))
        for (Integer j = 0; !taken && j < session->DatabaseCount(); ++j)
          taken = session->Databases(j)->DatabaseName() == name;
    if (!taken) return name;
  }
}

}  // namespace

// ---- construction ---------------------------------------------------------------

TZDRDatabase::TZDRDatabase(TComponent* AOwner)
    : TComponent(AOwner),
      FLock(std::make_unique<TZDRReadWriteThreadSyncBySingleCriticalSection>()),
      FBackupParams(std::make_unique<TZDRBackupParamsEditor>()),
      FLockParams(std::make_unique<TZDRLockParamsEditor>()),
      FOptions(std::make_unique<TZDROptionsEditor>()),
      FCryptoParams(std::make_unique<TZDRCryptoParamsEditor>()) {
  // An owner that is not a session, or no owner at all, gives nullptr here and leads to the
  // default session.
  TZDRSession* session = dynamic_cast<TZDRSession*>(AOwner);
  if (session == nullptr) session = DefaultSession();
  // The name is chosen before AddDatabase, so the component enters the session's list with a name
  // that is already unique there.
  FDatabaseName = NewDefaultDatabaseName();
  FSession = session;
  FSessionName = session->SessionName();
  session->AddDatabase(this);
}

// FSession stays nullptr and DatabaseName empty. OpenSession and ValidateName then return at once,
// and Open refuses to connect.
TZDRDatabase::TZDRDatabase(TComponent* AOwner, TPrivate)
    : TComponent(AOwner),
      FPrivate(true),
      FLock(std::make_unique<TZDRReadWriteThreadSyncBySingleCriticalSection>()),
      FBackupParams(std::make_unique<TZDRBackupParamsEditor>()),
      FLockParams(std::make_unique<TZDRLockParamsEditor>()),
      FOptions(std::make_unique<TZDROptionsEditor>()),
      FCryptoParams(std::make_unique<TZDRCryptoParamsEditor>()) {}

TZDRDatabase::~TZDRDatabase() {
  // Marks the component as being destroyed before anything else, so a session name set from here
  // on is only stored and no session is looked up for it.
  Destroying();
  try {
    // Runs handlers and closes datasets, which may raise; an exception leaving a destructor would
    // end the program, so it stops here and the steps below finish the work.
    Disconnect();
  } catch (...) {
  }
  // What a failing handler or dataset left connected above: the datasets
  // close, then the engine session goes, and no borrower keeps pointing at
  // it.
  CloseDataSetsDroppingFailures();
  if (FEngineSession != nullptr) {
    if (!FHandleBorrowed) {
      try {
        DisconnectBorrowers();
      } catch (...) {
      }
      // DisconnectBorrowers can stop at the first borrower that raises. This pass detaches the
      // remaining ones before the engine session is deleted.
      ForgetBorrowers();
      FreeEngineSession();
    }
    FEngineSession = nullptr;
    FHandleBorrowed = false;
  }
  // Comes last because the search for borrowers walks the list of FSession.
  if (FSession != nullptr) FSession->RemoveDatabase(this);
  FSession = nullptr;
}

// ---- properties -----------------------------------------------------------------

void TZDRDatabase::SetConnected(bool Value) {
  if (ComponentState().Contains(csLoading)) {
    FStreamedConnected = Value;
    return;
  }
  // Setting True twice does not raise RefCount twice, unlike two calls of Open.
  if (Value == Connected()) return;
  if (Value)
    Open();
  else
    Disconnect();
}

Double TZDRDatabase::FormatVersion() { return Connected() ? FEngineSession->GetFormatVersion() : 5.5; }

void TZDRDatabase::SetKeepConnection(bool Value) {
  FKeepConnection = Value;
  TZDRSyncAccess guard(*FLock, true);
  // With RefCount at 2, for example, only the flag changes and the connection stays.
  if (!Value && FRefCount == 0) Disconnect();
}

Integer TZDRDatabase::RefCount() const {
  TZDRSyncAccess guard(*FLock, false);
  return FRefCount;
}

void TZDRDatabase::SetSessionName(const AnsiString& Value) {
  if (ComponentState().Contains(csLoading)) {
    FSessionName = Value;
    return;
  }
  // Comes before the comparison, so setting even the same name raises while connected.
  CheckInactive();
  if (Value == FSessionName) return;
  FSessionName = Value;
  if (!ComponentState().Contains(csDestroying)) OpenSession(false);
}

void TZDRDatabase::SetDatabaseName(const AnsiString& Value) {
  if (Value == FDatabaseName) return;
  // While FConfiguring is set the name is simply stored, without disconnecting or looking for
  // another component that uses it.
  if (!FConfiguring) {
    if (Connected()) Disconnect();
    if (!ComponentState().Contains(csLoading)) {
      // Disconnect returns without effect when one is already running, for example when a
      // BeforeDisconnect handler sets the name. This check then raises, so the name does not
      // change under a live connection.
      CheckInactive();
      ValidateName(Value);
    }
  }
  FDatabaseName = Value;
}

void TZDRDatabase::SetInMemory(bool Value) {
  if (Value == FInMemory) return;
  if (Connected()) {
    Disconnect();
    if (!ComponentState().Contains(csLoading)) {
      CheckInactive();
      ValidateName(FDatabaseName);
    }
  }
  FInMemory = Value;
}

void TZDRDatabase::SetDatabaseFileNameAnsi(const AnsiString& Value) {
  if (!ComponentState().Contains(csLoading) && Value != FDatabaseFileNameAnsi) SetConnected(false);
  FDatabaseFileNameAnsi = Value;
  // After either setter at most one of the two names is filled. FileDisplayName, DeleteDatabase
  // and RenameDatabaseFile rely on that when they choose the form by testing the Unicode name for
  // empty.
  FDatabaseFileNameUnicode.clear();
}

void TZDRDatabase::SetDatabaseFileNameUnicode(const WideString& Value) {
  if (!ComponentState().Contains(csLoading) && Value != FDatabaseFileNameUnicode) SetConnected(false);
  FDatabaseFileNameUnicode = Value;
  FDatabaseFileNameAnsi.clear();
}

// ---- sessions and names -----------------------------------------------------------

void TZDRDatabase::OpenSession(bool Activate) {
  if (FPrivate) return;
  TZDRSessionList& list = Sessions();
  // With Activate an unknown session name raises. Without it the result may be nullptr, and the
  // component then stays in the session it has.
  TZDRSession* session = Activate ? list.GetSession(FSessionName) : list.FindSession(FSessionName);
  if (session != nullptr && session != FSession) {
    // Leaves the old session before joining the new one, so that the component is registered with
    // one session at a time. FreeNotification makes the new session announce its end through
    // Notification.
    if (FSession != nullptr) FSession->RemoveDatabase(this);
    FSession = session;
    session->FreeNotification(this);
    session->AddDatabase(this);
    try {
      // The name was free in the old session but may be in use in the new one. On a conflict the
      // component stays in the new session with an empty name, and the caller gets the error.
      ValidateName(FDatabaseName);
    } catch (...) {
      FDatabaseName.clear();
      throw;
    }
  }
  // Also reached when the session did not change, so a session that was closed in the meantime is
  // activated again before a connection is made.
  if (Activate && FSession != nullptr) FSession->SetActive(true);
}

void TZDRDatabase::ValidateName(const AnsiString& Name) {
  if (FConfiguring || Name.empty() || FSession == nullptr) return;
  TZDRDatabase* other = FSession->DoFindDatabase(Name, FInMemory, nullptr, FTemporary);
  // No conflict when the name is unknown, when it is the component's own, or when both sides share
  // handles and one can borrow from the other.
  if (other == nullptr || other == this || (other->FHandleShared && FHandleShared)) return;
  const Integer count = other->RefCount();
  // A component that has the name but was never opened, or was closed again, does not stand in the
  // way.
  if (count == 0) return;
  // For a name Sales opened twice the lines are: the open-database text with " 3", "Temporary =
  // False", "RefCount = 2", "Name = Sales", then the addresses of the other component and of this
  // one.
  const AnsiString lines = AnsiString(SDatabaseOpen) + " 3" + "\r\n" + "Temporary = " +
                           (other->FTemporary ? "True" : "False") + "\r\n" + "RefCount = " + IntToStr(count) +
                           "\r\n" + "Name = " + Name + "\r\n" + "Database = " + AddressText(other) + "\r\n" +
                           "Self = " + AddressText(this);
  DatabaseError(lines);
}

void TZDRDatabase::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // Only a session that is still whole can be asked whether it is the
  // default one; a session that goes calls SessionGone first, after which
  // it is no longer this component's session.
  if (Operation == opRemove && AComponent != nullptr && AComponent == FSession && !FSession->IsDefault()) {
    // Must come first, because SetSessionName raises while the component is connected.
    Disconnect();
    SetSessionName("");
  }
}

void TZDRDatabase::SessionGone(TZDRSession* Gone) {
  if (FSession != Gone) return;
  try {
    // Gives the component the chance to move to another session. The test of FSession below tells
    // whether it did; if so, nothing is left to do.
    Notification(Gone, opRemove);
  } catch (...) {
  }
  if (FSession != Gone) return;
  // Left without session: the default session goes at the engine's end.
  try {
    // Needed for the default session, which Notification passes over, and for a first attempt that
    // failed. RemoveDatabase is not called, since the session itself is going.
    Disconnect();
  } catch (...) {
  }
  FSession = nullptr;
}

void TZDRDatabase::Loaded() {
  // The inherited call ends the loading state, so the setters act at once from here on. Only then
  // is a Connected value remembered during loading carried out, which leaves RefCount at 1.
  TComponent::Loaded();
  if (FStreamedConnected)
    Open();
  else
    OpenSession(false);
}

// ---- the engine session -----------------------------------------------------------

std::unique_ptr<TZDRLocalSession> TZDRDatabase::NewEngineSession() const {
  return std::make_unique<TZDRLocalSession>();
}

std::unique_ptr<TZDRLocalSession> TZDRDatabase::MakeEngineSession() const {
  std::unique_ptr<TZDRLocalSession> session = NewEngineSession();
  session->InMemory = FInMemory;
  session->DatabaseName = FDatabaseName;
  session->SessionName = FSessionName;
  // In-memory wins when both flags are set: the engine session is then not marked temporary.
  session->Temporary = FTemporary && !FInMemory;
  // Memory and temporary databases have no file, so their name takes the place of the file name.
  // An in-memory component named Work passes "Work" whatever its file name property says.
  session->DatabaseFileName = FInMemory || FTemporary ? FDatabaseName : FDatabaseFileNameAnsi;
  session->DatabaseFileNameUnicode = FDatabaseFileNameUnicode;
  FLockParams->GetParams(session->LockRetryCount, session->LockDelay);
  TZDRDatabaseOptions options;
  FOptions->GetOptions(options);
  session->MaxSessionCount = options.MaxSessionCount;
  session->PageSize = options.PageSize;
  session->ExtentPageCount = options.ExtentPageCount;
  session->RandomSearchRetryCount = options.RandomSearchRetryCount;
  FCryptoParams->GetCryptoInfo(session->CryptoInfo);
  return session;
}

void TZDRDatabase::CreateEngineSession() {
  // Ownership moves from the unique_ptr to the raw pointer, and FreeEngineSession deletes it
  // later. If making the session raises, FEngineSession keeps its nullptr.
  FEngineSession = MakeEngineSession().release();
  FHandleBorrowed = false;
}

void TZDRDatabase::FreeEngineSession() noexcept {
  TZDRLocalSession* session = FEngineSession;
  if (session == nullptr) return;
  try {
    // Disconnecting explicitly lets a failure be caught here, so the delete below is reached in
    // either case.
    if (session->IsConnected()) session->SetConnected(false);
  } catch (...) {
    // Freeing the session below disconnects it once more, dropping failures.
  }
  delete session;
  FEngineSession = nullptr;
}

void TZDRDatabase::ReleaseEngineSession() {
  if (FEngineSession == nullptr) return;
  if (FHandleBorrowed) {
    FHandleBorrowed = false;
  } else {
    // Borrowers are recognised by having the same engine session pointer, so this has to run
    // before Release and before the pointer is cleared. No events fire for this component and its
    // datasets are not closed.
    DisconnectBorrowers();
    FEngineSession->Release();
  }
  FEngineSession = nullptr;
}

void TZDRDatabase::DisconnectBorrowers() {
  if (FSession == nullptr || FEngineSession == nullptr) return;
  // Collected first, because Disconnect runs handlers and closes datasets, which may change the
  // session's list while it is being walked. They are then disconnected in reverse order, the last
  // registered first.
  std::vector<TZDRDatabase*> borrowers;
  for (Integer i = 0; i < FSession->DatabaseCount(); ++i) {
    TZDRDatabase* db = FSession->Databases(i);
    if (db != this && db->FHandleBorrowed && db->FEngineSession == FEngineSession) borrowers.push_back(db);
  }
  for (auto it = borrowers.rbegin(); it != borrowers.rend(); ++it) (*it)->Disconnect();
}

void TZDRDatabase::ForgetBorrowers() noexcept {
  if (FSession == nullptr || FEngineSession == nullptr) return;
  for (Integer i = 0; i < FSession->DatabaseCount(); ++i) {
    TZDRDatabase* db = FSession->Databases(i);
    if (db == this || !db->FHandleBorrowed || db->FEngineSession != FEngineSession) continue;
    // The datasets close while the borrowed pointer is still valid, and only then is it dropped.
    // No connect or disconnect events fire for a borrower detached this way.
    db->CloseDataSetsDroppingFailures();
    db->FEngineSession = nullptr;
    db->FHandleBorrowed = false;
    TZDRSyncAccess guard(*db->FLock, true);
    db->FRefCount = 0;
  }
}

// ---- connection -----------------------------------------------------------------

void TZDRDatabase::Open() {
  // A component that is already connected skips all of this and is only counted: the first Open
  // gives RefCount 1, the second 2, and a single Disconnect takes it back to 0.
  if (FEngineSession == nullptr) {
    // Connections are kept by sessions; a private component has none.
    if (FPrivate) DatabaseError("Cannot connect a database component that belongs to no session", this);
    if (BeforeConnect) BeforeConnect(this);
    CheckDatabaseName();
    // Must precede the search for a shared handle, since it settles which session FSession is and
    // activates it.
    OpenSession(true);
    TZDRLocalSession* shared =
        FHandleShared ? FSession->FindDatabaseHandle(FDatabaseName, FInMemory, FTemporary) : nullptr;
    if (shared != nullptr) {
      FEngineSession = shared;
      FHandleBorrowed = true;
    } else {
      ConnectEngineSession();
    }
    if (AfterConnect) AfterConnect(this);
  }
  // Raised only after connecting succeeded, so an Open that fails to connect adds nothing to the
  // count.
  TZDRSyncAccess guard(*FLock, true);
  ++FRefCount;
}

void TZDRDatabase::ConnectEngineSession() {
  // Held through creating, connecting and reading back the settings, until this method ends.
  TZDRSessionLockHold hold(*FSession);
  AnsiString failure;
  try {
    CreateEngineSession();
  } catch (const std::exception& e) {
    // Kept as text so that the error below can carry the component's name together with the
    // underlying reason.
    failure = ExceptionMessage(e);
  }
  if (FEngineSession == nullptr) DatabaseError(AnsiString("Database open error") + "\r\n" + failure, this);
  try {
    // Both settings decide how the database is opened, so they are set before SetConnected.
    FEngineSession->ReadOnly = FReadOnly;
    FEngineSession->Exclusive = FExclusive;
    FEngineSession->SetConnected(true);
    // The engine opens a file it cannot write read-only.
    FReadOnly = FEngineSession->ReadOnly;
  } catch (...) {
    // Clears FEngineSession as well, so Connected() is False again and the next Open starts from
    // the beginning.
    FreeEngineSession();
    throw;
  }
  // What the opened database really has; a failure here leaves the engine
  // session connected.
  const TZDRDatabaseOptions options{FEngineSession->MaxSessionCount, FEngineSession->PageSize,
                                    FEngineSession->ExtentPageCount, FEngineSession->RandomSearchRetryCount};
  // Overwrites what the component asked for. If PageSize was set to 4096 and the opened database
  // has 8192, Options holds 8192 afterwards, and a later CreateDatabase on this component uses
  // that value.
  FOptions->SetOptions(options);
  FCryptoParams->SetCryptoInfo(FEngineSession->CryptoInfo);
  FSession->DBNotification(0, this);
}

void TZDRDatabase::Disconnect() {
  // A handler or a closing dataset may call Disconnect again; the flag makes the inner call return
  // at once, so the engine session is not freed twice.
  if (FEngineSession == nullptr || FDisconnecting) return;
  TFlagHold disconnecting(FDisconnecting);
  if (BeforeDisconnect) BeforeDisconnect(this);
  // Handlers and the session are told while the engine session still exists. If one of them or a
  // closing dataset raises, the component stays connected and only the flag is reset.
  if (FSession != nullptr) FSession->DBNotification(1, this);
  // Datasets work through the engine session, so they close before it is freed or given back.
  CloseDataSets();
  if (FHandleBorrowed) {
    // The engine session stays with the component that owns it.
    FHandleBorrowed = false;
  } else {
    DisconnectBorrowers();
    FreeEngineSession();
  }
  FEngineSession = nullptr;
  {
    // The inner scope releases this guard before the AfterDisconnect handler runs.
    TZDRSyncAccess guard(*FLock, true);
    FRefCount = 0;
  }
  if (AfterDisconnect) AfterDisconnect(this);
}

// ---- the database -----------------------------------------------------------------

void TZDRDatabase::CreateDatabase() {
  CheckDatabaseName();
  OpenSession(true);
  CheckDisconnected();
  // Optional because a private component has no session whose lock could be taken.
  std::optional<TZDRSessionLockHold> hold;
  if (FSession != nullptr) hold.emplace(*FSession);
  std::unique_ptr<TZDRLocalSession> session;
  try {
    session = MakeEngineSession();
  } catch (const std::exception&) {
  }
  // Whatever kept the engine session from being made is reported under this one text; failures of
  // the creation itself pass through unchanged.
  if (!session) DatabaseError("Cannot create database", this);
  // Freeing the session leaves the component disconnected, also on failure.
  session->CreateDatabase();
}

bool TZDRDatabase::Exists() {
  if (Connected()) return true;
  {
    TZDROpenDatabaseListLock guard;
    // A memory database lives only in the list of open databases, so the list gives the final
    // answer. For the other kinds a miss proves nothing yet and the question goes on to the
    // engine.
    if (FInMemory) return FindOpenDatabaseData(true, false, FDatabaseName, WideString()) != nullptr;
    const TZDRDatabaseData* open =
        FTemporary ? FindOpenDatabaseData(false, true, FDatabaseName, WideString())
                   : FindOpenDatabaseData(false, false, FDatabaseFileNameAnsi, FDatabaseFileNameUnicode);
    if (open != nullptr) return true;
  }
  // Asked after the list lock is released, through an engine session that is freed at the end of
  // the statement.
  return MakeEngineSession()->DatabaseExists();
}

void TZDRDatabase::CheckFileNotInUse(Integer Code, const AnsiString& Message) {
  bool inUse;
  {
    // This process is asked first, through its own list. The list lock is let go before the file's
    // locks are tried, since those attempts use the retry count and delay from LockParams.
    TZDROpenDatabaseListLock guard;
    inUse = FindOpenDatabaseData(false, false, FDatabaseFileNameAnsi, FDatabaseFileNameUnicode) != nullptr;
  }
  if (!inUse) {
    TZDRLockParams lockParams;
    FLockParams->GetParams(lockParams.RetryCount, lockParams.Delay);
    TZDRCryptoInfo crypto;
    FCryptoParams->GetCryptoInfo(crypto);
    inUse = DatabaseFileInUseElsewhere(FDatabaseFileNameAnsi, FDatabaseFileNameUnicode, lockParams, crypto);
  }
  // Message must contain exactly one %s, which takes the file name.
  if (inUse) throw EZDRException::CreateFmt(Code, Message.c_str(), FileDisplayName());
}

AnsiString TZDRDatabase::FileDisplayName() const {
  return FDatabaseFileNameUnicode.empty() ? FDatabaseFileNameAnsi : UTF8Encode(FDatabaseFileNameUnicode);
}

void TZDRDatabase::DeleteDatabase() {
  // With FConfiguring set the component may still be connected, and the count of sessions on a
  // memory database does not stop its deletion either.
  if (!FConfiguring) {
    CheckDatabaseName();
    OpenSession(true);
    CheckDisconnected();
  }
  if (FInMemory) {
    TZDROpenDatabaseListLock guard;
    TZDRDatabaseData* data = FindOpenDatabaseData(true, false, FDatabaseName, WideString());
    // Deleting a memory database that does not exist is not an error.
    if (data == nullptr) return;
    const Integer count = data->GetSessionCount();
    if (!FConfiguring && count > 0)
      throw EZDRException::CreateFmt(11945, "Error - database '%s' is used by other sessions, count = %d",
                                     FDatabaseName, count);
    delete data;  // the memory database and its tables go with it
    return;
  }
  if (FTemporary) throw EZDRException(12167, "Error - operation is not supported");

  const bool wide = !FDatabaseFileNameUnicode.empty();
  if (!wide && FDatabaseFileNameAnsi.empty())
    throw EZDRException(20192, "Error - cannot delete database: the database file name is missing");
  const char* const inUse = "Error - cannot delete database file '%s'. It is probably opened by other sessions";
  // Finds lasting users up front, which the loop below would otherwise wait for until its time
  // runs out.
  CheckFileNotInUse(12166, inUse);
  // A file that is briefly open elsewhere (a look at its header) is waited
  // for; any other refusal is final on this platform.
  const Cardinal start = GetEngineTickCount();
  for (;;) {
    const bool deleted = wide ? DeleteFileW(FDatabaseFileNameUnicode) : DeleteFileA(FDatabaseFileNameAnsi);
    // Read directly after the attempt, because the existence test that follows can overwrite the
    // last error.
    const Cardinal error = deleted ? 0 : GetLastError();
    const bool present =
        wide ? FileExistsWide(FDatabaseFileNameUnicode.c_str()) : FileExistsAnsi(FDatabaseFileNameAnsi.c_str());
    // Goes on only while the file is still there and the refusal was a sharing violation. A delete
    // that failed because the file had already gone ends the loop quietly.
    if (!present || error != ERROR_SHARING_VIOLATION) break;
    if (TickDifference(GetEngineTickCount(), start) > DeleteRetryTime) break;
    Sleep(DeleteRetryPause);
  }
  // The outcome is judged by whether the database still exists, not by the last delete call, so
  // every way out of the loop is covered.
  if (Exists()) throw EZDRException::CreateFmt(12166, inUse, FileDisplayName());
  // The journals are the database's too: none may outlive it.
  const AnsiString stayed = TZDRRollbackJournal::DeleteFilesOf(FDatabaseFileNameAnsi, FDatabaseFileNameUnicode);
  if (!stayed.empty())
    throw EZDRException::CreateFmt(20199, "Error - database file '%s' was deleted, but its journal '%s' could not be",
                                   FileDisplayName(), stayed);
}

void TZDRDatabase::RenameDatabaseFile(const AnsiString& NewAnsiName, const WideString& NewUnicodeName) {
  CheckDatabaseName();
  OpenSession(true);
  CheckDisconnected();
  // Both forms of the current name are filled, one converted through UTF-8, because recovery and
  // the moving of the journals take both.
  WideString currentWide = FDatabaseFileNameUnicode;
  AnsiString currentAnsi = FDatabaseFileNameAnsi;
  if (!currentWide.empty())
    currentAnsi = UTF8Encode(currentWide);
  else
    currentWide = UTF8Decode(currentAnsi);
  // Returns when a given name is the current one. For a file a.db, the new ANSI name a.db returns
  // here, while b.db with an empty Unicode name goes on.
  if (!(NewAnsiName.empty() || NewAnsiName != FDatabaseFileNameAnsi) ||
      !(NewUnicodeName.empty() || NewUnicodeName != FDatabaseFileNameUnicode))
    return;
  CheckFileNotInUse(20190, "Error - cannot rename database file '%s'. It is opened by other sessions");
  // The journals are found by the file's name: what a crash left in them
  // goes back into the file before the name changes.
  TZDRRollbackJournal::RecoverBeforeRename(currentAnsi, currentWide, RenameJournalTimeout);
  // The Unicode name wins when both are given.
  const bool byWide = !NewUnicodeName.empty();
  const bool moved = byWide ? MoveFileW(currentWide, NewUnicodeName) : MoveFileA(currentAnsi, NewAnsiName);
  if (!moved) {
    // Taken before the message is built, as the calls made for that could change it. The component
    // still has its old name at this point.
    const Cardinal error = GetLastError();
    throw EZDRException::CreateFmt(20191,
                                   "Error - cannot rename database file '%s' to '%s'. Error code: %d. "
                                   "ErrorMessage: %s",
                                   currentAnsi, byWide ? UTF8Encode(NewUnicodeName) : NewAnsiName,
                                   static_cast<Integer>(error), SysErrorMessage(error));
  }
  const AnsiString stayed = TZDRRollbackJournal::MoveFilesOf(currentAnsi, currentWide, byWide ? AnsiString() : NewAnsiName,
                                                            byWide ? NewUnicodeName : WideString());
  // The file has already moved, so the new name is taken even when a journal stayed behind. The
  // error raised afterwards therefore shows the new name.
  if (byWide)
    SetDatabaseFileNameUnicode(NewUnicodeName);
  else
    SetDatabaseFileNameAnsi(NewAnsiName);
  if (!stayed.empty())
    throw EZDRException::CreateFmt(20199, "Error - database file '%s' was renamed, but its journal '%s' could not be",
                                   FileDisplayName(), stayed);
}

// ---- tables -----------------------------------------------------------------------

template <class TBody>
void TZDRDatabase::RunAndRestoreConnection(bool WasConnected, TBody&& Body) {
  // A failure of Body outranks one of the disconnect that follows it. After a successful Body, a
  // failing disconnect does reach the caller.
  try {
    Body();
  } catch (...) {
    if (!WasConnected) {
      try {
        SetConnected(false);
      } catch (...) {
        // The first failure is the one to report.
      }
    }
    throw;
  }
  if (!WasConnected) SetConnected(false);
}

template <class TBody>
void TZDRDatabase::WithTemporaryConnection(TBody&& Body) {
  const bool wasConnected = Connected();
  if (!wasConnected) SetConnected(true);
  // While the component is loading, SetConnected only remembers the wish, so there may be no
  // connection here; Body is then left out instead of using a null engine session.
  if (Connected()) RunAndRestoreConnection(wasConnected, Body);
}

bool TZDRDatabase::TableExists(const WideString& TableName) {
  if (TableName.empty()) return false;
  const bool wasConnected = Connected();
  if (!wasConnected) {
    try {
      // Only a failure to connect is turned into False; an error in the search itself is passed
      // on.
      SetConnected(true);
    } catch (...) {
      return false;
    }
  }
  if (!Connected()) return false;
  bool exists = false;
  RunAndRestoreConnection(wasConnected, [&] { exists = FEngineSession->TableExists(TableName); });
  return exists;
}

void TZDRDatabase::GetTableNames(TStrings* List) {
  if (List == nullptr) throw EZDRException(11952, "Nil pointer occured");
  WithTemporaryConnection([&] {
    TZDRWideStringList names(0, 10, 100);
    // Read into a local list first, so List keeps its old content when the engine fails.
    FEngineSession->GetTableNames(names);
    List->BeginUpdate();
    try {
      List->Clear();
      for (Integer i = 0; i < names.Count(); ++i) List->Add(WideToAnsi(names.Get(i)));
    } catch (...) {
      // Every BeginUpdate needs its EndUpdate, also when adding a name raises.
      List->EndUpdate();
      throw;
    }
    List->EndUpdate();
  });
}

void TZDRDatabase::GetWideTableNames(TZDRWideStringList* List) {
  if (List == nullptr) throw EZDRException(10877, "Nil pointer occured");
  WithTemporaryConnection([&] { FEngineSession->GetTableNames(*List); });
}

void TZDRDatabase::GetTablesInfo(bool Sorted, TZDRTableInfoArray& Info) {
  WithTemporaryConnection([&] { FEngineSession->GetTablesInfo(Sorted, Info); });
}

void TZDRDatabase::SetTableComment(const WideString& TableName, const WideString& Comment) {
  CheckConnected();
  FEngineSession->SetTableComment(TableName, Comment);
}

// ---- transactions -----------------------------------------------------------------

bool TZDRDatabase::InTransaction() {
  // The transaction methods use FEngineSession without testing it, so this check has to come
  // first; it turns a null pointer into a readable error.
  CheckConnected();
  return FEngineSession->InTransaction();
}

void TZDRDatabase::StartTransaction() {
  CheckConnected();
  FEngineSession->StartTransaction();
}

void TZDRDatabase::Commit(bool Flush) {
  CheckConnected();
  FEngineSession->Commit(Flush);
}

void TZDRDatabase::Rollback() {
  CheckConnected();
  FEngineSession->Rollback();
}

// ---- datasets ---------------------------------------------------------------------

TDataSet* TZDRDatabase::GetDataSet(Integer Index) const {
  // With three datasets 0 to 2 are valid, and -1 and 3 raise.
  if (Index < 0 || Index >= GetDataSetCount())
    throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
  return FDataSets[static_cast<std::size_t>(Index)];
}

void TZDRDatabase::AddDataSet(TDataSet* DataSet) {
  // Duplicates are not filtered: a dataset added twice is listed twice and needs two RemoveDataSet
  // calls.
  if (DataSet != nullptr) FDataSets.push_back(DataSet);
}

void TZDRDatabase::RemoveDataSet(TDataSet* DataSet) {
  auto it = std::find(FDataSets.begin(), FDataSets.end(), DataSet);
  if (it != FDataSets.end()) FDataSets.erase(it);
}

void TZDRDatabase::CloseDataSets() {
  // The list is read anew each round because Close can change it. Taking off a dataset that is
  // still last keeps the loop from closing it forever. One that raises stays in the list and ends
  // the loop.
  while (!FDataSets.empty()) {
    TDataSet* last = FDataSets.back();
    last->Close();
    // An engine dataset leaves the list as it closes; any other is taken off.
    if (!FDataSets.empty() && FDataSets.back() == last) FDataSets.pop_back();
  }
}

void TZDRDatabase::CloseDataSetsDroppingFailures() noexcept {
  while (!FDataSets.empty()) {
    TDataSet* last = FDataSets.back();
    try {
      last->Close();
    } catch (...) {
    }
    // Also reached after a failed Close, so each round makes progress and the loop comes to an
    // end.
    if (!FDataSets.empty() && FDataSets.back() == last) FDataSets.pop_back();
  }
}

// ---- events -----------------------------------------------------------------------

void TZDRDatabase::DoBeforeInsertRecord(TZDRDataSet* DataSet, const WideString& TableName,
                                        const TZDRArrayOfTZDRVariant& Values, bool& Abort) {
  // Cleared first, so a value left over in the caller's variable cannot veto the insert when no
  // handler is set. The other Before events do the same.
  Abort = false;
  if (BeforeInsertRecord) BeforeInsertRecord(DataSet, TableName, Values, Abort);
}

void TZDRDatabase::DoBeforeUpdateRecord(TZDRDataSet* DataSet, const WideString& TableName,
                                        const TZDRArrayOfTZDRVariant& OldValues,
                                        const TZDRArrayOfTZDRVariant& NewValues, bool& Abort) {
  Abort = false;
  if (BeforeUpdateRecord) BeforeUpdateRecord(DataSet, TableName, OldValues, NewValues, Abort);
}

void TZDRDatabase::DoBeforeDeleteRecord(TZDRDataSet* DataSet, const WideString& TableName,
                                        const TZDRArrayOfTZDRVariant& Values, bool& Abort) {
  Abort = false;
  if (BeforeDeleteRecord) BeforeDeleteRecord(DataSet, TableName, Values, Abort);
}

void TZDRDatabase::DoBeforeExecuteSQL(TZDRQuery* Query, bool& Abort) {
  Abort = false;
  if (BeforeExecuteSQL) BeforeExecuteSQL(Query, Abort);
}

void TZDRDatabase::DoAfterInsertRecord(TZDRDataSet* DataSet, const WideString& TableName,
                                       const TZDRArrayOfTZDRVariant& Values) {
  if (AfterInsertRecord) AfterInsertRecord(DataSet, TableName, Values);
}

void TZDRDatabase::DoAfterUpdateRecord(TZDRDataSet* DataSet, const WideString& TableName,
                                       const TZDRArrayOfTZDRVariant& OldValues,
                                       const TZDRArrayOfTZDRVariant& NewValues) {
  if (AfterUpdateRecord) AfterUpdateRecord(DataSet, TableName, OldValues, NewValues);
}

void TZDRDatabase::DoAfterDeleteRecord(TZDRDataSet* DataSet, const WideString& TableName,
                                       const TZDRArrayOfTZDRVariant& Values) {
  if (AfterDeleteRecord) AfterDeleteRecord(DataSet, TableName, Values);
}

void TZDRDatabase::DoAfterExecuteSQL(TZDRQuery* Query) {
  if (AfterExecuteSQL) AfterExecuteSQL(Query);
}

void TZDRDatabase::DoProgress(TZDRDatabaseOperation Operation, bool& Abort, Double Progress) {
  // Unlike the Before events, Abort is not cleared, so a stop already asked for survives a report
  // without a handler. Progress and Operation change places on the way to the handler.
  if (OnProgress) OnProgress(this, Progress, Operation, Abort);
}

// ---- checks -----------------------------------------------------------------------

void TZDRDatabase::CheckDatabaseName() {
  // A temporary database may go without a name; any other kind is looked up by it.
  if (FDatabaseName.empty() && !FTemporary) DatabaseError("Database name missing", this);
}

void TZDRDatabase::CheckInactive() {
  if (Connected()) DatabaseError(AnsiString(SDatabaseOpen) + " 4", this);
}

void TZDRDatabase::CheckDisconnected() {
  // The same test as CheckInactive. CreateDatabase, DeleteDatabase and RenameDatabaseFile use this
  // one, the property setters the other.
  if (Connected()) DatabaseError(AnsiString(SDatabaseOpen) + " 2", this);
}

void TZDRDatabase::CheckConnected() {
  if (!Connected()) DatabaseError("Database is not opened", this);
}
