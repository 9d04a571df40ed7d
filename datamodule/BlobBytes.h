// The bytes of a BLOB column of the current row, read and written through a
// stream, so that zero bytes survive on both back ends (a server's text
// reading ends at the first zero). Rows is a TPlixDBQuery or a
// TPlixDBTable.
#pragma once

#include <memory>

#include "platform/rtl/Streams.h"
#include "platform/rtl/Types.h"

// Empty for a NULL value or a missing column.
template <class TRows>
AnsiString ReadBlobBytes(TRows& Rows, const AnsiString& Name) {
  std::unique_ptr<TStream> stream = Rows.CreateBlobStream(Name, TRows::bsRead);
  if (!stream || stream->GetSize() <= 0) return AnsiString();
  AnsiString bytes(static_cast<size_t>(stream->GetSize()), '\0');
  stream->SetPosition(0);
  stream->ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
  return bytes;
}

// Into the row being edited or appended.
template <class TTable>
void WriteBlobBytes(TTable& Table, const AnsiString& Name, const AnsiString& Bytes) {
  if (std::unique_ptr<TStream> stream = Table.CreateBlobStream(Name, TTable::bsWrite)) {
    if (!Bytes.empty()) stream->WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
    // A server table takes the value from the stream; the engine stores it
    // when the stream is freed.
    Table.LoadBlobFromStream(Name, stream.get());
  }
}
