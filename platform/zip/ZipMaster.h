// The zip pack: TZipMaster adds a folder tree to a zip archive (a new one,
// or an existing one whose changed files are replaced and new files added)
// and turns a finished archive into a self-extracting one.
//
// The archive is written at the end of Add through a temporary file that
// replaces the old archive only when everything was written: a failed or
// cancelled run leaves an existing archive as it was and no partial one.
// "Encrypted" archives use AES-256 (the traditional zip cipher is broken).
//
// The self-extracting archive is a POSIX sh stub ("sfx.bin") followed by the
// zip, whose offsets are moved past the stub, so that unzip and other zip
// readers still read it as a zip; run with sh, the stub extracts it with
// unzip (see sfx.sh beside this file).
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Types.h"

class EZipMaster : public Exception {
public:
  EZipMaster(const AnsiString& Message, Integer Code) : Exception(Message), FCode(Code) {}
  Integer Code() const noexcept { return FCode; }

private:
  Integer FCode;
};

// What a progress event reports.
enum class TZipProgressType : Byte {
  TotalFiles2Process,  // Size: the number of entries about to be written
  NewFile,             // Name, Size: a file whose data is read now
  ProgressUpdate,      // Size: bytes of the current file read since the last update (32 KB steps)
  EndOfBatch,          // the run ended (also after an error or a cancel)
};

// The error codes (ErrCode).
inline constexpr Integer ZipOk = 0;
inline constexpr Integer ZipErrCancelled = 1;
inline constexpr Integer ZipErrNoFiles = 2;
inline constexpr Integer ZipErrOpen = 3;     // the archive or a source file could not be opened or read
inline constexpr Integer ZipErrWrite = 4;    // the archive could not be written
inline constexpr Integer ZipErrDamaged = 5;  // an existing archive is no zip or is damaged
inline constexpr Integer ZipErrSFX = 6;      // the stub is missing or the conversion failed

struct TZipAddOptions {
  // Entry names keep their folders below RootDir (else the bare file name).
  bool DirNames = true;
  // Sub-folders are walked.
  bool Recurse = true;
  // Files and folders whose names start with "." are included.
  bool Hidden = true;
  // Every folder gets an entry of its own ("name/"), empty ones too.
  bool SeparateDirs = true;
};

class TZipMaster {
public:
  TZipMaster();
  ~TZipMaster();
  TZipMaster(const TZipMaster&) = delete;
  TZipMaster& operator=(const TZipMaster&) = delete;

  // UTF-8 paths with '/'.
  AnsiString ZipFileName;
  AnsiString RootDir;
  // Patterns of the files to add, relative to RootDir ("*.*" and "*" match
  // every file).
  std::vector<AnsiString> FSpecArgs{"*.*"};
  TZipAddOptions AddOptions;
  // Name endings (without the dot, any letter case) stored uncompressed.
  std::vector<AnsiString> AddStoreSuffixes;
  // With Encrypt, every file entry is AES-256 encrypted under Password.
  bool Encrypt = false;
  AnsiString Password;
  // The stub of ConvertToSFX and the folder it offers for extraction.
  AnsiString SFXPath;
  AnsiString SFXDefaultDir;
  // The stub asks before it overwrites a file on extraction.
  bool SFXOverwriteAsk = true;

  std::function<void(TZipProgressType Type, const AnsiString& Name, Int64 Size)> OnProgress;

  // Adds the files (see the header comment). Raises EZipMaster when the
  // archive could not be written; a cancelled run returns with ErrCode
  // ZipErrCancelled. The number of file entries written or kept.
  Integer Add();
  // Asks a running Add to stop (from an event, or from another thread).
  void SetCancel(bool Value);
  bool Cancel() const;

  // ZipFileName with its extension replaced by ".run": the stub, then the
  // zip. 0 on success, else an error code (ErrMessage says why); the zip
  // file stays either way.
  Integer ConvertToSFX();
  // The ".run" name of ZipFileName.
  AnsiString SFXFileName() const;

  Integer ErrCode = ZipOk;
  AnsiString ErrMessage;
  // File entries written by the last Add.
  Integer SuccessCnt = 0;

private:
  volatile bool FCancel = false;
};

// The whole stub, then the zip with its offsets moved by the stub's length
// (as "zip -A" does) and Comment as its archive comment: the bytes of a
// self-extracting archive. Raises EZipMaster for bytes that are no zip
// archive, a damaged one or one that needs zip64.
AnsiString MakeSelfExtracting(const AnsiString& Stub, const AnsiString& ZipBytes, const AnsiString& Comment);
