/*
 * Builds whole transfers, size queries and stream-to-stream copies on the virtual Read, Write and
 * Seek, and implements streams over a block of memory. The growable stream owns its block and
 * tracks the allocated length, while its base holds the pointer and logical size that reading
 * uses, so SetPointer has to follow a change of block or size. Files are loaded and saved whole
 * through C streams, unless a registered writer takes over the saving.
 */
#include "platform/rtl/Streams.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/rtl/FileCreateHook.h"

namespace {

constexpr Int64 MemoryDelta = 0x2000;  // capacity block; a power of 2
constexpr Int64 MaxTransfer = 0x40000000;  // largest single Read or Write call
constexpr Int64 CopyBufferSize = 0xF000;

// Closes a C stream when it goes out of scope.
struct TFileCloser {
  void operator()(std::FILE* File) const noexcept { std::fclose(File); }
};
using TFileHandle = std::unique_ptr<std::FILE, TFileCloser>;

}  // namespace

// ---------------------------------------------------------------- TStream

Int64 TStream::GetSize() {
  const Int64 pos = Seek(0, soFromCurrent);
  const Int64 result = Seek(0, soFromEnd);
  Seek(pos, soFromBeginning);
  return result;
}

void TStream::ReadBuffer(void* Buffer, Int64 Count) {
  auto* p = static_cast<char*>(Buffer);
  while (Count > 0) {
    const auto n = static_cast<Integer>(Count < MaxTransfer ? Count : MaxTransfer);
    // A short transfer raises, but the parts moved by earlier rounds stay moved.
    if (Read(p, n) != n) throw EReadError("Stream read error");
    p += n;
    Count -= n;
  }
}

void TStream::WriteBuffer(const void* Buffer, Int64 Count) {
  const auto* p = static_cast<const char*>(Buffer);
  while (Count > 0) {
    const auto n = static_cast<Integer>(Count < MaxTransfer ? Count : MaxTransfer);
    if (Write(p, n) != n) throw EWriteError("Stream write error");
    p += n;
    Count -= n;
  }
}

