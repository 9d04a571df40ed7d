// Sessions of the dataset components: named groups of database components.
//
// A session registers the database components that belong to it, finds one
// by name for a dataset, makes one on demand when a dataset names a database
// that no component declares, and lets a database go when the last dataset
// that uses it closes. All sessions live in the session list, Sessions(); the
// engine's start-up (EngineStartup.h) makes it with the default session
// "Default", to which every component belongs that names no other session.
//
// A session is active while it holds a session handle, an object that carries
// no data. The default session uses the one engine handle, kept in the slot of
// the current handle; every other session has a private handle of its own.
//
// Locks. One re-entrant lock, the session lock, serves all sessions: session
// activation and the look-ups in a session's database list run under it.
// LockSession always takes it, so a session's nesting depth is only ever
// counted by the thread that holds the lock. The session list has its own
// lock for the list itself.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/rtl/Classes.h"

class TZDRDatabase;
class TZDRLocalSession;
class TZDRSession;

// ---- session handles ------------------------------------------------------

// The handle that marks a session as active; no data.
class TZDRSessionComponentManager {};

// Makes the engine handle and puts it in the current-handle slot, once.
void InitEngineSessionHandle();
// The slot's handle; 20007 "Database Engine is not initialized" while the
// engine handle does not exist.
TZDRSessionComponentManager* GetEngineSessionHandle();
void SetCurrentSessionHandle(TZDRSessionComponentManager* Handle);
// Frees the handle in the slot; the engine handle no longer exists.
void DoneEngineSessionHandle();
TZDRSessionComponentManager* NewSessionHandle();
void FreeSessionHandle(TZDRSessionComponentManager* Handle);

// ---- what a session asks of the engine's datasets --------------------------

// A dataset names its session; a session with AutoSessionName passes its
// generated name on to the datasets among its owner's components. The
// engine's dataset class implements this beside TDataSet.
//
// A session sees a component inserted into its owner through Notification;
// one that is still being constructed is not yet recognisable there, so a
// dataset created with such an owner asks for the name itself
// (AutoSessionOf below).
class TZDRSessionDataSet {
public:
  virtual const AnsiString& SessionName() const = 0;
  // The property writer (an open dataset refuses it).
  virtual void SetSessionName(const AnsiString& Value) = 0;
  // The field alone, without any check.
  virtual void SetSessionNameField(const AnsiString& Value) = 0;

protected:
  ~TZDRSessionDataSet() = default;
};

// ---- the session list ------------------------------------------------------

class TZDRSessionList {
public:
  TZDRSessionList();
  // CloseAll.
  ~TZDRSessionList();
  TZDRSessionList(const TZDRSessionList&) = delete;
  TZDRSessionList& operator=(const TZDRSessionList&) = delete;

  // The first session added gets the default flag.
  void AddSession(TZDRSession* Session);
  void RemoveSession(TZDRSession* Session);
  // Frees every session, the last first.
  void CloseAll();
  // An empty name gives the default session; otherwise the first session of
  // that name (without regard to case), or nullptr.
  TZDRSession* FindSession(const AnsiString& Name);
  // FindSession; none raises 20002 "Invalid session name '%s'".
  TZDRSession* GetSession(const AnsiString& Name);

  Integer Count();
  // In the order of creation; nullptr out of range.
  TZDRSession* Items(Integer Index);

  // The session lock (re-entrant).
  std::recursive_mutex& SessionLock() noexcept { return FSessionLock; }
  // The numbers held by sessions with AutoSessionName; the caller holds the
  // session lock.
  Integer TakeSessionNumber();
  void ReleaseSessionNumber(Integer Number);

private:
  std::recursive_mutex FListLock;
  std::vector<TZDRSession*> FSessions;
  std::vector<bool> FSessionNumbers;
  std::recursive_mutex FSessionLock;
};

// The session list; starts the engine when it has not started yet. After the
// engine's shut-down: 20007 "Database Engine is not initialized".
TZDRSessionList& Sessions();
// The default session "Default" (starts the engine likewise).
TZDRSession* DefaultSession();

// The session with AutoSessionName among Owner's components, or nullptr
// (nullptr without owner).
TZDRSession* AutoSessionOf(const TComponent* Owner);

// ---- TZDRSession -----------------------------------------------------------

class TZDRSession : public TComponent {
  VX_CLASS(TZDRSession, TComponent)

