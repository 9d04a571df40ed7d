/*
 * Delivers the content of a BLOB field in two ways. NewLocalBLOBStream loads the stored bytes into
 * a temporary stream, lays a compressed stream over it and wraps both in a local stream, which
 * passes calls on and refuses writes when it is read-only. ReadStoredBLOBPlain skips the temporary
 * copy and hands the whole value to a target in one go. Both take block size, algorithm and level
 * from the field definition, while block count and plain size come with the stored value.
 */
#include "engine/storage/table/LocalBLOBStream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/foundations/CompressedBlobStream.h"
#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/EngineSettings.h"
#include "engine/foundations/ZDRException.h"
#include "engine/schema/MetaDefs.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"

namespace {

// BlockCount and UncompressedSize are not set here: they belong to a value, not to the field, so
// callers fill them in before they build a compressed stream over existing bytes.
TZDRBLOBStreamDescriptor DescriptorOf(const TZDRFieldDef& Field) {
  TZDRBLOBStreamDescriptor descriptor;
  descriptor.BlockSize = Field.BLOBBlockSize;
  descriptor.Algorithm = Field.BLOBCompressionAlgorithm;
  descriptor.Level = Field.BLOBCompressionMode;
  return descriptor;
}

}  // namespace

TZDRStoredBytesStream::TZDRStoredBytesStream(const Byte* Data, Int64 Size) {
  // Only read: the compressed BLOB stream decodes the bytes where they lie.
  SetPointer(const_cast<Byte*>(Data), Data != nullptr ? Size : 0);
}

void TZDRStoredBytesStream::SetSize(Int64) { throw EZDRException(10116, "Cannot write to read only stream"); }

TZDRBLOBReadBuffer::~TZDRBLOBReadBuffer() { Release(); }

// Clears the full capacity rather than the last size asked for, since an earlier, longer value may
// have left bytes further on. Resetting both members makes a second call harmless.
void TZDRBLOBReadBuffer::Release() noexcept {
  if (FData != nullptr && EngineEncryptionUsed()) std::memset(FData, 0, static_cast<size_t>(FCapacity));
  delete[] FData;
  FData = nullptr;
  FCapacity = 0;
}

Byte* TZDRBLOBReadBuffer::Reserve(Int64 Size) {
  // One very large value does not keep its room for all the small ones
  // after it.
  constexpr Int64 KeptSlack = Int64{1} << 20;
  // Above 1 MB a buffer is kept only for requests of at least a quarter of it: with 8 MB held, a
  // request for 2 MB reuses it, while one for 1 MB gives it back and allocates anew.
  if (Size <= FCapacity && (FCapacity <= KeptSlack || Size >= FCapacity / 4)) return FData;
  // Released before the new allocation, so both never exist together, and a failing new leaves an
  // empty buffer behind.
  Release();
  const Int64 capacity = std::max<Int64>(Size, 256);
  FData = new Byte[static_cast<size_t>(capacity)];
  FCapacity = capacity;
  return FData;
}