Int64 TStream::CopyFrom(TStream& Source, Int64 Count) {
  if (Count <= 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  const Int64 result = Count;
  // The buffer is never larger than the copy itself; 100000 bytes go as 61440 and then 38560.
  std::vector<char> buffer(static_cast<std::size_t>(Count < CopyBufferSize ? Count : CopyBufferSize));
  while (Count != 0) {
    const auto n = static_cast<Integer>(Count < CopyBufferSize ? Count : CopyBufferSize);
    Source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    Count -= n;
  }
  return result;
}

// ---------------------------------------------------------------- TCustomMemoryStream

void TCustomMemoryStream::SetPointer(void* Ptr, Int64 Size) noexcept {
  FMemory = Ptr;
  FSize = Size;
}

Integer TCustomMemoryStream::Read(void* Buffer, Integer Count) {
  // Seek does not clamp, so the position may be negative here or lie past the end; both read
  // nothing.
  if (FPosition < 0 || Count <= 0) return 0;
  Int64 result = FSize - FPosition;
  if (result <= 0) return 0;
  // With size 10, position 8 and Count 5, two bytes are copied.
  if (result > Count) result = Count;
  std::memcpy(Buffer, static_cast<const char*>(FMemory) + FPosition, static_cast<std::size_t>(result));
  FPosition += result;
  return static_cast<Integer>(result);
}

Int64 TCustomMemoryStream::Seek(Int64 Offset, Word Origin) {
  switch (Origin) {
    case soFromBeginning: FPosition = Offset; break;
    case soFromCurrent: FPosition += Offset; break;
    // A negative Offset goes back from the end: -4 in a 10-byte stream gives position 6.
    case soFromEnd: FPosition = FSize + Offset; break;
    default: break;
  }
  return FPosition;
}

// Writes the block from its start whatever the position is, and leaves the position alone.
void TCustomMemoryStream::SaveToStream(TStream& Stream) {
  if (FSize != 0) Stream.WriteBuffer(FMemory, FSize);
}

namespace {
std::atomic<TWholeFileWriter> gWholeFileWriter{nullptr};
}  // namespace

void SetWholeFileWriter(TWholeFileWriter Writer) noexcept { gWholeFileWriter = Writer; }

void TCustomMemoryStream::SaveToFile(const AnsiString& FileName) {
  // Loaded once into a local, so that a concurrent SetWholeFileWriter cannot change it between the
  // test and the call.
  if (const TWholeFileWriter writer = gWholeFileWriter) {
    writer(FileName, FMemory, static_cast<std::size_t>(FSize));
    return;
  }
  TFileHandle file(std::fopen(FileName.c_str(), "wb"));
  if (!file)
    throw EFCreateError("Cannot create file \"" + FileName + "\". " + std::strerror(errno));
  if (FSize != 0 && std::fwrite(FMemory, 1, static_cast<std::size_t>(FSize), file.get()) !=
                        static_cast<std::size_t>(FSize))
    throw EWriteError("Stream write error");
  // Buffered data may fail to reach the file only at closing, so the result is checked. release()
  // keeps the handle's deleter from closing the file a second time.
  if (std::fclose(file.release()) != 0) throw EWriteError("Stream write error");
}

// ---------------------------------------------------------------- TMemoryStream

void TMemoryStream::TFree::operator()(void* Block) const noexcept { std::free(Block); }

TMemoryStream::~TMemoryStream() = default;

// A request for 1 byte allocates 8192, and one for 8193 allocates 16384. The logical size is not
// changed here; callers set it afterwards.
void TMemoryStream::SetCapacity(Int64 NewCapacity) {
  // Rounded to whole blocks, except when set to the current size exactly.
  if (NewCapacity > 0 && NewCapacity != GetSize())
    NewCapacity = (NewCapacity + (MemoryDelta - 1)) & ~(MemoryDelta - 1);
  if (NewCapacity != FCapacity) {
    if (NewCapacity == 0) {
      FBlock.reset();
    } else {
      void* block = static_cast<UInt64>(NewCapacity) <= SIZE_MAX
                        ? std::realloc(FBlock.get(), static_cast<std::size_t>(NewCapacity))
                        : nullptr;
      if (block == nullptr) throw EStreamError("Out of memory while expanding memory stream");
      // A failed realloc leaves the old block valid and still owned by FBlock. After a successful
      // one the old pointer must not be freed, so it is released before the new block is taken.
      FBlock.release();
      FBlock.reset(block);
      // realloc leaves the added bytes uninitialised.
      if (NewCapacity > FCapacity)
        std::memset(static_cast<char*>(block) + FCapacity, 0,
                    static_cast<std::size_t>(NewCapacity - FCapacity));
    }
    FCapacity = NewCapacity;
  }
  // The block may have moved, so the base's pointer is renewed even though the size stays.
  SetPointer(FBlock.get(), GetSize());
}

void TMemoryStream::SetSize(Int64 NewSize) {
  if (NewSize < 0) NewSize = 0;
  const Int64 oldPosition = FPosition;
  const Int64 oldSize = GetSize();
  SetCapacity(NewSize);
  // The bytes past the end stay zero, so that a stream grown again, or
  // written beyond its end, shows nothing it held before.
  if (NewSize < oldSize) {
    // Only bytes still inside the block need clearing. Shrinking from 10000 to 100 bytes cuts a
    // capacity of 16384 to 8192, so bytes 100 to 8191 are cleared.
    const Int64 end = oldSize < FCapacity ? oldSize : FCapacity;
    if (end > NewSize)
      std::memset(static_cast<char*>(FBlock.get()) + NewSize, 0, static_cast<std::size_t>(end - NewSize));
  }
  SetPointer(FBlock.get(), NewSize);
  if (oldPosition > NewSize) Seek(0, soFromEnd);
}

Integer TMemoryStream::Write(const void* Buffer, Integer Count) {
  if (FPosition < 0 || Count < 0) return 0;
  const Int64 pos = FPosition + Count;
  if (pos <= 0) return 0;
  // A write that starts beyond the old end leaves a gap, which reads as zero because SetCapacity
  // and SetSize clear unused bytes.
  if (pos > GetSize()) {
    if (pos > FCapacity) SetCapacity(pos);
    SetPointer(FBlock.get(), pos);
  }
  std::memcpy(static_cast<char*>(FBlock.get()) + FPosition, Buffer, static_cast<std::size_t>(Count));
  FPosition = pos;
  return Count;
}

void TMemoryStream::Clear() {
  SetCapacity(0);
  // SetCapacity(0) frees the block but keeps the old size, which has to be reset here.
  SetPointer(nullptr, 0);
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& Stream) {
  Stream.SetPosition(0);
  const Int64 count = Stream.Size();
  SetSize(count);
  // Fills the block directly, so this stream's own position stays where SetSize left it.
  if (count != 0) Stream.ReadBuffer(FBlock.get(), count);
}

void TMemoryStream::LoadFromFile(const AnsiString& FileName) {
  TFileHandle file(std::fopen(FileName.c_str(), "rb"));
  if (!file) throw EFOpenError("Cannot open file \"" + FileName + "\". " + std::strerror(errno));
  if (std::fseek(file.get(), 0, SEEK_END) != 0) throw EReadError("Stream read error");
  const long size = std::ftell(file.get());
  if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) throw EReadError("Stream read error");
  SetSize(size);
  if (size != 0 && std::fread(FBlock.get(), 1, static_cast<std::size_t>(size), file.get()) !=
                       static_cast<std::size_t>(size))
    throw EReadError("Stream read error");
}
