// Everything the program hands to other programs goes through one launcher:
// documents, folders and addresses to the desktop's default application, and
// programs as an argument vector that no shell reads. Tests install one of
// their own that records what would have been started.
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

class TShellLauncher {
public:
  virtual ~TShellLauncher() = default;
  // A file, folder or address opened as the desktop's "open" does
  // (ShellOpen); false for an empty text or when the desktop refused it.
  virtual bool OpenDocument(const WideString& Target);
  // Starts the program (a path, or a bare name looked up on PATH) with each
  // argument handed over as it is, and does not wait for it.
  virtual bool StartProgram(const AnsiString& Program, const std::vector<AnsiString>& Arguments);
  // Runs the program the same way and waits for it: its exit code, -1 when
  // it could not be started or did not exit normally. Its standard output
  // goes into Output when one is given.
  virtual Integer RunProgram(const AnsiString& Program, const std::vector<AnsiString>& Arguments,
                             AnsiString* Output = nullptr);
};

// The launcher in use: the desktop's, unless one was installed.
TShellLauncher& ShellLauncher();
// Installs Launcher (not owned); nullptr brings the desktop's back. Returns
// the one installed before.
TShellLauncher* SetShellLauncher(TShellLauncher* Launcher);
// The full path of a program name on PATH (a name holding "/" unchanged);
// empty when none is executable.
AnsiString FindProgramOnPath(const AnsiString& Program);
