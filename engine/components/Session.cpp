/*
 * Manages the sessions of the database components: their list, their handles, their names and the
 * databases registered with each. A session is active while it owns a handle; the first one on the
 * list is the default and uses the engine handle, the others get handles of their own. Datasets
 * open and close databases through a session, which finds a registered one or makes one on demand.
 * Handles, session numbers and database lists are guarded by the session lock shared by all
 * sessions, the list of sessions by its own lock. Where both are needed, the session lock comes
 * first.
 */
#include "engine/components/Session.h"

#include <algorithm>

#include "engine/components/Database.h"
#include "engine/foundations/ReadWriteThreadSync.h"
#include "engine/foundations/ZDRException.h"
#include "engine/storage/table/DatabaseData.h"
#include "platform/db/DatabaseError.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Unicode.h"

// ---- session handles ------------------------------------------------------

namespace {

// The current-handle slot; it also holds the engine handle while that exists.
TZDRSessionComponentManager* CurrentSessionHandle = nullptr;
// Kept apart from the slot, which may hold another session's handle, or null, while the engine
// handle still exists.
bool EngineSessionHandleExists = false;

// Ignores case; it compares database names as well as session names.
bool SameSessionName(const AnsiString& A, const AnsiString& B) { return AnsiSameText(A, B); }

}  // namespace

void InitEngineSessionHandle() {
  if (EngineSessionHandleExists) return;
  CurrentSessionHandle = new TZDRSessionComponentManager;
  EngineSessionHandleExists = true;
}

// Returns whatever the slot holds, which is certain to be the engine handle only right after
// InitEngineSessionHandle has made it.
TZDRSessionComponentManager* GetEngineSessionHandle() {
  if (!EngineSessionHandleExists) throw EZDRException(20007, "Database Engine is not initialized");
  return CurrentSessionHandle;
}

void SetCurrentSessionHandle(TZDRSessionComponentManager* Handle) { CurrentSessionHandle = Handle; }

// Deletes the handle now in the slot, whichever it is. Callers must therefore first put the
// default session's handle there with SetCurrentSessionHandle.
void DoneEngineSessionHandle() {
  delete CurrentSessionHandle;
  CurrentSessionHandle = nullptr;
  EngineSessionHandleExists = false;
}

TZDRSessionComponentManager* NewSessionHandle() { return new TZDRSessionComponentManager; }

void FreeSessionHandle(TZDRSessionComponentManager* Handle) { delete Handle; }

// ---- TZDRSessionList ---------------------------------------------------------

TZDRSessionList::TZDRSessionList() = default;

TZDRSessionList::~TZDRSessionList() { CloseAll(); }

void TZDRSessionList::AddSession(TZDRSession* Session) {
  std::lock_guard<std::recursive_mutex> guard(FListLock);
  // The first session added becomes the default one. CloseAll works from the back, so it goes last
  // and is still there when the others fall back on its handle.
  if (FSessions.empty()) Session->FDefault = true;
  FSessions.push_back(Session);
}

void TZDRSessionList::RemoveSession(TZDRSession* Session) {
  std::lock_guard<std::recursive_mutex> guard(FListLock);
  auto it = std::find(FSessions.begin(), FSessions.end(), Session);
  if (it != FSessions.end()) FSessions.erase(it);
}

void TZDRSessionList::CloseAll() {
  // The list's lock is not held while a session goes: a session takes the
  // session lock first and the list's lock second, never the other way.
  for (;;) {
    TZDRSession* last;
    {
      std::lock_guard<std::recursive_mutex> guard(FListLock);
      if (FSessions.empty()) return;
      last = FSessions.back();
    }
    delete last;  // takes itself off the list
    std::lock_guard<std::recursive_mutex> guard(FListLock);
    // The session's destructor swallows a failure to leave the list. Dropping the entry here
    // ensures that the loop ends and does not delete the same session twice.
    if (!FSessions.empty() && FSessions.back() == last) FSessions.pop_back();
  }
}

TZDRSession* TZDRSessionList::FindSession(const AnsiString& Name) {
  // An empty name means the default session. An unknown name gives null here, while GetSession
  // throws.
  if (Name.empty()) return DefaultSession();
  std::lock_guard<std::recursive_mutex> guard(FListLock);
  for (TZDRSession* session : FSessions)
    if (SameSessionName(session->SessionName(), Name)) return session;
  return nullptr;
}

