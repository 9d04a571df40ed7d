// The engine's byte streams. Every page image, record block, BLOB, table
// directory and saved table moves through one of them.
//
//   TZDRStream           the base: a lock, a copy block size, a progress event,
//                        and whole-stream copies to and from any other stream
//   TZDRMemoryStream     a growable buffer of the engine allocator
//   TZDRFileStream       an operating-system file with the original's mode word
//   TZDRTempFileStream   a temporary file behind a one-block cache, enciphered
//                        when the engine has seen encryption
//   TZDRTemporaryStream  memory that moves to a temporary file when it is sized
//                        past TemporaryStreamMemoryLimit
//
// The streams are not synchronised inside: one thread at a time, or callers
// bracket their use with Lock and Unlock.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "platform/rtl/Streams.h"

class TZDRReadWriteThreadSync;

// A block of the engine allocator owned for a scope; released (never
// raising) when the holder goes.
class TZDRBlock {
public:
  TZDRBlock() = default;
  explicit TZDRBlock(Int64 Size);
  ~TZDRBlock();
  TZDRBlock(const TZDRBlock&) = delete;
  TZDRBlock& operator=(const TZDRBlock&) = delete;
  void Swap(TZDRBlock& Other) noexcept { std::swap(FMemory, Other.FMemory); }

  Byte* Get() const noexcept { return static_cast<Byte*>(FMemory); }
  // Zero-fills Size bytes, then releases the block.
  void Wipe(Int64 Size) noexcept;

private:
  void* FMemory = nullptr;
};

class TZDRStream : public TStream {
  VX_CLASS(TZDRStream, TStream)

  // Sender is the stream; setting Cancel stops a copy after the current block.
  using TProgressEvent = std::function<void(TZDRStream* Sender, bool& Cancel, Double Percent)>;

  TZDRStream();
  ~TZDRStream() override;

  // Hold the stream's critical section (re-entrant in one thread). The
  // streams never call these on themselves.
  virtual void Lock();
  virtual void Unlock();

  void DoProgress(Double Percent);

  // Copies the whole of this stream into Dest at Dest's position, block by
  // block. Both positions are restored afterwards, also on an error. 10418
  // for a block size of 0 or less; 10146 and 10147 for short transfers.
  void SaveToStream(TStream& Dest);
  // CopyFromStream(Source, Source.Size(), 0).
  void LoadFromStream(TStream& Source);
  // Replaces the whole content with Count bytes of Source from FromPosition.
  // Both positions are restored afterwards, also on an error; the bytes
  // written before an error stay. Progress is the share of Source read.
  // 10419 for a block size of 0 or less; 10148 and 10149 for short transfers.
  void CopyFromStream(TStream& Source, Int64 Count, Int64 FromPosition);
  // Size 0 and position 0.
  void Clear();

  // The block size of copies; a compressed BLOB stream compresses in blocks
  // of this size.
  Integer BlockSize;
  TProgressEvent OnProgress;
  // Never set by the streams themselves; the dataset BLOB streams use it.
  bool Modified = false;
  // The Cancel that OnProgress returned last.
  bool Cancelled = false;

protected:
  // Where a Seek from Origin lands: from the start, from Position or from
  // Size; any other origin stays at Position. Nothing is clamped.
  static Int64 SeekTarget(Int64 Position, Int64 Size, Int64 Offset, Word Origin) noexcept;

private:
  std::unique_ptr<TZDRReadWriteThreadSync> FLock;
};

class TZDRMemoryStream : public TZDRStream {
  VX_CLASS(TZDRMemoryStream, TZDRStream)

  // An empty stream, or one that adopts the engine allocator block Data of
  // DataSize bytes (the size the allocator recorded when DataSize < 0). An
  // adopted block is released by the stream like its own.
  explicit TZDRMemoryStream(void* Data = nullptr, Integer DataSize = 0);
  ~TZDRMemoryStream() override;

  // Points the stream at another block without releasing the current one,
  // which stays the caller's: position 0, size and capacity DataSize.
  void SetBuffer(void* Data, Integer DataSize);

  // Reads stop at the size. Writes past the size grow the stream; a gap
  // between the size and the position reads as zeros.
  Integer Read(void* Buffer, Integer Count) override;
  Integer Write(const void* Buffer, Integer Count) override;
  // Positions are not clamped; an unknown origin leaves the position.
  Int64 Seek(Int64 Offset, Word Origin) override;
  // Grows by the allocator's steps and shrinks only when the slack reaches
  // a growth step; bytes added by growing read as zeros. 0 or less empties
  // the stream. The position moves to the new end when it lay beyond it.
  void SetSize(Int64 NewSize) override;
  // Size and position 0 like SetSize(0), but a block of at most KeepUpTo
  // bytes stays for the next writes. With encryption in use the bytes it
  // held are cleared, as a release would clear them.
  void EmptyKeepingBlock(Int64 KeepUpTo) noexcept;

  // The bytes, for direct access by the storage; nullptr without a block.
  Byte* Memory() const noexcept { return static_cast<Byte*>(FMemory); }
  Int64 Capacity() const noexcept { return FCapacity; }
  Int64 GrowDelta() const noexcept { return FGrowDelta; }

private:
  void Resize(Int64 NewSize, Int64 ZeroUpTo);
  void Reallocate(Int64 NewCapacity);
  void Release() noexcept;

  void* FMemory = nullptr;
  Int64 FPosition = 0;
  Int64 FSize = 0;
  Int64 FCapacity = 0;
  Int64 FGrowDelta = 0;
};

class TZDRFileStream : public TZDRStream {
  VX_CLASS(TZDRFileStream, TZDRStream)

