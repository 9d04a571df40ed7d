#include "engine/foundations/ZDRStreams.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/EngineSettings.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/ReadWriteThreadSync.h"
#include "engine/foundations/StreamRoutines.h"
#include "engine/foundations/ZDRException.h"
#include "engine/foundations/crypto/DatabaseEncryption.h"
#include "platform/win/Errors.h"
#include "platform/win/Files.h"
#include "platform/win/TempFiles.h"

namespace {

// The unit's reference on the engine allocator, taken before anything else
// of the unit exists.
const TZDRMemoryManagerReference GStreamsAllocatorReference;


TZDRMemoryManager& StreamsAllocator() { return *ZDRMemoryManager(); }

// The memory stream's growth step for its current capacity.
Int64 GrowStep(Int64 Capacity) {
  if (Capacity == 0) return 4;
  if (Capacity == 4) return 1020;
  return GetGrowDelta(Capacity);
}

Int64 RoundUpTo4(Int64 Value) { return (Value + 3) & ~Int64{3}; }

}  // namespace

// ---------------------------------------------------------------- TZDRBlock

TZDRBlock::TZDRBlock(Int64 Size) : FMemory(StreamsAllocator().GetMem(Size)) {}

TZDRBlock::~TZDRBlock() {
  if (FMemory == nullptr) return;
  try {
    StreamsAllocator().FreeMem(FMemory);
  } catch (...) {
    // A damaged frame is the allocator's report to make; a destructor cannot.
  }
}

void TZDRBlock::Wipe(Int64 Size) noexcept {
  if (FMemory != nullptr && Size > 0) std::memset(FMemory, 0, static_cast<std::size_t>(Size));
}

// ---------------------------------------------------------------- TZDRStream

TZDRStream::TZDRStream()
    : BlockSize(DefaultStreamBlockSize.load()),
      FLock(std::make_unique<TZDRReadWriteThreadSyncBySingleCriticalSection>()) {}

TZDRStream::~TZDRStream() = default;

void TZDRStream::Lock() { TZDRReadWriteThreadSync::BeginAccess(*FLock, true); }

void TZDRStream::Unlock() { FLock->Unlock(); }

void TZDRStream::DoProgress(Double Percent) {
  if (OnProgress) OnProgress(this, Cancelled, Percent);
}

void TZDRStream::SaveToStream(TStream& Dest) {
  if (BlockSize <= 0) throw EZDRException(10418, SZeroStreamBlockSize);
  const Int64 ownPosition = Position();
  const Int64 destPosition = Dest.Position();
  bool finished = false;
  try {
    SetPosition(0);
    Cancelled = false;
    DoProgress(0);
    TZDRBlock buffer(BlockSize);
    const Int64 size = Size();
    Int64 done = 0;
    while (!Cancelled && done < size) {
      const auto n = static_cast<Integer>(std::min<Int64>(BlockSize, size - done));
      ReadStreamBuffer(buffer.Get(), n, *this, 10146);
      WriteStreamBuffer(buffer.Get(), n, Dest, 10147);
      done += n;
      DoProgress(static_cast<Double>(done) / static_cast<Double>(size) * 100);
    }
    finished = !Cancelled;
  } catch (...) {
    SetPosition(ownPosition);
    Dest.SetPosition(destPosition);
    throw;
  }
  SetPosition(ownPosition);
  Dest.SetPosition(destPosition);
  if (finished) DoProgress(100);
}

void TZDRStream::LoadFromStream(TStream& Source) { CopyFromStream(Source, Source.Size(), 0); }

