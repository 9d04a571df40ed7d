// The class library's file stream: a TStream over a file of the file layer,
// opened by ANSI (UTF-8) or wide name with the original's mode word.
#pragma once

#include <sys/types.h>

#include <memory>

#include "platform/rtl/Streams.h"
#include "platform/win/Files.h"

// Mode words: fmCreate, or one access value combined with one sharing value.
inline constexpr Word fmCreate = 0xFFFF;  // create or empty, read and write, no sharing
inline constexpr Word fmOpenRead = 0x0000;
inline constexpr Word fmOpenWrite = 0x0001;
inline constexpr Word fmOpenReadWrite = 0x0002;
inline constexpr Word fmShareCompat = 0x0000;  // no sharing, as fmShareExclusive
inline constexpr Word fmShareExclusive = 0x0010;
inline constexpr Word fmShareDenyWrite = 0x0020;
inline constexpr Word fmShareDenyRead = 0x0030;
inline constexpr Word fmShareDenyNone = 0x0040;

class TFileStream : public TStream {
  VX_CLASS(TFileStream, TStream)

  // fmCreate creates the file or empties it; any other mode opens an existing
  // file with the access in bits 0-1 and the sharing in bits 4-7. Failures
  // raise EFCreateError "Cannot create file \"%s\". %s" or EFOpenError
  // "Cannot open file \"%s\". %s" with the full path and the system's text
  // (an access above 2 or a sharing above $40 is "The parameter is incorrect").
  TFileStream(const AnsiString& FileName, Word Mode);
  TFileStream(const WideString& FileName, Word Mode);
  ~TFileStream() override;

  // One transfer at the file position; 0 when the system call fails.
  Integer Read(void* Buffer, Integer Count) override;
  Integer Write(const void* Buffer, Integer Count) override;
  // The new position, or -1 when the move fails (a position before the start,
  // an unknown origin).
  Int64 Seek(Int64 Offset, Word Origin) override;
  // Ends the file at NewSize and leaves the position there; a failure raises
  // EOSError with the system's text.
  void SetSize(Int64 NewSize) override;

  THandle Handle() const noexcept { return FHandle; }

private:
  THandle FHandle = INVALID_HANDLE_VALUE;
};

// What a file written beside its name and renamed over it needs: the
// permissions a new file gets (0666 less the process's umask, read from the
// kernel's status rather than set and restored, which would race with other
// threads creating files), and the file the rename must replace (a symbolic
// link's target, so that the link stays a link).
mode_t NewFileMode();
AnsiString ReplacedPath(const AnsiString& path);

// A file written whole before it takes its name: the data goes to a new
// temporary file in the target's folder, and only Commit puts it in place of
// the target, in one rename, with the replaced file's permissions (a new
// file's otherwise). Without Commit the temporary file is deleted and the
// target stays as it was, so a failed write never leaves a cut file nor
// destroys the file it was to replace. A target that is a symbolic link has
// the file it points to replaced.
class TReplacingFileStream : public TStream {
  VX_CLASS(TReplacingFileStream, TStream)

  // Raises EFCreateError "Cannot create file \"%s\". %s" with the target's
  // full path when the target is a folder or read-only or the temporary file
  // cannot be made.
  explicit TReplacingFileStream(const AnsiString& FileName);
  ~TReplacingFileStream() override;

  Integer Read(void* Buffer, Integer Count) override;
  Integer Write(const void* Buffer, Integer Count) override;
  Int64 Seek(Int64 Offset, Word Origin) override;
  void SetSize(Int64 NewSize) override;

  // Flushes the data to the device and renames the file over the target;
  // raises EFCreateError as above when a step fails (the target is then
  // untouched). The stream is closed afterwards, whatever the outcome.
  void Commit();

  // The name the file is to take.
  const AnsiString& FileName() const noexcept { return FFileName; }

private:
  AnsiString FFileName;
  AnsiString FTarget;    // the file that is replaced
  AnsiString FFolder;    // its folder, with the trailing '/'
  AnsiString FTempName;  // empty once renamed or deleted
  std::unique_ptr<TFileStream> FStream;
};
