// TZDRLocalBLOBStream: the stream through which a cursor reads and writes the
// content of one BLOB field of its current record. The table data makes it
// when the cursor opens the BLOB, over a compressed BLOB stream that holds the
// content in an inner temporary stream; the cursor's CloseBLOB hands it back
// to the table data, which stores the content into the record buffer.
#pragma once

#include <functional>
#include <memory>

#include "engine/foundations/ZDRStreams.h"
#include "platform/rtl/Streams.h"

class TZDRCompressedBLOBStream;
class TZDRCursor;
class TZDRFieldDef;

class TZDRLocalBLOBStream : public TZDRStream {
  VX_CLASS(TZDRLocalBLOBStream, TZDRStream)

  // Access: 0 write (the content starts empty), 1 read only, 2 read and
  // write (the content starts as the field's). The stream owns
  // CompressedStream and InnerStream, the stream CompressedStream keeps its
  // bytes in; Cursor is not owned.
  TZDRLocalBLOBStream(std::unique_ptr<TZDRCompressedBLOBStream> CompressedStream, std::unique_ptr<TStream> InnerStream,
                      Integer FieldNo, Byte Access, TZDRCursor* Cursor);
  ~TZDRLocalBLOBStream() override;

  Integer Read(void* Buffer, Integer Count) override;
  // A read-only stream raises 10115 "Cannot write to read only stream".
  Integer Write(const void* Buffer, Integer Count) override;
  Int64 Seek(Int64 Offset, Word Origin) override;
  // A read-only stream raises 10116 "Cannot write to read only stream".
  void SetSize(Int64 NewSize) override;
  Int64 GetSize() override;

  bool ReadOnly() const noexcept { return Access == 1; }
  TZDRCompressedBLOBStream& CompressedStream() const noexcept { return *FCompressedStream; }

  const Byte Access;
  const Integer FieldNo;  // counts the table's fields
  TZDRCursor* const Cursor;

private:
  // Declared first so that it goes last: the compressed stream refers to it.
  std::unique_ptr<TStream> FInnerStream;
  std::unique_ptr<TZDRCompressedBLOBStream> FCompressedStream;
};

// What a stored BLOB value's bytes hold.
struct TZDRStoredBLOBValue {
  Int64 BlockCount = 0;
  Int64 UncompressedSize = 0;
};
// Puts a stored value's bytes into the stream it is handed.
using TZDRStoredBLOBLoader = std::function<TZDRStoredBLOBValue(TZDRTemporaryStream& Inner)>;

// A stored value's bytes as the compressed BLOB stream keeps them, with the
// counts its descriptor needs. The bytes belong to whoever brought them.
struct TZDRStoredBLOBBytes {
  const Byte* Data = nullptr;
  Int64 Size = 0;
  Int64 BlockCount = 0;
  Int64 UncompressedSize = 0;
};

// A buffer a cursor keeps for the stored bytes of the BLOB values it reads
// one after another, so that a read takes no allocation of its own. It keeps
// the largest size asked of it (within reason) and is wiped before it goes
// back once the engine has seen encryption.
class TZDRBLOBReadBuffer {
public:
  TZDRBLOBReadBuffer() = default;
  TZDRBLOBReadBuffer(const TZDRBLOBReadBuffer&) = delete;
  TZDRBLOBReadBuffer& operator=(const TZDRBLOBReadBuffer&) = delete;
  ~TZDRBLOBReadBuffer();

  // Room for Size bytes; what the buffer held before is not kept.
  Byte* Reserve(Int64 Size);

private:
  void Release() noexcept;

  Byte* FData = nullptr;
  Int64 FCapacity = 0;
};

// What a reader does with a value's stored bytes where they lie (on a page
// of the table, pinned and under the table's lock while Use runs), so that
// they are not first copied out; Used tells afterwards that it ran.
class TZDRStoredBLOBUse {
public:
  virtual void Use(const TZDRStoredBLOBBytes& Stored) = 0;
  bool Used = false;

protected:
  ~TZDRStoredBLOBUse() = default;
};

// Where the plain bytes of a BLOB value are read to: Room(Size) is asked
// once, for all Size (> 0) plain bytes. When those bytes already lie whole
// in memory as they are (an uncompressed value), UseInPlace is offered them
// first, valid only during the call; a target that takes them there answers
// true and is asked for no room.
class TZDRBLOBPlainTarget {
public:
  virtual Byte* Room(Int64 Size) = 0;
  virtual bool UseInPlace(const Byte* /*Data*/, Int64 /*Size*/) { return false; }

protected:
  ~TZDRBLOBPlainTarget() = default;
};

// Bytes of another's seen as a read-only stream, read in place.
class TZDRStoredBytesStream : public TCustomMemoryStream {
  VX_CLASS(TZDRStoredBytesStream, TCustomMemoryStream)

  TZDRStoredBytesStream(const Byte* Data, Int64 Size);
  Integer Write(const void*, Integer) override { return 0; }
  // 10116 "Cannot write to read only stream".
  void SetSize(Int64) override;
};

// Reads the plain bytes of Stored, a value of Field, into Target exactly as a
// read-only stream over that value gives them (the same checks and errors,
// 10081 and 10087..10090 for damaged bytes, EReadError for a short read),
// without making the stream objects; answers the plain size, 0 when Target
// was not asked. Uncompressed bytes are offered to Target.UseInPlace first.
Int64 ReadStoredBLOBPlain(const TZDRFieldDef& Field, const TZDRStoredBLOBBytes& Stored, TZDRBLOBPlainTarget& Target);

// A BLOB stream over table field FieldNo (defined by Field) of Cursor's
// record, with Access as the local stream's access. With a Load the stream
// works on the stored value that Load brings in; without one it starts a new,
// empty value.
std::unique_ptr<TZDRLocalBLOBStream> NewLocalBLOBStream(TZDRCursor& Cursor, const TZDRFieldDef& Field,
                                                        Integer FieldNo, Byte Access,
                                                        const TZDRStoredBLOBLoader& Load = nullptr);
