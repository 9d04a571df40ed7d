// Named mutexes across processes of one user: a lock file held with flock in
// the user's runtime folder. The lock goes with the process, so a copy that
// crashed never leaves a start-up blocked.
#pragma once

#include "platform/rtl/Types.h"

// Where the named objects of this user live, with a trailing '/':
// $XDG_RUNTIME_DIR when set to a folder, else "vellumix-<uid>" of mode 0700 under the
// system's temporary folder ($TMPDIR, default /tmp), made when missing. Empty
// when that folder is not a folder of this user closed to everyone else (a
// folder someone else planted there is never used).
AnsiString UserRuntimeFolder();

class TNamedMutex {
public:
  TNamedMutex() = default;
  ~TNamedMutex() { Close(); }
  TNamedMutex(const TNamedMutex&) = delete;
  TNamedMutex& operator=(const TNamedMutex&) = delete;

  // Takes the mutex Name (a plain file name) in Folder, or in
  // UserRuntimeFolder when Folder is empty. False when another process holds
  // it or it cannot be made; AlreadyExists tells the first case.
  bool Create(const AnsiString& Name, bool& AlreadyExists, const AnsiString& Folder = AnsiString());
  // Lets the mutex go; nothing when none is held.
  void Close();
  bool Held() const noexcept { return FHandle >= 0; }
  // The lock file's full name (empty before Create).
  const AnsiString& FileName() const noexcept { return FFileName; }

private:
  int FHandle = -1;
  AnsiString FFileName;
};