TZDRSession* TZDRSessionList::GetSession(const AnsiString& Name) {
  if (Name.empty()) return DefaultSession();
  TZDRSession* session = FindSession(Name);
  if (session == nullptr) throw EZDRException::CreateFmt(20002, "Invalid session name '%s'", Name);
  return session;
}

Integer TZDRSessionList::Count() {
  std::lock_guard<std::recursive_mutex> guard(FListLock);
  return static_cast<Integer>(FSessions.size());
}

TZDRSession* TZDRSessionList::Items(Integer Index) {
  std::lock_guard<std::recursive_mutex> guard(FListLock);
  if (Index < 0 || Index >= static_cast<Integer>(FSessions.size())) return nullptr;
  return FSessions[static_cast<std::size_t>(Index)];
}

// Gives the lowest free number and marks it taken: with 0 and 2 in use it returns 1, with 0 to 2
// in use it appends and returns 3. The caller must hold the session lock.
Integer TZDRSessionList::TakeSessionNumber() {
  auto it = std::find(FSessionNumbers.begin(), FSessionNumbers.end(), false);
  if (it == FSessionNumbers.end()) it = FSessionNumbers.insert(FSessionNumbers.end(), false);
  *it = true;
  return static_cast<Integer>(it - FSessionNumbers.begin());
}

void TZDRSessionList::ReleaseSessionNumber(Integer Number) {
  if (Number >= 0 && Number < static_cast<Integer>(FSessionNumbers.size()))
    FSessionNumbers[static_cast<std::size_t>(Number)] = false;
}

TZDRSession* AutoSessionOf(const TComponent* Owner) {
  if (Owner == nullptr) return nullptr;
  for (Integer i = 0; i < Owner->ComponentCount(); ++i)
    if (auto* session = dynamic_cast<TZDRSession*>(Owner->Components(i)); session && session->AutoSessionName())
      return session;
  return nullptr;
}

// ---- TZDRSession -------------------------------------------------------------

TZDRSession::TZDRSession(TComponent* AOwner) : TComponent(AOwner) {
  // Checked before the session joins the list, so a refused session is never registered.
  ValidateAutoSession(AOwner, false);
  Sessions().AddSession(this);
}

TZDRSession::~TZDRSession() {
  Destroying();
  try {
    // Closes the databases and gives up the handle while the session is still on the list.
    SetActive(false);
  } catch (...) {
    // A database that cannot be closed cleanly is freed below all the same.
  }
  // With automatic naming off the number has already been given back and may belong to another
  // session, so it is released only while naming is on.
  if (FAutoSessionName && FSessionNumber >= 0) {
    try {
      std::lock_guard<std::recursive_mutex> guard(Sessions().SessionLock());
      Sessions().ReleaseSessionNumber(FSessionNumber);
    } catch (...) {
    }
  }
  try {
    Sessions().RemoveSession(this);
  } catch (...) {
  }
  // The databases made on demand go; each leaves the list as it goes.
  DestroyComponents();
  // What is still registered belongs to others; nothing may keep pointing
  // at this session.
  const std::vector<TZDRDatabase*> left = FDatabases;
  // Works on a copy because SessionGone may change FDatabases; each pointer is looked up again
  // first, since an earlier call may have removed it.
  for (auto it = left.rbegin(); it != left.rend(); ++it)
    if (std::find(FDatabases.begin(), FDatabases.end(), *it) != FDatabases.end()) (*it)->SessionGone(this);
  FDatabases.clear();
  // A handle is left only if deactivation did not finish. The default session's must be put in the
  // slot first, because DoneEngineSessionHandle deletes what it finds there.
  if (FHandle != nullptr) {
    if (FDefault) {
      SetCurrentSessionHandle(FHandle);
      DoneEngineSessionHandle();
    } else {
      FreeSessionHandle(FHandle);
    }
    FHandle = nullptr;
  }
}

TZDRDatabase* TZDRSession::Databases(Integer Index) const noexcept {
  if (Index < 0 || Index >= DatabaseCount()) return nullptr;
  return FDatabases[static_cast<std::size_t>(Index)];
}

void TZDRSession::AddDatabase(TZDRDatabase* Database) {
  {
    TZDRSessionLockHold hold(*this);
    FDatabases.push_back(Database);
  }
  // The handler is called after this method's hold on the lock has ended.
  DBNotification(2, Database);
}

