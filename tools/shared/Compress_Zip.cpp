/*
 * Packs byte streams into independent zlib blocks, unpacks them again, and tells packed note
 * bodies from plain ones. Compress and Expand supply only their block loops; RunBlocks rewinds the
 * streams, picks where the output goes and reports progress. Both loops use the length helpers,
 * and the sign of a length says whether its block is deflated or stored. ExpandNoteStream asks
 * IsNoteStreamCompressed first and then expands Dest in place, relying on a shared stream being
 * rewritten only after the whole run has succeeded.
 */
#include "tools/shared/Compress_Zip.h"

#include <zlib.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/Streams.h"

// ---------------------------------------------------------------- the abstract slots

void TDataProcessAlgo::Compress(TStream&, TStream&, Integer) { throw EAbstractError("Abstract Error"); }
void TDataProcessAlgo::Expand(TStream&, TStream&, Integer) { throw EAbstractError("Abstract Error"); }
void TDataProcessAlgo::SetMode(Byte) { throw EAbstractError("Abstract Error"); }
Byte TDataProcessAlgo::GetMode() { throw EAbstractError("Abstract Error"); }

void TCompressAlgo::SetMode(Byte) {}
Byte TCompressAlgo::GetMode() { return 1; }

// ---------------------------------------------------------------- TCompAlgo_Zip

namespace {

constexpr const char* CannotUncompress = "Cannot Uncompress.";

// The level matters to packing only: Expand inflates blocks of any level without knowing the mode
// they were written with.
int ZipLevel(Byte Mode) {
  switch (Mode) {
    case 0: return Z_BEST_COMPRESSION;
    case 2: return 5;
    case 3: return Z_BEST_SPEED;
    default: return Z_DEFAULT_COMPRESSION;
  }
}

void ReportProgress(const TDataProgressEvent& Event, Integer Id, Int64 Total, Int64 Done) {
  if (!Event) return;
  // A Total of 0 gives 0 percent instead of a division by zero; the closing reports of RunBlocks
  // pass 0, 0 for this. With 65,536 of 150,000 bytes done the event gets 44.
  const Integer percent = Total == 0 ? 0 : static_cast<Integer>(Round(static_cast<Extended>(Done) * 100 / Total));
  Event(Id, percent);
}

void WriteLength(TStream& Stream, Integer Length) {
  // Going through unsigned keeps the two's complement bits of a negative length: -18,928 is
  // written as 10 B6 FF FF, whatever the host's byte order.
  const auto u = static_cast<std::uint32_t>(Length);
  const Byte bytes[4] = {static_cast<Byte>(u), static_cast<Byte>(u >> 8), static_cast<Byte>(u >> 16),
                         static_cast<Byte>(u >> 24)};
  Stream.WriteBuffer(bytes, 4);
}

Integer ReadLength(TStream& Stream) {
  Byte bytes[4];
  Stream.ReadBuffer(bytes, 4);
  return static_cast<Integer>(static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                              static_cast<std::uint32_t>(bytes[2]) << 16 |
                              static_cast<std::uint32_t>(bytes[3]) << 24);
}

// Both directions share the frame: positions to 0, the output stream (a
// temporary one when Source and Dest are one stream), the final copy into
// the shared stream, and the progress reports around the run.
template <class TBody>
void RunBlocks(TStream& Source, TStream& Dest, Integer Size, Integer Id, const TDataProgressEvent& Progress,
               TBody&& Body) {
  try {
    Source.SetPosition(0);
    Dest.SetPosition(0);
    std::unique_ptr<TMemoryStream> temporary;
    TStream* output = &Dest;
    // Writing straight into a shared stream would overwrite blocks not yet read, so the output is
    // gathered aside and the stream stays untouched until Body returns.
    if (&Source == &Dest) {
      temporary = std::make_unique<TMemoryStream>();
      output = temporary.get();
    } else {
      Dest.SetSize(0);
    }
    const Int64 consumed = Body(*output);
    if (temporary) {
      Dest.SetSize(0);
      Dest.SetPosition(0);
      Dest.CopyFrom(*temporary, 0);
    }
    ReportProgress(Progress, Id, Size, consumed);
  } catch (...) {
    // Listeners are set back to 0 percent on failure too, before the caller sees the exception.
    ReportProgress(Progress, Id, 0, 0);
    throw;
  }
  ReportProgress(Progress, Id, 0, 0);
}

}  // namespace