Int64 ReadStoredBLOBPlain(const TZDRFieldDef& Field, const TZDRStoredBLOBBytes& Stored, TZDRBLOBPlainTarget& Target) {
  // Missing data or a negative size counts as zero stored bytes, so the size check below also
  // covers those cases.
  const Int64 stored = Stored.Data != nullptr ? std::max<Int64>(Stored.Size, 0) : 0;
  if (Field.BLOBCompressionAlgorithm == ZDRCompression::caNone) {
    // Uncompressed bytes are the value itself: the stream over them would
    // check the size it is told of against them and copy that much.
    const Int64 size = Stored.UncompressedSize;
    // Tested before the empty case: 10 stored bytes for a value of 12 raise 10081, while extra
    // stored bytes are accepted and ignored.
    if (stored < size)
      throw EZDRException::CreateFmt(10081, SSizeTooSmall, stored, size);
    if (size <= 0) return 0;
    // The stream's Read takes its count as an Integer; the limit is kept here too, so that both
    // branches refuse the same sizes.
    if (size > std::numeric_limits<Integer>::max() - 2)
      throw EZDRException::CreateFmt(10315, "BLOB of %d bytes is too large", size);
    if (!Target.UseInPlace(Stored.Data, size)) std::memcpy(Target.Room(size), Stored.Data, static_cast<size_t>(size));
    return size;
  }
  // Must be declared before the compressed stream, which works on it and therefore has to be
  // destroyed first.
  TZDRStoredBytesStream bytes(Stored.Data, stored);
  TZDRBLOBStreamDescriptor descriptor = DescriptorOf(Field);
  descriptor.BlockCount = Stored.BlockCount;
  descriptor.UncompressedSize = Stored.UncompressedSize;
  TZDRCompressedBLOBStream plain(bytes, descriptor, false, false);
  const Int64 size = plain.Size();
  if (size <= 0) return 0;
  if (size > std::numeric_limits<Integer>::max() - 2)
    throw EZDRException::CreateFmt(10315, "BLOB of %d bytes is too large", size);
  Byte* into = Target.Room(size);
  plain.SetPosition(0);
  if (plain.Read(into, static_cast<Integer>(size)) != size) throw EReadError("Stream read error");
  return size;
}

TZDRLocalBLOBStream::TZDRLocalBLOBStream(std::unique_ptr<TZDRCompressedBLOBStream> CompressedStream,
                                         std::unique_ptr<TStream> InnerStream, Integer FieldNo, Byte Access,
                                         TZDRCursor* Cursor)
    : Access(Access),
      FieldNo(FieldNo),
      Cursor(Cursor),
      FInnerStream(std::move(InnerStream)),
      FCompressedStream(std::move(CompressedStream)) {
  // Tests the member, because the parameter has already been moved from and is null by now.
  if (!FCompressedStream) throw EZDRException(10434, SNilPointer);
}

TZDRLocalBLOBStream::~TZDRLocalBLOBStream() = default;

Integer TZDRLocalBLOBStream::Read(void* Buffer, Integer Count) { return FCompressedStream->Read(Buffer, Count); }

Integer TZDRLocalBLOBStream::Write(const void* Buffer, Integer Count) {
  if (ReadOnly()) throw EZDRException(10115, "Cannot write to read only stream");
  return FCompressedStream->Write(Buffer, Count);
}

Int64 TZDRLocalBLOBStream::Seek(Int64 Offset, Word Origin) { return FCompressedStream->Seek(Offset, Origin); }

void TZDRLocalBLOBStream::SetSize(Int64 NewSize) {
  if (ReadOnly()) throw EZDRException(10116, "Cannot write to read only stream");
  FCompressedStream->SetSize(NewSize);
}

Int64 TZDRLocalBLOBStream::GetSize() { return FCompressedStream->Size(); }

std::unique_ptr<TZDRLocalBLOBStream> NewLocalBLOBStream(TZDRCursor& Cursor, const TZDRFieldDef& Field,
                                                        Integer FieldNo, Byte Access,
                                                        const TZDRStoredBLOBLoader& Load) {
  auto inner = std::make_unique<TZDRTemporaryStream>();
  TZDRBLOBStreamDescriptor descriptor = DescriptorOf(Field);
  if (Load) {
    const TZDRStoredBLOBValue stored = Load(*inner);
    // Loading leaves the position wherever the loader stopped, so the stream is rewound before the
    // compressed stream is built over it.
    inner->SetPosition(0);
    descriptor.BlockCount = stored.BlockCount;
    descriptor.UncompressedSize = stored.UncompressedSize;
  }
  auto compressed = std::make_unique<TZDRCompressedBLOBStream>(*inner, descriptor, !Load, false);
  // Moving the pointers does not move the streams themselves, so the reference to the inner stream
  // held by the compressed one stays valid.
  return std::make_unique<TZDRLocalBLOBStream>(std::move(compressed), std::move(inner), FieldNo, Access, &Cursor);
}
