// The file an export writes: built under a temporary name beside the target
// and renamed over it by Commit, so that an export that fails half-way
// leaves an older file of the target's name as it was. The temporary file
// is created for its owner alone (0600) and the rename keeps that.
#pragma once

#include <fstream>

#include "platform/rtl/Types.h"

class TExportFile {
public:
  // Creates the temporary file in the target's folder; raises Exception
  // naming the target when that folder is missing or not writable.
  explicit TExportFile(const WideString& FileName);
  // Removes the temporary file unless Commit renamed it.
  ~TExportFile();
  TExportFile(const TExportFile&) = delete;
  TExportFile& operator=(const TExportFile&) = delete;

  // Buffered; raises Exception when the disk refuses the bytes.
  void Write(const AnsiString& Bytes);
  // Writes what is buffered, closes and renames; raises Exception (and
  // removes the temporary file) when any of it fails.
  void Commit();
  const AnsiString& TargetName() const noexcept { return FTarget; }

private:
  void Flush();
  [[noreturn]] void Fail(const char* Why);

  AnsiString FTarget;
  AnsiString FTemporary;
  std::ofstream FOut;
  AnsiString FBuffer;
  bool FCommitted = false;
};
