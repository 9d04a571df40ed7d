/*
 * Wraps the compressed stream of one BLOB field for a cursor: reads, seeks and size queries pass
 * straight to it, while writes and size changes first check that the stream may be written. The
 * object owns the compressed stream and the inner stream it was built with.
 */
#include "engine/sessions/LocalBLOBStream.h"

#include "engine/foundations/CompressedBlobStream.h"
#include "engine/foundations/ZDRException.h"

TZDRLocalBLOBStream::TZDRLocalBLOBStream(std::unique_ptr<TZDRCompressedBLOBStream> CompressedStream,
                                         std::unique_ptr<TStream> InnerStream, Integer FieldNo, Byte Access,
                                         TZDRCursor* Cursor)
    : Access(Access),
      FieldNo(FieldNo),
      Cursor(Cursor),
      FInnerStream(std::move(InnerStream)),
      FCompressedStream(std::move(CompressedStream)) {
  // Tests the member and not the parameter, which the move in the initializer list has already
  // emptied by the time the body runs.
  if (!FCompressedStream) throw EZDRException(10434, "Nil pointer occured");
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