void TZDRStream::CopyFromStream(TStream& Source, Int64 Count, Int64 FromPosition) {
  if (BlockSize <= 0) throw EZDRException(10419, SZeroStreamBlockSize);
  const Int64 ownPosition = Position();
  const Int64 sourcePosition = Source.Position();
  bool finished = false;
  try {
    Source.SetPosition(FromPosition);
    SetSize(0);
    SetPosition(0);
    Cancelled = false;
    DoProgress(0);
    TZDRBlock buffer(BlockSize);
    const Int64 end = FromPosition + Count;
    for (Int64 at = Source.Position(); !Cancelled && at < end; at = Source.Position()) {
      const auto n = static_cast<Integer>(std::min<Int64>(BlockSize, end - at));
      ReadStreamBuffer(buffer.Get(), n, Source, 10148);
      WriteStreamBuffer(buffer.Get(), n, *this, 10149);
      const Int64 sourceSize = Source.Size();
      DoProgress(sourceSize > 0 ? static_cast<Double>(Source.Position()) / static_cast<Double>(sourceSize) * 100
                                : 100);
    }
    finished = !Cancelled;
  } catch (...) {
    SetPosition(ownPosition);
    Source.SetPosition(sourcePosition);
    throw;
  }
  SetPosition(ownPosition);
  Source.SetPosition(sourcePosition);
  if (finished) DoProgress(100);
}

Int64 TZDRStream::SeekTarget(Int64 Position, Int64 Size, Int64 Offset, Word Origin) noexcept {
  switch (Origin) {
    case soFromBeginning: return Offset;
    case soFromCurrent: return Position + Offset;
    case soFromEnd: return Size + Offset;
    default: return Position;
  }
}

void TZDRStream::Clear() {
  SetSize(0);
  SetPosition(0);
}

// ---------------------------------------------------------------- TZDRMemoryStream

TZDRMemoryStream::TZDRMemoryStream(void* Data, Integer DataSize) {
  if (Data == nullptr) return;
  FMemory = Data;
  FSize = DataSize < 0 ? StreamsAllocator().GetBlockSize(Data) : DataSize;
  FCapacity = FSize;
}

TZDRMemoryStream::~TZDRMemoryStream() { Release(); }

void TZDRMemoryStream::Release() noexcept {
  if (FMemory != nullptr) {
    // Freed memory may be handed to anyone; once the engine has seen
    // encrypted data nothing it held is left behind in the clear.
    if (EngineEncryptionUsed()) std::memset(FMemory, 0, static_cast<std::size_t>(FCapacity));
    try {
      StreamsAllocator().FreeMem(FMemory);
    } catch (...) {
      FMemory = nullptr;
    }
  }
  FMemory = nullptr;
  FSize = 0;
  FCapacity = 0;
  FGrowDelta = 0;
}

void TZDRMemoryStream::SetBuffer(void* Data, Integer DataSize) {
  FMemory = Data;
  FPosition = 0;
  FSize = Data != nullptr ? std::max<Integer>(DataSize, 0) : 0;
  FCapacity = FSize;
  FGrowDelta = 0;
}

// Moves the content into a block of NewCapacity bytes. With encryption in use
// the old block is cleared before it goes back to the allocator.
void TZDRMemoryStream::Reallocate(Int64 NewCapacity) {
  if (!EngineEncryptionUsed()) {
    StreamsAllocator().ReallocMem(FMemory, false, NewCapacity);
    FCapacity = NewCapacity;
    return;
  }
  void* block = StreamsAllocator().GetMem(NewCapacity);
  std::memcpy(block, FMemory, static_cast<std::size_t>(std::min(FSize, NewCapacity)));
  std::memset(FMemory, 0, static_cast<std::size_t>(FCapacity));
  void* old = FMemory;
  FMemory = block;
  FCapacity = NewCapacity;
  StreamsAllocator().FreeMem(old);
}