  // Mode $FFFF creates (or empties) the file for reading and writing and
  // shares nothing; any other mode opens an existing file. By wide name the
  // access is read-write for bit 1, write for bit 0, else read, and the
  // sharing is none for bit $10, reading for bit $20, else reading and
  // writing. By ANSI name the mode is the class library's: access Mode and 3,
  // sharing (Mode and $F0) shr 4 from none, none, read, write, both.
  // 10104 "Cannot create file. FileName = %s" when $FFFF fails, 10105
  // "Cannot open file. FileName = %s, Mode = %d" otherwise.
  TZDRFileStream(const AnsiString& FileName, Word Mode);
  TZDRFileStream(const WideString& FileName, Word Mode);
  ~TZDRFileStream() override;

  // One system call each; 0 when it fails.
  Integer Read(void* Buffer, Integer Count) override;
  Integer Write(const void* Buffer, Integer Count) override;
  // The new position, or -1 when the move fails.
  Int64 Seek(Int64 Offset, Word Origin) override;
  // Ends the file at NewSize; the position stays unless it lay beyond.
  // A failure raises the platform's EOSError.
  void SetSize(Int64 NewSize) override;

  NativeInt Handle() const noexcept { return FHandle; }
  const AnsiString& FileName() const noexcept { return FFileName; }
  const WideString& FileNameW() const noexcept { return FFileNameW; }
  Word Mode() const noexcept { return FMode; }

private:
  NativeInt FHandle;
  AnsiString FFileName;
  WideString FFileNameW;
  Word FMode;
  [[maybe_unused]] Cardinal FFileFlags = 0;
};

// A new, unique, empty file "ZDR....tmp" in the engine's temporary folder;
// an empty name when the folder does not take one.
WideString GetEngineTempFileName();

class TZDRTempFileStream : public TZDRStream {
  VX_CLASS(TZDRTempFileStream, TZDRStream)

  // Creates the file, opened exclusively; it is deleted with the stream.
  // Whether it is enciphered is fixed now: when EngineEncryptionUsed().
  TZDRTempFileStream();
  ~TZDRTempFileStream() override;

  // Reads and writes go through one block of TempFileBlockSize bytes (taken
  // at creation). The last block a write changed stays in the cache until
  // the cache needs another block or the stream is cut. A short transfer of
  // the file raises 11697 (read) or 11698 (write) with the read or write
  // message; any other failure below raises the same codes with "Temporary
  // file read error: %s" or "Temporary file write error: %s" and its text.
  Integer Read(void* Buffer, Integer Count) override;
  Integer Write(const void* Buffer, Integer Count) override;
  Int64 Seek(Int64 Offset, Word Origin) override;
  // Bytes added by growing read as zeros.
  void SetSize(Int64 NewSize) override;

  bool Encrypted() const noexcept { return FEncrypted; }
  const WideString& FileName() const noexcept { return FFileName; }
  // The block held in the cache, -1 when none; and the one whose changes are
  // only there, -1 when none.
  Int64 CurrentBlock() const noexcept { return FCurrentBlock; }
  Int64 DirtyBlock() const noexcept { return FDirtyBlock; }

private:
  struct TCrypt;

  void LoadBlock(Int64 N);
  void WriteBlock(Int64 N);
  void FlushDirtyBlock();
  void ReadBlockBytes(Int64 Offset, Integer Count);
  // The blocks the file holds: with encryption every block is stored whole.
  Int64 StoredBlocks(Int64 ForSize) const;
  void GrowEncrypted(Int64 NewSize);
  void ShrinkEncrypted(Int64 NewSize);
  void ClipCachedBlock(Int64 NewSize);

  WideString FFileName;
  std::unique_ptr<TZDRFileStream> FFileStream;
  // The cache block size, fixed for the stream's life (BlockSize is only the
  // copy size and may be changed by its users).
  const Integer FBlockSize;
  TZDRBlock FBuffer;
  Int64 FCurrentBlock = -1;
  Int64 FBufferDataSize = 0;
  Int64 FPosition = 0;
  Int64 FSize = 0;
  Int64 FDirtyBlock = -1;
  bool FEncrypted = false;
  std::unique_ptr<TCrypt> FCrypt;
};

class TZDRTemporaryStream : public TZDRStream {
  VX_CLASS(TZDRTemporaryStream, TZDRStream)

  // In memory; the threshold is TemporaryStreamMemoryLimit at creation.
  TZDRTemporaryStream();
  ~TZDRTemporaryStream() override;

  Integer Read(void* Buffer, Integer Count) override;
  // Writes never move the stream: the memory simply grows.
  Integer Write(const void* Buffer, Integer Count) override;
  Int64 Seek(Int64 Offset, Word Origin) override;
  // A size above the threshold moves the bytes to a temporary file for good.
  // The position is clamped to the new size.
  void SetSize(Int64 NewSize) override;

  bool InMemory() const noexcept { return FInMemory; }
  // The bytes while the stream is in memory, for reads in place by the
  // storage (valid until the next write or size change); nullptr once it
  // moved to its file or before it holds a block.
  const Byte* MemoryBytes() const noexcept { return FInMemory ? FMemoryStream->Memory() : nullptr; }
  Integer Threshold() const noexcept { return FThreshold; }
  // A stream still in memory and made under the present threshold is
  // emptied to be as a new stream would be (the present block size, no
  // progress handler, marks cleared), keeping a small memory block for the
  // refill: true. Otherwise nothing changes and the answer is false (the
  // caller makes a new stream).
  bool EmptyForRefill() noexcept;

private:
  TStream& Inner() noexcept;

  Integer FThreshold;
  std::unique_ptr<TZDRMemoryStream> FMemoryStream;
  std::unique_ptr<TZDRTempFileStream> FFileStream;
  bool FInMemory = true;
};
