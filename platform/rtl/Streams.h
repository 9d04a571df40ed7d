// The class library's streams: the abstract TStream with 64-bit positions and
// the memory streams. File streams sit on the file layer (platform/win) and
// derive from TStream.
#pragma once

#include <memory>

#include "platform/rtl/Persistent.h"

// Seek origins.
constexpr Word soFromBeginning = 0;
constexpr Word soFromCurrent = 1;
constexpr Word soFromEnd = 2;

class TStream : public TObject {
  VX_CLASS(TStream, TObject)

  // Copy up to Count bytes and answer how many were copied; never raise for a
  // short transfer.
  virtual Integer Read(void* Buffer, Integer Count) = 0;
  virtual Integer Write(const void* Buffer, Integer Count) = 0;
  // Moves to Offset from the origin (soFrom...) and answers the new position.
  virtual Int64 Seek(Int64 Offset, Word Origin) = 0;
  virtual void SetSize(Int64 NewSize) = 0;
  // Seeks to the end and back.
  virtual Int64 GetSize();

  Int64 Size() { return GetSize(); }
  Int64 Position() { return Seek(0, soFromCurrent); }
  void SetPosition(Int64 Pos) { Seek(Pos, soFromBeginning); }

  // Exactly Count bytes or EReadError "Stream read error" / EWriteError
  // "Stream write error". Counts beyond 32 bits go in several calls.
  void ReadBuffer(void* Buffer, Int64 Count);
  void WriteBuffer(const void* Buffer, Int64 Count);
  // Copies Count bytes from Source's position; a Count of 0 (or less) copies
  // the whole of Source from its start. Answers the bytes copied.
  Int64 CopyFrom(TStream& Source, Int64 Count);
};

// A stream over one block of memory; the descendants decide who owns it.
class TCustomMemoryStream : public TStream {
  VX_CLASS(TCustomMemoryStream, TStream)

  Integer Read(void* Buffer, Integer Count) override;
  // Any origin but the three leaves the position. Positions are not clamped:
  // reading past the end gives nothing, writing there grows the stream.
  Int64 Seek(Int64 Offset, Word Origin) override;
  Int64 GetSize() override { return FSize; }

  void SaveToStream(TStream& Stream);
  // File names are UTF-8 bytes. Raises EFCreateError when the file cannot be
  // created and EWriteError when it cannot be written whole.
  void SaveToFile(const AnsiString& FileName);

  void* Memory() const noexcept { return FMemory; }

protected:
  void SetPointer(void* Ptr, Int64 Size) noexcept;
  Int64 FPosition = 0;

private:
  void* FMemory = nullptr;
  Int64 FSize = 0;
};

// A stream on a growable block of its own. Capacity grows in blocks of 8 KiB;
// bytes that nothing wrote read as zero.
class TMemoryStream : public TCustomMemoryStream {
  VX_CLASS(TMemoryStream, TCustomMemoryStream)

  TMemoryStream() = default;
  ~TMemoryStream() override;

  Integer Write(const void* Buffer, Integer Count) override;
  // The position moves to the new end when it lay beyond it.
  void SetSize(Int64 NewSize) override;
  void Clear();

  // Replaces the content with the whole of Stream, read from its start.
  void LoadFromStream(TStream& Stream);
  // File names are UTF-8 bytes. Raises EFOpenError when the file cannot be
  // opened and EReadError when it cannot be read whole.
  void LoadFromFile(const AnsiString& FileName);

  Int64 Capacity() const noexcept { return FCapacity; }

protected:
  void SetCapacity(Int64 NewCapacity);

private:
  struct TFree {
    void operator()(void* Block) const noexcept;
  };
  std::unique_ptr<void, TFree> FBlock;
  Int64 FCapacity = 0;
};