// Sizes the stream to NewSize; the added bytes below ZeroUpTo are cleared
// (a writer overwrites the rest at once).
void TZDRMemoryStream::Resize(Int64 NewSize, Int64 ZeroUpTo) {
  if (NewSize == FSize) return;
  if (NewSize <= 0) {
    Release();
    FPosition = std::min<Int64>(FPosition, 0);
    return;
  }
  const Int64 oldSize = FSize;
  if (FCapacity == 0) {
    Release();  // a block adopted with no bytes
    const Int64 capacity = std::max<Int64>(NewSize, 1024);
    FMemory = StreamsAllocator().GetMem(capacity);
    FCapacity = capacity;
  } else if (NewSize < FSize) {
    if (FCapacity - NewSize >= GrowStep(FCapacity)) Reallocate(NewSize);
  } else if (NewSize > FCapacity) {
    Int64 delta = std::max(GrowStep(FCapacity), NewSize - FCapacity);
    const Int64 capacity = RoundUpTo4(FCapacity + delta);
    delta = capacity - FCapacity;
    Reallocate(capacity);
    FGrowDelta = delta;
  }
  if (NewSize > oldSize) {
    const Int64 zeroEnd = std::min(NewSize, ZeroUpTo);
    if (zeroEnd > oldSize)
      std::memset(static_cast<Byte*>(FMemory) + oldSize, 0, static_cast<std::size_t>(zeroEnd - oldSize));
  }
  FSize = NewSize;
  if (FPosition > FSize) FPosition = FSize;
}

void TZDRMemoryStream::SetSize(Int64 NewSize) { Resize(NewSize, NewSize); }

void TZDRMemoryStream::EmptyKeepingBlock(Int64 KeepUpTo) noexcept {
  if (FMemory == nullptr || FCapacity == 0 || FCapacity > KeepUpTo) {
    Release();
    FPosition = 0;
    return;
  }
  // Writes past the size zero any gap they leave, so nothing the block still
  // holds is read back; with encryption in use nothing stays in it either.
  if (EngineEncryptionUsed()) std::memset(FMemory, 0, static_cast<std::size_t>(FCapacity));
  FSize = 0;
  FPosition = 0;
}

Integer TZDRMemoryStream::Read(void* Buffer, Integer Count) {
  if (Count <= 0 || FPosition < 0 || FPosition >= FSize) return 0;
  const auto n = static_cast<Integer>(std::min<Int64>(Count, FSize - FPosition));
  std::memcpy(Buffer, static_cast<const Byte*>(FMemory) + FPosition, static_cast<std::size_t>(n));
  FPosition += n;
  return n;
}

Integer TZDRMemoryStream::Write(const void* Buffer, Integer Count) {
  if (Count <= 0 || FPosition < 0) return 0;
  const Int64 end = FPosition + Count;
  if (end > FSize) Resize(end, FPosition);
  std::memcpy(static_cast<Byte*>(FMemory) + FPosition, Buffer, static_cast<std::size_t>(Count));
  FPosition = end;
  return Count;
}

Int64 TZDRMemoryStream::Seek(Int64 Offset, Word Origin) {
  FPosition = SeekTarget(FPosition, FSize, Offset, Origin);
  return FPosition;
}

// ---------------------------------------------------------------- TZDRFileStream