void TZDRSession::RemoveDatabase(TZDRDatabase* Database) {
  {
    // Locks the mutex directly: LockSession would start an inactive session, which must not happen
    // while a database is merely leaving.
    std::lock_guard<std::recursive_mutex> hold(Sessions().SessionLock());
    auto it = std::find(FDatabases.begin(), FDatabases.end(), Database);
    if (it != FDatabases.end()) FDatabases.erase(it);
  }
  DBNotification(3, Database);
}

void TZDRSession::DBNotification(Integer Kind, TZDRDatabase* Database) {
  if (OnDBNotify) OnDBNotify(Kind, Database);
}

void TZDRSession::CheckInactive() {
  if (Active()) DatabaseError("Cannot perform this operation on an active session", this);
}

// Takes the lock shared by all sessions and, at the outermost level, calls MakeCurrent, which
// starts an inactive session. The mutex is recursive, so StartSession can lock it again on the
// same thread. Each call needs one UnlockSession.
void TZDRSession::LockSession() {
  std::recursive_mutex& lock = Sessions().SessionLock();
  lock.lock();
  if (FLockCount++ == 0) {
    try {
      MakeCurrent();
    } catch (...) {
      // Undoes both the count and the lock, since a caller that gets the exception will not call
      // UnlockSession.
      --FLockCount;
      lock.unlock();
      throw;
    }
  }
}

void TZDRSession::UnlockSession() {
  // The count is guarded by the lock, so it must drop before the unlock.
  --FLockCount;
  Sessions().SessionLock().unlock();
}

void TZDRSession::MakeCurrent() {
  if (FHandle != nullptr)
    SetCurrentSessionHandle(FHandle);
  else
    SetActive(true);
}

TZDRDatabase* TZDRSession::DoFindDatabase(const AnsiString& Name, bool InMemory, const TComponent* Owner,
                                          bool Temporary) {
  TZDRSessionLockHold hold(*this);
  auto matches = [&](const TZDRDatabase* db) {
    return SameSessionName(db->FDatabaseName, Name) && db->FTemporary == Temporary && db->FInMemory == InMemory;
  };
  // Databases with the same owner as the caller and a shared handle come first; only then does any
  // match in the session do. The name, temporary and in-memory settings must agree in both passes.
  if (Owner != nullptr)
    for (TZDRDatabase* db : FDatabases)
      if (db->Owner() == Owner && db->FHandleShared && matches(db)) return db;
  for (TZDRDatabase* db : FDatabases)
    if (matches(db)) return db;
  return nullptr;
}

// Returns an open database, or null if its file does not exist or opening fails with a standard
// exception. A failure while a new database is being set up is thrown on to the caller instead.
TZDRDatabase* TZDRSession::OpenDatabase(const AnsiString& Name, bool InMemory, TComponent* Owner, bool Temporary) {
  TZDRDatabase* database = DoFindDatabase(Name, InMemory, Owner, Temporary);
  TZDRDatabase* created = nullptr;
  if (database == nullptr) {
    // Owned by this session: its list of components and databases takes it
    // under the sessions' lock, since sessions on other threads open and
    // free their databases at the same time.
    {
      TZDRSessionLockHold hold(*this);
      created = new TZDRDatabase(this);
    }
    database = created;
    try {
      database->FConfiguring = true;
      database->FTemporary = Temporary;
      database->SetInMemory(InMemory);
      database->SetDatabaseName(Name);
      bool memory = Name == "MEMORY";
      if (!memory) {
        TZDROpenDatabaseListLock guard;
        memory = FindOpenDatabaseData(true, false, Name, WideString()) != nullptr;
      }
      // The name "MEMORY", or that of a memory database already open, makes the new component an
      // in-memory one even if the caller passed false.
      if (memory) database->FInMemory = true;
      database->SetKeepConnection(false);
      database->FConfiguring = false;
    } catch (...) {
      FreeDatabase(created);
      throw;
    }
  }
  try {
    if (!database->FDatabaseFileNameAnsi.empty() && !database->Exists()) {
      // For a database that was found, created is null and nothing is deleted; only one made by
      // this call is freed.
      FreeDatabase(created);
      return nullptr;
    }
    database->Open();
  } catch (const std::exception&) {
    // The dataset reports that it cannot open the database.
    FreeDatabase(created);
    return nullptr;
  }
  return database;
}

