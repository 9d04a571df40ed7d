// The block format of packed note bodies (ZipBlockStream) and its compressor.
//
// A ZipBlockStream is a plain sequence of blocks without header or trailer:
// a signed 32-bit little-endian length L, then |L| bytes. L > 0: one complete
// zlib stream that inflates to the block; L < 0: the block's bytes as they
// are. Every block holds at most 65,536 bytes of data, and so does every |L|:
// a block whose packed form would not be smaller is stored. An empty stream
// is a valid stream of empty data.
#pragma once

#include <functional>

#include "platform/rtl/Persistent.h"

class TStream;
class TMemoryStream;

// (Id, Percent) of a running compression or expansion.
using TDataProgressEvent = std::function<void(Integer Id, Integer Percent)>;

// A byte-stream transform with progress events. Compress and Expand of this
// class and of TCompressAlgo raise EAbstractError.
class TDataProcessAlgo : public TObject {
  VX_CLASS(TDataProcessAlgo, TObject)

  template <class T>
  using MetaClassFor = TClassOf<TDataProcessAlgo, Integer>::Impl<T>;

  explicit TDataProcessAlgo(Integer AId) : Id(AId) {}

  virtual void Compress(TStream& Source, TStream& Dest, Integer Size);
  virtual void Expand(TStream& Source, TStream& Dest, Integer Size);
  virtual void SetMode(Byte Value);
  virtual Byte GetMode();

  // Given to the constructor and passed to every progress event.
  Integer Id;
  TDataProgressEvent OnCompressProgress;
  TDataProgressEvent OnExpandProgress;
};

class TCompressAlgo : public TDataProcessAlgo {
  VX_CLASS(TCompressAlgo, TDataProcessAlgo)

  using TDataProcessAlgo::TDataProcessAlgo;

  // No modes: setting one does nothing, the mode is always 1.
  void SetMode(Byte Value) override;
  Byte GetMode() override;
};

// The ZipBlockStream compressor. Mode picks the zlib level: 0 best (9),
// 1 zlib's default (-1), 2 level 5, 3 fastest (1), anything else as 1.
class TCompAlgo_Zip : public TCompressAlgo {
  VX_CLASS(TCompAlgo_Zip, TCompressAlgo)

  // Mode 1, blocks of 65,536 bytes, no events.
  explicit TCompAlgo_Zip(Integer AId) : TCompressAlgo(AId) {}

  // Packs the first Size bytes of Source (from its start) into Dest as a
  // ZipBlockStream. Dest is emptied first; Source and Dest may be one stream,
  // whose content is then replaced. A Source shorter than Size raises the
  // stream's read error.
  void Compress(TStream& Source, TStream& Dest, Integer Size) override;
  // Unpacks the ZipBlockStream of Size bytes (lengths included) at the start
  // of Source into Dest; Source and Dest may be one stream. A block that
  // cannot be inflated into at most 65,536 bytes (corrupt data, L = 0), a
  // length above 65,536 or a block cut short raises Exception
  // "Cannot Uncompress."; a stream ending inside a length raises the read
  // error. After a failure a shared stream keeps its content; a separate Dest
  // holds the blocks unpacked before the failure.
  void Expand(TStream& Source, TStream& Dest, Integer Size) override;
  void SetMode(Byte Value) override { FMode = Value; }
  Byte GetMode() override { return FMode; }

  Integer BlockSize() const noexcept { return FBlockSize; }

private:
  Byte FMode = 1;
  Integer FBlockSize = 65536;
};

// False only when Stream holds more than 2 bytes and begins with "-8", the
// opening of a plain RVF text; the stream is then left at position 0. A
// missing stream or one of 2 bytes or fewer counts as compressed (True);
// other first bytes give True with the stream at position 2.
Boolean IsNoteStreamCompressed(TStream* Stream);

// Puts the loadable note body of Source into Dest: the stored bytes of a
// plain RVF body (False), the unpacked bytes of a ZipBlockStream (True), or,
// when unpacking fails, the stored bytes unchanged (False), so that an RTF or
// text body still loads. Never raises for bad data. Callers pass an empty
// Dest and set its position to 0 before loading it.
Boolean ExpandNoteStream(TMemoryStream& Source, TMemoryStream& Dest);