namespace {

constexpr Word ModeCreate = 0xFFFF;

THandle OpenWide(const WideString& FileName, Word Mode, Cardinal Flags) {
  Cardinal access = GENERIC_READ;
  if (Mode == ModeCreate || (Mode & 2) != 0)
    access = GENERIC_READ | GENERIC_WRITE;
  else if ((Mode & 1) != 0)
    access = GENERIC_WRITE;
  Cardinal share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  if ((Mode & 0x10) != 0)
    share = 0;
  else if ((Mode & 0x20) != 0)
    share = FILE_SHARE_READ;
  return CreateFileW(FileName, access, share, Mode == ModeCreate ? CREATE_ALWAYS : OPEN_EXISTING, Flags);
}

// The class library's open: access Mode and 3, sharing from the table by
// (Mode and $F0) shr 4.
THandle OpenAnsi(const AnsiString& FileName, Word Mode) {
  if (Mode == ModeCreate)
    return CreateFileA(FileName, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  static constexpr Cardinal access[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
  static constexpr Cardinal share[] = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE};
  if ((Mode & 3) > 2 || (Mode & 0xF0) > 0x40) return INVALID_HANDLE_VALUE;
  return CreateFileA(FileName, access[Mode & 3], share[(Mode & 0xF0) >> 4], OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL);
}

template <class TName>
[[noreturn]] void RaiseOpenFailure(const TName& FileName, Word Mode) {
  if (Mode == ModeCreate) throw EZDRException::CreateFmt(10104, "Cannot create file. FileName = %s", FileName);
  throw EZDRException::CreateFmt(10105, "Cannot open file. FileName = %s, Mode = %d", FileName, Integer(Mode));
}

}  // namespace

TZDRFileStream::TZDRFileStream(const AnsiString& FileName, Word Mode)
    : FHandle(OpenAnsi(FileName, Mode)), FFileName(FileName), FMode(Mode) {
  BlockSize = FileStreamBlockSize.load();
  if (FHandle == INVALID_HANDLE_VALUE) RaiseOpenFailure(FileName, Mode);
}

TZDRFileStream::TZDRFileStream(const WideString& FileName, Word Mode)
    : FHandle(OpenWide(FileName, Mode, 0)), FFileNameW(FileName), FMode(Mode) {
  BlockSize = FileStreamBlockSize.load();
  if (FHandle == INVALID_HANDLE_VALUE) RaiseOpenFailure(FileName, Mode);
}

TZDRFileStream::~TZDRFileStream() {
  if (FHandle != INVALID_HANDLE_VALUE) CloseHandle(FHandle);
}

Integer TZDRFileStream::Read(void* Buffer, Integer Count) {
  if (Count <= 0) return 0;
  Cardinal done = 0;
  if (!ReadFile(FHandle, Buffer, static_cast<Cardinal>(Count), done)) return 0;
  return static_cast<Integer>(done);
}

Integer TZDRFileStream::Write(const void* Buffer, Integer Count) {
  if (Count <= 0) return 0;
  Cardinal done = 0;
  if (!WriteFile(FHandle, Buffer, static_cast<Cardinal>(Count), done)) return 0;
  return static_cast<Integer>(done);
}

Int64 TZDRFileStream::Seek(Int64 Offset, Word Origin) {
  Int64 position = -1;
  if (Origin > soFromEnd || !SetFilePointerEx(FHandle, Offset, &position, Origin)) return -1;
  return position;
}

void TZDRFileStream::SetSize(Int64 NewSize) {
  const Int64 remembered = Position();
  Win32Check(SetFilePointerEx(FHandle, NewSize, nullptr, FILE_BEGIN));
  Win32Check(SetEndOfFile(FHandle));
  Seek(remembered > NewSize ? NewSize : remembered, soFromBeginning);
}

WideString GetEngineTempFileName() {
  WideString name;
  if (!GetTempFileNameW(EngineTempPath(), u"ZDR", name)) return WideString();
  return name;
}

// ---------------------------------------------------------------- TZDRTempFileStream
//
// The cache holds one block. The last block a write touched stays there,
// changed, until the cache needs another block or the stream is cut; only
// then does it go to the file. The cache's bytes past the stream's size are
// always zero, so that growing the stream never shows old content. Without
// encryption the file is as long as the stream and a block is written back
// as far as it holds data. With encryption every block that the file holds is
// stored whole (the file is a whole number of blocks long): each block is
// enciphered on its own, over its full length, so that any block can be read
// back without knowing how long it was when it was written.

// Blowfish in its CTS mode with a key of 56 random bytes of its own, made
// when the stream is created and gone with it; the second buffer keeps the
// cache plain while a block is enciphered for the file.
struct TZDRTempFileStream::TCrypt {
  explicit TCrypt(Integer BlockSize) : Buffer(BlockSize), FBlockSize(BlockSize) {
    Info.KeySize = ZDRCryptoMaxKeySize;
    RandomBuffer(Info.Key, ZDRCryptoMaxKeySize);
    Info.CryptoAlgorithm = craBlowfish;
    Info.CryptoMode = acmCTS;
    Info.UseInitVector = false;
  }
  ~TCrypt() { Buffer.Wipe(FBlockSize); }
  TCrypt(const TCrypt&) = delete;
  TCrypt& operator=(const TCrypt&) = delete;
  void Encipher(Byte* Data, Integer Count) { EncryptBuffer(Info, Data, Count); }
  void Decipher(Byte* Data, Integer Count) { DecryptBuffer(Info, Data, Count); }

