#include "engine/storage/table/LocalBLOBStream.h"

#include "engine/foundations/CompressedBlobStream.h"
#include "engine/foundations/EngineMessages.h"
#include "engine/foundations/ZDRException.h"
#include "engine/schema/MetaDefs.h"

TZDRLocalBLOBStream::TZDRLocalBLOBStream(std::unique_ptr<TZDRCompressedBLOBStream> CompressedStream,
                                         std::unique_ptr<TStream> InnerStream, Integer FieldNo, Byte Access,
                                         TZDRCursor* Cursor)
    : Access(Access),
      FieldNo(FieldNo),
      Cursor(Cursor),
      FInnerStream(std::move(InnerStream)),
      FCompressedStream(std::move(CompressedStream)) {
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
  TZDRBLOBStreamDescriptor descriptor;
  descriptor.BlockSize = Field.BLOBBlockSize;
  descriptor.Algorithm = Field.BLOBCompressionAlgorithm;
  descriptor.Level = Field.BLOBCompressionMode;
  if (Load) {
    const TZDRStoredBLOBValue stored = Load(*inner);
    inner->SetPosition(0);
    descriptor.BlockCount = stored.BlockCount;
    descriptor.UncompressedSize = stored.UncompressedSize;
  }
  auto compressed = std::make_unique<TZDRCompressedBLOBStream>(*inner, descriptor, !Load, false);
  return std::make_unique<TZDRLocalBLOBStream>(std::move(compressed), std::move(inner), FieldNo, Access, &Cursor);
}
