// One running copy of the program per user. A start hands its command line
// to the running copy through the settings value "LastParams" and knocks at
// the running copy's hand-over channel; the running copy sends its MiniBar
// WM_SECOND_INSTANCE, and the MiniBar reads "LastParams".
//
// The instance lock "Vellumix12" is a lock file and the channel a local
// socket of the same name, both in the user's runtime folder
// (UserRuntimeFolder, platform/win/NamedMutex.h).
#pragma once

#include "platform/rtl/Types.h"

// Sent to the MiniBar of the running copy when a later start handed over its
// command line.
inline constexpr Cardinal WM_SECOND_INSTANCE = 0x0400 + 131;

// The caption by which the running copy finds its MiniBar.
inline constexpr const char* MiniBarCaption = "Vellumix MiniBar";

// Every parameter of the command line (not the program), each followed by
// one blank; empty without parameters.
AnsiString HandOverText();

// Writes "LastParams" of section "App" of SettingsFile, takes the instance
// lock and, when that succeeds, listens for later starts; true then. When the
// lock is held by a running copy (or cannot be taken), knocks at that copy's
// channel and gives false. Folder names where the lock and the channel live
// (empty: the user's runtime folder).
bool IsFirstInstance(const AnsiString& SettingsFile, const AnsiString& Folder = AnsiString());
// Stops listening and lets the lock go; nothing when none is held.
void CloseInstanceMutex();
// Whether this process holds the instance lock.
bool HoldsInstanceMutex();

class TCustomForm;
// The first of this program's top-level windows whose caption contains
// Fragment, brought to the front; nullptr when none (nothing is brought to
// the front then).
TCustomForm* FindWindowByTitle(const WideString& Fragment);