void TCompAlgo_Zip::Compress(TStream& Source, TStream& Dest, Integer Size) {
  RunBlocks(Source, Dest, Size, Id, OnCompressProgress, [&](TStream& output) {
    std::vector<Byte> input(static_cast<std::size_t>(FBlockSize));
    std::vector<Byte> packed(static_cast<std::size_t>(FBlockSize));
    Int64 consumed = 0;
    while (consumed < Size) {
      ReportProgress(OnCompressProgress, Id, Size, consumed);
      // The last block takes what is left: a Size of 150,000 gives blocks of 65,536, 65,536 and
      // 18,928 bytes.
      const auto n = static_cast<Integer>(std::min<Int64>(FBlockSize, Size - consumed));
      Source.ReadBuffer(input.data(), n);
      // The packed buffer is no larger than a block, so data that grows makes compress2 fail for
      // lack of room; that is no error here, the block is just stored.
      uLongf packedLength = static_cast<uLongf>(FBlockSize);
      const int result = ::compress2(packed.data(), &packedLength, input.data(), static_cast<uLong>(n),
                                     ZipLevel(FMode));
      if (result == Z_OK && packedLength < static_cast<uLongf>(n)) {
        WriteLength(output, static_cast<Integer>(packedLength));
        output.WriteBuffer(packed.data(), static_cast<Int64>(packedLength));
      } else {
        // The negative length marks a stored block. Expand depends on the sign alone to choose
        // between inflating and copying.
        WriteLength(output, -n);
        output.WriteBuffer(input.data(), n);
      }
      consumed += n;
    }
    return consumed;
  });
}

void TCompAlgo_Zip::Expand(TStream& Source, TStream& Dest, Integer Size) {
  RunBlocks(Source, Dest, Size, Id, OnExpandProgress, [&](TStream& output) {
    std::vector<Byte> input(static_cast<std::size_t>(FBlockSize));
    std::vector<Byte> unpacked(static_cast<std::size_t>(FBlockSize));
    Int64 consumed = 0;
    while (consumed < Size) {
      ReportProgress(OnExpandProgress, Id, Size, consumed);
      const Integer length = ReadLength(Source);
      // Widened before taking the absolute value, because the lowest 32-bit length has no positive
      // 32-bit counterpart; it then fails the size check below.
      const Int64 count = std::llabs(static_cast<Int64>(length));
      // A length beyond the buffers, or a block the stream cuts short, is
      // not a block this format can hold.
      if (count > FBlockSize) throw Exception(CannotUncompress);
      if (count > 0 && Source.Read(input.data(), static_cast<Integer>(count)) != count)
        throw Exception(CannotUncompress);
      if (length >= 0) {
        // In: the room in the buffer; out: the bytes inflated. A block that would inflate past
        // FBlockSize makes uncompress fail rather than overrun the buffer.
        uLongf unpackedLength = static_cast<uLongf>(FBlockSize);
        if (::uncompress(unpacked.data(), &unpackedLength, input.data(), static_cast<uLong>(count)) != Z_OK)
          throw Exception(CannotUncompress);
        output.WriteBuffer(unpacked.data(), static_cast<Int64>(unpackedLength));
      } else {
        output.WriteBuffer(input.data(), count);
      }
      // Size counts packed bytes, so the 4 bytes of the length are added to the block's own.
      consumed += count + 4;
    }
    return consumed;
  });
}

// ---------------------------------------------------------------- note streams

Boolean IsNoteStreamCompressed(TStream* Stream) {
  if (!Stream || Stream->Size() <= 2) return true;
  Stream->SetPosition(0);
  char head[2] = {0, 0};
  Stream->ReadBuffer(head, 2);
  if (head[0] == '-' && head[1] == '8') {
    Stream->SetPosition(0);
    return false;
  }
  return true;
}

Boolean ExpandNoteStream(TMemoryStream& Source, TMemoryStream& Dest) {
  const bool shared = &Source == &Dest;
  if (!IsNoteStreamCompressed(&Source)) {
    // Plain RVF; a shared stream already holds it.
    if (!shared) {
      Source.SetPosition(0);
      Dest.CopyFrom(Source, 0);
    }
    return false;
  }
  TCompAlgo_Zip algo(0);
  const Int64 position = Dest.Position();
  Source.SetPosition(0);
  // With separate streams the packed bytes are copied to Dest first, so that the in-place run
  // below leaves them there if it fails.
  if (!shared) {
    Dest.Clear();
    Dest.CopyFrom(Source, 0);
  }
  try {
    algo.Expand(Dest, Dest, static_cast<Integer>(Dest.Size()));
    return true;
  } catch (const std::exception&) {
    // Expanding a shared stream leaves it as it was: Dest holds the stored
    // bytes again, whatever they are.
    Dest.SetPosition(position);
    return false;
  }
}