  TZDRCryptoInfo Info;
  TZDRBlock Buffer;
  Integer FBlockSize;
};

namespace {
const char* const STempReadError = "Temporary file read error: %s";
const char* const STempWriteError = "Temporary file write error: %s";

// Failures of the file below a read or a write reach the caller with their
// own text; engine errors pass as they are.
template <class TAction>
auto CarryFailure(Integer Code, const char* Text, TAction&& Action) -> decltype(Action()) {
  try {
    return Action();
  } catch (const EZDRException&) {
    throw;
  } catch (const Exception& e) {
    throw EZDRException::CreateFmt(Code, Text, e.Message());
  } catch (const std::exception& e) {
    throw EZDRException::CreateFmt(Code, Text, e.what());
  }
}
}  // namespace

TZDRTempFileStream::TZDRTempFileStream() : FBlockSize(TempFileBlockSize.load()), FBuffer(FBlockSize) {
  BlockSize = FBlockSize;
  FFileName = GetEngineTempFileName();
  if (FFileName.empty())
    throw EZDRException::CreateFmt(10104, "Cannot create file. FileName = %s", EngineTempPath() + u"ZDR");
  try {
    FFileStream = std::make_unique<TZDRFileStream>(FFileName, 0xFFFF);
    if (EngineEncryptionUsed()) {
      FCrypt = std::make_unique<TCrypt>(FBlockSize);
      FEncrypted = true;
    }
  } catch (...) {
    FFileStream.reset();
    DeleteFileW(FFileName);
    throw;
  }
}

TZDRTempFileStream::~TZDRTempFileStream() {
  FFileStream.reset();
  DeleteFileW(FFileName);
  if (FEncrypted) FBuffer.Wipe(FBlockSize);
}

Int64 TZDRTempFileStream::StoredBlocks(Int64 ForSize) const { return (ForSize + FBlockSize - 1) / FBlockSize; }

void TZDRTempFileStream::ReadBlockBytes(Int64 Offset, Integer Count) {
  SetStreamPosition(*FFileStream, 11697, Offset);
  const Integer got = FFileStream->Read(FBuffer.Get(), Count);
  if (got != Count) throw EZDRException::CreateFmt(11697, SCannotReadFromStream, FPosition, FSize, FBlockSize, got);
}

void TZDRTempFileStream::LoadBlock(Int64 N) {
  FlushDirtyBlock();
  const Int64 offset = N * FBlockSize;
  if (offset < FSize) {
    const Integer count =
        FEncrypted ? FBlockSize : static_cast<Integer>(std::min<Int64>(FBlockSize, FSize - offset));
    // Whatever the load ends in, the cache no longer holds the block it held.
    FCurrentBlock = -1;
    ReadBlockBytes(offset, count);
    if (FEncrypted) FCrypt->Decipher(FBuffer.Get(), count);
    if (count < FBlockSize) std::memset(FBuffer.Get() + count, 0, static_cast<std::size_t>(FBlockSize - count));
    FBufferDataSize = count;
  } else {
    std::memset(FBuffer.Get(), 0, static_cast<std::size_t>(FBlockSize));
    FBufferDataSize = 0;
  }
  FCurrentBlock = N;
}

void TZDRTempFileStream::WriteBlock(Int64 N) {
  if (FBufferDataSize <= 0) return;
  SetStreamPosition(*FFileStream, 11698, N * FBlockSize);
  const Byte* data = FBuffer.Get();
  Integer count = static_cast<Integer>(FBufferDataSize);
  if (FEncrypted) {
    count = FBlockSize;
    std::memcpy(FCrypt->Buffer.Get(), data, static_cast<std::size_t>(count));
    FCrypt->Encipher(FCrypt->Buffer.Get(), count);
    data = FCrypt->Buffer.Get();
  }
  const Int64 before = FFileStream->Position();
  const Integer written = FFileStream->Write(data, count);
  if (written != count)
    throw EZDRException::CreateFmt(11698, SCannotWriteToStream, before, FFileStream->Size(), count, written);
}

void TZDRTempFileStream::FlushDirtyBlock() {
  if (FDirtyBlock < 0) return;
  WriteBlock(FDirtyBlock);
  FDirtyBlock = -1;
}

Integer TZDRTempFileStream::Read(void* Buffer, Integer Count) {
  return CarryFailure(11697, STempReadError, [&]() -> Integer {
    if (Count <= 0 || FPosition < 0 || FPosition >= FSize) return 0;
    auto* out = static_cast<Byte*>(Buffer);
    Integer done = 0;
    while (done < Count && FPosition < FSize) {
      const Int64 block = FPosition / FBlockSize;
      const Int64 offset = FPosition - block * FBlockSize;
      const auto n = static_cast<Integer>(std::min<Int64>({FBlockSize - offset, Count - done, FSize - FPosition}));
      if (block != FCurrentBlock) LoadBlock(block);
      std::memcpy(out + done, FBuffer.Get() + offset, static_cast<std::size_t>(n));
      done += n;
      FPosition += n;
    }
    return done;
  });
}

Integer TZDRTempFileStream::Write(const void* Buffer, Integer Count) {
  return CarryFailure(11698, STempWriteError, [&]() -> Integer {
    if (Count <= 0 || FPosition < 0) return 0;
    const Int64 end = FPosition + Count;
    if (end > FSize) SetSize(end);
    const Int64 lastBlock = (end - 1) / FBlockSize;
    const auto* in = static_cast<const Byte*>(Buffer);
    Integer done = 0;
    while (done < Count) {
      const Int64 block = FPosition / FBlockSize;
      const Int64 offset = FPosition - block * FBlockSize;
      const auto n = static_cast<Integer>(std::min<Int64>(FBlockSize - offset, Count - done));
      if (block != FCurrentBlock) {
        if (n < FBlockSize) {
          LoadBlock(block);
        } else {
          // Overwritten whole: nothing of the file's block is needed.
          FlushDirtyBlock();
          FCurrentBlock = block;
          FBufferDataSize = 0;
        }
      }
      std::memcpy(FBuffer.Get() + offset, in + done, static_cast<std::size_t>(n));
      FBufferDataSize = std::max<Int64>(FBufferDataSize, offset + n);
      done += n;
      FPosition += n;
      if (block < lastBlock) {
        WriteBlock(block);
        FDirtyBlock = -1;
      } else {
        FDirtyBlock = block;
      }
    }
    return done;
  });
}

Int64 TZDRTempFileStream::Seek(Int64 Offset, Word Origin) {
  FPosition = SeekTarget(FPosition, FSize, Offset, Origin);
  return FPosition;
}

// Keeps the cached block true to a stream cut to NewSize: its bytes past the
// end become zeros, and a block wholly past the end is dropped.
void TZDRTempFileStream::ClipCachedBlock(Int64 NewSize) {
  if (FCurrentBlock < 0) return;
  const Int64 start = FCurrentBlock * FBlockSize;
  if (start >= NewSize) {
    FCurrentBlock = -1;
    return;
  }
  const Int64 keep = NewSize - start;
  if (keep < FBlockSize) {
    std::memset(FBuffer.Get() + keep, 0, static_cast<std::size_t>(FBlockSize - keep));
    if (!FEncrypted) FBufferDataSize = std::min(FBufferDataSize, keep);
  }
}

// Growing keeps the cache as it is: the bytes it adds are zeros, in the file
// and past the size in the cache alike. Cutting writes a changed block back
// first.
void TZDRTempFileStream::SetSize(Int64 NewSize) {
  if (NewSize < 0) NewSize = 0;
  if (NewSize == FSize) return;
  if (NewSize < FSize) FlushDirtyBlock();
  if (FEncrypted) {
    if (NewSize > FSize)
      GrowEncrypted(NewSize);
    else
      ShrinkEncrypted(NewSize);
    return;
  }
  if (NewSize < FSize) ClipCachedBlock(NewSize);
  FFileStream->SetSize(NewSize);
  FSize = FFileStream->Size();
}

// The blocks the file lacks for NewSize are written as enciphered zeros. The
// stream's last block is already stored whole, and its bytes past the old
// size are zero. Every block is enciphered alike, so one enciphered block of
// zeros serves them all.
void TZDRTempFileStream::GrowEncrypted(Int64 NewSize) {
  const Int64 stored = StoredBlocks(FSize);
  const Int64 needed = StoredBlocks(NewSize);
  if (needed > stored) {
    Byte* zeros = FCrypt->Buffer.Get();
    std::memset(zeros, 0, static_cast<std::size_t>(FBlockSize));
    FCrypt->Encipher(zeros, FBlockSize);
    SetStreamPosition(*FFileStream, 11698, stored * FBlockSize);
    for (Int64 block = stored; block < needed; ++block) {
      const Int64 before = FFileStream->Position();
      const Integer written = FFileStream->Write(zeros, FBlockSize);
      if (written != FBlockSize)
        throw EZDRException::CreateFmt(11698, SCannotWriteToStream, before, FFileStream->Size(), FBlockSize, written);
    }
  }
  FSize = NewSize;
}

// The block that now holds the end is stored again with zeros after the
// end; the file keeps whole blocks only.
void TZDRTempFileStream::ShrinkEncrypted(Int64 NewSize) {
  const Int64 rest = NewSize % FBlockSize;
  if (rest != 0) {
    const Int64 block = NewSize / FBlockSize;
    if (block != FCurrentBlock) LoadBlock(block);
    std::memset(FBuffer.Get() + rest, 0, static_cast<std::size_t>(FBlockSize - rest));
    WriteBlock(block);
  }
  ClipCachedBlock(NewSize);
  FFileStream->SetSize(StoredBlocks(NewSize) * FBlockSize);
  FSize = NewSize;
}

// ---------------------------------------------------------------- TZDRTemporaryStream

TZDRTemporaryStream::TZDRTemporaryStream()
    : FThreshold(TemporaryStreamMemoryLimit.load()), FMemoryStream(std::make_unique<TZDRMemoryStream>()) {
  BlockSize = TempFileBlockSize.load();
}

TZDRTemporaryStream::~TZDRTemporaryStream() = default;

TStream& TZDRTemporaryStream::Inner() noexcept {
  if (FInMemory) return *FMemoryStream;
  return *FFileStream;
}

Integer TZDRTemporaryStream::Read(void* Buffer, Integer Count) { return Inner().Read(Buffer, Count); }

Integer TZDRTemporaryStream::Write(const void* Buffer, Integer Count) { return Inner().Write(Buffer, Count); }

Int64 TZDRTemporaryStream::Seek(Int64 Offset, Word Origin) { return Inner().Seek(Offset, Origin); }

namespace {

// A result refilled at every run keeps a block of this size; a larger one
// (a run that held long values) goes back to the allocator.
constexpr Int64 TemporaryStreamKeptBlock = 65536;

}  // namespace

bool TZDRTemporaryStream::EmptyForRefill() noexcept {
  if (!FInMemory || FThreshold != TemporaryStreamMemoryLimit.load()) return false;
  BlockSize = TempFileBlockSize.load();
  OnProgress = nullptr;
  Modified = false;
  Cancelled = false;
  FMemoryStream->EmptyKeepingBlock(TemporaryStreamKeptBlock);
  return true;
}

void TZDRTemporaryStream::SetSize(Int64 NewSize) {
  if (FInMemory && NewSize > FThreshold) {
    // The file is filled before the memory goes, so a failure leaves the
    // stream in memory as it was.
    auto file = std::make_unique<TZDRTempFileStream>();
    const Int64 position = FMemoryStream->Position();
    const Int64 held = FMemoryStream->Size();
    file->SetSize(NewSize);
    file->SetPosition(0);
    if (held > 0) WriteStreamBuffer(FMemoryStream->Memory(), static_cast<Integer>(held), *file, 11698);
    file->SetPosition(position);
    FFileStream = std::move(file);
    FMemoryStream.reset();
    FInMemory = false;
  } else {
    Inner().SetSize(NewSize);
  }
  if (Inner().Position() > NewSize) Inner().SetPosition(std::max<Int64>(NewSize, 0));
}
