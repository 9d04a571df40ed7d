/*
 * Turns small engine values into stored bytes and back, and derives the numbers used for ids,
 * retry limits and lock priorities. Packing checks its arguments, compresses, puts the headers in
 * front and enciphers last; unpacking runs the same steps backwards and checks size and CRC on the
 * way. Two kinds of memory meet here: the compression routines fill general heap buffers, while
 * blocks handed to callers come from the engine allocator, so results are copied across. Small
 * guard objects own the intermediate buffers, so an exception or an early return still releases
 * them.
 */
#include "engine/storage/records/RecordBuffers.h"

#include <cstring>
#include <limits>
#include <memory>

#include "engine/foundations/Compression.h"
#include "engine/foundations/DataTypes.h"
#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/EngineUtils.h"
#include "engine/foundations/MemoryManager.h"
#include "engine/foundations/ZDRException.h"
#include "engine/foundations/crypto/CRXObject.h"
#include "engine/foundations/crypto/DatabaseEncryption.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Random.h"

namespace {

const TZDRMemoryManagerReference GRecordBuffersAllocatorReference;

// Shifting instead of copying memory makes the stored order independent of the processor:
// 0x01020304 in 4 bytes becomes 04 03 02 01.
void PutLE(Byte* p, Cardinal v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<Byte>(v >> (8 * i));
}

// The cast to Cardinal comes before the shift; a Byte would otherwise be promoted to int, and a
// high byte of 0x80 or more would be shifted into the sign bit.
Cardinal GetLE(const Byte* p, int bytes) {
  Cardinal v = 0;
  for (int i = 0; i < bytes; ++i) v |= Cardinal(p[i]) << (8 * i);
  return v;
}

}  // namespace

// ---- record ids ----------------------------------------------------------

// ---- change stamps -------------------------------------------------------

void WriteChangeStamp(const TZDRTableChangeStamp& Stamp, Byte* Dest) {
  PutLE(Dest, Stamp.ChangeCount, 4);
  Dest[4] = Stamp.StructureChangeCount;
  Dest[5] = Stamp.Flags;
  Dest[6] = Stamp.Reserved;
  Dest[7] = Stamp.LastOperation;
  // The time is taken as its raw bit pattern, not converted, so that it reads back exactly. PutLE
  // handles 32 bits at most, hence the low half at offset 8 and the high half at 12.
  uint64_t bits = 0;
  std::memcpy(&bits, &Stamp.LastChangeTime, sizeof bits);
  PutLE(Dest + 8, static_cast<Cardinal>(bits), 4);
  PutLE(Dest + 12, static_cast<Cardinal>(bits >> 32), 4);
}

TZDRTableChangeStamp ReadChangeStamp(const Byte* Source) {
  TZDRTableChangeStamp stamp;
  stamp.ChangeCount = GetLE(Source, 4);
  stamp.StructureChangeCount = Source[4];
  stamp.Flags = Source[5];
  stamp.Reserved = Source[6];
  stamp.LastOperation = Source[7];
  const uint64_t bits = uint64_t(GetLE(Source + 8, 4)) | (uint64_t(GetLE(Source + 12, 4)) << 32);
  std::memcpy(&stamp.LastChangeTime, &bits, sizeof bits);
  return stamp;
}

void SetStampWriteFlag(TZDRTableChangeStamp& Stamp, bool Value, bool Leave) {
  if (Leave) return;
  if (Value)
    Stamp.Flags |= 1;
  else
    Stamp.Flags &= static_cast<Byte>(~1);
}

// ---- packed buffers ------------------------------------------------------

namespace {

// An engine block held until it is handed out. One that held plain bytes of
// an enciphered layout is wiped before it is released.
class TOwnedBlock {
public:
  TOwnedBlock(Int64 Size, bool Wipe)
      : FData(static_cast<Byte*>(ZDRMemoryManager()->GetMem(Size))), FSize(static_cast<Integer>(Size)), FWipe(Wipe) {}
  ~TOwnedBlock() {
    if (FData == nullptr) return;
    if (FWipe) WipeBuffer(FData, FSize);
    try {
      ZDRMemoryManager()->FreeMem(FData);
    } catch (...) {
      // Only reached while another failure is passing; that one is reported.
    }
  }
  TOwnedBlock(const TOwnedBlock&) = delete;
  TOwnedBlock& operator=(const TOwnedBlock&) = delete;