void TZDRSession::CloseDatabase(TZDRDatabase* Database) {
  bool release;
  {
    // The count is changed and the decision taken under the database's lock, but the closing waits
    // until the guard has gone, as it may delete the database. With a count of 2 the first call
    // leaves 1 and returns; the second reaches 0 and releases, unless the connection is to be
    // kept.
    TZDRSyncAccess guard(*Database->FLock, true);
    if (Database->FRefCount < 1)
      Database->FRefCount = 0;
    else
      --Database->FRefCount;
    release = Database->FRefCount == 0 && !Database->FKeepConnection;
  }
  if (!release) return;
  // A database that is already on its way out is left to that.
  if (Database->FDisconnecting || Database->ComponentState().Contains(csDestroying)) return;
  // An ordinary database only disconnects and stays registered for the next open. A temporary one
  // is deleted, except while the session itself is being destroyed, which then sees to it.
  if (!Database->FTemporary)
    Database->Disconnect();
  else if (!ComponentState().Contains(csDestroying))
    FreeDatabase(Database);
}

void TZDRSession::FreeDatabase(TZDRDatabase* Database) {
  TZDRSessionLockHold hold(*this);
  delete Database;
}

// Gives the engine session of a connected database whose handle may be shared, or null; unlike
// OpenDatabase it opens nothing.
TZDRLocalSession* TZDRSession::FindDatabaseHandle(const AnsiString& Name, bool InMemory, bool Temporary) {
  TZDRSessionLockHold hold(*this);
  for (TZDRDatabase* db : FDatabases)
    if (db->Connected() && db->FHandleShared && SameSessionName(db->FDatabaseName, Name) &&
        db->FTemporary == Temporary && db->FInMemory == InMemory)
      return db->FEngineSession;
  return nullptr;
}

void TZDRSession::SetActive(bool Value) {
  // While the component is loading, the wish is only noted; Loaded carries it out once the other
  // properties are in place.
  if (ComponentState().Contains(csLoading)) {
    FStreamedActive = Value;
    return;
  }
  if (Value != Active()) StartSession(Value);
}

void TZDRSession::StartSession(bool Value) {
  std::lock_guard<std::recursive_mutex> guard(Sessions().SessionLock());
  if (Value) {
    // Runs before the name is checked and while there is no handle yet, so the handler can still
    // supply a session name.
    if (OnStartup) OnStartup(this);
    if (FSessionName.empty()) DatabaseError("Session name missing", this);
    TZDRSession* fallback = DefaultSession();
    // The default session is started before any other, because a session that stops sets the
    // current slot back to the default one's handle.
    if (this != fallback) fallback->SetActive(true);
    if (FDefault) {
      InitEngineSessionHandle();
      FHandle = GetEngineSessionHandle();
    } else {
      FHandle = NewSessionHandle();
    }
    return;
  }
  // The databases close with this session's handle current, and DoneEngineSessionHandle below
  // deletes the handle in the slot, so it must be this one.
  SetCurrentSessionHandle(FHandle);
  // The temporary databases go, the others close, the last first; one that
  // cannot be closed cleanly does not keep the session active.
  for (Integer i = DatabaseCount() - 1; i >= 0; --i) {
    // Closing one database may take others off the list, so the index is checked again each time.
    if (i >= DatabaseCount()) continue;
    TZDRDatabase* db = FDatabases[static_cast<std::size_t>(i)];
    try {
      if (db->FTemporary && db->Owner() == this)
        delete db;
      else
        db->Disconnect();
    } catch (...) {
    }
  }
  if (FDefault) {
    DoneEngineSessionHandle();
  } else {
    FreeSessionHandle(FHandle);
    TZDRSession* fallback = DefaultSession();
    // The slot may still point at the handle just freed, so it is moved to the default session's,
    // which is null if that session is inactive.
    SetCurrentSessionHandle(fallback != nullptr ? fallback->FHandle : nullptr);
  }
  FHandle = nullptr;
}

void TZDRSession::SetSessionName(const AnsiString& Value) {
  // FUpdatingName lets through the session's own renaming by UpdateAutoSessionName; outside
  // callers are refused while automatic naming is on.
  if (FAutoSessionName && !FUpdatingName)
    DatabaseError("Cannot modify SessionName while AutoSessionName is enabled", this);
  CheckInactive();
  if (!Value.empty()) {
    TZDRSession* other = Sessions().FindSession(Value);
    // Finding this session itself is no duplicate, so a name may change in case only, as from
    // "sales" to "Sales". An empty name is accepted here and refused when the session starts.
    if (other != nullptr && other != this) DatabaseErrorFmt("Duplicate session name '%s'", {Value}, this);
  }
  FSessionName = Value;
}