  explicit TZDRSession(TComponent* AOwner);
  // Deactivates (freeing the temporary databases, disconnecting the others),
  // leaves the session list and frees the databases it made on demand. A
  // database of another owner that is still registered moves to the default
  // session; when the default session itself goes (at the engine's end),
  // such a database is left without session.
  ~TZDRSession() override;

  // ---- published ----
  bool Active() const noexcept { return FHandle != nullptr; }
  void SetActive(bool Value);
  bool AutoSessionName() const noexcept { return FAutoSessionName; }
  void SetAutoSessionName(bool Value);
  bool KeepConnections() const noexcept { return FKeepConnections; }
  // Stored only: no operation of the session reads it.
  void SetKeepConnections(bool Value) noexcept { FKeepConnections = Value; }
  const AnsiString& SessionName() const noexcept { return FSessionName; }
  void SetSessionName(const AnsiString& Value);
  // The session name is stored (streamed) only while AutoSessionName is off.
  bool IsSessionNameStored() const noexcept { return !FAutoSessionName; }
  TNotifyEvent OnStartup;
  // Not published; Kind 0 opened, 1 closed, 2 added, 3 removed.
  std::function<void(Integer Kind, TZDRDatabase* Database)> OnDBNotify;

  void SetName(const AnsiString& NewName) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

  // ---- the databases ----
  void AddDatabase(TZDRDatabase* Database);
  void RemoveDatabase(TZDRDatabase* Database);
  Integer DatabaseCount() const noexcept { return static_cast<Integer>(FDatabases.size()); }
  // In the order of registration; nullptr out of range.
  TZDRDatabase* Databases(Integer Index) const noexcept;
  void DBNotification(Integer Kind, TZDRDatabase* Database);
  // Frees a database this session made, under the sessions' lock (its
  // component list changes).
  void FreeDatabase(TZDRDatabase* Database);
  // First, with an Owner, a registered database of that owner with
  // HandleShared set; then the first of that name (without case),
  // temporary flag and in-memory flag. Under LockSession.
  TZDRDatabase* DoFindDatabase(const AnsiString& Name, bool InMemory, const TComponent* Owner, bool Temporary);
  // The opened database of that name, its reference count raised by one, or
  // nullptr when none can be opened (the open error is not passed on). A
  // database that no component declares is made on demand, owned by this
  // session, with KeepConnection False.
  TZDRDatabase* OpenDatabase(const AnsiString& Name, bool InMemory, TComponent* Owner, bool Temporary);
  // Lowers the database's reference count (never below 0); at 0 with
  // KeepConnection False a temporary database is freed and any other
  // disconnected (it stays registered).
  void CloseDatabase(TZDRDatabase* Database);
  // The engine session of the first connected database of that name, flags
  // and HandleShared, or nullptr. Under LockSession.
  TZDRLocalSession* FindDatabaseHandle(const AnsiString& Name, bool InMemory, bool Temporary);

  // ---- locking and state ----
  // The session lock, nested per session; the first level makes the session
  // current (activating it when it is not active).
  void LockSession();
  void UnlockSession();
  void MakeCurrent();
  // "Cannot perform this operation on an active session" while active.
  void CheckInactive();

  bool IsDefault() const noexcept { return FDefault; }
  // -1 when the session holds no number.
  Integer SessionNumber() const noexcept { return FSessionNumber; }

protected:
  void Loaded() override;

private:
  friend class TZDRSessionList;

  void StartSession(bool Value);
  void UpdateAutoSessionName();
  void SetSessionNames();
  void ValidateAutoSession(const TComponent* AOwner, bool AllSessions);

  TZDRSessionComponentManager* FHandle = nullptr;
  std::vector<TZDRDatabase*> FDatabases;
  bool FStreamedActive = false;
  bool FKeepConnections = true;
  bool FDefault = false;
  bool FAutoSessionName = false;
  bool FUpdatingName = false;
  AnsiString FSessionName;
  Integer FSessionNumber = -1;
  // The nesting depth of LockSession; touched only under the session lock.
  Integer FLockCount = 0;
};

// Holds a session's LockSession for the scope.
class TZDRSessionLockHold {
public:
  explicit TZDRSessionLockHold(TZDRSession& Session) : FSession(Session) { FSession.LockSession(); }
  ~TZDRSessionLockHold() { FSession.UnlockSession(); }
  TZDRSessionLockHold(const TZDRSessionLockHold&) = delete;
  TZDRSessionLockHold& operator=(const TZDRSessionLockHold&) = delete;

private:
  TZDRSession& FSession;
};