  Byte* Data() const { return FData; }
  // Gives up ownership: with FData null the destructor neither wipes nor frees, so the caller
  // receives the bytes intact and must free them through the engine allocator.
  void* Release() {
    Byte* p = FData;
    FData = nullptr;
    return p;
  }

private:
  Byte* FData;
  Integer FSize;
  bool FWipe;
};

// Wipes a buffer of the general heap before its owner releases it.
struct TWipeOnExit {
  // Held by reference because the guard is set up before the buffer is filled; the destructor then
  // sees the pointer and size as they are on exit. Declare the guard after both, so that it is
  // destroyed first, while the buffer still exists.
  const THeapBuffer& Buffer;
  const Integer& Size;
  bool Wipe;
  ~TWipeOnExit() {
    if (Wipe && Buffer) WipeBuffer(Buffer.get(), Size);
  }
};

// The four codes are consecutive from FirstCode, so a crypto mode of 9 raises 12249 when packing
// and 12253 when unpacking. The first failing check decides which one is raised.
void CheckPackArguments(Integer FirstCode, const TZDRCryptoInfo& CryptoInfo, Byte Algorithm, Byte Level) {
  if (Algorithm > ZDRCompression::caPPM)
    throw EZDRException::CreateFmt(FirstCode, "Error - invalid compression algorithm = %d", Integer(Algorithm));
  if (Level > 9) throw EZDRException::CreateFmt(FirstCode + 1, "Error - invalid compression mode = %d", Integer(Level));
  if (CryptoInfo.CryptoAlgorithm > craDES_Triple_24)
    throw EZDRException::CreateFmt(FirstCode + 2, "Error - invalid crypto algorithm = %d",
                                   Integer(CryptoInfo.CryptoAlgorithm));
  if (CryptoInfo.CryptoMode > acmCFS8)
    throw EZDRException::CreateFmt(FirstCode + 3, "Error - invalid crypto mode = %d", Integer(CryptoInfo.CryptoMode));
}

// False when the cipher refuses the buffer.
bool Decipher(const TZDRCryptoInfo& CryptoInfo, Byte* Data, Integer Size) {
  // A refusal becomes an ordinary false, which lets unpacking treat it like any other damaged
  // data. Data may already be partly changed by then, so callers pass a private copy.
  try {
    DecryptBuffer(CryptoInfo, Data, Size);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// The uncompressed size of a packed buffer; false for one that cannot be.
bool ReadPlainSize(const Byte* Source, Integer& PlainSize) {
  // Zero is refused because packing never compresses an empty input, and anything above the
  // Integer range because the cast below would turn it negative.
  const Cardinal size = GetLE(Source, 4);
  if (size == 0 || size > Cardinal(std::numeric_limits<Integer>::max())) return false;
  PlainSize = static_cast<Integer>(size);
  return true;
}

// Decompresses into a new engine block of exactly PlainSize bytes; false
// when the data do not give that many.
bool DecompressToBlock(Byte Algorithm, const Byte* Source, Integer SourceSize, Integer PlainSize, bool Wipe,
                       std::unique_ptr<TOwnedBlock>& Result) {
  // Goes in as the expected size and comes back as the size produced; the comparison below catches
  // data that decompress to another length.
  Integer size = PlainSize;
  THeapBuffer plain;
  const TWipeOnExit wipe{plain, size, Wipe};
  if (!DecompressBuffer(Algorithm, Source, SourceSize, size, plain) || size != PlainSize) return false;
  // The caller frees the result through the engine allocator, so the bytes move out of the general
  // heap buffer. The new block is not marked for wiping, as it is meant to be handed out.
  Result = std::make_unique<TOwnedBlock>(PlainSize, false);
  std::memcpy(Result->Data(), plain.get(), static_cast<size_t>(PlainSize));
  return true;
}

}  // namespace

void PackBuffer(const TZDRCryptoInfo& CryptoInfo, Byte CompressionAlgorithm, Byte CompressionLevel,
                Integer& OutSize, void*& OutBuffer, Integer InSize, void* InBuffer) {
  // Checked before the shortcut below, so bad settings raise even when there is nothing to pack.
  CheckPackArguments(12246, CryptoInfo, CompressionAlgorithm, CompressionLevel);
  const bool compress = CompressionAlgorithm != ZDRCompression::caNone;
  const bool encrypt = CryptoInfo.CryptoAlgorithm != craNone;
  if ((!compress && !encrypt) || InSize <= 0 || InBuffer == nullptr) {
    OutBuffer = InBuffer;
    OutSize = InSize;
    return;
  }
  // Nothing is handed out unless the packed form is complete.
  OutBuffer = nullptr;
  OutSize = 0;
  if (!compress) {
    TOwnedBlock out(Int64(InSize) + 4, false);
    // The CRC is taken from the plain input and stays unenciphered in front; unpacking can compare
    // it only after deciphering.
    PutLE(out.Data(), BufferCRC32(0, InBuffer, InSize), 4);
    std::memcpy(out.Data() + 4, InBuffer, static_cast<size_t>(InSize));
    EncryptBuffer(CryptoInfo, out.Data() + 4, InSize);
    OutSize = InSize + 4;
    OutBuffer = out.Release();
    return;
  }
  Integer packedSize = 0;
  THeapBuffer packed;
  const TWipeOnExit wipe{packed, packedSize, encrypt};
  // On failure the caller sees the nullptr and 0 set above.
  if (!CompressBuffer(CompressionAlgorithm, CompressionLevel, InBuffer, packedSize, packed, InSize) ||
      packedSize <= 0)
    return;
  // The size field sits directly before the compressed bytes, at head - 4. With 100 compressed
  // bytes and encryption, the CRC takes bytes 0 to 3, the size 4 to 7 and the data 8 to 107,
  // giving an OutSize of 108; without encryption the size is at 0 and OutSize is 104.
  const Integer head = encrypt ? 8 : 4;
  TOwnedBlock out(Int64(packedSize) + head, encrypt);
  PutLE(out.Data() + head - 4, static_cast<Cardinal>(InSize), 4);
  std::memcpy(out.Data() + head, packed.get(), static_cast<size_t>(packedSize));
  if (encrypt) {
    // The CRC must be computed before enciphering and after the size is in place, because it
    // covers the size field too: packedSize + 4 bytes from offset 4.
    PutLE(out.Data(), BufferCRC32(0, out.Data() + 4, packedSize + 4), 4);
    EncryptBuffer(CryptoInfo, out.Data() + 4, packedSize + 4);
  }
  OutSize = packedSize + head;
  OutBuffer = out.Release();
}

bool UnpackBuffer(const TZDRCryptoInfo& CryptoInfo, Byte CompressionAlgorithm, Byte CompressionLevel,
                  Integer& Size, void*& Buffer) {
  CheckPackArguments(12250, CryptoInfo, CompressionAlgorithm, CompressionLevel);
  const bool compress = CompressionAlgorithm != ZDRCompression::caNone;
  const bool encrypt = CryptoInfo.CryptoAlgorithm != craNone;
  if (Size <= 0 || Buffer == nullptr) {
    // A packed block that holds nothing is still the routine's to release.
    if ((compress || encrypt) && Buffer != nullptr) ZDRMemoryManager()->FreeMem(Buffer);
    Buffer = nullptr;
    Size = 0;
    return true;
  }
  if (!compress && !encrypt) return true;
  const Byte* in = static_cast<const Byte*>(Buffer);

  if (compress && encrypt) {
    // Two 4-byte headers and at least one compressed byte.
    if (Size < 9) return false;
    // Read now because in points into Buffer, which is released before the comparison.
    const Cardinal storedCRC = GetLE(in, 4);
    const Integer bodySize = Size - 4;
    TOwnedBlock body(bodySize, true);
    std::memcpy(body.Data(), in + 4, static_cast<size_t>(bodySize));
    ZDRMemoryManager()->FreeMem(Buffer);
    Size = 0;
    Integer plainSize = 0;
    std::unique_ptr<TOwnedBlock> plain;
    // The order of the tests matters: the CRC covers plain bytes, so deciphering comes first, and
    // the size field is part of what the CRC covers, so it is read only after the match.
    if (!Decipher(CryptoInfo, body.Data(), bodySize) || BufferCRC32(0, body.Data(), bodySize) != storedCRC ||
        !ReadPlainSize(body.Data(), plainSize) ||
        !DecompressToBlock(CompressionAlgorithm, body.Data() + 4, bodySize - 4, plainSize, true, plain))
      return false;
    Buffer = plain->Release();
    Size = plainSize;
    return true;
  }

  if (compress) {
    Integer plainSize = 0;
    std::unique_ptr<TOwnedBlock> plain;
    // Decompression reads straight from Buffer, which is freed only after it succeeds; a false
    // answer therefore leaves the caller's block and Size unchanged.
    if (Size < 4 || !ReadPlainSize(in, plainSize) ||
        !DecompressToBlock(CompressionAlgorithm, in + 4, Size - 4, plainSize, false, plain))
      return false;
    ZDRMemoryManager()->FreeMem(Buffer);
    Buffer = plain->Release();
    Size = plainSize;
    return true;
  }

  if (Size <= 4) return false;
  const Integer bodySize = Size - 4;
  // Deciphering works in place, so it runs on a copy and Buffer keeps its packed bytes if the
  // cipher or the CRC fails. On success this copy itself becomes the result.
  TOwnedBlock body(bodySize, true);
  std::memcpy(body.Data(), in + 4, static_cast<size_t>(bodySize));
  if (!Decipher(CryptoInfo, body.Data(), bodySize) || BufferCRC32(0, body.Data(), bodySize) != GetLE(in, 4))
    return false;
  ZDRMemoryManager()->FreeMem(Buffer);
  Buffer = body.Release();
  Size = bodySize;
  return true;
}

// ---- ids, time-outs and wait levels --------------------------------------

Integer NewRandomID() {
  // Both draws stay below 2^31, so the top bit of the id, and with it the sign, comes from the
  // tick count alone.
  return NewRandomIDFrom([] { return static_cast<Cardinal>(Random(0x7FFFFFFF)); },
                         [] { return GetEngineTickCount(); });
}

Integer GetRetryTimeout(const TZDRLockParams& Params) {
  // Multiplied in 64 bits so that the range check sees the true product: 3000000 retries of 1000
  // ms give 3000000000, which raises instead of wrapping to a negative time-out.
  const Int64 timeout = Params.Delay == 0 ? Int64(Params.RetryCount) : Int64(Params.RetryCount) * Params.Delay;
  if (timeout < 0 || timeout > std::numeric_limits<Integer>::max()) throw ERangeError(SRangeCheckError);
  return static_cast<Integer>(timeout);
}

Byte GetWaitLevel(Cardinal StartTick, Integer Timeout) {
  return GetWaitLevelAt(GetEngineTickCount(), StartTick, Timeout);
}

Byte GetWaitLevelAt(Cardinal Now, Cardinal StartTick, Integer Timeout) {
  if (Timeout == 0) return 255;
  const Cardinal elapsed = TickDifference(Now, StartTick);
  // Tested before the time-out, so a Timeout of 1 still gives 0 after 1 ms and 255 from 2 ms on.
  if (elapsed < 2) return 0;
  if (Int64(elapsed) >= Int64(Timeout)) return 255;
  // The divisor is rounded up so that the quotient stays at 254 or less and 255 is kept for
  // requests that have timed out. For a Timeout of 1000 it is 1000 / 255 + 1 = 4, and 999 ms gives
  // 249. Shorter time-outs need no scaling, as elapsed is then at most 254.
  if (Timeout >= 256) return static_cast<Byte>(elapsed / (Cardinal(Timeout) / 255 + 1));
  return static_cast<Byte>(elapsed);
}