// Turning it on takes a number and builds the name from it; turning it off returns the number but
// keeps the name. The flag is set last, so it stays off if any step throws.
void TZDRSession::SetAutoSessionName(bool Value) {
  if (Value != FAutoSessionName) {
    if (Value) {
      CheckInactive();
      ValidateAutoSession(Owner(), true);
      FSessionNumber = -1;
      std::lock_guard<std::recursive_mutex> guard(Sessions().SessionLock());
      FSessionNumber = Sessions().TakeSessionNumber();
      try {
        UpdateAutoSessionName();
      } catch (...) {
        // A name that cannot be taken gives its number back.
        Sessions().ReleaseSessionNumber(FSessionNumber);
        throw;
      }
    } else if (FSessionNumber >= 0) {
      std::lock_guard<std::recursive_mutex> guard(Sessions().SessionLock());
      Sessions().ReleaseSessionNumber(FSessionNumber);
    }
  }
  FAutoSessionName = Value;
}

void TZDRSession::UpdateAutoSessionName() {
  FUpdatingName = true;
  try {
    // Numbers start at 0 and names at 1: a component "Session" with number 0 becomes "Session_1".
    // SetSessionName refuses an active session, so this throws for one.
    SetSessionName(Format("%s_%d", {Name(), FSessionNumber + 1}));
  } catch (...) {
    FUpdatingName = false;
    throw;
  }
  FUpdatingName = false;
  SetSessionNames();
}

// Passes the session name to the datasets and databases of the same owner, skipping those whose
// name differs at most in case.
void TZDRSession::SetSessionNames() {
  const TComponent* owner = Owner();
  if (owner == nullptr) return;
  for (Integer i = 0; i < owner->ComponentCount(); ++i) {
    TComponent* component = owner->Components(i);
    if (auto* dataSet = dynamic_cast<TZDRSessionDataSet*>(component)) {
      if (!SameSessionName(dataSet->SessionName(), FSessionName)) dataSet->SetSessionName(FSessionName);
    } else if (auto* db = dynamic_cast<TZDRDatabase*>(component)) {
      if (!SameSessionName(db->FSessionName, FSessionName)) db->FSessionName = FSessionName;
    }
  }
}

// Keeps an automatically named session the only one of its owner. With AllSessions, used when
// naming is turned on, another session of any kind is refused; without it, used by the
// constructor, only one that has automatic naming.
void TZDRSession::ValidateAutoSession(const TComponent* AOwner, bool AllSessions) {
  if (AOwner == nullptr) return;
  for (Integer i = 0; i < AOwner->ComponentCount(); ++i) {
    auto* other = dynamic_cast<TZDRSession*>(AOwner->Components(i));
    if (other == nullptr || other == this) continue;
    if (AllSessions)
      DatabaseError("Cannot enable AutoSessionName property with more than one session on a form or data-module",
                    this);
    if (other->FAutoSessionName)
      DatabaseErrorFmt(
          "Cannot add a session to the form or data-module while session '%s' has AutoSessionName enabled",
          {other->Name()}, this);
  }
}

void TZDRSession::Loaded() {
  TComponent::Loaded();
  // Names are passed on before activation, so the owner's components already carry the right
  // session name when the session starts.
  if (FAutoSessionName) SetSessionNames();
  if (FStreamedActive) SetActive(true);
}

void TZDRSession::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // Only components being added matter; with automatic naming on, they are bound to this session.
  if (!FAutoSessionName || Operation != opInsert) return;
  if (auto* dataSet = dynamic_cast<TZDRSessionDataSet*>(AComponent))
    dataSet->SetSessionNameField(FSessionName);
  else if (auto* db = dynamic_cast<TZDRDatabase*>(AComponent); db && db->FSession != this) {
    // Registered here as well, so that the database hears when this session
    // goes and never keeps pointing at it.
    if (db->FSession != nullptr) db->FSession->RemoveDatabase(db);
    db->FSession = this;
    FreeNotification(db);
    AddDatabase(db);
  }
}

void TZDRSession::SetName(const AnsiString& NewName) {
  // The new name must be stored first, because UpdateAutoSessionName builds the session name from
  // Name().
  TComponent::SetName(NewName);
  if (FAutoSessionName) UpdateAutoSessionName();
}
